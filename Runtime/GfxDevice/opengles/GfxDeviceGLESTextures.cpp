// The OpenGL device's texture operations: records by engine texture id, whole-texture and
// sub-rectangle uploads with format substitution and CPU decompression, sampler parameters,
// mipmaps, native textures, deletion, sparse textures and the texture bindings of draws.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Keeps one TextureGLES record per engine texture id and turns the engine's uploads, sampler
// settings and bindings into GL calls on that record's texture. The whole-texture entry points
// only fill a TextureUploadGLES and pass it to UploadTexture, which validates, allocates, converts
// and uploads; sub-rectangles and sparse tiles have shorter paths of their own. A format the
// driver cannot take is replaced by GetUploadTextureFormat and converted on the CPU first. Records
// are shared with the id map as pointers, and m_State remembers which texture each unit holds, so
// deleting or replacing a texture must update both.
enum ConversionGLES
{
    kUploadUnchanged = 0,
    kUploadDecompress = 1,
    kUploadConvert = 2,
};

bool NeedsCpuDecompressionGLES(int format)
{
    return NeedsCpuDecompression(format, GetGraphicsCaps().supportsTextureFormat,
                                 kGraphicsCapsTextureFormatCount);
}

// Bytes of all depth slices of one level, taking each slice as a separate 2D image. Block formats
// are therefore counted in whole blocks per slice.
int64_t LevelBytes(int width, int height, int depth, int format)
{
    return ComputeTextureSize(width, height, format) * depth;
}

// Next multiple of `alignment`: 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8. An
// alignment of 0 or 1 returns the value unchanged, which also avoids a division by zero.
int RoundUp(int value, int alignment)
{
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// Bytes of the converted level 0, with width and height raised to the source's block alignment.
size_t ConversionBufferBytes(int width, int height, int depth, int sourceFormat, int uploadFormat)
{
    // A 5x5 image in a format of 4x4 blocks needs room for 8x8 decoded pixels, so into RGBA32 that
    // is 8 * 8 * 4 = 256 bytes instead of 100.
    const int alignment = GetTextureFormatBlockAlignment(sourceFormat);
    return static_cast<size_t>(
        LevelBytes(RoundUp(width, alignment), RoundUp(height, alignment), depth, uploadFormat));
}

// One width x height image of the source format into the upload format, tightly packed. The
// decoders write whole 4x4 blocks, so they write at the raised width and the rows are closed up.
void ConvertImage(int conversion, const uint8_t* source, int sourceFormat, int width, int height,
                  int uploadFormat, uint8_t* out)
{
    const int pixelBytes = GetBytesPerPixel(uploadFormat);
    if (conversion == kUploadDecompress)
    {
        // The pitch is at least a multiple of 4, even when the format reports a smaller alignment,
        // because the decoders write blocks of that width.
        const int alignment = std::max(GetTextureFormatBlockAlignment(sourceFormat), 4);
        const int pitch = RoundUp(width, alignment);
        const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
        const size_t pitchBytes = static_cast<size_t>(pitch) * pixelBytes;
        // A format without a decoder leaves the level black rather than undefined.
        std::memset(out, 0, pitchBytes * RoundUp(height, alignment));
        DecompressNativeTextureFormat(sourceFormat, uploadFormat, width, height, source, pitch, out);
        // Closes the gaps from the top down; row 0 is already in place. At width 6 and pitch 8 in
        // RGBA32, row 1 moves from byte 32 to byte 24. Source and target overlap there, hence
        // memmove, and going downwards means no row is overwritten before it has been moved.
        for (int y = 1; y < height; ++y)
            std::memmove(out + y * rowBytes, out + y * pitchBytes, rowBytes);
        return;
    }
    // The blit only reads from `from`; the const_cast is there because ImageReference takes a
    // writable pointer.
    ImageReference from(width, height,
                        static_cast<int32_t>(GetRowBytesFromWidthAndFormat(width, sourceFormat)),
                        sourceFormat, const_cast<uint8_t*>(source));
    ImageReference to(width, height, width * pixelBytes, uploadFormat, out);
    to.BlitImage(from, kImageBlitConvert);
}

// Converts a level slice by slice, both sides tightly packed. The order matters for decompression:
// a decoded slice is first written at its padded size and can run into the room of the next one,
// which is then overwritten by its own data. Going backwards would damage finished slices.
void ConvertLevel(int conversion, const uint8_t* source, int sourceFormat, int width, int height, int depth,
                  int uploadFormat, uint8_t* out)
{
    const int64_t sourceSlice = ComputeTextureSize(width, height, sourceFormat);
    const int64_t outSlice = ComputeTextureSize(width, height, uploadFormat);
    for (int z = 0; z < depth; ++z)
        ConvertImage(conversion, source + z * sourceSlice, sourceFormat, width, height, uploadFormat,
                     out + z * outSlice);
}

int ConversionOf(int format, int uploadFormat)
{
    // Asked before the formats are compared, because a compressed source also differs from its
    // upload format but needs a decoder, not a blit.
    if (NeedsCpuDecompressionGLES(format))
        return kUploadDecompress;
    return uploadFormat != format ? kUploadConvert : kUploadUnchanged;
}

// sRGB sampling is used only when the texture asks for it and the device can do it; otherwise the
// data is uploaded as linear.
bool WantsSRGB(uint32_t colorSpace)
{
    return colorSpace != 0 && GetGraphicsCaps().hasSRGBReadWrite;
}
} // namespace

