/*
 * Binds the managed RenderTexture class to its native object. Most calls turn the managed object
 * into a RenderTexture reference through SelfRenderTexture and forward one getter, setter or
 * action to it. Calls for which a missing texture is an acceptable argument resolve a plain
 * pointer instead, then test it or pass it on. Textures come into being in two ways: a script
 * constructor gets a new native object attached to it, while temporaries are borrowed from the
 * TempBufferManager pool and handed back to it. The table at the end registers the functions for
 * scripts.
 */
#include "Runtime/ScriptingAPI/RenderTextureBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/ScriptingAPI/TextureScriptingSupport.h"
#include "Runtime/Textures/RenderTexture.h"

#include <iterator>

namespace
{
// Yields a reference, so callers use the result without a null test. A call that has to accept a
// null or dead texture must use ScriptingObjectToNative instead, as ReleaseTemporary and
// set_active do.
RenderTexture& SelfRenderTexture(ScriptingObjectPtr self)
{
    return TextureScripting::Self<RenderTexture>(self);
}

// Scripts see the surfaces as "created" once either exists.
void WriteBuffer(ScriptingObjectPtr self, RenderBuffer* buffer, bool color)
{
    *buffer = RenderBuffer{};
    // The output was reset first, so a script that passes an object without a native texture gets
    // a default RenderBuffer and not stale contents.
    RenderTexture* texture = ScriptingObjectToNative<RenderTexture>(self);
    if (texture == nullptr)
        return;
    // Stored before Create and independent of its result, so the buffer names its texture even
    // when no surface could be made.
    buffer->m_RenderTextureInstanceID = texture->GetInstanceID();
    // Has to precede the surface reads: a texture may not have its surfaces yet, as with
    // temporaries, which are flagged to create them on first use.
    texture->Create();
    buffer->m_BufferPtr = (color ? texture->GetColorSurface() : texture->GetDepthSurface()).object;
}

// Subtracting one flips the lowest set bit and the bits below it, so the AND is zero when at most
// one bit was set. 8 & 7 is 0 and passes; 6 & 5 is 4 and fails; 0 passes too.
bool IsPowerOfTwoOrZero(int value)
{
    return (value & (value - 1)) == 0;
}
} // namespace

