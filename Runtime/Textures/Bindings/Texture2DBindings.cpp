/*
 * Gives scripts access to 2D textures: creating and resizing them, reading and writing pixels,
 * encoding and decoding images, and packing several into an atlas. Calls that touch pixels mostly
 * go through ReadableTexture, while those that can do without that check resolve self with
 * ScriptingSelf. Arguments are checked here where the native method cannot do so, chiefly array
 * lengths, block areas and mip levels, and results are copied into newly made managed arrays.
 * Failures take three forms: an exception, a logged error with a null, false or plain return, or a
 * native refusal passed on. Pixel writes and the upload are separate steps, with Apply as the
 * script's call for the second.
 */
#include "Runtime/Textures/Bindings/Texture2DBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/TextureAtlas.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Bindings/TextureScriptingSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
using namespace TextureScripting;

// Shared entry for the pixel calls, fixing the template to Texture2D. Use it for a new call that
// needs the pixels in memory, and ScriptingSelf where an unreadable texture must still be
// accepted.
Texture2D& ReadableTexture(ScriptingObjectPtr self)
{
    return Readable<Texture2D>(self);
}

// False (with the error logged) for a mip level the texture does not have.
bool ValidMipLevel(const Texture2D& texture, int mip, const char* call)
{
    const int count = texture.CountDataMipmaps();
    if (mip >= 0 && mip < count)
        return true;
    ErrorString(Format("%s failed: invalid miplevel, must be between 0 and %d", call, count));
    return false;
}

void LoadRawTextureData(ScriptingObjectPtr self, const uint8_t* data, int64_t size)
{
    // Self is resolved first, so a bad texture is reported ahead of missing data. Both script
    // overloads, array and pointer, end up here.
    Texture2D& texture = ReadableTexture(self);
    // A negative size from a script names no bytes either.
    if (data == nullptr || size <= 0)
    {
        // Missing data is logged against this texture's instance ID and is not an exception, so
        // the script carries on with the texture unchanged.
        ReportLogMessage("No texture data provided to LoadRawTextureData", 0, __FILE__, __LINE__, kLogModeError,
                         texture.GetInstanceID(), 0, 0);
        return;
    }
    if (texture.LoadRawTextureData(data, size_t(size)))
        return;
    // The load was refused, and this finds out whether short data was the reason. If one image
    // takes 4096 bytes and 1000 were given, the exception is raised; a refusal for another reason
    // returns without a message from here.
    const SharedTextureData* image = texture.GetTextureData();
    if (image != nullptr && image->IsAllocated() && size < image->GetImageSize())
        RaiseEngineException("LoadRawTextureData: not enough data provided (will result in overread).");
}

// Toward zero, as scripts expect of a rectangle's coordinates; NaN and values no int holds are
// pinned so the conversion stays defined.
int32_t TruncateToInt(float value)
{
    // NaN must be caught before the clamp: its comparisons are all false, so clamp would hand it
    // back and the cast to int would be undefined.
    if (std::isnan(value))
        return 0;
    // The clamp works in double because a float cannot hold INT32_MAX exactly; it would round up
    // to 2147483648, which no int32_t holds. So 3.9 gives 3, -3.9 gives -3 and 1e10 gives
    // 2147483647.
    return static_cast<int32_t>(std::clamp<double>(value, INT32_MIN, INT32_MAX));
}

// Common path of the two encoders: kind 0 is PNG and 1 is JPG. The image is built in a native
// buffer first, because its size is unknown until encoding ends, and then copied into a managed
// array of that exact size. A failed encode returns null.
ScriptingArrayPtr EncodeTo(ScriptingObjectPtr self, int kind, int quality)
{
    Texture2D& texture = ReadableTexture(self);
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    // Scripts may pass any quality, so it is pinned here: 150 encodes as 100 and -5 as 0.
    if (!texture.EncodeTo(bytes, kind, std::clamp(quality, 0, 100)))
        return nullptr;
    ScriptingArrayPtr array = NewByteArray(bytes.size());
    if (!bytes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
    return array;
}
} // namespace