// Picks the format in which the pixels are handed to GL. A result that differs from `format`
// obliges the caller to convert the data first, which ConversionOf decides by comparing the two.
// The table row, the upload sizes and the scratch buffer must all use this result, while reading
// the caller's data uses the original format.
int GetUploadTextureFormat(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool* supported = caps.supportsTextureFormat;
    // The range check comes first because the format is used directly as an index into the
    // capability table.
    auto supports = [&](int f) { return f >= 0 && f < kGraphicsCapsTextureFormatCount && supported[f]; };
    // Decoded blocks go to RGBA32, except BC6H, which holds HDR values and keeps them in half
    // floats where the device supports that.
    if (NeedsCpuDecompressionGLES(format))
        return format == kTexFormatBC6H && supports(kTexFormatRGBAHalf) ? kTexFormatRGBAHalf
                                                                        : kTexFormatRGBA32;
    switch (format)
    {
    case kTexFormatAlpha8:
        // Alpha8 stays as it is on ES levels and in swizzle mode 2, where UploadTexture sets a
        // swizzle for it. Otherwise it is widened to RGBA32.
        return !caps.gles.isESLevel && caps.gles.textureSwizzleMode != 2 ? kTexFormatRGBA32 : format;
    case kTexFormatARGB4444:
        return kTexFormatRGBA4444;
    case kTexFormatARGB32:
        return kTexFormatRGBA32;
    case kTexFormatBGR24:
        return kTexFormatRGB24;
    case kTexFormatARGBFloat:
        // Falls back in steps: the format itself, then the same floats in RGBA order, and 8 bits
        // per channel only as the last resort.
        return supports(format)                ? format
               : supports(kTexFormatRGBAFloat) ? kTexFormatRGBAFloat
                                               : kTexFormatRGBA32;
    case kTexFormatBGRA32:
        return supports(format) ? format : kTexFormatRGBA32;
    default:
        return format;
    }
}

// ---- Records

TextureGLES* GfxDeviceGLES::FindTexture(TextureID texture) const
{
    // Lookup without side effects: null means the device has no record for this id.
    const auto found = m_Textures.find(texture.m_ID);
    return found != m_Textures.end() ? found->second : nullptr;
}

// Makes sure that both a record and a GL name exist. The two are tested separately because
// ReplaceTextureStorage leaves a record whose name is 0. `dimension` counts only when a name is
// generated; an existing texture keeps the one it has.
TextureGLES& GfxDeviceGLES::GetOrCreateTexture(TextureID texture, int dimension)
{
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr)
    {
        record = NIMBO_NEW(TextureGLES, kMemGfxDevice);
        record->dimension = dimension;
        m_Textures[texture.m_ID] = record;
        // The id map gets the address of the record, not the GL name, so the name can change later
        // without touching the map. The entry must be removed before the record is freed.
        NativeTextureMap::Set(texture, reinterpret_cast<intptr_t>(record));
    }
    if (record->texture == 0)
    {
        record->texture = m_Api.GenTexture();
        record->dimension = dimension;
    }
    return *record;
}

