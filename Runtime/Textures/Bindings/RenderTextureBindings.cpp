/*
 * Connects the managed render texture class to native RenderTexture objects, so that scripts can
 * create them, borrow them from the temporary pool, describe them and bind them. Most calls
 * resolve the wrapper through ScriptingSelf, which raises for a null object, then forward to a
 * single method of the texture. The calls that accept null resolve it through
 * ScriptingObjectToNative instead and handle a null pointer themselves. Depth crosses this
 * boundary as a bit count and is stored as a format code, so its getter, its setter and the pool
 * request go through the two conversion functions. Calls that need device surfaces either create
 * them first or check IsCreated. The table at the end registers the functions for the managed
 * side.
 */
#include "Runtime/Textures/Bindings/RenderTextureBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Textures/Bindings/TextureScriptingSupport.h"
#include "Runtime/Textures/RenderTexture.h"

#include <iterator>

namespace
{
// Scripts see the surfaces as "created" once either exists.
void WriteBuffer(ScriptingObjectPtr self, RenderBuffer* buffer, bool color)
{
    *buffer = RenderBuffer{};
    RenderTexture* texture = ScriptingObjectToNative<RenderTexture>(self);
    // The buffer was cleared above, so returning here leaves a defined, empty value in the
    // caller's struct and not stale contents.
    if (texture == nullptr)
        return;
    buffer->m_RenderTextureInstanceID = texture->GetInstanceID();
    // Create must run before the surfaces are read, because a texture that was described but not
    // yet used may have none. Its result is not checked: the instance ID is stored either way, and
    // the pointer is whatever surface the texture then reports.
    texture->Create();
    buffer->m_BufferPtr = (color ? texture->GetColorSurface() : texture->GetDepthSurface()).object;
}

bool IsPowerOfTwoOrZero(int value)
{
    // Subtracting 1 flips the lowest set bit and the bits below it, so the AND is 0 when at most
    // one bit was set: 64 & 63 = 0, but 96 & 95 = 64. Zero passes as 0 & -1 = 0.
    return (value & (value - 1)) == 0;
}
} // namespace

