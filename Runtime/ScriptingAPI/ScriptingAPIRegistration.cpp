#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"

#include "Runtime/Mono/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/AssetBundleRequestBindings.h"
#include "Runtime/ScriptingAPI/ResourcesBindings.h"

#include <initializer_list>

void RegisterScriptingAPIInternalCalls()
{
    for (const ScriptingInternalCall* (*table)(size_t&) : {&GetResourcesInternalCalls, &GetAssetBundleRequestInternalCalls})
    {
        size_t count = 0;
        const ScriptingInternalCall* calls = table(count);
        ScriptingRegisterInternalCalls(calls, count);
    }
}
