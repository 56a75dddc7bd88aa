#pragma once
// Managed classes and types as the object model sees them, declared below the scripting host
// (Runtime/Mono), which fills the table at start-up. A class and a System.Type are opaque runtime
// objects; what the object model asks of them (name, namespace, ancestry, the script methods it
// has, its one-instance and required-type attributes, the scripts the host knows) is reached
// through one table that the scripting host (or a test double) fills in. With no runtime installed
// there are no classes: every lookup answers null, false or empty. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

struct ScriptingClass; // a managed class of the runtime
using ScriptingClassPtr = ScriptingClass*;
struct ScriptingType; // a managed System.Type object
using ScriptingTypePtr = ScriptingType*;
class MonoScript;

// The per-frame methods a script class may have, one per behaviour manager.
enum ScriptingMethodKind : int
{
    kScriptMethodUpdate,
    kScriptMethodFixedUpdate,
    kScriptMethodLateUpdate,
    kScriptMethodKindCount
};

struct ScriptingHostRuntime
{
    const char* (*classGetName)(ScriptingClassPtr klass);
    const char* (*classGetNamespace)(ScriptingClassPtr klass);
    // Strictly derived: a class is not a subclass of itself.
    bool (*classIsSubclassOf)(ScriptingClassPtr klass, ScriptingClassPtr parent);
    ScriptingClassPtr (*typeToClass)(ScriptingTypePtr type);
    bool (*classHasMethod)(ScriptingClassPtr klass, ScriptingMethodKind method);
    // The common table's MonoBehaviour class.
    ScriptingClassPtr (*monoBehaviourClass)();
    // Nearest class of the ancestry, itself included, that allows one instance per game object.
    ScriptingClassPtr (*oneInstanceRestrictingClass)(ScriptingClassPtr klass);
    // The types the class requires on its game object (entries may be null); false for none.
    bool (*requiredManagedTypes)(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
    MonoScript* (*scriptForClass)(ScriptingClassPtr klass);
    MonoScript* (*scriptForClassName)(const char* name);
    // The managed class registered for a native type index, or null.
    ScriptingClassPtr (*classForTypeIndex)(uint32_t runtimeTypeIndex);
    // A new MonoScript for a class that has none, with its record built; the host files it
    // under the class.
    MonoScript* (*createScriptForClass)(ScriptingClassPtr klass);
};

inline ScriptingHostRuntime& GetScriptingHostRuntime()
{
    static ScriptingHostRuntime runtime{};
    return runtime;
}

inline const char* ScriptingClassGetName(ScriptingClassPtr klass)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && runtime.classGetName ? runtime.classGetName(klass) : "";
}
inline const char* ScriptingClassGetNamespace(ScriptingClassPtr klass)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && runtime.classGetNamespace ? runtime.classGetNamespace(klass) : "";
}
inline bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && parent && runtime.classIsSubclassOf && runtime.classIsSubclassOf(klass, parent);
}
// The class itself or one of its descendants.
inline bool ScriptingClassIsOrDerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
}
inline ScriptingClassPtr ScriptingTypeToClass(ScriptingTypePtr type)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return type && runtime.typeToClass ? runtime.typeToClass(type) : nullptr;
}
inline bool ScriptingClassHasMethod(ScriptingClassPtr klass, ScriptingMethodKind method)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && runtime.classHasMethod && runtime.classHasMethod(klass, method);
}
inline ScriptingClassPtr GetMonoBehaviourScriptingClass()
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return runtime.monoBehaviourClass ? runtime.monoBehaviourClass() : nullptr;
}
inline ScriptingClassPtr GetOneInstanceRestrictingClass(ScriptingClassPtr klass)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && runtime.oneInstanceRestrictingClass ? runtime.oneInstanceRestrictingClass(klass)
                                                        : nullptr;
}
inline bool GetRequiredManagedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && runtime.requiredManagedTypes && runtime.requiredManagedTypes(klass, out);
}
