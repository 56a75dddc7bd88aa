#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"

#include "Runtime/Mono/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/ApplicationBindings.h"
#include "Runtime/ScriptingAPI/AssetBundleRequestBindings.h"
#include "Runtime/ScriptingAPI/CoroutineBindings.h"
#include "Runtime/ScriptingAPI/GraphicsBindings.h"
#include "Runtime/ScriptingAPI/LastSetPassRecord.h"
#include "Runtime/ScriptingAPI/ComputeBufferBindings.h"
#include "Runtime/ScriptingAPI/ComputeShaderBindings.h"
#include "Runtime/ScriptingAPI/MaterialBindings.h"
#include "Runtime/ScriptingAPI/MaterialPropertyBlockBindings.h"
#include "Runtime/ScriptingAPI/MonoBehaviourBindings.h"
#include "Runtime/ScriptingAPI/NativeRecordBindings.h"
#include "Runtime/ScriptingAPI/ObjectServicesBindings.h"
#include "Runtime/ScriptingAPI/ResourcesBindings.h"
#include "Runtime/ScriptingAPI/ShaderBindings.h"
#include "Runtime/ScriptingAPI/ShaderGlobalBindings.h"
#include "Runtime/ScriptingAPI/ShaderVariantCollectionBindings.h"
#include "Runtime/ScriptingAPI/SparseTextureBindings.h"
#include "Runtime/ScriptingAPI/Texture2DBindings.h"
#include "Runtime/ScriptingAPI/TextureArraysBindings.h"
#include "Runtime/ScriptingAPI/TextureCopiesBindings.h"
#include "Runtime/ScriptingAPI/WWWBindings.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Where the managed compute buffer keeps its native buffer; null for a class without the field.
void* NativeBufferSlot(ScriptingObjectPtr self)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "m_Ptr");
    return field != nullptr ? reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field) : nullptr;
}

ComputeBuffer* GetScriptNativeBuffer(ScriptingObjectPtr self)
{
    ComputeBuffer* buffer = nullptr;
    if (void* slot = NativeBufferSlot(self))
        std::memcpy(&buffer, slot, sizeof(buffer));
    return buffer;
}

bool SetScriptNativeBuffer(ScriptingObjectPtr self, ComputeBuffer* buffer)
{
    void* slot = NativeBufferSlot(self);
    if (slot == nullptr)
        return false;
    std::memcpy(slot, &buffer, sizeof(buffer));
    return true;
}
} // namespace

void RegisterScriptingAPIInternalCalls()
{
    ComputeBufferScriptingRuntime& computeBuffers = GetComputeBufferScriptingRuntime();
    computeBuffers.getNativeBuffer = &GetScriptNativeBuffer;
    computeBuffers.setNativeBuffer = &SetScriptNativeBuffer;
    InstallWWWCoroutineWait();
    InstallLastSetPassRecordHook();
    for (const ScriptingInternalCall* (*table)(size_t&) :
         {&GetResourcesInternalCalls, &GetAssetBundleRequestInternalCalls, &GetComputeBufferInternalCalls,
          &GetMonoBehaviourInternalCalls, &GetShaderGlobalInternalCalls, &GetMaterialPropertyBlockInternalCalls,
          &GetCoroutineInternalCalls, &GetApplicationInternalCalls, &GetTexture2DInternalCalls,
          &GetObjectServicesInternalCalls, &GetNativeRecordInternalCalls, &GetShaderInternalCalls,
          &GetTextureArraysInternalCalls, &GetTextureCopiesInternalCalls, &GetSparseTextureInternalCalls,
          &GetComputeShaderInternalCalls, &GetGraphicsInternalCalls, &GetMaterialInternalCalls,
          &GetShaderVariantCollectionInternalCalls})
    {
        size_t count = 0;
        const ScriptingInternalCall* calls = table(count);
        ScriptingRegisterInternalCalls(calls, count);
    }
}
