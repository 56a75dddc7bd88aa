#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/Managers/InputBindings.h"
#include "Runtime/ScriptingAPI/Managers/ScreenBindings.h"
#include "Runtime/ScriptingAPI/Managers/TimeBindings.h"

void RegisterScriptingAPIManagersInternalCalls()
{
    // The bindings files over the managers register here, one call each, as they land.
    RegisterTimeInternalCalls();
    RegisterInputInternalCalls();
    RegisterScreenInternalCalls();
}
