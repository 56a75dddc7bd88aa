#pragma once
// Finding managed classes and methods by assembly, namespace and name; the core-type table the
// manager fills after every assembly load; the process-wide cache of instance methods by name;
// and an instance id's managed object. Lookups answer null handles without a message, except the
// Require forms, which log an Error (mode flags 1). Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/MonoManager.h"

#include <cstdint>

// A class name holding "/" names a nested class: "Outer/Inner".
ScriptingClassHandle GetScriptingClass(const char* assembly, const char* classNamespace, const char* className);
ScriptingClassHandle RequireScriptingClass(const char* assembly, const char* classNamespace, const char* className);
// Any parameter count, the class's own methods and its bases'.
ScriptingMethodHandle GetScriptingMethod(const char* assembly, const char* classNamespace, const char* className,
                                         const char* methodName);
ScriptingMethodHandle RequireScriptingMethod(const char* assembly, const char* classNamespace, const char* className,
                                             const char* methodName);

// The first class of that name in the engine assembly's namespaces "NimboEngine",
// "NimboEngine.Audio", "NimboEngine.Experimental.Director", "NimboEngine.AI",
// "NimboEngine.Profiling", "NimboEngine.VR", in that order.
ScriptingClassHandle FindEngineClassByName(const char* name);

// Runs the domain-start callbacks and fills the table from the loaded assemblies.
void SetupScriptingCoreClasses(ScriptingCoreClasses& table);
// Runs the domain-teardown callbacks and zeroes the table.
void ClearScriptingClassTables(ScriptingCoreClasses& table);

// The instance method of that name in the class or its bases; misses are cached too. The cache
// is emptied after every assembly reload.
ScriptingMethodHandle FindMethodCached(ScriptingClassHandle klass, const char* name);
// Entries now in the cache (tests and benchmarks).
size_t GetLazyScriptMethodCacheSize();
void ClearLazyScriptMethodCache();
// The 32-bit name hash the cache keys on.
uint32_t HashScriptMethodName(const char* name);

// 0 gives null without touching the id map. With kInstantiateWithoutLoading the id is looked up
// in the map under its lock, then through the persistent manager without loading from disk.
constexpr uint32_t kInstantiateWithoutLoading = 0x800000;
ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID instanceID, uint32_t transferFlags);

// Installs the host's entries of the lower libraries' tables (common-class lookups, scripts by
// class, class of a type index, the MonoBehaviour class, the attribute questions) and the method
// cache's reload listener; called once the root domain runs. Uninstall empties them again.
void InstallScriptingClassLookups();
void UninstallScriptingClassLookups();

// The managed attribute questions about a script class, asked of "AttributeHelperEngine".
ScriptingClassHandle GetParentTypeDisallowingMultipleInclusion(ScriptingClassHandle klass);
// The returned array of System.Type (null when none or when the call threw).
ScriptingArrayPtr GetRequiredComponents(ScriptingClassHandle klass);
// 0 when the class has none or the call threw.
int GetDefaultExecutionOrderFor(ScriptingClassHandle klass);
