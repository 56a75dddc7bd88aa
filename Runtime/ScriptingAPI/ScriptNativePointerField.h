#pragma once
// The "m_Ptr" field in which a script class that owns a native record (property blocks, command
// buffers, compute buffers) keeps the record's address. Main thread only.
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

// Where the field lives in the object; null for a null object or a class without the field.
inline void* ScriptNativePointerSlot(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return nullptr;
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "m_Ptr");
    return field != nullptr ? reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field) : nullptr;
}

template <typename T>
T* GetScriptNativePointer(ScriptingObjectPtr self)
{
    T* native = nullptr;
    if (void* slot = ScriptNativePointerSlot(self))
        std::memcpy(&native, slot, sizeof(native));
    return native;
}

// False when the object has no such field.
template <typename T>
bool SetScriptNativePointer(ScriptingObjectPtr self, T* native)
{
    void* slot = ScriptNativePointerSlot(self);
    if (slot == nullptr)
        return false;
    std::memcpy(slot, &native, sizeof(native));
    return true;
}
