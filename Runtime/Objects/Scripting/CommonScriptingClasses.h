#pragma once
// The managed classes and methods of the engine assembly that native code calls by handle,
// looked up by name once per loading of the assemblies (CommonScriptingClasses.inc lists them).
// The table lives from the first request after the assemblies were loaded until the domain
// teardown that starts the next loading, which frees it; the domain start after the loading
// builds it anew. Callers ask for it on every use, keep no handle and treat a null entry as
// "not available". Also the host's two domain callback arrays. Main thread only.
//
// The lower libraries read the table without linking the scripting host; its building is in the
// Objects library. The lookups come from the host (InstallCommonScriptingClassLookups); until it
// installs them, class entries stay null and methods are found through the invocation layer's lookup.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <new>

struct CommonScriptingClasses
{
#define COMMON_SCRIPTING_CLASS(member, required, ns, klass) ScriptingClassPtr member = nullptr;
#define COMMON_SCRIPTING_METHOD(member, required, ns, klass, method) ScriptingMethodHandle member;
#include "Runtime/Objects/Scripting/CommonScriptingClasses.inc"
#undef COMMON_SCRIPTING_METHOD
#undef COMMON_SCRIPTING_CLASS
};

inline constexpr int kCommonScriptingClassesEntryCount = 0
#define COMMON_SCRIPTING_CLASS(member, required, ns, klass) +1
#define COMMON_SCRIPTING_METHOD(member, required, ns, klass, method) +1
#include "Runtime/Objects/Scripting/CommonScriptingClasses.inc"
#undef COMMON_SCRIPTING_METHOD
#undef COMMON_SCRIPTING_CLASS
    ;
static_assert(kCommonScriptingClassesEntryCount == 107, "the common table has 107 entries");

inline constexpr const char* kEngineAssemblyName = "NimboEngine.dll";
inline constexpr const char* kEngineNamespace = "NimboEngine";

// The host's lookups by assembly, namespace and name; required ones log what they miss.
struct CommonScriptingClassLookups
{
    ScriptingClassPtr (*getClass)(const char* assembly, const char* ns, const char* name, bool required) = nullptr;
    ScriptingMethodHandle (*getMethod)(const char* assembly, const char* ns, const char* klass, const char* method,
                                       bool required) = nullptr;
};
inline CommonScriptingClassLookups& GetCommonScriptingClassLookups()
{
    static CommonScriptingClassLookups lookups;
    return lookups;
}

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
// Out of line in the Objects library: the 107 lookups would otherwise be compiled again in
// every unit that reads the table.
void Cleanup();
// A new table replaces the current one.
void Build();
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
