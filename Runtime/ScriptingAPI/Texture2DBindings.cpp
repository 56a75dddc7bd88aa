/*
 * Gives scripts creation, pixel access, image loading and encoding, screen reading and atlas
 * packing for Texture2D. Calls resolve the managed self to a native texture first; those that
 * touch pixels mostly go through a stricter helper that also requires the texture to be readable.
 * Arrays are passed to the texture as direct pointers into managed memory, so results land in the
 * managed array without a second copy, except for encoded images. Bad arguments usually raise,
 * while some failures are logged or answered with null.
 */
#include "Runtime/ScriptingAPI/Texture2DBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/TextureAtlas.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
// Used directly where readability is not demanded: loading an image, compressing and serving as an
// atlas. Other bindings reach it through ReadableTexture.
Texture2D& SelfTexture(ScriptingObjectPtr self)
{
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    return *texture;
}

// Scripts reach the CPU pixels only of textures that keep them.
Texture2D& ReadableTexture(ScriptingObjectPtr self)
{
    Texture2D& texture = SelfTexture(self);
    // The missing-object test in SelfTexture has already run, so the name in this message can be
    // read.
    if (!texture.IsReadable())
        RaiseEngineException(
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
            "can make the texture readable in the Texture Import Settings.",
            texture.GetName());
    return texture;
}

// The size of a whole mip level as scripts see it: compressed levels are raised to the block
// alignment, as GetPixels32 returns them.
void LevelSize(const Texture2D& texture, int mip, int& width, int& height)
{
    // The clamp keeps the shift defined for any mip a script passes, as shifting by a negative
    // count or by 32 and more is not. A 256x64 texture gives 32x8 at mip 3 and 2x1 at mip 7, where
    // the height would otherwise reach 0. The size is not raised to a block here; GetPixels32 does
    // that itself. Callers still pass their original mip on to the texture.
    const int shift = std::clamp(mip, 0, 30);
    width = std::max(1, texture.GetDataWidth() >> shift);
    height = std::max(1, texture.GetDataHeight() >> shift);
}

// The element type chooses the access: a const T for arrays that are read, a plain T for new
// arrays the texture fills. An empty array gives null, as it has no first element.
template <typename T>
T* ArrayData(ScriptingArrayPtr array)
{
    return GetScriptingArrayLength(array) == 0
               ? nullptr
               : static_cast<T*>(ScriptingArrayElementAddress(array, 0, sizeof(T)));
}

// A missing class becomes an exception here, so callers can pass a lookup result without testing
// it. The element size must be that of the managed class, since native code writes the elements
// directly.
ScriptingArrayPtr NewArray(ScriptingClassHandle klass, size_t elementSize, size_t count)
{
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    return ScriptingArrayNew(klass, static_cast<int>(elementSize), count);
}

// Null when the common classes are not available; NewArray turns that into an exception.
ScriptingClassHandle ColorClass(bool bytes)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes == nullptr)
        return nullptr;
    return bytes ? classes->color32 : classes->color;
}

// Shared by the array and pointer bindings. Missing data is logged and the call returns normally;
// too little data raises.
void LoadRawTextureData(ScriptingObjectPtr self, const uint8_t* data, int64_t size)
{
    Texture2D& texture = ReadableTexture(self);
    // A negative size from a script names no bytes either.
    if (data == nullptr || size <= 0)
    {
        // The message carries the texture's instance ID, which ties the log entry to this object.
        ReportLogMessage("No texture data provided to LoadRawTextureData", 0, __FILE__, __LINE__, kLogModeError,
                         texture.GetInstanceID(), 0, 0);
        return;
    }
    if (texture.LoadRawTextureData(data, size_t(size)))
        return;
    // Looks for the cause after a failed load. The exception is raised only when an allocated
    // image is larger than the data, for example 1000 bytes given for an image of 1024; a failure
    // with enough data returns without one.
    const SharedTextureData* image = texture.GetTextureData();
    if (image != nullptr && image->IsAllocated() && size < image->GetImageSize())
        RaiseEngineException("LoadRawTextureData: not enough data provided (will result in overread).");
}

