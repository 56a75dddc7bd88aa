/*
 * Turns encoded image bytes into the pixels of a Texture2D and sees to its upload.
 * LoadImageIntoTexture is the shared core: it picks a decoder by the first byte,
 * PrepareTextureForImageLoad sizes the texture, and the result is compressed from the work buffer
 * or replaced by the placeholder. Texture2D::LoadImage runs that core and uploads at once.
 * CreateTextureFromImageData runs it on a new texture without an instance id, and
 * DecodeTextureFromImageData queues FinishDecodedTexture to do the rest on the main thread. The
 * work buffer carries RGBA32 pixels from decoder to compressor and stays empty without
 * compression.
 */
#include "Runtime/Textures/ImageLoading.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Runtime/Textures/Formats/MipMaps.h"
#include "Runtime/Textures/Formats/TextureCompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// 8 x 8 pixels at 3 bytes give 192 bytes, the amount LoadImageIntoTexture copies into an RGB24
// image of that size.
constexpr size_t kPlaceholderBytes = kImagePlaceholderSize * kImagePlaceholderSize * 3;

bool IsDXTLoadFormat(int32_t format)
{
    // Tests a range, so it relies on the DXT formats lying next to each other in the enum.
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

std::array<uint8_t, kPlaceholderBytes> MakePlaceholder()
{
    // Top row first as drawn; stored bottom row first.
    static const char* const kRows[kImagePlaceholderSize] = {"..XXXX..", ".XX..XX.", ".XX..XX.", "....XX..",
                                                             "...XX...", "........", "...XX...", "...XX..."};
    std::array<uint8_t, kPlaceholderBytes> pixels{};
    for (int row = 0; row < kImagePlaceholderSize; ++row)
        for (int column = 0; column < kImagePlaceholderSize; ++column)
        {
            uint8_t* pixel = &pixels[size_t(row * kImagePlaceholderSize + column) * 3];
            // Flips the drawing: stored row 0 reads kRows[7], the dot of the mark, and stored row
            // 7 reads kRows[0].
            const bool red = kRows[kImagePlaceholderSize - 1 - row][column] == 'X';
            pixel[0] = 255;
            pixel[1] = red ? 0 : 255;
            pixel[2] = red ? 0 : 255;
        }
    return pixels;
}

template <typename Decoder>
bool DecodeIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, int32_t format,
                       dynamic_array<uint8_t>& workBuffer)
{
    Decoder decoder;
    decoder.SetMemorySource(data, size);
    // Checked before the texture is touched, so bytes refused here leave its size and format as
    // they were.
    if (decoder.HasError())
        return false;
    // Compression overrides the caller's format: the texture becomes DXT5 while the decoder writes
    // RGBA32 into the work buffer.
    const int32_t target = compress ? kTexFormatDXT5 : format;
    ImageReference image;
    if (!PrepareTextureForImageLoad(texture, target, decoder.GetWidth(), decoder.GetHeight(), compress, image,
                                    workBuffer))
        return false;
    decoder.Decode(image.GetImageData(), image.GetRowBytes(), true, image.GetFormat());
    if (decoder.HasError())
    {
        // The texture has been resized by now, and LoadImageIntoTexture puts the placeholder in
        // its place. An empty buffer also makes CompressLoadedImage stop before it reads
        // half-decoded pixels.
        workBuffer.clear_dealloc();
        return false;
    }
    return true;
}

// The RGBA32 work buffer into the texture's DXT image 0, every data mip level from the
// buffer's mip chain when the texture has mips.
void CompressLoadedImage(Texture2D& texture, dynamic_array<uint8_t>& workBuffer, int compressMode)
{
    texture.MakeDataUnique();
    SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr || !data->IsAllocated() || workBuffer.empty())
        return;
    // Image 0 starts the data; compressed images have no pixel view.
    const int32_t format = texture.GetTextureFormat();
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    const bool alpha = format == kTexFormatDXT5;
    const bool highQuality = compressMode == 2;
    uint8_t* destination = data->GetData();
    CompressImageDXT(width, height, workBuffer.data(), destination, alpha, highQuality);
    if (!texture.HasMipMap())
        return;
    // Builds the chain behind level 0 in the same buffer, which PrepareTextureForImageLoad sized
    // for it. The smaller levels thus come from the uncompressed pixels, not from DXT blocks.
    CreateMipMaps(workBuffer.data(), width, height, 1, kTexFormatRGBA32);
    const int levels = texture.CountDataMipmaps();
    // A 16 x 8 image has 5 levels: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1. The max holds the
    // shorter side at 1 once the shift gives 0.
    for (int level = 1; level < levels; ++level)
        CompressImageDXT(std::max(width >> level, 1), std::max(height >> level, 1),
                         workBuffer.data() + ComputeMipChainOffset(width, height, kTexFormatRGBA32, level),
                         destination + ComputeMipChainOffset(width, height, format, level), alpha, highQuality);
}

void FinishDecodedTexture(void* data)
{
    Texture2D* texture = static_cast<Texture2D*>(data);
    // The id comes first, so that the upload and the awake below work on a texture that already
    // has one.
    Object::AssignNewInstanceID(texture);
    if (IsDXTLoadFormat(texture->GetTextureFormat()))
        texture->UpdateImageDataDontTouchMipmap();
    else
        texture->UpdateImageData();
    texture->AwakeFromLoad(AwakeFromLoadMode(2));
}
} // namespace

const uint8_t* GetImagePlaceholderPixels()
{
    // Built on the first call, which C++ makes once even with several threads calling; the pointer
    // stays valid until the program ends.
    static const std::array<uint8_t, kPlaceholderBytes> pixels = MakePlaceholder();
    return pixels.data();
}

