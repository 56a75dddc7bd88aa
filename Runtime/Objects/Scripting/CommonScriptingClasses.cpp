/*
 * Builds and frees the shared table of class and method handles. Build expands the .inc list into
 * one lookup per entry and then publishes the filled table through TablePointer. Cleanup leaves
 * that pointer null, so the next request builds again.
 */
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

namespace CommonScriptingClassesDetail
{
namespace
{
ScriptingClassPtr LookUpClass(const char* ns, const char* name, bool required)
{
    const CommonScriptingClassLookups& lookups = GetCommonScriptingClassLookups();
    return lookups.getClass ? lookups.getClass(kEngineAssemblyName, ns, name, required) : nullptr;
}
ScriptingMethodHandle LookUpMethod(const char* ns, const char* klass, const char* method, bool required)
{
    const CommonScriptingClassLookups& lookups = GetCommonScriptingClassLookups();
    if (lookups.getMethod)
        return lookups.getMethod(kEngineAssemblyName, ns, klass, method, required);
    return ScriptingFindMethodInAssembly(kEngineAssemblyName, ns, klass, method);
}
} // namespace

void Cleanup()
{
    CommonScriptingClasses*& table = TablePointer();
    if (table != nullptr)
    {
        // The table was made by placement new, so its destructor is run by hand before the memory
        // is freed.
        table->~CommonScriptingClasses();
        NIMBO_FREE(kMemScriptManager, table);
    }
    table = nullptr;
}

void Build()
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(CommonScriptingClasses), 16);
    if (memory == nullptr)
        return;
    CommonScriptingClasses* table = new (memory) CommonScriptingClasses();
// An entry with an empty namespace is looked up in kEngineNamespace.
#define COMMON_SCRIPTING_CLASS(member, required, ns, klass)                                                  \
    table->member = LookUpClass(ns[0] != '\0' ? ns : kEngineNamespace, klass, required);
#define COMMON_SCRIPTING_METHOD(member, required, ns, klass, method)                                         \
    table->member = LookUpMethod(ns[0] != '\0' ? ns : kEngineNamespace, klass, method, required);
#include "Runtime/Objects/Scripting/CommonScriptingClasses.inc"
#undef COMMON_SCRIPTING_METHOD
#undef COMMON_SCRIPTING_CLASS
    // The old table goes once the new one is filled, so a failed allocation above keeps the old
    // one.
    Cleanup();
    TablePointer() = table;
}
} // namespace CommonScriptingClassesDetail