namespace RenderTextureBindings
{
// Rounds a requested bit count up to a format, with 24 as the ceiling: 0 and negatives give none,
// 1 to 16 give the 16-bit format, 17 and above the 24-bit one. A request for 32 therefore ends up
// as 24.
int DepthCodeFromBits(int bits)
{
    return bits < 1 ? kDepthFormatNone : bits < 17 ? kDepthFormat16 : kDepthFormat24;
}

// Reverse of DepthCodeFromBits, with the format code used as an index.
int DepthBitsFromCode(int code)
{
    // The order must follow the numeric values of the depth formats; a new format needs its entry
    // at the matching position, or get_depth reports 0 for it.
    static constexpr int kBits[] = {0, 16, 24};
    return code >= 0 && code < int(std::size(kBits)) ? kBits[code] : 0;
}

void Internal_CreateRenderTexture(ScriptingObjectPtr rt)
{
    // Checked before the native object is produced, so a raise leaves no texture behind without a
    // managed owner.
    RaiseNullReferenceIfNull(rt);
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->SetCreatedFromScript(true);
    texture->Reset();
    // The wrapper is attached before AwakeFromLoad, so the texture is already tied to its managed
    // object while it wakes up.
    AttachScriptingWrapper(rt, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}

// Borrows a texture from the pool. The script gets null when there is no pool or the pool has
// nothing to give. The counterpart is ReleaseTemporary.
ScriptingObjectPtr GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                int32_t readWrite, int32_t antiAliasing)
{
    TempBufferManager* pool = GetTempBufferManager();
    if (pool == nullptr)
        return nullptr;
    TempBufferDesc desc;
    desc.width = width;
    desc.height = height;
    // depthBuffer is a number of bits, not a format code, so it takes the same rounding as
    // set_depth. The format on the next line is already an enum value and is cast without a range
    // check.
    desc.depthFormat = static_cast<DepthBufferFormat>(DepthCodeFromBits(depthBuffer));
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
    // Resolved as a pointer, so releasing a null or already destroyed texture does nothing, and
    // neither does a release when the pool is gone.
    RenderTexture* texture = ScriptingObjectToNative<RenderTexture>(temp);
    TempBufferManager* pool = GetTempBufferManager();
    if (texture != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(texture);
}

int32_t Internal_GetWidth(ScriptingObjectPtr rt)
{
    return SelfRenderTexture(rt).GetWidth();
}

void Internal_SetWidth(ScriptingObjectPtr rt, int32_t value)
{
    SelfRenderTexture(rt).SetWidth(value);
}

int32_t Internal_GetHeight(ScriptingObjectPtr rt)
{
    return SelfRenderTexture(rt).GetHeight();
}

void Internal_SetHeight(ScriptingObjectPtr rt, int32_t value)
{
    SelfRenderTexture(rt).SetHeight(value);
}

void Internal_SetSRGBReadWrite(ScriptingObjectPtr rt, bool value)
{
    SelfRenderTexture(rt).SetSRGBReadWrite(value);
}

// Reports the bits of the format actually held, not the number a script once set: after
// set_depth(1) it gives 16, after set_depth(32) it gives 24.
int32_t get_depth(ScriptingObjectPtr self)
{
    return DepthBitsFromCode(SelfRenderTexture(self).GetDepthFormat());
}

void set_depth(ScriptingObjectPtr self, int32_t bits)
{
    SelfRenderTexture(self).SetDepthFormat(static_cast<DepthBufferFormat>(DepthCodeFromBits(bits)));
}

// Computed from the current size on every call. 256 x 512 is true, 256 x 300 is false, and a
// dimension of 0 counts as a power of two. Volume depth plays no part.
bool get_isPowerOfTwo(ScriptingObjectPtr self)
{
    const RenderTexture& texture = SelfRenderTexture(self);
    return IsPowerOfTwoOrZero(texture.GetWidth()) && IsPowerOfTwoOrZero(texture.GetHeight());
}

// The value is unnamed and unused because the getter derives its answer from width and height.
// Only the lookup of self is performed.
void set_isPowerOfTwo(ScriptingObjectPtr self, bool)
{
    SelfRenderTexture(self);
}

bool get_sRGB(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetSRGBReadWrite();
}

int32_t get_format(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetColorFormat();
}

// The integer from the script is cast as it is; no check here keeps it inside the enum.
void set_format(ScriptingObjectPtr self, int32_t value)
{
    SelfRenderTexture(self).SetColorFormat(static_cast<RenderTextureFormat>(value));
}

bool get_useMipMap(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetMipMap();
}

void set_useMipMap(ScriptingObjectPtr self, bool value)
{
    SelfRenderTexture(self).SetMipMap(value);
}

bool get_autoGenerateMips(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetGenerateMips();
}

void set_autoGenerateMips(ScriptingObjectPtr self, bool value)
{
    SelfRenderTexture(self).SetGenerateMips(value);
}

int32_t Internal_GetDimension(ScriptingObjectPtr rt)
{
    return SelfRenderTexture(rt).GetDimension();
}

void Internal_SetDimension(ScriptingObjectPtr rt, int32_t value)
{
    SelfRenderTexture(rt).SetDimension(static_cast<TextureDimension>(value));
}

bool get_isCubemap(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetDimension() == kTexDimCube;
}

// isCubemap and isVolume are two views of the one dimension value. Clearing either flag sets 2D
// whatever was there before, so isCubemap = false on a volume texture makes it 2D as well.
void set_isCubemap(ScriptingObjectPtr self, bool value)
{
    SelfRenderTexture(self).SetDimension(value ? kTexDimCube : kTexDim2D);
}

bool get_isVolume(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetDimension() == kTexDim3D;
}

// Setting true replaces a cube dimension, after which get_isCubemap is false.
void set_isVolume(ScriptingObjectPtr self, bool value)
{
    SelfRenderTexture(self).SetDimension(value ? kTexDim3D : kTexDim2D);
}

int32_t get_volumeDepth(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetVolumeDepth();
}

void set_volumeDepth(ScriptingObjectPtr self, int32_t value)
{
    SelfRenderTexture(self).SetVolumeDepth(value);
}

int32_t get_antiAliasing(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetAntiAliasing();
}

void set_antiAliasing(ScriptingObjectPtr self, int32_t value)
{
    SelfRenderTexture(self).SetAntiAliasing(value);
}

bool get_enableRandomWrite(ScriptingObjectPtr self)
{
    return SelfRenderTexture(self).GetEnableRandomWrite();
}

void set_enableRandomWrite(ScriptingObjectPtr self, bool value)
{
    SelfRenderTexture(self).SetEnableRandomWrite(value);
}

bool INTERNAL_CALL_Create(ScriptingObjectPtr rt)
{
    return SelfRenderTexture(rt).Create();
}

void INTERNAL_CALL_Release(ScriptingObjectPtr rt)
{
    SelfRenderTexture(rt).Release();
}

bool INTERNAL_CALL_IsCreated(ScriptingObjectPtr rt)
{
    return SelfRenderTexture(rt).IsCreated();
}

void INTERNAL_CALL_DiscardContents(ScriptingObjectPtr rt)
{
    RenderTexture& texture = SelfRenderTexture(rt);
    // Without created surfaces there are no contents to discard, so the call is silently skipped.
    // The overload below follows the same rule.
    if (texture.IsCreated())
        texture.DiscardContents();
}

// Lets the script discard color and depth separately, where INTERNAL_CALL_DiscardContents leaves
// the choice to the texture's own default.
void DiscardContents(ScriptingObjectPtr self, bool discardColor, bool discardDepth)
{
    RenderTexture& texture = SelfRenderTexture(self);
    if (texture.IsCreated())
        texture.DiscardContents(discardColor, discardDepth);
}

void INTERNAL_CALL_MarkRestoreExpected(ScriptingObjectPtr rt)
{
    SelfRenderTexture(rt).MarkRestoreExpected();
}

void INTERNAL_CALL_GenerateMips(ScriptingObjectPtr rt)
{
    SelfRenderTexture(rt).GenerateMips();
}

// Not a passive getter: WriteBuffer calls Create on the texture, so reading the buffer can
// allocate its surfaces.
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
    *value = reinterpret_cast<intptr_t>(SelfRenderTexture(rt).GetNativeDepthBufferPtr());
}

void SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr propertyName)
{
    // Self is resolved before the name is tested, so the object is looked up even when the name is
    // null.
    RenderTexture& texture = SelfRenderTexture(self);
    // A null name names no property.
    if (propertyName == nullptr)
        return;
    // The UTF-8 copy is a temporary that dies at the end of this statement, so the pointer is good
    // only during the call.
    texture.SetGlobalShaderProperty(ScriptingStringToUTF8(propertyName).c_str());
}