const SparseTextureInfoGLES* GfxDeviceGLES::FindSparseTexture(TextureID texture) const
{
    const auto found = m_SparseTextures.find(texture.m_ID);
    return found != m_SparseTextures.end() ? &found->second : nullptr;
}

// Gives the id a fresh GL texture while the record, and so every pointer to it, stays the same. A
// record without storage (width 0) is returned as it is, and so is a native one, whose GL texture
// the device does not own.
TextureGLES& GfxDeviceGLES::ReplaceTextureStorage(TextureID texture, int dimension)
{
    TextureGLES& record = GetOrCreateTexture(texture, dimension);
    if (record.native || record.width == 0)
        return record;
    // GL may hand the deleted name out again at once. An entry still holding it would make the new
    // texture look as if it were already bound.
    for (TextureUnitEntryGLES& entry : m_State.textureUnits)
        if (entry.texture == record.texture)
            ClearTextureUnitEntry(entry);
    m_Api.DeleteTexture(record.texture);
    // Name 0 makes the call below generate a new texture, and width 0 marks the record as having
    // no storage yet.
    record.texture = 0;
    record.width = record.height = 0;
    return GetOrCreateTexture(texture, dimension);
}

void GfxDeviceGLES::BindTextureForWork(const TextureGLES& record)
{
    // Uploads and parameter changes work through unit 0. The unit's own inline sampler is passed
    // back in, so this binding does not change it.
    SetTextureOnUnit(m_State, record.texture, record.dimension, 0, m_State.textureUnits[0].inlineSampler);
}

void GfxDeviceGLES::ReleaseTextureRecords()
{
    for (auto& entry : m_Textures)
    {
        // The map entry goes before the record it points to. Only the records are freed in this
        // loop; no GL texture is deleted by it.
        TextureIdMap::Remove(TextureID(entry.first));
        NIMBO_DELETE(entry.second, kMemGfxDevice);
    }
    m_Textures.clear();
    m_SparseTextures.clear();
    ReleaseInlineSamplersGLES(m_State);
}

// ---- Whole-texture uploads

