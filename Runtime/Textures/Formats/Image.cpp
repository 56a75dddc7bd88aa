/*
 * Stores, views, converts and resizes pixel images. `ImageReference` borrows pixels with a row
 * stride and does the in-place work, such as clipping, blitting, flipping and clearing; `Image`
 * adds ownership of a buffer from `AllocateImageData`. Blits end in `BlitImageInternal` or, for
 * the high-quality mode, `ResizeImageHighQuality`. Null data is the shared sign of an empty or
 * rejected image: the `ImageReference` constructor stores null when size or format is invalid, and
 * the methods test for it before touching pixels. Row 0 is the bottom row.
 */
#include "Runtime/Textures/Formats/Image.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Formats/Blitter.h"
#include "Runtime/Textures/Formats/ImageResize.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace
{
// Applies to the start of the buffer. Rows are packed without padding, so a row of three RGB24
// pixels takes 9 bytes and the next one starts at offset 9.
constexpr int kImageDataAlignment = 16;

// rowBytes of an owned image; 0 when width x pixel size does not fit the 32-bit field.
int32_t OwnedRowBytes(int32_t width, int32_t format)
{
    // The product is taken in 64 bits so it can be compared before narrowing: 536870912 RGBA32
    // pixels need 2147483648 bytes, one more than fits, and give 0, which the callers treat as "do
    // not allocate".
    const int64_t rowBytes = static_cast<int64_t>(std::max(width, 0)) * GetImagePixelSize(format);
    return rowBytes <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(rowBytes) : 0;
}

// Little-endian whatever the host order: bytes 0x10, 0x84 read as 0x8410. The size must be at most
// 4, or the shift would exceed the 32-bit value.
uint32_t ReadPixel(const uint8_t* p, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

void WritePixel(uint8_t* p, int size, uint32_t value)
{
    for (int i = 0; i < size; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The mask must not be 0, which would give -1; `PlaceComponent` returns before that.
int HighestBit(uint32_t mask)
{
    return 31 - std::countl_zero(mask);
}

// The 8-bit component placed so that its top bit meets the mask's top bit, then masked.
uint32_t PlaceComponent(uint8_t component, uint32_t mask)
{
    if (mask == 0)
        return 0;
    // For the mask 0xF800 the shift is 15 - 7 = 8, so 132 becomes 0x8400 and is masked to 0x8000.
    // For 0x001F it is -3, and 132 >> 3 is 16. Low bits are cut off, not rounded.
    const int shift = HighestBit(mask) - 7;
    const uint32_t value =
        shift >= 0 ? static_cast<uint32_t>(component) << shift : static_cast<uint32_t>(component) >> -shift;
    return value & mask;
}
} // namespace

// The two image-specific formats are tested before the range check. An unknown format gives 0,
// which makes `OwnedRowBytes` 0 and so prevents an allocation.
int32_t GetImagePixelSize(int32_t format)
{
    if (format == kTexFormatABGR32Image)
        return 4;
    if (format == kTexFormatLuminance8Image)
        return 1;
    return format >= 1 && format <= 23 ? GetBytesPerPixel(format) : 0;
}

// Separate from having a pixel size: 9 to 12 and 22 are refused here, so such an image gets no
// data.
bool IsImageFormatAccepted(int32_t format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 21) || format == 23 ||
           format == kTexFormatABGR32Image;
}

bool IsValidImage(int32_t width, int32_t height, int32_t format)
{
    return width > 0 && height > 0 && format > 0 && IsImageFormatAccepted(format);
}

// The pixels come back uninitialized; the guard bytes after them are zeroed and belong to the same
// block. Returns null for an empty size, so callers must check. Release the result with
// `FreeImageData`, which passes the same memory label.
uint8_t* AllocateImageData(int64_t rowBytes, int32_t height)
{
    if (rowBytes <= 0 || height <= 0)
        return nullptr;
    const size_t pixels = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    uint8_t* data = static_cast<uint8_t*>(
        AllocateWithLabel(pixels + kImageGuardBytes, kMemNewDelete, kImageDataAlignment, __FILE__, __LINE__));
    if (data != nullptr)
        std::memset(data + pixels, 0, kImageGuardBytes);
    return data;
}

void FreeImageData(uint8_t* data)
{
    FreeWithLabel(data, kMemNewDelete);
}

// ImageReference

ImageReference::ImageReference(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes),
      m_Data(data != nullptr && IsValidImage(width, height, format) ? static_cast<uint8_t*>(data) : nullptr)
{
}

// The result shares this image's pixels and row stride, so it must not outlive them. A negative
// origin moves to 0 and the size counts from there: x = -2 with width 5 in an image 8 wide gives
// columns 0 to 4. An origin past the edge leaves width or height 0, and the constructor then
// stores null data.
ImageReference ImageReference::ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (m_Data == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int64_t x0 = x < 0 ? 0 : std::min(x, m_Width);
    const int64_t y0 = y < 0 ? 0 : std::min(y, m_Height);
    // Added in 64 bits, so a huge width cannot overflow before it is clamped.
    const int64_t w = std::max<int64_t>(std::min<int64_t>(x0 + width, m_Width) - x0, 0);
    const int64_t h = std::max<int64_t>(std::min<int64_t>(y0 + height, m_Height) - y0, 0);
    uint8_t* start = m_Data + x0 * GetPixelSize() + y0 * static_cast<int64_t>(m_RowBytes);
    return ImageReference(static_cast<int32_t>(w), static_cast<int32_t>(h), m_RowBytes, m_Format, start);
}

void ImageReference::BlitImage(const ImageReference& source, int mode)
{
    // Negative modes are dropped here, and modes that match neither branch below also do nothing.
    if (m_Data == nullptr || source.m_Data == nullptr || mode < 0)
        return;
    if (mode <= kImageBlitBilinear)
        BlitImageInternal(source, *this, mode);
    else if (mode == kImageBlitHighQuality)
        ResizeImageHighQuality(source, *this, false);
}

// Unlike `ClipImage`, a negative position cuts off the hidden part of the source: a source 4 wide
// at x = -1 gives left 0 and right 3, so three columns are copied, starting at source column 0 -
// (-1) = 1.
void ImageReference::BlitImageAt(int32_t x, int32_t y, const ImageReference& source)
{
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(source.m_Width) + x, m_Width);
    const int64_t top = std::min<int64_t>(static_cast<int64_t>(source.m_Height) + y, m_Height);
    const int64_t left = std::max(x, 0);
    const int64_t bottom = std::max(y, 0);
    const int64_t w = std::max<int64_t>(right - left, 0);
    const int64_t h = std::max<int64_t>(top - bottom, 0);
    if (w == 0 || h == 0)
        return;
    ImageReference destinationView(static_cast<int32_t>(w), static_cast<int32_t>(h), m_RowBytes, m_Format,
                                   m_Data + left * GetPixelSize() + bottom * m_RowBytes);
    const ImageReference sourceView(static_cast<int32_t>(w), static_cast<int32_t>(h), source.m_RowBytes,
                                    source.m_Format,
                                    source.m_Data + (left - x) * source.GetPixelSize() +
                                        (bottom - y) * static_cast<int64_t>(source.m_RowBytes));
    // Both views have the same size, so the overlap that this mode copies is the whole clipped
    // rectangle.
    BlitImageInternal(sourceView, destinationView, kImageBlitConvert);
}

void ImageReference::FlipImageY()
{
    if (m_Width == 0 || m_Height == 0 || m_Data == nullptr)
        return;
    // Swaps pixel bytes and not the full stride, so flipping a clipped view leaves the parent's
    // neighbouring pixels alone. With an odd height the middle row stays: height 5 swaps rows 0
    // and 4, then 1 and 3.
    const size_t rowSize = static_cast<size_t>(m_Width) * GetPixelSize();
    for (int32_t i = 0; i < m_Height / 2; ++i)
        std::swap_ranges(GetRowPtr(i), GetRowPtr(i) + rowSize, GetRowPtr(m_Height - 1 - i));
}

// Overwrites the chosen channels and keeps the other bits. Clearing just alpha to 255 in ARGB4444
// gives value and mask 0xF000, so a pixel 0x4321 becomes 0xF321.
void ImageReference::ClearImage(const ColorRGBA32& color, uint32_t channels)
{
    if (m_Data == nullptr)
        return;
    if (IsHalfTextureFormat(m_Format) || IsFloatTextureFormat(m_Format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    if (m_Format == kTexFormatPacked422)
        return;
    const PixelFormatDesc& desc = *GetPixelFormatDesc(m_Format);
    const uint32_t value = PlaceComponent(color.r, desc.red.mask) | PlaceComponent(color.g, desc.green.mask) |
                           PlaceComponent(color.b, desc.blue.mask) | PlaceComponent(color.a, desc.alpha.mask);
    uint32_t writeMask = 0;
    if ((channels & kClearImageColor) != 0)
        writeMask |= desc.red.mask | desc.green.mask | desc.blue.mask;
    if ((channels & kClearImageAlpha) != 0)
        writeMask |= desc.alpha.mask;
    // Reached when no channel was asked for, or when the format lacks the one that was, such as
    // alpha in RGB24.
    if (writeMask == 0)
        return;
    const int size = GetPixelSize();
    for (int32_t y = 0; y < m_Height; ++y)
    {
        uint8_t* p = GetRowPtr(y);
        for (int32_t x = 0; x < m_Width; ++x, p += size)
            WritePixel(p, size, (value & writeMask) | (ReadPixel(p, size) & ~writeMask));
    }
}

// Image

Image::Image(int32_t width, int32_t height, int32_t format)
{
    // Size and format are recorded even when nothing is allocated, so a positive width does not
    // prove that there are pixels.
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = OwnedRowBytes(width, format);
    if (IsValidImage(width, height, format) && m_RowBytes > 0)
        m_Data = AllocateImageData(m_RowBytes, height);
}

// Copies from a source with its own stride into packed rows. The const_cast is there because
// `ImageReference` takes a mutable pointer; the source is just read. With a null source the pixels
// stay uninitialized.
Image::Image(int32_t width, int32_t height, int32_t sourceRowBytes, int32_t format, const void* sourceData)
    : Image(width, height, format)
{
    if (m_Data != nullptr && sourceData != nullptr)
        BlitImage(ImageReference(width, height, sourceRowBytes, format, const_cast<void*>(sourceData)),
                  kImageBlitConvert);
}

Image::~Image()
{
    FreeData();
}

void Image::FreeData()
{
    if (m_Data != nullptr)
        FreeImageData(m_Data);
    // Cleared because `ReformatImage` may not allocate again, and the destructor would otherwise
    // free the old block twice.
    m_Data = nullptr;
}

// Changes size and format without converting the pixels; whatever the buffer holds afterwards is
// to be overwritten.
void Image::ReformatImage(int32_t width, int32_t height, int32_t format, bool exact)
{
    // Must be computed before the fields below change. A 4 x 4 RGBA32 image has the figure 4 + 64
    // = 68. An 8 x 2 one also has 68 and reuses the buffer even when exact; 2 x 2 RGB24 has 3 + 12
    // = 15 and reuses it only when not exact.
    const int64_t oldFigure = GetImagePixelSize(m_Format) + static_cast<int64_t>(m_Height) * m_RowBytes;
    const int64_t newPixelSize = GetImagePixelSize(format);
    const int64_t newFigure =
        newPixelSize + static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0) * newPixelSize;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = OwnedRowBytes(width, format);
    const bool keep = m_Data != nullptr && (exact ? oldFigure == newFigure : oldFigure >= newFigure);
    if (keep)
        return;
    FreeData();
    if (format != 0 && IsValidImage(width, height, format) && m_RowBytes > 0)
        m_Data = AllocateImageData(m_RowBytes, height);
}

// The source must not be a view into this image's own pixels, because `ReformatImage` may free
// them before the copy.
void Image::SetImage(const ImageReference& source, bool exact)
{
    if (&source == this)
        return;
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    if (m_Data != nullptr && source.GetImageData() != nullptr)
        BlitImage(source, kImageBlitConvert);
}

void Image::Resample(int32_t width, int32_t height, int32_t format, int mode)
{
    const int32_t rowBytes = OwnedRowBytes(width, format);
    uint8_t* data =
        IsValidImage(width, height, format) && rowBytes > 0 ? AllocateImageData(rowBytes, height) : nullptr;
    if (data != nullptr && m_Data != nullptr && mode >= 0)
    {
        // The old pixels are read here, so they are freed after the blit. If the new buffer could
        // not be allocated, the image still takes the new size and ends up without data.
        ImageReference target(width, height, rowBytes, format, data);
        target.BlitImage(*this, mode);
    }
    FreeData();
    m_Format = format;
    m_RowBytes = rowBytes;
    m_Height = height;
    m_Width = width;
    m_Data = data;
}

void Image::ResampleIfChanged(int32_t width, int32_t height, int32_t format, int mode)
{
    if (width != m_Width || height != m_Height || format != m_Format)
        Resample(width, height, format, mode);
}

void ConvertPixelRow(const void* sourcePixels, int32_t sourceFormat, void* destinationPixels,
                     int32_t destinationFormat, int32_t count)
{
    if (sourceFormat != destinationFormat)
    {
        // A stride of 0 is enough because the view has a single row. A count of 0 or less gives
        // null data and skips the blit.
        const ImageReference source(count, 1, 0, sourceFormat, const_cast<void*>(sourcePixels));
        ImageReference destination(count, 1, 0, destinationFormat, destinationPixels);
        if (source.GetImageData() != nullptr && destination.GetImageData() != nullptr)
            destination.BlitImage(source, kImageBlitConvert);
    }
    else if (sourcePixels != destinationPixels && count > 0)
    {
        // The two ranges must not partly overlap; identical pointers were excluded above.
        std::memcpy(destinationPixels, sourcePixels,
                    static_cast<size_t>(count) * GetImagePixelSize(sourceFormat));
    }
}

// Repeats the border of the used lower-left area outward. With 3 x 2 used in a 4 x 4 image, column
// 3 of rows 0 and 1 copies column 2, then rows 2 and 3 copy row 1. Columns go first so that the
// corner is filled too. A used size below 1 or beyond the image changes nothing.
void PadImageEdges(ImageReference& image, int32_t usedWidth, int32_t usedHeight)
{
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    if (image.GetImageData() == nullptr || usedWidth < 1 || usedHeight < 1 || usedWidth > width ||
        usedHeight > height)
        return;
    const int size = image.GetPixelSize();
    for (int32_t y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* edge = row + static_cast<ptrdiff_t>(usedWidth - 1) * size;
        for (int32_t x = usedWidth; x < width; ++x)
            std::memcpy(row + static_cast<ptrdiff_t>(x) * size, edge, size);
    }
    // The last used row, already padded to the right edge, fills every row above it.
    const uint8_t* lastUsed = image.GetRowPtr(usedHeight - 1);
    for (int32_t y = usedHeight; y < height; ++y)
        std::memcpy(image.GetRowPtr(y), lastUsed, static_cast<size_t>(width) * size);
}