ScriptingObjectPtr get_active()
{
    // With no active texture the script sees null, the same value it passes to set_active to clear
    // it.
    RenderTexture* texture = RenderTexture::GetActive(0);
    return texture != nullptr ? ScriptingWrapperFor(texture) : nullptr;
}

// Null is a legitimate argument here, so the pointer goes on to SetActive unchecked.
void set_active(ScriptingObjectPtr rt)
{
    RenderTexture::SetActive(ScriptingObjectToNative<RenderTexture>(rt), 0, -1, 0, 0);
}

// The answer is constant; the lookup is made only for its effect on an invalid self, and its
// result is dropped. The setter ignores its value in the same way.
bool get_enabled(ScriptingObjectPtr self)
{
    SelfRenderTexture(self);
    return true;
}

void set_enabled(ScriptingObjectPtr self, bool)
{
    SelfRenderTexture(self);
}

// Calls a static function that takes a pointer, so the answer for a null texture is decided there
// and not by this binding.
bool SupportsStencil(ScriptingObjectPtr rt)
{
    return RenderTexture::SupportsStencil(ScriptingObjectToNative<RenderTexture>(rt));
}
} // namespace RenderTextureBindings

// Supplies the managed class name and namespace shared by the entries, and is undefined again
// right after the table.
#define RENDER_TEXTURE_CALL(function) \
    SCRIPTING_INTERNAL_CALL("NimboEngine.RenderTexture", RenderTextureBindings, function)