size_t GfxDeviceGLES::UploadTexture(TextureID id, const TextureUploadGLES& upload)
{
    // Returns the bytes handed to GL, counted in the upload format, or 0 when the upload is
    // refused. Every refusal comes before GetOrCreateTexture, so a refused upload creates no
    // record and leaves an existing texture as it was.
    const int format = upload.format;
    const int width = upload.width, height = upload.height, depth = upload.depth;
    if (width <= 0 || height <= 0 || depth <= 0 || upload.slices <= 0)
    {
        ErrorString(Format("Texture upload refused: size %dx%dx%d with %d image(s)", width, height, depth,
                           upload.slices)
                        .c_str());
        return 0;
    }
    const int uploadFormat = GetUploadTextureFormat(format);
    const int row = GetTextureFormatRowGLES(uploadFormat, upload.sRGB);
    if (row <= 0)
    {
        ErrorString(Format("Texture upload refused: format %d has no OpenGL format", format).c_str());
        return 0;
    }
    // Depth shrinks along the chain only for 3D textures; array elements and faces do not. The
    // clamp turns a mip count of 0 into 1 and cuts off levels beyond the smallest one.
    const int fullChain = CalculateMipMapCount3D(width, height, upload.dimension == kTexDim3D ? depth : 1);
    const int mipCount = std::clamp(upload.mipCount, 1, fullChain);

    // Every face, slice and level must lie inside the data before any byte is read.
    uint64_t chain = 0;
    // Bytes of one slice with all its levels, in the caller's format. For a 4x4 RGBA32 image with
    // 3 levels this is 64 + 16 + 4 = 84.
    for (int level = 0; level < mipCount; ++level)
        chain += static_cast<uint64_t>(
            LevelBytes(std::max(width >> level, 1), std::max(height >> level, 1),
                       upload.dimension == kTexDim3D ? std::max(depth >> level, 1) : 1, format));
    if (upload.data != nullptr)
    {
        // A single image has no distance to a next one, so its stride is ignored and the test
        // comes down to chain <= dataSize.
        const uint64_t stride = upload.slices > 1 ? upload.stride : chain;
        // The last slice needs only its chain, not a full stride. With 6 faces of 84 bytes, 84
        // apart, 504 bytes pass because (504 - 84) / 84 = 5, while 503 give 4 and are refused.
        // Dividing instead of multiplying avoids overflow, and the comparisons in front keep the
        // subtraction from wrapping.
        const bool fits = chain <= stride && stride <= upload.dataSize &&
                          (upload.slices == 1 ||
                           (stride > 0 &&
                            static_cast<uint64_t>(upload.slices - 1) <= (upload.dataSize - chain) / stride));
        if (!fits)
        {
            ErrorString(
                Format("Texture upload refused: %d image(s) of %dx%dx%d in format %d with %d mip levels need "
                       "%llu bytes each, %llu bytes apart, but the data holds %llu bytes",
                       upload.slices, width, height, depth, format, mipCount,
                       static_cast<unsigned long long>(chain), static_cast<unsigned long long>(upload.stride),
                       static_cast<unsigned long long>(upload.dataSize))
                    .c_str());
            return 0;
        }
    }

    TextureGLES* record = &GetOrCreateTexture(id, upload.dimension);
    // What counts as depth for the shape comparison: 6 for a cube, the number of slices for arrays
    // (six per cube in a cube array), and the real depth otherwise.
    const int recordDepth = upload.dimension == kTexDimCube ? 6 : upload.slices > 1 ? upload.slices : depth;
    // Immutable storage cannot change shape: a texture uploaded again in another shape gets a new
    // GL texture.
    const bool reshaped =
        record->width != 0 &&
        (record->width != width || record->height != height || record->depth != recordDepth ||
         record->format != format || record->mipCount != mipCount || record->sRGB != upload.sRGB ||
         record->dimension != upload.dimension);
    if (reshaped)
        record = &ReplaceTextureStorage(id, upload.dimension);
    // GetOrCreateTexture leaves the dimension alone when a GL name exists, so it is set here,
    // before the bind below uses it.
    record->dimension = upload.dimension;
    DeferredResourceUseGLES(m_State, record->writeMark, kResourceUseTextureUpdateGLES);

    const GraphicsCaps& caps = GetGraphicsCaps();
    BindTextureForWork(*record);
    const FormatDescGLES& gl = m_Api.GetFormatDesc(row);
    // The swizzle call names only a dimension, so it acts on the texture bound just above. The
    // test looks at the caller's format, while the swizzle comes from the row of the upload
    // format.
    if (caps.gles.textureSwizzleMode == 2 && (format == kTexFormatAlpha8 || format == kTexFormatBGR24 ||
                                              format == kTexFormatR16 || format == kTexFormatBGRA32))
        m_Api.SetTextureSwizzle(upload.dimension, gl.swizzle);

    const int conversion = ConversionOf(format, uploadFormat);
    // Without data nothing is decoded, so there is nothing to warn about.
    if (conversion == kUploadDecompress && upload.data != nullptr)
        WarnDecompressingTextureFormat(format);

    record->width = width;
    record->height = height;
    record->depth = recordDepth;
    // The caller's format is stored, not the substitute, because the reshape test compares it with
    // the next upload's format. A change from ARGB32 to RGBA32 therefore counts as a new shape,
    // although both are uploaded as RGBA32.
    record->format = format;
    record->sRGB = upload.sRGB;
    int levels = mipCount;
    const bool layers = upload.dimension == kTexDim2DArray || upload.dimension == kTexDimCubeArray;
    // Array textures are allocated up front whatever their format, with the slice count in place
    // of the depth. AllocateTexture may give fewer levels than asked for, and the upload loop then
    // stops writing at that number.
    if ((gl.flags & kFormatStorageGLES) != 0 || layers)
        levels = std::min(mipCount, m_Api.AllocateTexture(record->texture, upload.dimension, row, mipCount,
                                                          width, height, layers ? upload.slices : depth));
    record->mipCount = mipCount;

    std::vector<uint8_t> converted;
    // One buffer sized for level 0 serves every level and slice, since no later level is larger.
    // It is reused, so a converted level is valid only until the next conversion.
    if (conversion != kUploadUnchanged && upload.data != nullptr)
        converted.resize(ConversionBufferBytes(width, height, upload.dimension == kTexDim3D ? depth : 1,
                                               format, uploadFormat));

    size_t total = 0;
    for (int slice = 0; slice < upload.slices; ++slice)
    {
        // Each slice starts at its own stride, so padding between slices is skipped. Null data
        // stays null for every level and is passed on that way.
        const uint8_t* source = upload.data != nullptr ? upload.data + slice * upload.stride : nullptr;
        for (int level = 0; level < mipCount; ++level)
        {
            // Each level halves the size, rounds down and stops at 1: a 5x3 image goes 5x3, 2x1,
            // 1x1.
            const int levelWidth = std::max(width >> level, 1);
            const int levelHeight = std::max(height >> level, 1);
            const int levelDepth = upload.dimension == kTexDim3D ? std::max(depth >> level, 1) : 1;
            if (level < levels)
            {
                const uint8_t* levelData = source;
                if (conversion != kUploadUnchanged && source != nullptr)
                {
                    ConvertLevel(conversion, source, format, levelWidth, levelHeight, levelDepth,
                                 uploadFormat, converted.data());
                    levelData = converted.data();
                }
                const size_t bytes =
                    static_cast<size_t>(LevelBytes(levelWidth, levelHeight, levelDepth, uploadFormat));
                m_Api.UploadTextureLevel(record->texture, upload.dimension, slice, row, level, levelWidth,
                                         levelHeight, levelDepth, bytes, levelData);
                total += bytes;
            }
            // The source advances in the caller's format, not the upload format, and also past a
            // level that was not uploaded; otherwise the position would no longer match the data's
            // layout.
            if (source != nullptr)
                source += LevelBytes(levelWidth, levelHeight, levelDepth, format);
        }
    }
    return total;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, size_t dataSize,
                                    int width, int height, TextureFormat format, int mipCount, uint32_t,
                                    uint32_t, uint32_t colorSpace)
{
    // With a single image the stride is not used for the check, so the data size simply stands in
    // for it.
    UploadTexture(texture, TextureUploadGLES{kTexDim2D, data, dataSize, dataSize, width, height, 1, 1, format,
                                             mipCount, WantsSRGB(colorSpace)});
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize,
                                      size_t faceDataSize, int size, TextureFormat format, int mipCount,
                                      uint32_t, uint32_t colorSpace)
{
    // The six faces are six slices, faceDataSize bytes apart, each with its own full mip chain.
    UploadTexture(texture, TextureUploadGLES{kTexDimCube, data, dataSize, faceDataSize, size, size, 1, 6,
                                             format, mipCount, WantsSRGB(colorSpace)});
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width,
                                    int height, int depth, TextureFormat format, int mipCount, uint32_t)
{
    // This entry point gets no colour space, so volume textures are uploaded as linear.
    UploadTexture(texture, TextureUploadGLES{kTexDim3D, data, dataSize, dataSize, width, height, depth, 1,
                                             format, mipCount, false});
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t dataSize,
                                         size_t elementSize, int width, int height, int elementCount,
                                         TextureFormat format, int mipCount, uint32_t, uint32_t colorSpace)
{
    // Depth is 1 and the elements are slices, so the mip chain shrinks width and height but not
    // the element count.
    UploadTexture(texture, TextureUploadGLES{kTexDim2DArray, data, dataSize, elementSize, width, height, 1,
                                             elementCount, format, mipCount, WantsSRGB(colorSpace)});
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t dataSize,
                                           size_t elementSize, int width, int cubeCount, TextureFormat format,
                                           int mipCount, uint32_t, uint32_t colorSpace)
{
    // One slice per face of every cube, each elementSize bytes after the one before.
    UploadTexture(texture, TextureUploadGLES{kTexDimCubeArray, data, dataSize, elementSize, width, width, 1,
                                             cubeCount * 6, format, mipCount, WantsSRGB(colorSpace)});
}

