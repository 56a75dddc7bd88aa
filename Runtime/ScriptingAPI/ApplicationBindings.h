#pragma once
// The managed log ("Debug.Log") and quit request ("Application.Quit"). The quit request belongs
// to the input manager of the player library above this one, which installs the handler; with
// none the request does nothing. Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>

using ApplicationQuitHandler = void (*)();
void SetApplicationQuitHandler(ApplicationQuitHandler handler);

namespace ApplicationBindings
{
void Internal_Log(ICallString message);
void Quit();
} // namespace ApplicationBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Application);
