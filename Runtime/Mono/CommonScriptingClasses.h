#pragma once
// The managed classes and methods that native code calls by handle, looked up by name once per
// loading of the managed assemblies. The table lives from the first request after the
// assemblies were loaded until the domain teardown that starts the next loading, which frees it
// so the next request builds it anew: callers ask for it on every use and keep no handle.
// Also the host's two domain callback arrays. Main thread only.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Mono/ScriptingInvocation.h"

struct CommonScriptingClasses
{
    ScriptingMethodPtr sendReapplyDrivenProperties;
};

// Invoked by the host right after the assemblies are loaded (start) and at the beginning of
// every loading (teardown).
inline CallbackArray<>& GetScriptingDomainStartCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}
inline CallbackArray<>& GetScriptingDomainTeardownCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

inline void RegisterScriptingDomainCallbacks(CallbackArray<>::CallbackFunction init,
                                             CallbackArray<>::CallbackFunction cleanup)
{
    if (init != nullptr)
        GetScriptingDomainStartCallbacks().Register(init);
    if (cleanup != nullptr)
        GetScriptingDomainTeardownCallbacks().Register(cleanup);
}

namespace CommonScriptingClassesDetail
{
inline CommonScriptingClasses*& TablePointer()
{
    static CommonScriptingClasses* table = nullptr;
    return table;
}
inline void Build()
{
    CommonScriptingClasses*& table = TablePointer();
    if (table != nullptr)
        return;
    table = static_cast<CommonScriptingClasses*>(
        NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(CommonScriptingClasses), 16));
    if (table == nullptr)
        return;
    table->sendReapplyDrivenProperties =
        ScriptingFindMethod("NimboEngine.dll", "NimboEngine", "RectTransform", "SendReapplyDrivenProperties");
}
inline void Cleanup()
{
    CommonScriptingClasses*& table = TablePointer();
    if (table != nullptr)
        NIMBO_FREE(kMemScriptManager, table);
    table = nullptr;
}
} // namespace CommonScriptingClassesDetail

// The current table, built on first request; null only when it cannot be allocated.
inline const CommonScriptingClasses* GetCommonScriptingClasses()
{
    using namespace CommonScriptingClassesDetail;
    if (TablePointer() == nullptr)
    {
        Build();
        // Registered once: the arrays would otherwise fill up over repeated domain loads.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&Build))
            RegisterScriptingDomainCallbacks(&Build, &Cleanup);
    }
    return TablePointer();
}