// ---- Sub-rectangles

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize,
                                           int mipLevel, int x, int y, int width, int height,
                                           TextureFormat format, uint32_t)
{
    // An id that has no texture yet gets a record here, but its width of 0 makes the test below
    // refuse the upload: storage has to come from a whole-texture upload first.
    TextureGLES& record = GetOrCreateTexture(texture, kTexDim2D);
    DeferredResourceUseGLES(m_State, record.writeMark, kResourceUseTextureUpdateGLES);
    // The shift is clamped because shifting an int by a negative amount or by 32 and more is
    // undefined. A mip level outside the texture is still refused by the next test.
    const int levelWidth = std::max(record.width >> std::clamp(mipLevel, 0, 30), 1);
    const int levelHeight = std::max(record.height >> std::clamp(mipLevel, 0, 30), 1);
    // Subtracting the offset instead of adding it to the size avoids overflow with huge values. On
    // a level 64 wide with x = 48, a width of up to 16 passes.
    const bool inside = record.width > 0 && mipLevel >= 0 && mipLevel < record.mipCount && x >= 0 && y >= 0 &&
                        width > 0 && height > 0 && width <= levelWidth - x && height <= levelHeight - y;
    if (!inside)
    {
        ErrorString(
            Format(
                "Texture sub-rectangle upload refused: (%d, %d) %dx%d is outside mip level %d of size %dx%d",
                x, y, width, height, mipLevel, record.width > 0 ? levelWidth : 0,
                record.width > 0 ? levelHeight : 0)
                .c_str());
        return;
    }
    // Measured in the caller's format, because this is the data that gets read. Rows are expected
    // without padding.
    const int64_t needed = ComputeTextureSize(width, height, format);
    if (data == nullptr || static_cast<uint64_t>(needed) > dataSize)
    {
        ErrorString(
            Format(
                "Texture sub-rectangle upload refused: %dx%d in format %d needs %lld bytes, the data holds "
                "%llu bytes",
                width, height, static_cast<int>(format), static_cast<long long>(needed),
                static_cast<unsigned long long>(data != nullptr ? dataSize : 0))
                .c_str());
        return;
    }

    BindTextureForWork(record);
    const int uploadFormat = GetUploadTextureFormat(format);
    // The row combines the format of this data with the sRGB choice stored at the texture's
    // creation, as the colour space argument is not used here.
    const int row = GetTextureFormatRowGLES(uploadFormat, record.sRGB);
    if (uploadFormat == format)
    {
        m_Api.UploadTextureRegion(record.texture, kTexDim2D, row, mipLevel, x, y, 0, width, height, 1,
                                  static_cast<size_t>(needed), data);
        return;
    }
    const int conversion = ConversionOf(format, uploadFormat);
    // The buffer covers whole blocks, since the decoder writes them; the size passed to the upload
    // below is the smaller, closed-up one.
    std::vector<uint8_t> converted(ConversionBufferBytes(width, height, 1, format, uploadFormat));
    ConvertImage(conversion, data, format, width, height, uploadFormat, converted.data());
    m_Api.UploadTextureRegion(record.texture, kTexDim2D, row, mipLevel, x, y, 0, width, height, 1,
                              static_cast<size_t>(ComputeTextureSize(width, height, uploadFormat)),
                              converted.data());
}

