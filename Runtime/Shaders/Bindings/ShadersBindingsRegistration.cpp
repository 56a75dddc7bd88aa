/*
 * Connects compute buffers to the pointer field of their script objects, then runs the
 * registration of the binding tables one after another. The two small functions serve as hooks
 * that the compute buffer calls go through to reach the native buffer.
 */
#include "Runtime/Shaders/Bindings/ShadersBindingsRegistration.h"

#include "Runtime/Shaders/Bindings/CommandBufferBindings.h"
#include "Runtime/Shaders/Bindings/ComputeBufferBindings.h"
#include "Runtime/Shaders/Bindings/ComputeShaderBindings.h"
#include "Runtime/Shaders/Bindings/MaterialBindings.h"
#include "Runtime/Shaders/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Shaders/Bindings/ShaderBindings.h"
#include "Runtime/Shaders/Bindings/ShaderGlobalBindings.h"
#include "Runtime/Shaders/Bindings/ShaderVariantCollectionBindings.h"
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"

namespace
{
ComputeBuffer* GetScriptNativeBuffer(ScriptingObjectPtr self)
{
    return GetScriptNativePointer<ComputeBuffer>(self);
}

// The result must reach the caller: on false the script object holds no pointer, and InitBuffer
// then releases the buffer it has just made.
bool SetScriptNativeBuffer(ScriptingObjectPtr self, ComputeBuffer* buffer)
{
    return SetScriptNativePointer(self, buffer);
}
} // namespace

void RegisterShadersBindingsInternalCalls()
{
    // This is a reference to the shared record, so the assignments below take effect for later
    // compute buffer calls.
    ComputeBufferScriptingRuntime& computeBuffers = GetComputeBufferScriptingRuntime();
    computeBuffers.getNativeBuffer = &GetScriptNativeBuffer;
    computeBuffers.setNativeBuffer = &SetScriptNativeBuffer;
    InstallLastSetPassRecordHook();
    RegisterComputeBufferInternalCalls();
    RegisterShaderGlobalInternalCalls();
    RegisterMaterialPropertyBlockInternalCalls();
    RegisterShaderInternalCalls();
    RegisterComputeShaderInternalCalls();
    RegisterMaterialInternalCalls();
    RegisterCommandBufferInternalCalls();
    RegisterShaderVariantCollectionInternalCalls();
}
