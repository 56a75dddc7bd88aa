#pragma once
// Garbage-collector handles that keep managed wrappers alive, and the wrapper's native-object
// pointer field, as the object model sees them. The scripting host fills in the handle functions
// when the runtime starts (or a test double does); the field's place in the wrapper is the host's
// to know, measured from the runtime. A handle is 32-bit; kScriptingGCHandleInvalid means none. With no runtime installed no handle can be made (every
// request answers kScriptingGCHandleInvalid) and nothing is written. Main thread only.
#include <cstdint>

struct ScriptingObject; // a managed object of the runtime
using ScriptingObjectPtr = ScriptingObject*;

inline constexpr uint32_t kScriptingGCHandleInvalid = 0xFFFFFFFFu;

struct ScriptingGCHandleRuntime
{
    // A strong pinned handle for a non-null object.
    uint32_t (*gchandleNewPinned)(ScriptingObjectPtr object);
    void (*gchandleFree)(uint32_t handle);
    // Writes the wrapper's first instance field: the pointer to its native object.
    void (*setWrapperNativePointer)(ScriptingObjectPtr wrapper, void* nativeObject);
    // The object a handle keeps alive.
    ScriptingObjectPtr (*gchandleGetTarget)(uint32_t handle) = nullptr;
    // A weak handle for a non-null object that tracks resurrection.
    uint32_t (*gchandleNewWeak)(ScriptingObjectPtr object) = nullptr;
};

inline ScriptingGCHandleRuntime& GetScriptingGCHandleRuntime()
{
    static ScriptingGCHandleRuntime runtime{};
    return runtime;
}

// kScriptingGCHandleInvalid (-1) for null.
inline uint32_t ScriptingGCHandleNewPinned(ScriptingObjectPtr object)
{
    const ScriptingGCHandleRuntime& runtime = GetScriptingGCHandleRuntime();
    if (object == nullptr || runtime.gchandleNewPinned == nullptr)
        return kScriptingGCHandleInvalid;
    return runtime.gchandleNewPinned(object);
}

// kScriptingGCHandleInvalid (-1) for null.
inline uint32_t ScriptingGCHandleNewWeak(ScriptingObjectPtr object)
{
    const ScriptingGCHandleRuntime& runtime = GetScriptingGCHandleRuntime();
    if (object == nullptr || runtime.gchandleNewWeak == nullptr)
        return kScriptingGCHandleInvalid;
    return runtime.gchandleNewWeak(object);
}

// Ignores kScriptingGCHandleInvalid.
inline void ScriptingGCHandleFree(uint32_t handle)
{
    const ScriptingGCHandleRuntime& runtime = GetScriptingGCHandleRuntime();
    if (handle == kScriptingGCHandleInvalid || runtime.gchandleFree == nullptr)
        return;
    runtime.gchandleFree(handle);
}

// Null for kScriptingGCHandleInvalid or when no runtime is installed.
inline ScriptingObjectPtr ScriptingGCHandleGetTarget(uint32_t handle)
{
    const ScriptingGCHandleRuntime& runtime = GetScriptingGCHandleRuntime();
    if (handle == kScriptingGCHandleInvalid || runtime.gchandleGetTarget == nullptr)
        return nullptr;
    return runtime.gchandleGetTarget(handle);
}

inline void SetScriptingWrapperNativePointer(ScriptingObjectPtr wrapper, void* nativeObject)
{
    const ScriptingGCHandleRuntime& runtime = GetScriptingGCHandleRuntime();
    if (wrapper != nullptr && runtime.setWrapperNativePointer != nullptr)
        runtime.setWrapperNativePointer(wrapper, nativeObject);
}
