#pragma once
// The managed quit request ("Application.Quit"). It belongs to the input manager of the player
// library above this one, which installs the handler; with none the request does nothing. Main
// thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

using ApplicationQuitHandler = void (*)();
void SetApplicationQuitHandler(ApplicationQuitHandler handler);

namespace ApplicationBindings
{
void Quit();
} // namespace ApplicationBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Application);
