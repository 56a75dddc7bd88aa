#pragma once
// CPU images. `ImageReference` is a small value record describing a rectangle of pixels in
// memory someone else owns; `Image` owns its pixels. Row 0 is the bottom row and rows follow
// upwards. A description the engine cannot hold pixels for (compressed formats, 9, 22, 1001, a
// side <= 0) keeps its sizes and format but no data, and every operation treats missing data
// on either side as nothing to do. Owned buffers carry 16 zeroed guard bytes after the pixels,
// so row readers that look one pixel past the last column stay inside the allocation.
// No state; any thread, one thread per image.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kImageGuardBytes = 16;

// Blit modes of ImageReference::BlitImage.
enum BlitMode : int
{
    kImageBlitConvert = 0,
    kImageBlitPointSample = 1,
    kImageBlitBilinear = 2,
    kImageBlitHighQuality = 3,
};

// Bytes of one pixel as images count them: GetBytesPerPixel, 4 for 1000 and 1 for 1001.
int32_t GetImagePixelSize(int32_t format);
// The formats an image can carry pixels in: 1 to 8, 13 to 21, 23 and 1000.
bool IsImageFormatAccepted(int32_t format);
bool IsValidImage(int32_t width, int32_t height, int32_t format);
// rowBytes x height + 16 bytes, label "NewDelete", alignment 16, the guard zeroed; null when the
// size is not positive.
uint8_t* AllocateImageData(int64_t rowBytes, int32_t height);
void FreeImageData(uint8_t* data);

class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* data);

    int32_t GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetRowPtr(int32_t row) const { return m_Data + static_cast<ptrdiff_t>(row) * m_RowBytes; }
    int32_t GetPixelSize() const { return GetImagePixelSize(m_Format); }

    // A view of the rectangle clipped to this image; a negative x or y moves the rectangle to
    // the edge without shortening it.
    ImageReference ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const;

    // Copies source into this image with the given BlitMode; negative and unknown modes do
    // nothing.
    void BlitImage(const ImageReference& source, int mode = kImageBlitConvert);
    // Copies source with its row 0, column 0 at (x, y), clipped against all four edges.
    void BlitImageAt(int32_t x, int32_t y, const ImageReference& source);
    void FlipImageY();
    // Bit 0 of channels selects the colour channels, bit 1 alpha.
    void ClearImage(const ColorRGBA32& color, uint32_t channels);

protected:
    int32_t m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

enum ClearImageChannels : uint32_t
{
    kClearImageColor = 1,
    kClearImageAlpha = 2,
    kClearImageAll = 3,
};

// An image that owns its buffer; rowBytes is always width x pixel size.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int32_t width, int32_t height, int32_t format);
    // Allocates, then copies the source rows in (a plain row copy: the formats are equal).
    Image(int32_t width, int32_t height, int32_t sourceRowBytes, int32_t format, const void* sourceData);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Changes the description; the buffer stays, bytes unconverted, when it is exactly (exact) or
    // at least (not exact) as large as the new one needs.
    void ReformatImage(int32_t width, int32_t height, int32_t format, bool exact);
    void SetImage(const ImageReference& source, bool exact);
    // A new buffer of the new description, filled from the current content with the blit mode.
    void Resample(int32_t width, int32_t height, int32_t format, int mode);
    void ResampleIfChanged(int32_t width, int32_t height, int32_t format, int mode);

private:
    void FreeData();
};

// Converts count pixels of one row between formats (a copy when they are equal).
void ConvertPixelRow(const void* sourcePixels, int32_t sourceFormat, void* destinationPixels,
                     int32_t destinationFormat, int32_t count);
// Replicates the edges of the used lower-left region into the rest of the image.
void PadImageEdges(ImageReference& image, int32_t usedWidth, int32_t usedHeight);
