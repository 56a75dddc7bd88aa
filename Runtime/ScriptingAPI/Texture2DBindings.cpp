#include "Runtime/ScriptingAPI/Texture2DBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture2D.h"

#include <iterator>

namespace Texture2DBindings
{
void Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, bool mipmap,
                     bool linear, intptr_t nativeTex)
{
    RaiseNullReferenceIfNull(mono);
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    if (!texture->InitTexture(width, height, format, mipmap ? kTextureCreateMipMaps : 0, 1, -1, nativeTex))
    {
        DeleteObjectImmediate(texture);
        RaiseEngineException("Failed to create texture because of invalid parameters.");
    }
    texture->SetStoredColorSpace(linear ? 0 : 1);
    AttachScriptingWrapper(mono, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}

void UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTex)
{
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->RegisterNativeTexture(texture->GetMainTextureID(), nativeTex, kTexDim2D);
}
} // namespace Texture2DBindings

namespace
{
const ScriptingInternalCall kTexture2DInternalCalls[] = {
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, Internal_Create),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, UpdateExternalTexture),
};
} // namespace

const ScriptingInternalCall* GetTexture2DInternalCalls(size_t& count)
{
    count = std::size(kTexture2DInternalCalls);
    return kTexture2DInternalCalls;
}
