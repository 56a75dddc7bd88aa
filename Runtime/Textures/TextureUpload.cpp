/*
 * Brings texture bytes to a graphics device or into a CPU image. The upload path unpacks a Crunch
 * stream into a temporary DXT buffer if needed, moves a data pointer past the top mip levels that
 * the limits rule out, and hands the rest to the device. The extraction path unpacks the same way,
 * finds one level of one image by byte offset and blits it, decoding compressed data first. Each
 * path owns its temporary buffer and frees it before it returns.
 */
#include "Runtime/Textures/TextureUpload.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDecompressionFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
const uint8_t kFallbackTexel[4] = {0xFF, 0x80, 0x80, 0xFF};

// The exponent of the next power of two: 256 gives bit_width(255) = 8, and 257 gives
// bit_width(256) = 9. Values of 1 or less give 0, which also keeps value - 1 from wrapping to a
// huge unsigned number.
int CeilLog2(int value)
{
    return value <= 1 ? 0 : int(std::bit_width(uint32_t(value - 1)));
}
} // namespace

int UploadColorSpace(int storedColorSpace)
{
    return GetActiveColorSpace() == 1 ? storedColorSpace : 0;
}

// data, width and height move together: on return they describe the first level that is kept, and
// the caller takes skipped off its mip count. False means that even the last level is larger than
// the device accepts.
bool ApplyTextureMipLimits(int limit, int32_t format, int mipCount, const uint8_t*& data, int& width, int& height,
                           int& skipped)
{
    // Lowers the limit until both sides keep at least 8 texels. A 64x16 texture with limit 3 would
    // shrink to 8x2, so the limit drops to 1 and leaves 32x8.
    while (limit > 0 && ((width >> limit) < 8 || (height >> limit) < 8))
        --limit;
    skipped = std::min(limit, mipCount - 1);
    if (skipped < 0)
        skipped = 0;
    for (int level = 0; level < skipped; ++level)
    {
        // The size is taken before the halving, since the pointer steps over the level that width
        // and height still describe.
        data += ComputeTextureSize(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // These levels go for the device's sake, whatever the 8-texel floor above says: with a maximum
    // of 4096, an 8192x8192 chain loses one more level. The last level is never skipped.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
    {
        data += ComputeTextureSize(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++skipped;
    }
    return width <= maxSize && height <= maxSize;
}

// size and format are assigned only after the stream has closed successfully; from then on they
// describe the returned DXT data.
uint8_t* DecompressCrunchTexture(const uint8_t* data, size_t& size, int32_t& format, int mipCount, int width,
                                 int height, int imageCount, MemoryLabel label)
{
    CrunchTextureInfo info;
    if (!CrunchGetTextureInfo(data, size, info))
    {
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    static const int32_t kOutput[3] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5};
    const int32_t output = kOutput[info.format];
    // The buffer holds the size's own chain: a level past it would be written beyond the end.
    if (width <= 0 || height <= 0 || mipCount <= 0 || imageCount <= 0 ||
        mipCount > CalculateMipMapCount3D(width, height, 1))
    {
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    // Each image gets room for its full chain, even when mipCount asks for fewer levels, so image
    // i starts at chain * i. ExtractImageFromTextureData relies on this spacing.
    const uint64_t chain = uint64_t(ComputeTextureSizeWithMips(width, height, output));
    const uint64_t total = chain * uint64_t(imageCount);
    if (total > 0x7FFFFFFFu)
    {
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    // A failing begin has no message of its own; the caller's follows.
    void* context = CrunchBeginUnpack(data, size);
    if (context == nullptr)
        return nullptr;
    uint8_t* buffer = static_cast<uint8_t*>(AllocateWithLabel(std::max<size_t>(total, 1), label, 16, __FILE__, __LINE__));
    uint8_t* faces[6] = {};
    void* facePointers[6] = {};
    // Keeps the two six-entry arrays in bounds. A larger image count is still refused, inside the
    // loop, where the buffer and the context are released.
    const int faceCount = std::min(imageCount, 6);
    for (int image = 0; image < faceCount; ++image)
        faces[image] = buffer + chain * image;
    int levelWidth = width;
    int levelHeight = height;
    for (int level = 0; level < mipCount; ++level)
    {
        const uint32_t levelSize = uint32_t(ComputeTextureSize(levelWidth, levelHeight, output));
        // Bytes in one row of 4x4 blocks, at 8 per block for DXT1 and 16 for the others: a width
        // of 10 makes 3 blocks, so 24 or 48 bytes.
        const uint32_t pitch = uint32_t((levelWidth + 3) / 4) * (output == kTexFormatDXT1 ? 8u : 16u);
        for (int image = 0; image < faceCount; ++image)
            facePointers[image] = faces[image];
        if (imageCount > 6 || !CrunchUnpackLevel(context, facePointers, uint32_t(imageCount), levelSize, pitch, uint32_t(level)))
        {
            FreeWithLabel(buffer, label);
            CrunchEndUnpack(context);
            ErrorString("Failed unpacking crunch mip level.");
            return nullptr;
        }
        for (int image = 0; image < faceCount; ++image)
            faces[image] += levelSize;
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }
    if (!CrunchEndUnpack(context))
    {
        FreeWithLabel(buffer, label);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    size = size_t(total);
    format = output;
    return buffer;
}

// Returns false when there is no device, a Crunch format has no data or unpacking fails. A texture
// too large for the device still returns true, with one fallback texel uploaded in its place.
bool UploadTexture2DData(const TextureUploadDesc& desc)
{
    GfxDevice* device = desc.device != nullptr ? desc.device : GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return false;
    const uint8_t* data = desc.data;
    size_t size = desc.dataSize;
    int32_t format = desc.format;
    uint32_t flags = desc.uploadFlags;
    uint8_t* decrunched = nullptr;
    if (IsCrunchFormat(format))
    {
        if (data == nullptr)
            return false;
        // Rewrites the local size and format to those of the DXT data, which the code below works
        // with. desc keeps the original values for the error message.
        decrunched = DecompressCrunchTexture(data, size, format, desc.mipCount, desc.width, desc.height, 1,
                                             kMemTempAlloc);
        if (decrunched == nullptr)
        {
            ErrorString(Format("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", desc.width,
                               desc.height, desc.format, desc.mipCount));
            return false;
        }
        data = decrunched;
        // The unpacked buffer is freed at the end of this function, so the device must not be told
        // that the bytes outlive the call.
        flags &= ~uint32_t(kUploadDataStaysValid);
    }
    const int limit = std::min(desc.masterTextureLimit, desc.mipCount - 1);
    int width = desc.width;
    int height = desc.height;
    int skipped = 0;
    const uint8_t* start = data;
    if (ApplyTextureMipLimits(limit, format, desc.mipCount, data, width, height, skipped))
    {
        // The skipped levels come off the size. The comparison keeps the unsigned subtraction from
        // wrapping when they add up to more than dataSize.
        const size_t offset = size_t(data - start);
        device->UploadTexture2D(desc.texture, kTexDim2D, data, size > offset ? size - offset : 0, width, height,
                                static_cast<TextureFormat>(format), desc.mipCount - skipped, flags,
                                uint32_t(desc.lightmapFormat), uint32_t(desc.colorSpace));
    }
    else
    {
        device->UploadTexture2D(desc.texture, kTexDim2D, kFallbackTexel, sizeof(kFallbackTexel), 1, 1,
                                static_cast<TextureFormat>(kTexFormatARGB32), 1, flags & ~uint32_t(kUploadDataStaysValid),
                                uint32_t(desc.lightmapFormat), uint32_t(desc.colorSpace));
    }
    if (decrunched != nullptr)
        FreeWithLabel(decrunched, kMemTempAlloc);
    return true;
}

// The axis that has to shrink more decides. A 1024x512 source for a 256x256 destination gives 10 -
// 8 = 2 and 9 - 8 = 1, so level 2 is chosen; a destination larger than the source gives level 0.
int SelectSourceMipLevel(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    const int dx = CeilLog2(sourceWidth) - CeilLog2(destinationWidth);
    const int dy = CeilLog2(sourceHeight) - CeilLog2(destinationHeight);
    return std::max(std::max(dx, dy), 0);
}

bool ExtractImageFromTextureData(const SharedTextureData& texData, ImageReference& destination, int blitMode,
                                 bool pickLevel, int image)
{
    const uint8_t* bytes = texData.GetData();
    int32_t format = texData.GetFormat();
    const int width = texData.GetWidth();
    const int height = texData.GetHeight();
    const int mipCount = std::max(texData.GetMipCount(), 1);
    int64_t imageSize = texData.GetImageSize();
    size_t available = texData.GetDataSize();
    uint8_t* decrunched = nullptr;
    if (bytes == nullptr || width <= 0 || height <= 0 || image < 0 || image >= texData.GetImageCount())
        return false;
    if (IsCrunchFormat(format))
    {
        size_t size = size_t(texData.GetImageSize()) * size_t(texData.GetImageCount());
        decrunched = DecompressCrunchTexture(bytes, size, format, mipCount, width, height, texData.GetImageCount(),
                                             kMemTempAlloc);
        if (decrunched == nullptr)
        {
            ErrorString("Decrunching failed.");
            return false;
        }
        bytes = decrunched;
        available = size;
        // The unpacked images lie one full chain apart, so the image size of the Crunch data no
        // longer applies.
        imageSize = int64_t(size / size_t(texData.GetImageCount()));
    }
    int level = 0;
    if (pickLevel)
        level = std::min(SelectSourceMipLevel(width, height, destination.GetWidth(), destination.GetHeight()),
                         mipCount - 1);
    const int levelWidth = std::max(width >> level, 1);
    const int levelHeight = std::max(height >> level, 1);
    const int64_t offset = imageSize * image + ComputeMipChainOffset(width, height, format, level);
    const int64_t levelBytes = ComputeTextureSize(levelWidth, levelHeight, format);
    // The whole level must lie within the data before a pointer to it is formed.
    bool ok = offset >= 0 && uint64_t(offset + levelBytes) <= available;
    if (ok)
    {
        const uint8_t* levelData = bytes + offset;
        if (IsCompressedTextureFormat(format))
        {
            const int32_t decoded = GetDecompressedFormat(format);
            // Both sides are rounded up to multiples of 4 so that whole blocks fit: a 10x6 level
            // decodes into a 12x8 image, and the clip below hides the surplus.
            Image temporary((levelWidth + 3) & ~3, (levelHeight + 3) & ~3, decoded);
            ok = DecompressNativeTextureFormat(format, decoded, levelWidth, levelHeight, levelData,
                                               temporary.GetWidth(), temporary.GetImageData());
            if (ok)
            {
                ImageReference level0 = temporary.ClipImage(0, 0, levelWidth, levelHeight);
                if (blitMode != 0)
                    destination.BlitImage(level0, blitMode);
                else
                {
                    destination.BlitImage(level0, 0);
                    PadImageEdges(destination, std::min(levelWidth, destination.GetWidth()),
                                  std::min(levelHeight, destination.GetHeight()));
                }
            }
        }
        else
        {
            const ImageReference source(levelWidth, levelHeight, int32_t(GetRowBytesFromWidthAndFormat(levelWidth, format)),
                                        format, const_cast<uint8_t*>(levelData));
            if (blitMode != 0)
                destination.BlitImage(source, blitMode);
            else
            {
                destination.BlitImage(source, 0);
                // The extents passed are those that both images share: a 16x16 level in a 32x8
                // destination gives 16x8.
                PadImageEdges(destination, std::min(levelWidth, destination.GetWidth()),
                              std::min(levelHeight, destination.GetHeight()));
            }
        }
    }
    if (decrunched != nullptr)
        FreeWithLabel(decrunched, kMemTempAlloc);
    return ok;
}