// ---- Sampler state, mipmaps, native textures and deletion

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode,
                                     int wrapMode, int anisoLevel, float mipBias, uint32_t hasMips,
                                     uint32_t colorSpace, uint32_t shadowMode)
{
    // Other dimensions are ignored before a record is looked up, so such a call does not create
    // one.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
        return;
    TextureGLES& record = GetOrCreateTexture(texture, dimension);
    // Sampler parameters are set by dimension on the bound texture, so the bind has to come first.
    BindTextureForWork(record);
    // Trilinear filtering needs a mip chain to blend between.
    const int filter = filterMode == 2 && hasMips == 0 ? 1 : filterMode;
    m_Api.SetTextureSampler(record.dimension, filter, wrapMode, anisoLevel, mipBias, hasMips != 0,
                            static_cast<int>(shadowMode), colorSpace != 0);
}

void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    // An id without a record is ignored, so no texture is created just to build its mipmaps.
    if (const TextureGLES* record = FindTexture(texture))
        m_Api.GenerateMipmaps(record->texture, record->dimension);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr)
        return;
    m_SparseTextures.erase(texture.m_ID);
    // As in ReplaceTextureStorage, no unit entry may keep a name that GL can give out again. Name
    // 0 is left out because it stands for an empty unit.
    if (record->texture != 0)
        for (TextureUnitEntryGLES& entry : m_State.textureUnits)
            if (entry.texture == record->texture)
                ClearTextureUnitEntry(entry);
    m_Textures.erase(texture.m_ID);
    TextureIdMap::Remove(texture);
    // A native texture's GL object belongs to whoever registered it, so only the record goes. The
    // record is freed last, as its name and flag are still read here.
    if (!record->native)
        m_Api.DeleteTexture(record->texture);
    NIMBO_DELETE(record, kMemGfxDevice);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, uint32_t dimension)
{
    // Puts a GL texture made elsewhere behind an engine id; nativeTexture is the GL name in a
    // pointer-sized integer, not an address. A texture the device made for this id is deleted
    // first, since overwriting its name would leak it. An id that is already native keeps its
    // record and only changes the name.
    TextureGLES* record = FindTexture(texture);
    if (record != nullptr && !record->native && record->texture != 0)
    {
        DeleteTexture(texture);
        record = nullptr;
    }
    if (record == nullptr)
    {
        record = NIMBO_NEW(TextureGLES, kMemGfxDevice);
        m_Textures[texture.m_ID] = record;
        NativeTextureMap::Set(texture, reinterpret_cast<intptr_t>(record));
    }
    record->texture = static_cast<GLuint>(nativeTexture);
    // An unknown dimension is treated as 2D, so the record has a target it can be bound to.
    record->dimension =
        dimension >= kTexDim2D && dimension <= kTexDimCubeArray ? static_cast<int>(dimension) : kTexDim2D;
    record->native = true;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    TextureGLES* record = FindTexture(texture);
    if (record == nullptr)
        return;
    // Ends the device's knowledge of the id and leaves the GL texture itself alone.
    m_SparseTextures.erase(texture.m_ID);
    m_Textures.erase(texture.m_ID);
    TextureIdMap::Remove(texture);
    NIMBO_DELETE(record, kMemGfxDevice);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTexture(texture);
    // The opposite of registering: the GL name widened to a pointer, to be cast back and not
    // dereferenced. Null means that there is no record, or no name yet.
    return record != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->texture)) : nullptr;
}