// A function defined above is registered only if it is listed here, so a new binding needs both
// its definition and an entry.
DEFINE_SCRIPTING_INTERNAL_CALLS(RenderTexture,
    RENDER_TEXTURE_CALL(Internal_CreateRenderTexture),
    RENDER_TEXTURE_CALL(GetTemporary),
    RENDER_TEXTURE_CALL(ReleaseTemporary),
    RENDER_TEXTURE_CALL(Internal_GetWidth),
    RENDER_TEXTURE_CALL(Internal_SetWidth),
    RENDER_TEXTURE_CALL(Internal_GetHeight),
    RENDER_TEXTURE_CALL(Internal_SetHeight),
    RENDER_TEXTURE_CALL(Internal_SetSRGBReadWrite),
    RENDER_TEXTURE_CALL(get_depth),
    RENDER_TEXTURE_CALL(set_depth),
    RENDER_TEXTURE_CALL(get_isPowerOfTwo),
    RENDER_TEXTURE_CALL(set_isPowerOfTwo),
    RENDER_TEXTURE_CALL(get_sRGB),
    RENDER_TEXTURE_CALL(get_format),
    RENDER_TEXTURE_CALL(set_format),
    RENDER_TEXTURE_CALL(get_useMipMap),
    RENDER_TEXTURE_CALL(set_useMipMap),
    RENDER_TEXTURE_CALL(get_autoGenerateMips),
    RENDER_TEXTURE_CALL(set_autoGenerateMips),
    RENDER_TEXTURE_CALL(Internal_GetDimension),
    RENDER_TEXTURE_CALL(Internal_SetDimension),
    RENDER_TEXTURE_CALL(get_isCubemap),
    RENDER_TEXTURE_CALL(set_isCubemap),
    RENDER_TEXTURE_CALL(get_isVolume),
    RENDER_TEXTURE_CALL(set_isVolume),
    RENDER_TEXTURE_CALL(get_volumeDepth),
    RENDER_TEXTURE_CALL(set_volumeDepth),
    RENDER_TEXTURE_CALL(get_antiAliasing),
    RENDER_TEXTURE_CALL(set_antiAliasing),
    RENDER_TEXTURE_CALL(get_enableRandomWrite),
    RENDER_TEXTURE_CALL(set_enableRandomWrite),
    RENDER_TEXTURE_CALL(INTERNAL_CALL_Create),
    RENDER_TEXTURE_CALL(INTERNAL_CALL_Release),
    RENDER_TEXTURE_CALL(INTERNAL_CALL_IsCreated),
    RENDER_TEXTURE_CALL(INTERNAL_CALL_DiscardContents),
    RENDER_TEXTURE_CALL(DiscardContents),
    RENDER_TEXTURE_CALL(INTERNAL_CALL_MarkRestoreExpected),
    RENDER_TEXTURE_CALL(INTERNAL_CALL_GenerateMips),
    RENDER_TEXTURE_CALL(GetColorBuffer),
    RENDER_TEXTURE_CALL(GetDepthBuffer),
    RENDER_TEXTURE_CALL(INTERNAL_CALL_GetNativeDepthBufferPtr),
    RENDER_TEXTURE_CALL(SetGlobalShaderProperty),
    RENDER_TEXTURE_CALL(get_active),
    RENDER_TEXTURE_CALL(set_active),
    RENDER_TEXTURE_CALL(get_enabled),
    RENDER_TEXTURE_CALL(set_enabled),
    RENDER_TEXTURE_CALL(SupportsStencil))
#undef RENDER_TEXTURE_CALL
