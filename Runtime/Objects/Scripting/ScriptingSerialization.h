#pragma once
// What the layout-aware transfers ask of the scripting host about a script component, declared
// below the host (Runtime/Mono), which installs the table: the managed object of its script
// instance (address and byte size, whose fields a generated type tree records with byte offsets
// marked by bit 31), and the registry of its script fields' former names, which the host hands to
// the SafeReadTransfer that reads the component (the host also names each script field's type with
// SafeReadTransfer::SetTypeNameOfCurrent while it reads). The host (or a test double) fills in the
// table; with nothing installed a component has no script instance and no former names. Main
// thread, or the loading thread while it reads the component.
#include <cstddef>

class Object;
class RenamedFieldRegistry;

struct ScriptInstanceRegion
{
    const void* data;
    size_t size;
};

struct ScriptingSerializationRuntime
{
    // {null, 0} when the behaviour has no script instance.
    ScriptInstanceRegion (*scriptInstanceRegion)(const Object* behaviour);
    // Null when the script's fields were never renamed.
    const RenamedFieldRegistry* (*scriptRenamedFields)(const Object* behaviour);
    // The class name of the behaviour's script; null when the script cannot be resolved.
    const char* (*scriptClassName)(const Object* behaviour);
};

inline ScriptingSerializationRuntime& GetScriptingSerializationRuntime()
{
    static ScriptingSerializationRuntime runtime{};
    return runtime;
}

inline ScriptInstanceRegion GetScriptInstanceRegion(const Object* behaviour)
{
    const ScriptingSerializationRuntime& runtime = GetScriptingSerializationRuntime();
    return runtime.scriptInstanceRegion ? runtime.scriptInstanceRegion(behaviour)
                                        : ScriptInstanceRegion{nullptr, 0};
}

inline const RenamedFieldRegistry* GetScriptRenamedFieldRegistry(const Object* behaviour)
{
    const ScriptingSerializationRuntime& runtime = GetScriptingSerializationRuntime();
    return runtime.scriptRenamedFields ? runtime.scriptRenamedFields(behaviour) : nullptr;
}

inline const char* GetScriptClassName(const Object* behaviour)
{
    const ScriptingSerializationRuntime& runtime = GetScriptingSerializationRuntime();
    return runtime.scriptClassName ? runtime.scriptClassName(behaviour) : nullptr;
}