// ---- Binding for draws

void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureParam* bindings)
{
    if (bindings == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& binding = bindings[i];
        if (const TextureGLES* record = FindTexture(binding.texture))
        {
            DeferredResourceUseGLES(m_State, record->writeMark, kResourceUseTextureFetchGLES);
            SetTextureOnUnit(m_State, record->texture, record->dimension, binding.textureUnit, 4);
        }
        else
        {
            // An unknown texture empties its unit, so the draw does not sample whatever an earlier
            // one left there.
            SetTextureOnUnit(m_State, 0, kTexDim2D, binding.textureUnit, 4);
        }
    }
}

// ---- Sparse textures

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height,
                                                     TextureFormat format, int mipCount, uint32_t colorSpace)
{
    // Dropped first, so if creation fails below, UploadSparseTextureTile finds no outdated tile
    // layout for this id.
    m_SparseTextures.erase(texture.m_ID);
    // Sparse storage is immutable storage of its own: a texture made before gets a new GL texture.
    TextureGLES& record = ReplaceTextureStorage(texture, kTexDim2D);
    BindTextureForWork(record);
    const bool sRGB = WantsSRGB(colorSpace);
    // The format is used as given, without a substitute: tiles are uploaded later with no
    // conversion, so a format that GL lacks makes the creation fail.
    const int row = GetTextureFormatRowGLES(format, sRGB);
    SparseTextureInfoGLES info;
    // The call fills in the tile size and the first packed level. On failure an empty
    // SparseTextureInfo is returned, and neither the sizes in the record nor m_SparseTextures are
    // written.
    if (row <= 0 || !m_Api.CreateSparseTexture(kTexDim2D, row, mipCount, width, height, info.tileWidth,
                                               info.tileHeight, info.firstPackedMip))
        return SparseTextureInfo{};
    info.texture = texture;
    info.format = format;
    info.width = width;
    info.height = height;
    info.mipCount = std::max(mipCount, 1);
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.mipCount = info.mipCount;
    record.format = format;
    record.sRGB = sRGB;
    m_SparseTextures[texture.m_ID] = info;
    SparseTextureInfo tiles;
    tiles.tileWidth = info.tileWidth;
    tiles.tileHeight = info.tileHeight;
    return tiles;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip,
                                            const uint8_t* data, size_t dataSize, int rowPitch)
{
    const SparseTextureInfoGLES* info = FindSparseTexture(texture);
    TextureGLES* record = FindTexture(texture);
    // Tile requests for unknown textures or levels are dropped silently, as are tiles that start
    // beyond the level's edge below.
    if (info == nullptr || record == nullptr || mip < 0 || mip >= info->mipCount || tileX < 0 || tileY < 0)
        return;
    const int levelWidth = std::max(info->width >> mip, 1);
    const int levelHeight = std::max(info->height >> mip, 1);
    // Calculated in 64 bits, because a large tile index times the tile size can exceed an int.
    const int64_t x = static_cast<int64_t>(tileX) * info->tileWidth;
    const int64_t y = static_cast<int64_t>(tileY) * info->tileHeight;
    if (x >= levelWidth || y >= levelHeight)
        return;
    // Tiles at the right and bottom edge are cut to the level: with tiles 128 wide on a level of
    // 300, tile 2 starts at 256 and is 44 wide, while tile 3 would start at 384 and was dropped
    // above.
    const int width = static_cast<int>(std::min<int64_t>(info->tileWidth, levelWidth - x));
    const int height = static_cast<int>(std::min<int64_t>(info->tileHeight, levelHeight - y));
    BindTextureForWork(*record);
    // Memory is committed before pixels are written, since uncommitted pages do not keep them;
    // null data releases the tile instead. Levels from firstPackedMip on share the packed tail and
    // are not committed tile by tile here.
    if (mip < info->firstPackedMip)
        m_Api.TexPageCommitment(kTexDim2D, mip, static_cast<int>(x), static_cast<int>(y), 0, width, height, 1,
                                data != nullptr);
    if (data == nullptr)
        return;
    const int row = GetTextureFormatRowGLES(info->format, record->sRGB);
    const int pixelBytes = GetBytesPerPixel(info->format);
    // A row pitch matters only if it differs from the packed width, and only for formats with a
    // whole number of bytes per pixel.
    const bool pitched = pixelBytes > 0 && rowPitch > 0 && rowPitch != width * pixelBytes;
    // The last row needs only its pixels, not its padding: 128x128 in RGBA32 with a pitch of 1024
    // needs 127 * 1024 + 512 = 130560 bytes.
    const int64_t needed = pitched ? static_cast<int64_t>(height - 1) * rowPitch + int64_t(width) * pixelBytes
                                   : ComputeTextureSize(width, height, info->format);
    // GL takes the row length in pixels, so a pitch that is not a multiple of the pixel size
    // cannot be expressed and is refused as well.
    if (static_cast<uint64_t>(needed) > dataSize || (pitched && rowPitch % pixelBytes != 0))
    {
        ErrorString(
            Format("Sparse texture tile upload refused: %dx%d needs %lld bytes, the data holds %llu bytes",
                   width, height, static_cast<long long>(needed), static_cast<unsigned long long>(dataSize))
                .c_str());
        return;
    }
    // A pitch of 1024 bytes at 4 bytes per pixel becomes a row length of 256.
    if (pitched)
        CallGLES<void(GLenum, GLint)>(m_Api.glPixelStorei, GL_UNPACK_ROW_LENGTH, rowPitch / pixelBytes);
    m_Api.UploadTextureRegion(record->texture, kTexDim2D, row, mip, static_cast<int>(x), static_cast<int>(y),
                              0, width, height, 1, static_cast<size_t>(needed), data);
    // The row length is context state, not part of the upload; left set, it would skew every later
    // upload that expects packed rows.
    if (pitched)
        CallGLES<void(GLenum, GLint)>(m_Api.glPixelStorei, GL_UNPACK_ROW_LENGTH, 0);
}