namespace RenderTextureBindings
{
// The mapping is by range, not by exact value, so it loses detail: 1 to 16 select the 16-bit
// format, and 17 or more select the 24-bit one. A script that sets 32 therefore reads back 24
// through DepthBitsFromCode.
int DepthCodeFromBits(int bits)
{
    return bits < 1 ? kDepthFormatNone : bits < 17 ? kDepthFormat16 : kDepthFormat24;
}

int DepthBitsFromCode(int code)
{
    // Indexed by the stored depth code, so the entries must keep the order of the none, 16-bit and
    // 24-bit formats. A code outside the table reads as 0 bits.
    static constexpr int kBits[] = {0, 16, 24};
    return code >= 0 && code < int(std::size(kBits)) ? kBits[code] : 0;
}

void Internal_CreateRenderTexture(ScriptingObjectPtr rt)
{
    // Checked before anything is produced, so a null wrapper cannot leave behind a native object
    // that no script owns.
    RaiseNullReferenceIfNull(rt);
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->SetCreatedFromScript(true);
    // Defaults are set before the wrapper is attached, and AwakeFromLoad comes last, when the
    // object is both initialised and reachable from its wrapper. The device surfaces are not
    // created here; that is left to Create.
    texture->Reset();
    AttachScriptingWrapper(rt, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}

ScriptingObjectPtr GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                int32_t readWrite, int32_t antiAliasing)
{
    TempBufferManager* pool = GetTempBufferManager();
    // Without a pool the script gets null, the same answer as for a refused description, so
    // callers have one failure case to test.
    if (pool == nullptr)
        return nullptr;
    TempBufferDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depthFormat = static_cast<DepthBufferFormat>(DepthCodeFromBits(depthBuffer));
    // The script's integer is cast without a range check here; judging the description is left to
    // the pool, which answers null when it refuses.
    desc.colorFormat = static_cast<RenderTextureFormat>(format);
    // Made for scripts: surfaces on first use, contents discarded when handed out again.
    desc.flags = kTempBufferCreateOnFirstUse | kTempBufferFromScript;
    desc.readWrite = readWrite;
    desc.antiAliasing = antiAliasing;
    RenderTexture* texture = pool->GetTempBuffer(desc);
    return texture != nullptr ? ScriptingWrapperFor(texture) : nullptr;
}

void ReleaseTemporary(ScriptingObjectPtr temp)
{
    // A null or destroyed texture is ignored silently here, unlike in the property calls, which
    // raise. The texture goes back to the pool and is not destroyed by this call.
    RenderTexture* texture = ScriptingObjectToNative<RenderTexture>(temp);
    TempBufferManager* pool = GetTempBufferManager();
    if (texture != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(texture);
}

int32_t Internal_GetWidth(ScriptingObjectPtr rt)
{
    return ScriptingSelf<RenderTexture>(rt).GetWidth();
}

void Internal_SetWidth(ScriptingObjectPtr rt, int32_t value)
{
    ScriptingSelf<RenderTexture>(rt).SetWidth(value);
}

int32_t Internal_GetHeight(ScriptingObjectPtr rt)
{
    return ScriptingSelf<RenderTexture>(rt).GetHeight();
}

void Internal_SetHeight(ScriptingObjectPtr rt, int32_t value)
{
    ScriptingSelf<RenderTexture>(rt).SetHeight(value);
}

void Internal_SetSRGBReadWrite(ScriptingObjectPtr rt, bool value)
{
    ScriptingSelf<RenderTexture>(rt).SetSRGBReadWrite(value);
}

int32_t get_depth(ScriptingObjectPtr self)
{
    // Reports the bits of the stored format, not the number the script once set: after setting 8
    // this returns 16, provided the texture accepted the change.
    return DepthBitsFromCode(ScriptingSelf<RenderTexture>(self).GetDepthFormat());
}

void set_depth(ScriptingObjectPtr self, int32_t bits)
{
    ScriptingSelf<RenderTexture>(self).SetDepthFormat(
        static_cast<DepthBufferFormat>(DepthCodeFromBits(bits)));
}

bool get_isPowerOfTwo(ScriptingObjectPtr self)
{
    const RenderTexture& texture = ScriptingSelf<RenderTexture>(self);
    return IsPowerOfTwoOrZero(texture.GetWidth()) && IsPowerOfTwoOrZero(texture.GetHeight());
}

void set_isPowerOfTwo(ScriptingObjectPtr self, bool)
{
    // The value is dropped, but self is still resolved so that a null object raises as it does for
    // the other properties.
    ScriptingSelf<RenderTexture>(self);
}

bool get_sRGB(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetSRGBReadWrite();
}

int32_t get_format(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetColorFormat();
}

void set_format(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<RenderTexture>(self).SetColorFormat(static_cast<RenderTextureFormat>(value));
}

bool get_useMipMap(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetMipMap();
}

void set_useMipMap(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<RenderTexture>(self).SetMipMap(value);
}

bool get_autoGenerateMips(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetGenerateMips();
}

void set_autoGenerateMips(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<RenderTexture>(self).SetGenerateMips(value);
}

int32_t Internal_GetDimension(ScriptingObjectPtr rt)
{
    return ScriptingSelf<RenderTexture>(rt).GetDimension();
}

void Internal_SetDimension(ScriptingObjectPtr rt, int32_t value)
{
    // Any integer is cast to the enum and handed on; accepting or refusing it is up to the
    // texture's setter.
    ScriptingSelf<RenderTexture>(rt).SetDimension(static_cast<TextureDimension>(value));
}

bool get_isCubemap(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetDimension() == kTexDimCube;
}

void set_isCubemap(ScriptingObjectPtr self, bool value)
{
    // Cube and volume are two views of one dimension field, so they exclude each other. False asks
    // for plain 2D whatever the current dimension is.
    ScriptingSelf<RenderTexture>(self).SetDimension(value ? kTexDimCube : kTexDim2D);
}

bool get_isVolume(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetDimension() == kTexDim3D;
}

void set_isVolume(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<RenderTexture>(self).SetDimension(value ? kTexDim3D : kTexDim2D);
}

int32_t get_volumeDepth(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetVolumeDepth();
}

void set_volumeDepth(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<RenderTexture>(self).SetVolumeDepth(value);
}

int32_t get_antiAliasing(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetAntiAliasing();
}

void set_antiAliasing(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<RenderTexture>(self).SetAntiAliasing(value);
}

bool get_enableRandomWrite(ScriptingObjectPtr self)
{
    return ScriptingSelf<RenderTexture>(self).GetEnableRandomWrite();
}

void set_enableRandomWrite(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<RenderTexture>(self).SetEnableRandomWrite(value);
}

bool INTERNAL_CALL_Create(ScriptingObjectPtr rt)
{
    return ScriptingSelf<RenderTexture>(rt).Create();
}

void INTERNAL_CALL_Release(ScriptingObjectPtr rt)
{
    ScriptingSelf<RenderTexture>(rt).Release();
}

bool INTERNAL_CALL_IsCreated(ScriptingObjectPtr rt)
{
    return ScriptingSelf<RenderTexture>(rt).IsCreated();
}

void INTERNAL_CALL_DiscardContents(ScriptingObjectPtr rt)
{
    RenderTexture& texture = ScriptingSelf<RenderTexture>(rt);
    // Contents exist only once the surfaces do, so discarding a texture that is not created does
    // nothing and does not create it.
    if (texture.IsCreated())
        texture.DiscardContents();
}

void DiscardContents(ScriptingObjectPtr self, bool discardColor, bool discardDepth)
{
    RenderTexture& texture = ScriptingSelf<RenderTexture>(self);
    // Same guard as the parameterless form, but colour and depth can be discarded separately, for
    // example keeping depth for a later pass.
    if (texture.IsCreated())
        texture.DiscardContents(discardColor, discardDepth);
}

void INTERNAL_CALL_MarkRestoreExpected(ScriptingObjectPtr rt)
{
    ScriptingSelf<RenderTexture>(rt).MarkRestoreExpected();
}

void INTERNAL_CALL_GenerateMips(ScriptingObjectPtr rt)
{
    ScriptingSelf<RenderTexture>(rt).GenerateMips();
}

void GetColorBuffer(ScriptingObjectPtr self, RenderBuffer* buffer)
{
    WriteBuffer(self, buffer, true);
}

void GetDepthBuffer(ScriptingObjectPtr self, RenderBuffer* buffer)
{
    WriteBuffer(self, buffer, false);
}

void INTERNAL_CALL_GetNativeDepthBufferPtr(ScriptingObjectPtr rt, intptr_t* value)
{
    *value = reinterpret_cast<intptr_t>(ScriptingSelf<RenderTexture>(rt).GetNativeDepthBufferPtr());
}

void SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr propertyName)
{
    // Self is resolved before the name is tested, so a null texture raises even when the name is
    // null too.
    RenderTexture& texture = ScriptingSelf<RenderTexture>(self);
    // A null name names no property.
    if (propertyName == nullptr)
        return;
    texture.SetGlobalShaderProperty(ScriptingStringToUTF8(propertyName).c_str());
}

ScriptingObjectPtr get_active()
{
    RenderTexture* texture = RenderTexture::GetActive(0);
    // No active render texture, meaning the back buffer is the target, is reported to scripts as
    // null.
    return texture != nullptr ? ScriptingWrapperFor(texture) : nullptr;
}

void set_active(ScriptingObjectPtr rt)
{
    // Null has to pass through as a null pointer here, so this uses the non-raising lookup;
    // ScriptingSelf would make it impossible to return to the back buffer.
    RenderTexture::SetActive(ScriptingObjectToNative<RenderTexture>(rt), 0, -1, 0, 0);
}

bool get_enabled(ScriptingObjectPtr self)
{
    // There is no stored state behind this property: it reads true for every valid texture, and
    // the setter below changes nothing.
    ScriptingSelf<RenderTexture>(self);
    return true;
}

void set_enabled(ScriptingObjectPtr self, bool)
{
    ScriptingSelf<RenderTexture>(self);
}

bool SupportsStencil(ScriptingObjectPtr rt)
{
    // The lookup may yield null, which is passed on, so the static method decides the answer for a
    // missing texture.
    return RenderTexture::SupportsStencil(ScriptingObjectToNative<RenderTexture>(rt));
}
} // namespace RenderTextureBindings

