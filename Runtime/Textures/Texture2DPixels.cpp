// Texture2D's CPU pixel access: single pixels, rectangles, whole levels, raw bytes, read-back
// from the current target, encoding and DXT compression. Writes make the data unique first.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
#include "Runtime/Textures/Formats/TextureCompression.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// By its value alone, a refused read looks the same as a pixel that is really white.
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr char kUnsupportedFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

void LogError(const core::string& message, const Object& context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, context.GetInstanceID(), 0, 0);
}

// Raw bytes and size of one level of one image; null when there is none.
const uint8_t* LevelData(const SharedTextureData* data, int image, int mip, int& width, int& height)
{
    // A mip count of 0 counts as one level, so level 0 stays readable. On a null return width and
    // height are left as they were.
    if (data == nullptr || !data->IsAllocated() || image < 0 || image >= data->GetImageCount() || mip < 0 ||
        mip >= std::max(data->GetMipCount(), 1))
        return nullptr;
    // Each side halves per level and stops at 1: level 3 of a 16x4 image is 2x1.
    width = std::max(data->GetWidth() >> mip, 1);
    height = std::max(data->GetHeight() >> mip, 1);
    // Images lie one after another, each with its whole mip chain. The widening to 64 bits comes
    // before the multiplication, which could pass the int range with several large images.
    return data->GetData() + int64_t(image) * data->GetImageSize() +
           ComputeMipChainOffset(data->GetWidth(), data->GetHeight(), data->GetFormat(), mip);
}
} // namespace

// True only for allocated data whose sides are both non-zero; otherwise the reason is logged.
// GetPixels32, SetAllPixels32 and SetBlockOfPixels32 make their own test and stay silent when
// nothing is allocated.
bool Texture2D::ValidateCPUData() const
{
    if (m_TexData != nullptr && m_TexData->IsAllocated() && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    core::string message;
    if (m_TexData != nullptr && m_TexData->IsAllocated())
        message = Format("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->GetWidth(),
                         m_TexData->GetHeight());
    else if (m_IsReadable)
        message = Format("Texture '%s' has no data", GetName());
    else
        message = Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                         "can make the texture readable in the Texture Import Settings.",
                         GetName());
    // Reported once, since loops over pixels would otherwise repeat the same message for each
    // call.
    ReportLogMessageOnce(message, kLogModeError, GetInstanceID());
    return false;
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!ValidateCPUData())
        return;
    if (image < 0 || image >= GetImageCount())
    {
        LogError(Format("SetPixel called on an undefined image (valid values are 0 - %d", GetImageCount() - 1), *this);
        return;
    }
    // Has to come before GetImage: the reference points into the data's buffer, and a copy made
    // afterwards would leave it on the old, shared one.
    MakeDataUnique();
    ImageReference level;
    if (!m_TexData->GetImage(image, 0, level))
    {
        LogError(IsCompressedTextureFormat(GetTextureFormat()) ? kUnsupportedFormat : "Unable to retrieve image reference",
                 *this);
        return;
    }
    SetImagePixel(level, x, y, GetSettings().m_WrapMode, color);
}

// Reads through the raw level bytes and the format rather than an ImageReference, so nothing is
// copied and data shared with an upload can be read as it is.
ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    if (!ValidateCPUData())
        return kWhite;
    if (image < 0 || image >= GetImageCount())
    {
        LogError(Format("GetPixel called on an undefined image (valid values are 0 - %d", GetImageCount() - 1), *this);
        return kWhite;
    }
    int width = 0, height = 0;
    const uint8_t* data = LevelData(m_TexData, image, 0, width, height);
    if (data == nullptr)
        return kWhite;
    return GetImagePixel(data, width, height, m_TexData->GetFormat(), GetSettings().m_WrapMode, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!ValidateCPUData())
        return kWhite;
    if (image < 0 || image >= GetImageCount())
    {
        LogError(Format("GetPixelBilinear called on an undefined image (valid values are 0 - %d", GetImageCount() - 1),
                 *this);
        return kWhite;
    }
    int width = 0, height = 0;
    const uint8_t* data = LevelData(m_TexData, image, 0, width, height);
    if (data == nullptr)
        return kWhite;
    return GetImagePixelBilinear(data, width, height, m_TexData->GetFormat(), GetSettings().m_WrapMode, u, v);
}

