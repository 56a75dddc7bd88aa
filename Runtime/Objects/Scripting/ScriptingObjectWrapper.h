#pragma once
// The managed wrapper of a native object, as the object model sees it. A wrapper is an opaque
// managed object whose first instance field holds its native Object pointer (null once the native
// object is gone); the scripting host (or a test double) fills in how a wrapper is made for an
// object, how it is bound under the object lock and how that field is read. With no runtime
// installed no wrapper can be made and every wrapper reads as having no native object.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <cstddef>
#include <cstring>

struct ScriptingWrapperRuntime
{
    // A new, unbound wrapper of the managed class of the object's type (no constructor run); null
    // when the type has no class or the object is a behaviour, whose wrapper comes with its script.
    ScriptingObjectPtr (*createWrapper)(Object* object);
    // The wrapper's native field.
    Object* (*getWrapperNativeObject)(ScriptingObjectPtr wrapper);
    // Binds a new wrapper to the object unless it has one; answers the wrapper the object keeps.
    ScriptingObjectPtr (*attachWrapper)(ScriptingObjectPtr wrapper, Object* object) = nullptr;
    // Where every wrapper keeps its native pointer, for ScriptingWrapperNativeAtOffset.
    size_t nativeFieldOffset = 0;
};

inline ScriptingWrapperRuntime& GetScriptingWrapperRuntime()
{
    static ScriptingWrapperRuntime runtime{};
    return runtime;
}

// The native field of a host whose wrappers all keep it at one offset. While installed as
// getWrapperNativeObject, ScriptingObjectToNative reads the field inline (script calls pass
// wrappers on every call); a test double installing its own reader is always asked.
inline Object* ScriptingWrapperNativeAtOffset(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* native = nullptr;
    std::memcpy(&native, reinterpret_cast<const char*>(wrapper) + GetScriptingWrapperRuntime().nativeFieldOffset,
                sizeof(native));
    return native;
}
inline void InstallScriptingWrapperNativeOffset(ScriptingWrapperRuntime& runtime, size_t offset)
{
    runtime.nativeFieldOffset = offset;
    runtime.getWrapperNativeObject = &ScriptingWrapperNativeAtOffset;
}

// The cached wrapper, else a new one bound to the object; null for null. Two threads that ask at
// once both get the one wrapper the binding kept.
inline ScriptingObjectPtr ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = object->GetCachedScriptingObject())
        return cached;
    const ScriptingWrapperRuntime& runtime = GetScriptingWrapperRuntime();
    ScriptingObjectPtr wrapper = runtime.createWrapper != nullptr ? runtime.createWrapper(object) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    if (runtime.attachWrapper != nullptr)
        return runtime.attachWrapper(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    return wrapper;
}

// The wrapper the object keeps after binding the new one; the new one itself without a binder.
inline ScriptingObjectPtr AttachScriptingWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    const ScriptingWrapperRuntime& runtime = GetScriptingWrapperRuntime();
    return runtime.attachWrapper != nullptr ? runtime.attachWrapper(wrapper, object) : wrapper;
}

// The native object behind a wrapper of a managed T; null for a null wrapper or a gone object.
// The managed type system guarantees the class, so no type test is made.
template <typename T>
[[gnu::always_inline]] inline T* ScriptingObjectToNative(ScriptingObjectPtr wrapper)
{
    const ScriptingWrapperRuntime& runtime = GetScriptingWrapperRuntime();
    if (wrapper == nullptr || runtime.getWrapperNativeObject == nullptr)
        return nullptr;
    if (runtime.getWrapperNativeObject == &ScriptingWrapperNativeAtOffset)
    {
        Object* native = nullptr;
        std::memcpy(&native, reinterpret_cast<const char*>(wrapper) + runtime.nativeFieldOffset, sizeof(native));
        return static_cast<T*>(native);
    }
    return static_cast<T*>(runtime.getWrapperNativeObject(wrapper));
}

namespace ScriptingObjectWrapperDetail
{
// ScriptingSelf's every other case: a test double's reader, or the raise for nothing behind self.
[[gnu::noinline]] inline Object& CheckedSelf(ScriptingObjectPtr self)
{
    Object* native = ScriptingObjectToNative<Object>(self);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *native;
}
} // namespace ScriptingObjectWrapperDetail

// The native object a binding's managed "this" stands for: raises System.NullReferenceException
// (empty message) for a null wrapper or a gone object, so a binding never runs on nothing. Every
// binding file reads its self through this one helper. Every script call starts here, so the
// host's reader on a live object is read in place; anything else is one call away.
template <typename T>
[[gnu::always_inline]] inline T& ScriptingSelf(ScriptingObjectPtr self)
{
    const ScriptingWrapperRuntime& runtime = GetScriptingWrapperRuntime();
    if ((runtime.getWrapperNativeObject == &ScriptingWrapperNativeAtOffset) & (self != nullptr)) [[likely]]
    {
        Object* native = nullptr;
        std::memcpy(&native, reinterpret_cast<const char*>(self) + runtime.nativeFieldOffset, sizeof(native));
        if (native != nullptr) [[likely]]
            return *static_cast<T*>(native);
    }
    return static_cast<T&>(ScriptingObjectWrapperDetail::CheckedSelf(self));
}