// Toward zero, as scripts expect of a rectangle's coordinates; NaN and values no int holds are
// pinned so the conversion stays defined.
int32_t TruncateToInt(float value)
{
    // Has to come before the clamp: NaN compares false with both limits, would pass through
    // unchanged, and its conversion to int is undefined.
    if (std::isnan(value))
        return 0;
    // Clamped as double because a float cannot hold 2147483647 exactly and would round it up to
    // one more than an int can take. 3.9 gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
    return static_cast<int32_t>(std::clamp<double>(value, INT32_MIN, INT32_MAX));
}

// Kind 0 is PNG and 1 is JPG, as the two callers below use it. A failed encoding gives a managed
// null.
ScriptingArrayPtr EncodeTo(ScriptingObjectPtr self, int kind, int quality)
{
    Texture2D& texture = ReadableTexture(self);
    // The encoded size is known only afterwards, so the bytes go to a temporary native buffer
    // first and the managed array is then made to fit.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!texture.EncodeTo(bytes, kind, std::clamp(quality, 0, 100)))
        return nullptr;
    ScriptingArrayPtr array =
        NewArray(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte"), 1, bytes.size());
    // An empty result has no element 0 to take the address of, so the copy is skipped and an empty
    // array returned.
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
    // Checked before anything native is made, so a null managed object leaves no texture behind.
    RaiseNullReferenceIfNull(mono);
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    if (!texture->InitTexture(width, height, format, mipmap ? kTextureCreateMipMaps : 0, 1, -1, nativeTex))
    {
        // Deletion comes before the raise because the raise does not return. The managed object
        // has no texture attached in this case.
        DeleteObjectImmediate(texture);
        RaiseEngineException("Failed to create texture because of invalid parameters.");
    }
    // Linear textures store 0, others 1. This and the wrapper are set before AwakeFromLoad, so
    // that step already sees both.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    AttachScriptingWrapper(mono, texture);
    texture->AwakeFromLoad(kDidLoadFromCode);
}

void UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTex)
{
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(self);
    if (texture == nullptr)
        RaiseNullReferenceException();
    // Registers the new native texture under the ID the texture already has, so users of that ID
    // need no change. Without a device the call does nothing.
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->RegisterNativeTexture(texture->GetMainTextureID(), nativeTex, kTexDim2D);
}

bool LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data, bool markNonReadable)
{
    // Takes the texture without demanding readability, unlike the pixel calls.
    Texture2D& texture = SelfTexture(self);
    if (data == nullptr)
        RaiseArgumentNullException("data");
    const int32_t format = texture.GetTextureFormat();
    // The choice depends on the format the texture has before the load: anything from DXT1 to DXT5
    // inclusive passes 2, any other format 0.
    const int compressMode = format >= kTexFormatDXT1 && format <= kTexFormatDXT5 ? 2 : 0;
    return texture.LoadImage(ArrayData<const uint8_t>(data), GetScriptingArrayLength(data), compressMode,
                             markNonReadable);
}

ScriptingArrayPtr EncodeToPNG(ScriptingObjectPtr self)
{
    // The quality argument is a placeholder here, as the PNG call offers scripts no quality
    // setting.
    return EncodeTo(self, 0, 0);
}

ScriptingArrayPtr EncodeToJPG(ScriptingObjectPtr self, int32_t quality)
{
    // EncodeTo limits the quality, so 150 counts as 100 and -5 as 0.
    return EncodeTo(self, 1, quality);
}

void INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const ColorRGBAf* color)
{
    // The readability check runs before the colour is read, so a refused call changes nothing.
    ReadableTexture(self).SetPixel(0, x, y, *color);
}

void INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* value)
{
    *value = ReadableTexture(self).GetPixel(0, x, y);
}

ScriptingArrayPtr GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    // Multiplied as size_t, since the product of two ints can overflow: 70000 x 70000 is 4.9
    // billion. A zero or negative side gives count 0, so two negative sides cannot multiply to a
    // positive count.
    const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    ScriptingArrayPtr array = NewArray(ColorClass(false), sizeof(ColorRGBAf), count);
    // For an empty rectangle the texture is not asked at all and scripts get an empty array.
    if (count != 0)
        texture.GetPixels(x, y, width, height, mip, ArrayData<ColorRGBAf>(array), 0);
    return array;
}

ScriptingArrayPtr GetPixelsLevel(ScriptingObjectPtr self, int32_t mip)
{
    int width = 0, height = 0;
    // Both sides are at least 1 afterwards, so the whole-level read does not take the empty path
    // of GetPixels.
    LevelSize(ReadableTexture(self), mip, width, height);
    return GetPixels(self, 0, 0, width, height, mip);
}

void SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
               ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    if (colors == nullptr)
        RaiseArgumentNullException("colors");
    // The array's length travels with the pointer, and no comparison with width x height is made
    // here; SetBlockOfPixels32 has to make that comparison itself.
    texture.SetPixels(x, y, width, height, static_cast<int>(GetScriptingArrayLength(colors)),
                      ArrayData<const ColorRGBAf>(colors), mip, 0);
}

void SetPixelsLevel(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    int width = 0, height = 0;
    LevelSize(ReadableTexture(self), mip, width, height);
    // The null test on colors is left to SetPixels, so an unreadable texture is reported before a
    // missing array.
    SetPixels(self, 0, 0, width, height, colors, mip);
}

ScriptingArrayPtr GetPixels32(ScriptingObjectPtr self, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    int width = 0, height = 0;
    LevelSize(texture, mip, width, height);
    const int32_t format = texture.GetTextureFormat();
    // Small levels of a compressed format still occupy a full block. With an alignment of 4, a 2x1
    // level is returned as 4x4, 16 colours. Sides already larger than the alignment are not
    // rounded: 6 stays 6.
    if (IsCompressedTextureFormat(format))
    {
        const int alignment = GetTextureFormatBlockAlignment(format);
        width = std::max(width, alignment);
        height = std::max(height, alignment);
    }
    // No zero test is needed, unlike in GetPixels: LevelSize keeps both sides at 1 or more.
    const size_t count = size_t(width) * size_t(height);
    ScriptingArrayPtr array = NewArray(ColorClass(true), sizeof(ColorRGBA32), count);
    texture.GetPixels32(mip, ArrayData<ColorRGBA32>(array), static_cast<int>(count));
    return array;
}

void SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    if (colors == nullptr)
        RaiseArgumentNullException("colors");
    // Writes a whole level, so no rectangle is given; the texture receives the number of colours
    // supplied.
    texture.SetAllPixels32(mip, ArrayData<const ColorRGBA32>(colors),
                           static_cast<int>(GetScriptingArrayLength(colors)));
}

void SetBlockOfPixels32(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
                        ScriptingArrayPtr colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    if (colors == nullptr)
        RaiseArgumentNullException("colors");
    // Zero for an empty or negative rectangle, so such a call passes the length test with any
    // array.
    const size_t needed = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    // The native call below takes no length, so this is the place where a short array must be
    // stopped. A 4x4 block needs 16 colours: 15 raise, 20 are accepted.
    if (GetScriptingArrayLength(colors) < needed)
        RaiseArgumentException("Array size must be at least width*height");
    texture.SetBlockOfPixels32(x, y, width, height, mip, ArrayData<const ColorRGBA32>(colors));
}

void Compress(ScriptingObjectPtr self, bool highQuality)
{
    SelfTexture(self).Compress(highQuality);
}

void INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* value)
{
    *value = ReadableTexture(self).GetPixelBilinear(0, u, v);
}

void LoadRawTextureData_ImplArray(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    // A null array becomes null data of size 0, and an empty one gives the same, so both end in
    // the logged error of LoadRawTextureData rather than an exception.
    LoadRawTextureData(self, data != nullptr ? ArrayData<const uint8_t>(data) : nullptr,
                       data != nullptr ? int64_t(GetScriptingArrayLength(data)) : 0);
}

void LoadRawTextureData_ImplPointer(ScriptingObjectPtr self, intptr_t data, int32_t size)
{
    // The caller must keep size bytes readable at this address for the whole call. The size widens
    // to 64 bits with its sign, so a negative value is still recognised as no data.
    LoadRawTextureData(self, reinterpret_cast<const uint8_t*>(data), size);
}

void INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int32_t destX, int32_t destY,
                              bool recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture(self);
    const GfxDevice* device = GetCurrentOrMainGfxDevice();
    // Each rectangle value is cut separately: x 10.7 with width 5.6 reads from 10 over 5 pixels,
    // not up to 16. The second-last argument tells whether the device inverts its projection and
    // is false without a device.
    texture.ReadPixels(0, TruncateToInt(source->x), TruncateToInt(source->y), TruncateToInt(source->width),
                       TruncateToInt(source->height), destX, destY,
                       device != nullptr && device->GetInvertProjectionMatrix(), recalculateMipMaps);
}
} // namespace Texture2DBindings

ScriptingArrayPtr Texture2DBindings::PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int32_t padding,
                                                  int32_t maximumAtlasSize, bool makeNoLongerReadable)
{
    Texture2D& atlas = SelfTexture(self);
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    // A null array counts as zero textures instead of raising.
    const size_t count = textures != nullptr ? GetScriptingArrayLength(textures) : 0;
    // Made before anything native is held: a missing class raises.
    ScriptingArrayPtr rects = NewArray(classes != nullptr ? classes->rect : nullptr, sizeof(Rectf), count);
    dynamic_array<Texture2D*> inputs(kMemTempAlloc);
    inputs.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = *static_cast<ScriptingObjectPtr*>(
            ScriptingArrayElementAddress(textures, i, sizeof(ScriptingObjectPtr)));
        Texture2D* texture = ScriptingObjectToNative<Texture2D>(element);
        // An unreadable input is logged and replaced by null, but the packing goes on with the
        // others.
        if (texture != nullptr && !texture->IsReadable())
        {
            ErrorString("Texture atlas needs textures to have Readable flag set!");
            texture = nullptr;
        }
        // Null entries are kept, so input i still corresponds to rectangle i in the returned
        // array.
        inputs.push_back(texture);
    }
    // The leading :: selects the engine function, as the plain name would find this binding first.
    // The rectangles are written straight into the managed array, which scripts receive only on
    // success; otherwise they get null.
    if (!::PackTextures(atlas, maximumAtlasSize, static_cast<int>(count), inputs.data(), ArrayData<Rectf>(rects), padding,
                      true, makeNoLongerReadable))
        return nullptr;
    return rects;
}

// All entries bind to the same managed class. A function added above is unreachable for scripts
// until it is listed here too.
DEFINE_SCRIPTING_INTERNAL_CALLS(Texture2D,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, Internal_Create),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, UpdateExternalTexture),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, LoadImage),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, EncodeToPNG),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, EncodeToJPG),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_SetPixel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_GetPixel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, GetPixels),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, GetPixelsLevel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, SetPixels),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, SetPixelsLevel),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, GetPixels32),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, SetPixels32),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, SetBlockOfPixels32),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, Compress),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_GetPixelBilinear),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, LoadRawTextureData_ImplArray),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, LoadRawTextureData_ImplPointer),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, INTERNAL_CALL_ReadPixels),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Texture2D", Texture2DBindings, PackTextures))
