#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"

#include "Runtime/Mono/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/ResourcesBindings.h"

void RegisterScriptingAPIInternalCalls()
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetResourcesInternalCalls(count);
    ScriptingRegisterInternalCalls(calls, count);
}