bool PrepareTextureForImageLoad(Texture2D& texture, int32_t format, int32_t width, int32_t height, bool compress,
                                ImageReference& out, dynamic_array<uint8_t>& workBuffer)
{
    // A texture that had mips, or was created to have them, keeps them through the load.
    const bool mipmapped = (texture.GetCreationFlags() & kTextureCreateMipMaps) != 0 || texture.CountMipmaps() > 1;
    const int32_t flags = mipmapped ? (kTextureCreateMipMaps | kTextureCreateDontFill) : kTextureCreateDontFill;
    const bool sameSize = texture.GetTextureData() != nullptr && texture.GetDataWidth() == width &&
                          texture.GetDataHeight() == height;
    // Storage of the right size and format is reused. Otherwise it is set up anew without a fill,
    // since the decoder writes the pixels.
    if ((!sameSize || texture.GetTextureFormat() != format) &&
        !texture.InitTexture(width, height, format, flags, 1, -1, 0))
        return false;
    if (!compress)
        return texture.GetImageReference(0, 0, out);
    // Bounds the RGBA32 work buffer (and its mip chain) to what the block compressor takes.
    const int64_t pixels = int64_t(width) * int64_t(height);
    // 16384 x 8192 is exactly 2^27 pixels and is refused. The margin of 3 leaves room to round a
    // side up to whole 4-pixel blocks without overflow.
    if (width < 0 || height < 0 || width > INT32_MAX - 3 || height > INT32_MAX - 3 || pixels >= (int64_t(1) << 27))
        return false;
    const int64_t bytes = mipmapped ? ComputeTextureSizeWithMips(width, height, kTexFormatRGBA32) : pixels * 4;
    if (bytes < 0)
        return false;
    workBuffer.resize_uninitialized(size_t(bytes));
    out = ImageReference(width, height, width * 4, kTexFormatRGBA32, workBuffer.data());
    return true;
}

bool DecodePNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, int32_t format,
                          dynamic_array<uint8_t>& workBuffer)
{
    return DecodeIntoTexture<PNGImageDecoder>(texture, data, size, compress, format, workBuffer);
}

bool DecodeJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, int32_t format,
                           dynamic_array<uint8_t>& workBuffer)
{
    return DecodeIntoTexture<JPEGImageDecoder>(texture, data, size, compress, format, workBuffer);
}

bool LoadImageIntoTexture(const uint8_t* data, Texture2D& texture, size_t size, int compressMode,
                          bool markNonReadable)
{
    // Without DXT5 support the load goes on uncompressed instead of failing.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5])
        compressMode = 0;
    // Detaches the pixel data first, so that decoding does not write into data shared with another
    // holder.
    texture.MakeDataUnique();
    const bool compress = compressMode != 0;
    dynamic_array<uint8_t> workBuffer(kMemTexture);
    bool decoded = false;
    if (data != nullptr && size > 0)
    {
        // JPEG has no alpha and goes to RGB24; PNG goes to ARGB32.
        if (data[0] == 0xFF)
            decoded = DecodeJPEGIntoTexture(texture, data, size, compress, kTexFormatRGB24, workBuffer);
        else if (data[0] == 0x89)
            decoded = DecodePNGIntoTexture(texture, data, size, compress, kTexFormatARGB32, workBuffer);
    }
    if (!decoded)
    {
        // Also undoes whatever size a failed decode left behind. Flags of 0 give a single level,
        // and RGB24 keeps the compress step below from running.
        if (!texture.InitTexture(kImagePlaceholderSize, kImagePlaceholderSize, kTexFormatRGB24, 0, 1, -1, 0))
            return false;
        texture.MakeDataUnique();
        ImageReference image;
        if (texture.GetImageReference(0, 0, image))
            std::memcpy(image.GetImageData(), GetImagePlaceholderPixels(), kPlaceholderBytes);
    }
    if (IsDXTLoadFormat(texture.GetTextureFormat()))
        CompressLoadedImage(texture, workBuffer, compressMode);
    workBuffer.clear_dealloc();
    if (markNonReadable)
        texture.MarkMadeUnreadable();
    return true;
}

bool Texture2D::LoadImage(const uint8_t* data, size_t size, int compressMode, bool markNonReadable)
{
    if (!LoadImageIntoTexture(data, *this, size, compressMode, markNonReadable))
        return false;
    // DXT levels were built by CompressLoadedImage and go up as they stand.
    if (IsDXTLoadFormat(GetTextureFormat()))
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
    return true;
}

Texture2D* CreateTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable)
{
    // Constructed without an instance id: the id is the main thread's to give.
    Texture2D* texture =
        static_cast<Texture2D*>(ProduceObjectOfClass<Texture2D>(kMemTexture, ObjectCreationMode::RegisterLater));
    texture->CacheRuntimeTypeIndex();
    texture->Reset();
    // Compression follows the format Reset leaves the texture in; a DXT format asks for the high
    // quality mode.
    const int compressMode = IsDXTLoadFormat(texture->GetTextureFormat()) ? 2 : 0;
    if (!LoadImageIntoTexture(data, *texture, size, compressMode, markNonReadable))
    {
        // The texture is still owned here, so a failed load leaves the caller nothing to free.
        DeleteObjectImmediate(texture);
        return nullptr;
    }
    return texture;
}

Texture2D* DecodeTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable, JobGroupFence& fence)
{
    Texture2D* texture = CreateTextureFromImageData(data, size, markNonReadable);
    // The job holds the bare pointer, so the texture must outlive it. Until the job has run the
    // texture has no instance id and no upload.
    if (texture != nullptr)
        SubmitMainThreadJob(fence, &FinishDecodedTexture, texture, nullptr, 0);
    return texture;
}