namespace Texture2DBindings
{
void Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, bool mipmap,
                     bool linear, intptr_t nativeTex)
{
    // Must precede Produce, or raising for a null wrapper would leave an unowned native texture
    // behind.
    RaiseNullReferenceIfNull(mono);
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    // A nonzero nativeTex goes to InitTexture along with the description, so wrapping an existing
    // device texture and making a new one share this path.
    if (!texture->InitTexture(width, height, format, mipmap ? kTextureCreateMipMaps : 0, 1, -1, nativeTex))
    {
        // The rejected object is deleted before the raise, which does not come back here. The
        // wrapper has not been attached yet, so it holds no dangling pointer.
        DeleteObjectImmediate(texture);
        RaiseEngineException("Failed to create texture because of invalid parameters.");
    }
    // The flag is inverted: linear is stored as 0 and the other case as 1. It is set before
    // AwakeFromLoad so that the texture wakes with its colour space already decided.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    AttachScriptingWrapper(mono, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}

void UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTex)
{
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    // The texture keeps its own ID and that ID is pointed at another native texture, so existing
    // users of the ID need no change. Without a device the call does nothing.
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->RegisterNativeTexture(texture->GetMainTextureID(), nativeTex, kTexDim2D);
}

bool LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data, bool markNonReadable)
{
    Texture2D& texture = ScriptingSelf<Texture2D>(self);
    // Tested after self is resolved, so when both are null the script sees the error about the
    // texture.
    if (data == nullptr)
        RaiseArgumentNullException("data");
    const int32_t format = texture.GetTextureFormat();
    // A texture already in a format from DXT1 to DXT5 asks for mode 2, others for 0. The range
    // test depends on the order of the enum values. The format is read before LoadImage, which may
    // replace it.
    const int compressMode = format >= kTexFormatDXT1 && format <= kTexFormatDXT5 ? 2 : 0;
    return texture.LoadImage(ArrayData<const uint8_t>(data), GetScriptingArrayLength(data), compressMode,
                             markNonReadable);
}

ScriptingArrayPtr EncodeToPNG(ScriptingObjectPtr self)
{
    return EncodeTo(self, 0, 0);
}

ScriptingArrayPtr EncodeToJPG(ScriptingObjectPtr self, int32_t quality)
{
    return EncodeTo(self, 1, quality);
}

void INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const ColorRGBAf* color)
{
    ReadableTexture(self).SetPixel(0, x, y, *color);
}

void INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* value)
{
    *value = ReadableTexture(self).GetPixel(0, x, y);
}

ScriptingArrayPtr GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                            int32_t miplevel)
{
    // Unlike SetPixels, which passes the array's length along with its data, this call creates the
    // array itself and so must size it to the block requested.
    Texture2D& texture = ReadableTexture(self);
    // The block's element count must fit the int a managed array is counted in.
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    // The product is computed in 64 bits and compared with its 32-bit truncation. A block of 65536
    // by 65536 is 4294967296, which truncates to 0, so the call returns null and allocates
    // nothing.
    if (blockWidth != 0 && area != int64_t(int32_t(area)))
        return nullptr;
    // A negative side makes an empty array; the texture refuses it before writing anything.
    ScriptingArrayPtr array = NewColorArray(false, area > 0 ? size_t(area) : 0);
    // Called even for an empty array so that the texture can report a bad block itself. The array
    // is returned whatever the outcome, so a script cannot tell a refusal by testing for null.
    texture.GetPixels(x, y, blockWidth, blockHeight, miplevel, ArrayData<ColorRGBAf>(array), 0);
    return array;
}

void SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
               ScriptingArrayPtr colors, int32_t miplevel)
{
    Texture2D& texture = ReadableTexture(self);
    // The element count travels with the pointer, leaving the comparison of block size and array
    // length to the texture.
    texture.SetPixels(x, y, blockWidth, blockHeight, ArrayLength(colors), ArrayData<const ColorRGBAf>(colors),
                      miplevel, 0);
}

ScriptingArrayPtr GetPixels32(ScriptingObjectPtr self, int32_t miplevel)
{
    Texture2D& texture = ReadableTexture(self);
    // The level is checked before the sizes are derived from it, since they decide how large an
    // array is allocated.
    if (!ValidMipLevel(texture, miplevel, "GetPixels32"))
        return nullptr;
    // Compressed levels come back whole blocks wide and high.
    const int alignment = std::max(1, GetTextureFormatBlockAlignment(texture.GetFormat()));
    // For a format with 4-texel blocks, level 3 of a 16-wide texture is 2 texels wide but is
    // stored as a whole block, so the width becomes 4. Uncompressed formats have alignment 1 and
    // keep their size.
    const int width = std::max(MipSide(texture.GetDataWidth(), miplevel), alignment);
    const int height = std::max(MipSide(texture.GetDataHeight(), miplevel), alignment);
    const size_t count = size_t(width) * size_t(height);
    ScriptingArrayPtr array = NewColorArray(true, count);
    // The count passed is the array's own length, so the native side knows how much room it has.
    texture.GetPixels32(miplevel, ArrayData<ColorRGBA32>(array), static_cast<int>(count));
    return array;
}

void SetAllPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t miplevel)
{
    Texture2D& texture = ReadableTexture(self);
    if (!ValidMipLevel(texture, miplevel, "SetPixels32"))
        return;
    // The length is passed so that the texture can compare it with the level's size; no such
    // comparison is made here.
    texture.SetAllPixels32(miplevel, ArrayData<const ColorRGBA32>(colors), ArrayLength(colors));
}

void SetBlockOfPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                        ScriptingArrayPtr colors, int32_t miplevel)
{
    Texture2D& texture = ReadableTexture(self);
    if (!ValidMipLevel(texture, miplevel, "SetPixels32"))
        return;
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    // The native call below receives no array length, so this is where the block is held to the
    // data supplied. A 64 by 64 block needs at least 4096 elements. The 64-bit area keeps 70000 by
    // 70000 from wrapping to a small number that would pass.
    if (area < 0 || area > INT32_MAX || area > ArrayLength(colors))
    {
        ErrorString(Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", ArrayLength(colors),
                           blockWidth, blockHeight));
        return;
    }
    texture.SetBlockOfPixels32(x, y, blockWidth, blockHeight, miplevel, ArrayData<const ColorRGBA32>(colors));
}

void INTERNAL_CALL_Compress(ScriptingObjectPtr self, bool highQuality)
{
    ScriptingSelf<Texture2D>(self).Compress(highQuality);
}

int32_t get_format(ScriptingObjectPtr self)
{
    return ScriptingSelf<Texture2D>(self).GetFormat();
}

int32_t get_mipmapCount(ScriptingObjectPtr self)
{
    // Counts the levels of the pixel data. This function and get_format are also registered for
    // cubemaps, so they must stay valid for a native cubemap seen as a Texture2D.
    return ScriptingSelf<Texture2D>(self).CountDataMipmaps();
}

ScriptingObjectPtr get_whiteTexture()
{
    // Wraps the engine's built-in texture, not a fresh copy, so scripts that ask for it share one
    // native object.
    return ScriptingWrapperFor(GetWhiteTexture());
}

ScriptingObjectPtr get_blackTexture()
{
    return ScriptingWrapperFor(GetBlackTexture());
}

void Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // Makes earlier pixel writes take effect. With makeNoLongerReadable set, later calls that go
    // through ReadableTexture can no longer count on the pixels being there.
    ReadableTexture(self).Apply(updateMipmaps, makeNoLongerReadable);
}

bool Resize(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format, bool hasMipMap)
{
    // Every property is given by the caller, so nothing is taken from the old texture, and self
    // does not go through the readable check as it does in the width and height form.
    return ScriptingSelf<Texture2D>(self).Resize(width, height, format, hasMipMap);
}

bool Internal_ResizeWH(ScriptingObjectPtr self, int32_t width, int32_t height)
{
    Texture2D& texture = ReadableTexture(self);
    // Format and the presence of mipmaps are taken from the texture as it is now, so this form
    // changes just the two sides.
    return texture.Resize(width, height, texture.GetFormat(), texture.HasMipMap());
}

ScriptingArrayPtr GetRawTextureData(ScriptingObjectPtr self)
{
    Texture2D& texture = ScriptingSelf<Texture2D>(self);
    const SharedTextureData* image = texture.GetTextureData();
    // Covers all images, each with its whole mip chain. Negative values count as 0, so the
    // conversion to size_t cannot turn them into huge sizes; a texture without data gives an empty
    // array.
    const size_t size = image != nullptr ? size_t(std::max(0, image->GetImageSize())) * size_t(std::max(0, image->GetImageCount())) : 0;
    ScriptingArrayPtr array = NewByteArray(size);
    // The smaller of the two sizes is copied, so neither the managed array nor the source is
    // overrun if they disagree. If nothing can be copied, the script still receives an array and
    // not null, with an error logged when the texture is unreadable.
    if (image != nullptr && image->IsAllocated())
        std::memcpy(ArrayData<uint8_t>(array), image->GetData(), std::min(size, image->GetDataSize()));
    else if (!texture.IsReadable())
        ReportLogMessage("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", 0,
                         __FILE__, __LINE__, kLogModeError, texture.GetInstanceID(), 0, 0);
    return array;
}

void INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* value)
{
    *value = ReadableTexture(self).GetPixelBilinear(0, u, v);
}

void LoadRawTextureData_ImplArray(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    LoadRawTextureData(self, ArrayData<const uint8_t>(data), ArrayLength(data));
}

void LoadRawTextureData_ImplPointer(ScriptingObjectPtr self, intptr_t data, int32_t size)
{
    // The size is the script's own statement about the memory behind the pointer. It cannot be
    // verified here, so the caller must make sure that many bytes are readable.
    LoadRawTextureData(self, reinterpret_cast<const uint8_t*>(data), size);
}

void INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destX, int32_t destY,
                              bool recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture(self);
    const GfxDevice* device = GetCurrentOrMainGfxDevice();
    // The rectangle arrives in floats and each part is truncated on its own: x 10.7 with width 5.6
    // reads 5 columns from 10. The flag after the destination tells the texture whether the device
    // inverts its projection, and is false when there is no device.
    texture.ReadPixels(0, TruncateToInt(source->x), TruncateToInt(source->y), TruncateToInt(source->width),
                       TruncateToInt(source->height), destX, destY,
                       device != nullptr && device->GetInvertProjectionMatrix(), recalculateMipMaps);
}
} // namespace Texture2DBindings

// Collects the native textures, makes one rectangle for each input and has the atlas builder fill
// both self and the rectangles. The result lines up with the input by index.
ScriptingArrayPtr Texture2DBindings::PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int32_t padding,
                                                  int32_t maximumAtlasSize, bool makeNoLongerReadable)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    // A null array counts as an empty one, so it goes on to the atlas builder with no inputs and
    // does not raise.
    const size_t count = textures != nullptr ? GetScriptingArrayLength(textures) : 0;
    dynamic_array<Texture2D*> inputs(kMemTempAlloc);
    inputs.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = *static_cast<ScriptingObjectPtr*>(
            ScriptingArrayElementAddress(textures, i, sizeof(ScriptingObjectPtr)));
        Texture2D* texture = ScriptingObjectToNative<Texture2D>(element);
        if (texture != nullptr && !texture->IsReadable())
        {
            ErrorString("Texture atlas needs textures to have Readable flag set!");
            // An unreadable texture becomes null but keeps its place in the list. Skipping it
            // would shift the later entries, and rects[i] would no longer belong to textures[i].
            texture = nullptr;
        }
        inputs.push_back(texture);
    }
    // The elements are checked (and their refusals logged) before the rects and self: a null self
    // raises only after them.
    ScriptingArrayPtr rects = TextureScripting::NewArray(classes != nullptr ? classes->rect : nullptr, sizeof(Rectf), count);
    Texture2D& atlas = ScriptingSelf<Texture2D>(self);
    // The leading :: is required: inside this function the plain name finds the binding itself
    // before the global atlas builder.
    if (!::PackTextures(atlas, maximumAtlasSize, static_cast<int>(count), inputs.data(), TextureScripting::ArrayData<Rectf>(rects), padding,
                      true, makeNoLongerReadable))
        return nullptr;
    // Reached only when packing succeeded; on failure the rectangle array is dropped and the
    // script gets null.
    return rects;
}

// The last two entries register the Texture2D functions a second time under the cubemap class, so
// changing either one changes both managed types.
DEFINE_SCRIPTING_INTERNAL_CALLS(Texture2D,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, Internal_Create),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, UpdateExternalTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, LoadImage),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, EncodeToPNG),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, EncodeToJPG),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_SetPixel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_GetPixel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, GetPixels),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, SetPixels),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, GetPixels32),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, SetAllPixels32),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, SetBlockOfPixels32),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_Compress),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_GetPixelBilinear),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, LoadRawTextureData_ImplArray),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, LoadRawTextureData_ImplPointer),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_ReadPixels),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, PackTextures),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, get_format),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, get_mipmapCount),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, get_whiteTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, get_blackTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, Apply),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, Resize),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, Internal_ResizeWH),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, GetRawTextureData),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Cubemap", Texture2DBindings, get_format),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Cubemap", Texture2DBindings, get_mipmapCount))