// A binding added above must also be listed here and declared in the header, or the managed class
// has no native function to call.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    RenderTexture,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.RenderTexture", RenderTextureBindings, Internal_CreateRenderTexture, GetTemporary,
        ReleaseTemporary, Internal_GetWidth, Internal_SetWidth, Internal_GetHeight, Internal_SetHeight,
        Internal_SetSRGBReadWrite, get_depth, set_depth, get_isPowerOfTwo, set_isPowerOfTwo, get_sRGB,
        get_format, set_format, get_useMipMap, set_useMipMap, get_autoGenerateMips, set_autoGenerateMips,
        Internal_GetDimension, Internal_SetDimension, get_isCubemap, set_isCubemap, get_isVolume,
        set_isVolume, get_volumeDepth, set_volumeDepth, get_antiAliasing, set_antiAliasing,
        get_enableRandomWrite, set_enableRandomWrite, INTERNAL_CALL_Create, INTERNAL_CALL_Release,
        INTERNAL_CALL_IsCreated, INTERNAL_CALL_DiscardContents, DiscardContents,
        INTERNAL_CALL_MarkRestoreExpected, INTERNAL_CALL_GenerateMips, GetColorBuffer, GetDepthBuffer,
        INTERNAL_CALL_GetNativeDepthBufferPtr, SetGlobalShaderProperty, get_active, set_active, get_enabled,
        set_enabled, SupportsStencil))
