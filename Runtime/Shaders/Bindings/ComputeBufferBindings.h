#pragma once
// The internal calls of the managed ComputeBuffer class and Graphics'
// Internal_SetRandomWriteTargetBuffer: each reaches the native ComputeBuffer its script object
// holds. The scripting host installs how that native pointer is read and stored on a script
// object; with none installed every script buffer reads as having no native buffer. A script
// object without a native buffer raises System.NullReferenceException "GetRef" where the call
// needs one (the native pointer's call raises "(null)"). DestroyBuffer clears the object's field,
// so a second release finds nothing to free. Main thread only.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Shaders/ComputeBuffer.h"

#include <cstdint>
#include <iterator>
#include <new>

struct ComputeBufferScriptingRuntime
{
    ComputeBuffer* (*getNativeBuffer)(ScriptingObjectPtr self) = nullptr;
    // False when the script object cannot hold a native buffer.
    bool (*setNativeBuffer)(ScriptingObjectPtr self, ComputeBuffer* buffer) = nullptr;
};

inline ComputeBufferScriptingRuntime& GetComputeBufferScriptingRuntime()
{
    static ComputeBufferScriptingRuntime runtime{};
    return runtime;
}

namespace ComputeBufferBindings
{
// Null for a null script object or one without a native buffer.
inline ComputeBuffer* GetNativeBuffer(ScriptingObjectPtr self)
{
    const ComputeBufferScriptingRuntime& runtime = GetComputeBufferScriptingRuntime();
    if (self == nullptr || runtime.getNativeBuffer == nullptr)
        return nullptr;
    return runtime.getNativeBuffer(self);
}

inline ComputeBuffer& GetRef(ScriptingObjectPtr self)
{
    ComputeBuffer* buffer = GetNativeBuffer(self);
    if (buffer == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *buffer;
}

// The array's elements as bytes: none for a null array.
inline void ArrayBytes(ScriptingArrayPtr array, int elementSize, void*& data, uint32_t& byteCount)
{
    data = nullptr;
    byteCount = 0;
    if (array == nullptr)
        return;
    data = ScriptingArrayElementAddress(array, 0, 0);
    byteCount = uint32_t(GetScriptingArrayLength(array)) * uint32_t(elementSize);
}

// "InitBuffer"
inline void InitBuffer(ScriptingObjectPtr self, int count, int stride, int type)
{
    const ComputeBufferScriptingRuntime& runtime = GetComputeBufferScriptingRuntime();
    ComputeBuffer* buffer = NIMBO_NEW(ComputeBuffer, kMemGfxDevice);
    if (buffer != nullptr)
        buffer->Init(count, stride, uint32_t(type));
    const bool stored = self != nullptr && runtime.setNativeBuffer != nullptr && runtime.setNativeBuffer(self, buffer);
    if (!stored && buffer != nullptr)
    {
        // Nothing would ever own it.
        buffer->Release();
        NIMBO_DELETE(buffer, kMemGfxDevice);
    }
}

// "DestroyBuffer"
inline void DestroyBuffer(ScriptingObjectPtr self)
{
    ComputeBuffer* buffer = GetNativeBuffer(self);
    if (buffer == nullptr)
        return;
    buffer->Release();
    NIMBO_DELETE(buffer, kMemGfxDevice);
    if (GetComputeBufferScriptingRuntime().setNativeBuffer != nullptr)
        GetComputeBufferScriptingRuntime().setNativeBuffer(self, nullptr);
}

// "InternalSetData"
inline void InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize)
{
    ComputeBuffer& buffer = GetRef(self);
    void* bytes;
    uint32_t byteCount;
    ArrayBytes(data, elementSize, bytes, byteCount);
    buffer.SetData(bytes, byteCount);
}

// "InternalGetData"
inline void InternalGetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int elementSize)
{
    ComputeBuffer& buffer = GetRef(self);
    void* bytes;
    uint32_t byteCount;
    ArrayBytes(data, elementSize, bytes, byteCount);
    buffer.GetData(bytes, byteCount);
}

// "SetCounterValue"
inline void SetCounterValue(ScriptingObjectPtr self, uint32_t counterValue)
{
    GetRef(self).SetCounterValue(counterValue);
}

// "get_count", "get_stride"
inline int32_t get_count(ScriptingObjectPtr self)
{
    return GetRef(self).GetCount();
}

inline int32_t get_stride(ScriptingObjectPtr self)
{
    return GetRef(self).GetStride();
}

// "INTERNAL_CALL_GetNativeBufferPtr": the device's API object of the buffer, for native plug-ins.
// Its own message for a missing buffer, not "GetRef".
inline void* INTERNAL_CALL_GetNativeBufferPtr(ScriptingObjectPtr self)
{
    ComputeBuffer* buffer = GetNativeBuffer(self);
    if (buffer == nullptr)
        RaiseNullReferenceExceptionFormat("(null)");
    const ComputeBufferID handle = buffer->GetBufferHandle();
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? device->GetNativeComputeBufferPointer(handle) : nullptr;
}

// "CopyCount"
inline void CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int destinationOffset)
{
    ComputeBuffer::CopyCount(GetNativeBuffer(source), GetNativeBuffer(destination),
                             uint32_t(destinationOffset));
}
} // namespace ComputeBufferBindings

namespace GraphicsBindings
{
// "Internal_SetRandomWriteTargetBuffer"
inline void Internal_SetRandomWriteTargetBuffer(int index, ScriptingObjectPtr uav, bool preserveCounterValue)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    const int targets = GetGraphicsCaps().maxRandomWriteTargets;
    if (index >= targets)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)",
                                      index, targets);
    ComputeBuffer& buffer = ComputeBufferBindings::GetRef(uav);
    if (!preserveCounterValue)
        buffer.SetCounterValue(0);
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->SetRandomWriteTargetBuffer(index, buffer.GetBufferHandle());
}
} // namespace GraphicsBindings

// The calls above under their managed names, for the host's registration pass.
inline const ScriptingInternalCall* GetComputeBufferInternalCalls(size_t& count)
{
    static const ScriptingInternalCall kCalls[] = {
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, InitBuffer),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, DestroyBuffer),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, InternalSetData),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, InternalGetData),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, SetCounterValue),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, CopyCount),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, get_count),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, get_stride),
        SCRIPTING_INTERNAL_CALL("NimboEngine.ComputeBuffer", ComputeBufferBindings, INTERNAL_CALL_GetNativeBufferPtr),
        SCRIPTING_INTERNAL_CALL("NimboEngine.Graphics", GraphicsBindings,
                                Internal_SetRandomWriteTargetBuffer),
        SCRIPTING_INTERNAL_CALLS_END,
    };
    count = std::size(kCalls) - 1;
    return kCalls;
}

inline void RegisterComputeBufferInternalCalls()
{
    size_t count = 0;
    ScriptingRegisterInternalCalls(GetComputeBufferInternalCalls(count));
}