// Writes a rectangle into one level of one image. The mip and image checks come before the data is
// made unique, so a call they refuse costs no copy.
void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip,
                          int image)
{
    // The empty rectangle is tested first, so it returns without a log message even on a texture
    // that has no data.
    if (width == 0 || height == 0 || !ValidateCPUData())
        return;
    if (mip < 0 || mip >= CountDataMipmaps())
    {
        LogError("Invalid mip level", *this);
        return;
    }
    if (image < 0 || image >= GetImageCount())
    {
        LogError(Format("SetPixels called on an undefined image (valid values are 0 - %d", GetImageCount() - 1), *this);
        return;
    }
    // Copies data still shared with a pending upload, which keeps the old pixels.
    MakeDataUnique();
    int levelWidth = 0, levelHeight = 0;
    // The cast relies on MakeDataUnique having run: from then on no other holder shares these
    // bytes.
    uint8_t* data = const_cast<uint8_t*>(LevelData(m_TexData, image, mip, levelWidth, levelHeight));
    if (data != nullptr)
        SetImagePixels(data, levelWidth, levelHeight, m_TexData->GetFormat(), x, y, width, height, colorCount, colors);
}

namespace
{
// Common body of both GetPixels overloads. The caller passes the reader that matches its colour
// type, and the reader's result becomes the return value.
template <typename Color, typename Read>
bool GetTexturePixels(const Texture2D& texture, int x, int y, int width, int height, int mip, Color* out, int image,
                      Read read)
{
    // An empty rectangle counts as success and leaves out untouched, even when the texture has no
    // data.
    if (width == 0 || height == 0)
        return true;
    if (!texture.ValidateCPUData())
        return false;
    if (mip < 0 || mip >= texture.CountDataMipmaps())
    {
        LogError("Invalid mip level", texture);
        return false;
    }
    if (image < 0 || image >= texture.GetImageCount())
    {
        LogError(Format("GetPixels called on an undefined image (valid values are 0 - %d", texture.GetImageCount() - 1),
                 texture);
        return false;
    }
    int levelWidth = 0, levelHeight = 0;
    const SharedTextureData* data = texture.GetTextureData();
    const uint8_t* level = LevelData(data, image, mip, levelWidth, levelHeight);
    // LevelData returns null for null data, so the && also guards the GetFormat call on data.
    return level != nullptr && read(level, levelWidth, levelHeight, data->GetFormat(), x, y, width, height, out);
}
} // namespace

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const
{
    return GetTexturePixels(*this, x, y, width, height, mip, out, image, &GetImagePixels);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const
{
    return GetTexturePixels(*this, x, y, width, height, mip, out, image, &GetImagePixels32);
}

// Reads one whole level of image 0 as 8-bit colours. The buffer size is checked before anything is
// written to out, and capacity counts pixels, not bytes.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* out, int capacity) const
{
    if (m_TexData == nullptr || !m_TexData->IsAllocated())
        return false;
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
    {
        LogError(Format("GetPixels32 called on a degenerate image (dimensions %dx%d)", m_TexData->GetWidth(),
                        m_TexData->GetHeight()),
                 *this);
        return false;
    }
    int32_t format = m_TexData->GetFormat();
    int width = 0, height = 0;
    const uint8_t* level = LevelData(m_TexData, 0, mip, width, height);
    if (level == nullptr)
        return false;
    // Crunch data is unpacked to its DXT chain first.
    uint8_t* unpacked = nullptr;
    if (IsCrunchFormat(format))
    {
        // size and format go in describing the Crunch stream and come back describing the unpacked
        // data, so format is a DXT format from here on.
        size_t size = m_TexData->GetDataSize();
        unpacked = DecompressCrunchTexture(m_TexData->GetData(), size, format, std::max(m_TexData->GetMipCount(), 1),
                                           m_TexData->GetWidth(), m_TexData->GetHeight(), 1, kMemTempAlloc);
        if (unpacked == nullptr)
            return false;
        // Computed after the unpacking because the offset depends on the DXT format; the Crunch
        // stream is no plain mip chain.
        level = unpacked + ComputeMipChainOffset(m_TexData->GetWidth(), m_TexData->GetHeight(), format, mip);
    }
    if (IsCompressedTextureFormat(format))
    {
        // Compressed levels come back raised to the block alignment on each side.
        const int alignment = std::max(GetTextureFormatBlockAlignment(format), 1);
        // Level 3 of a 16x16 DXT1 texture is 2x2 but is stored as a 4x4 block, so width and height
        // become 4 and out needs 16 entries.
        width = std::max(width, alignment);
        height = std::max(height, alignment);
    }
    // From here there is one exit, so that a capacity that is too small still reaches the release
    // of the unpacked data.
    bool ok = false;
    if (int64_t(capacity) < int64_t(width) * height)
        LogError(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", capacity,
                        width, height),
                 *this);
    else
        ok = GetImagePixels32(level, width, height, format, 0, 0, width, height, out);
    if (unpacked != nullptr)
        FreeWithLabel(unpacked, kMemTempAlloc);
    return ok;
}

