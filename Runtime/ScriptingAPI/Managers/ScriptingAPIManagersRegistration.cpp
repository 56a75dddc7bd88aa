#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/Managers/InputBindings.h"
#include "Runtime/ScriptingAPI/Managers/ScreenBindings.h"

void RegisterScriptingAPIManagersInternalCalls()
{
    // The bindings files over the managers register here, one call each, as they land.
    RegisterInputInternalCalls();
    RegisterScreenInternalCalls();
}