// Replaces a whole level of image 0. count has to equal the level's width times height exactly: a
// 4x4 level takes 16, and 15 or 17 is ignored without a message.
void Texture2D::SetAllPixels32(int mip, const ColorRGBA32* colors, int count)
{
    if (m_TexData == nullptr || !m_TexData->IsAllocated())
        return;
    MakeDataUnique();
    ImageReference level;
    if (!m_TexData->GetImage(0, mip, level) || int64_t(count) != int64_t(level.GetWidth()) * level.GetHeight())
        return;
    // Wraps the caller's array as an RGBA32 image, four bytes per pixel, without copying it. The
    // const is cast away to fit the ImageReference constructor; the array is the source of the
    // blit.
    level.BlitImage(ImageReference(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                                   const_cast<ColorRGBA32*>(colors)));
}

// Unlike ReadPixels this does not clip: a block that reaches outside the level by one pixel is
// dropped whole, without a message.
void Texture2D::SetBlockOfPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors)
{
    if (width <= 0 || height <= 0 || m_TexData == nullptr || !m_TexData->IsAllocated())
        return;
    MakeDataUnique();
    ImageReference level;
    // GetImage comes first since the bounds are read from level. The 64-bit sums keep a huge x or
    // width from wrapping round.
    if (!m_TexData->GetImage(0, mip, level) || x < 0 || y < 0 || int64_t(x) + width > level.GetWidth() ||
        int64_t(y) + height > level.GetHeight())
        return;
    level.BlitImageAt(x, y, ImageReference(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)));
}

// Copies raw bytes over image 0 and its mip chain. Input that is too short returns false, and
// bytes beyond the image size are ignored. The result is also true when there is no storage to
// fill.
bool Texture2D::LoadRawTextureData(const uint8_t* bytes, size_t length)
{
    const int32_t format = GetTextureFormat();
    if (IsCrunchFormat(format))
    {
        // Sized to the stream so the whole of it fits.
        if (length > size_t(INT32_MAX))
            return false;
        // The old storage is replaced before the length test below. The new image size is the
        // stream length, so the copy takes the whole stream; the check above keeps the int32_t
        // cast in range.
        InitTextureInternal(m_Width, m_Height, format, int32_t(length), 0, 1, CountMipmaps());
    }
    if (m_TexData == nullptr || !m_TexData->IsAllocated())
        return true;
    const size_t imageSize = size_t(m_TexData->GetImageSize());
    if (length < imageSize)
        return false;
    MakeDataUnique();
    std::memcpy(m_TexData->GetData(), bytes, imageSize);
    return true;
}

// Encodes level 0 of image 0, as PNG for kind 0 and JPEG for any other kind. quality matters to
// JPEG only.
bool Texture2D::EncodeTo(dynamic_array<uint8_t>& output, int kind, int quality)
{
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        LogError(kUnsupportedFormat, *this);
        return false;
    }
    MakeDataUnique();
    ImageReference level;
    if (m_TexData == nullptr || !m_TexData->GetImage(0, 0, level))
    {
        LogError("Unable to retrieve image reference", *this);
        return false;
    }
    const bool ok = kind == 0 ? ConvertAndEncodeToPNG(level, output) : ConvertAndEncodeToJPEG(level, output, quality);
    if (!ok)
        LogError(Format("Failed to encode to %s", kind == 0 ? "PNG" : "JPG"), *this);
    return ok;
}

void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destinationX,
                           int destinationY, bool flip, bool recalculateMips)
{
    // Only the destination's start corner has to lie inside; a rectangle that runs past the far
    // edges is clipped further down.
    if (destinationX < 0 || destinationY < 0 || destinationX >= m_Width || destinationY >= m_Height)
    {
        LogError("Trying to read pixels out of bounds", *this);
        return;
    }
    if (width < 0 || height < 0)
    {
        LogError(width < 0 ? "Negative read pixels rectangle width" : "Negative read pixels rectangle height", *this);
        return;
    }
    GfxDevice* devicePointer = GetCurrentOrMainGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    // Only a warning: the read goes on. No valid colour surface, or one marked backBuffer, counts
    // as the system frame buffer.
    if (!device.IsInsideFrame())
    {
        const RenderSurfaceHandle target = device.GetActiveRenderColorSurface(0);
        if (!target.IsValid() || target.object->backBuffer)
            ReportLogMessage("ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                             "frame.",
                             0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID(), 0, 0);
    }
    if (image < 0 || image >= GetImageCount())
    {
        LogError(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image, GetImageCount() - 1),
                 *this);
        return;
    }
    const int32_t format = GetTextureFormat();
    const int renderer = int(device.GetRenderer());
    const bool alpha8Readable = renderer == 8 || renderer == 11 || renderer == 16;
    if (format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatARGBFloat && format != kTexFormatRGBAHalf && format != kTexFormatRGBAFloat &&
        !(format == kTexFormatAlpha8 && alpha8Readable))
    {
        LogError("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf",
                 *this);
        return;
    }
    ImageReference level;
    // Fetched after the checks, because this call copies data that an upload still shares, and a
    // refused read should not cost that.
    if (!GetImageReference(image, 0, level))
    {
        LogError("Unable to retrieve image reference", *this);
        return;
    }
    // A negative source start shortens the rectangle: sourceX -10 with width 100 leaves 90
    // columns, read from 0. The destination start does not move, so the first column read lands at
    // destinationX.
    int clippedWidth = sourceX < 0 ? width + sourceX : width;
    // Cuts the far side at the texture edge: in a 128 wide texture, destinationX 100 with 50
    // columns leaves 28. The sum is 64-bit because width may be near the int limit.
    if (destinationX + int64_t(clippedWidth) > m_Width)
        clippedWidth = m_Width - destinationX;
    int clippedHeight = sourceY < 0 ? height + sourceY : height;
    if (destinationY + int64_t(clippedHeight) > m_Height)
        clippedHeight = m_Height - destinationY;
    // A rectangle clipped away entirely reads nothing.
    if (clippedWidth <= 0 || clippedHeight <= 0)
        return;
    device.ReadbackImage(level, std::max(sourceX, 0), std::max(sourceY, 0), clippedWidth, clippedHeight, destinationX,
                         destinationY);
    if (flip)
    {
        // Flips just the rectangle that was written, so the pixels around it keep their place.
        ImageReference written = level.ClipImage(destinationX, destinationY, clippedWidth, clippedHeight);
        written.FlipImageY();
    }
    if (recalculateMips && ((m_CreationFlags & kTextureCreateMipMaps) != 0 || CountMipmaps() > 1))
        RebuildMipMap();
}

// Turns an uncompressed texture into DXT5 when its format has alpha and DXT1 otherwise. The levels
// are first expanded to RGBA32 in a side buffer, since InitTexture then replaces the storage they
// came from.
void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        LogError(Format("Texture '%s' is not readable, Compress will not work. You can make the texture readable in "
                        "the Texture Import Settings.",
                        GetName()),
                 *this);
        return;
    }
    // Returns silently on an already compressed texture, so a second call changes nothing. DXT5
    // support is required for the DXT1 result too.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] || IsCompressedTextureFormat(GetTextureFormat()))
        return;
    const bool mips = HasMipMap();
    const int width = m_Width, height = m_Height;
    const int levels = mips ? CalculateMipMapCount3D(width, height, 1) : 1;
    const int64_t bytes = mips ? ComputeTextureSizeWithMips(width, height, kTexFormatRGBA32)
                               : ComputeTextureSize(width, height, kTexFormatRGBA32);
    if (bytes <= 0)
        return;
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
    for (int level = 0; level < levels; ++level)
    {
        // The levels share one buffer laid out as an RGBA32 mip chain: for an 8x8 texture level 0
        // takes 256 bytes and the 4x4 level 1 starts right after, at 256.
        ImageReference destination(std::max(width >> level, 1), std::max(height >> level, 1),
                                   std::max(width >> level, 1) * 4, kTexFormatRGBA32,
                                   buffer.data() + ComputeMipChainOffset(width, height, kTexFormatRGBA32, level));
        if (m_TexData == nullptr || !ExtractImageFromTextureData(*m_TexData, destination, kImageBlitConvert, false, 0))
            LogError("Texture is not accessible.", *this);
    }
    // Chosen before InitTexture, which changes the format that GetTextureFormat reports.
    const int32_t target = HasAlphaTextureFormat(GetTextureFormat()) ? kTexFormatDXT5 : kTexFormatDXT1;
    if (!InitTexture(width, height, target, mips ? kTextureCreateMipMaps : 0, 1, -1, 0))
    {
        LogError("Unable to create destination texture", *this);
        return;
    }
    MakeDataUnique();
    for (int level = 0; level < levels; ++level)
        CompressImageDXT(std::max(width >> level, 1), std::max(height >> level, 1),
                         buffer.data() + ComputeMipChainOffset(width, height, kTexFormatRGBA32, level),
                         m_TexData->GetData() + ComputeMipChainOffset(width, height, target, level),
                         target == kTexFormatDXT5, highQuality);
    buffer.clear();
    UpdateImageDataDontTouchMipmap();
}
