#pragma once
// PNG and JPEG decoding into CPU pixel buffers and encoding of CPU images, over libpng and
// libjpeg (jpeg6b interface). A decoder lives for one image: created, given a source (which
// reads the header), decoded once, destroyed. After a failure its width and height are 0, its
// library objects are released and further calls do nothing. Encoders hand their output to a
// write function, by default appending to a byte array. Any thread; nothing is shared between
// calls.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/Formats/Image.h"

#include <cstddef>
#include <cstdint>

class ImageDecoder
{
public:
    // Bytes delivered into destination, at most count.
    using ReadFunction = size_t (*)(void* source, void* destination, size_t count);

    virtual ~ImageDecoder() = default;
    // Stores the source, then reads the header.
    virtual void SetSource(void* source, ReadFunction read);
    virtual void ReadHeader() = 0;
    // Rows of format's pixels at rowBytes apart; flipRows puts the file's first row last.
    virtual void Decode(uint8_t* pixels, int32_t rowBytes, bool flipRows, int32_t format) = 0;

    // A null data pointer sets the error.
    void SetMemorySource(const void* data, size_t size);

    bool HasError() const { return m_Error; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // Through the source's read function (the library callbacks).
    size_t Read(void* destination, size_t count) { return m_Read(m_Source, destination, count); }

protected:
    struct MemoryReader
    {
        const uint8_t* data = nullptr;
        size_t remaining = 0;
        size_t size = 0;
    };
    // The whole input's size when it is known (a memory source), else 0.
    size_t KnownSourceSize() const { return m_Source == &m_Memory ? m_Memory.size : 0; }
    static size_t ReadMemory(void* source, void* destination, size_t count);

    // Sets the error, zeroes the size and releases the library objects.
    void Fail();
    virtual void ReleaseLibraryObjects() = 0;

    bool m_Error = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_Source = nullptr;
    ReadFunction m_Read = nullptr;
    MemoryReader m_Memory;
};

// Targets 4 (RGBA32), 5 (ARGB32) and 14 (BGRA32).
class PNGImageDecoder : public ImageDecoder
{
public:
    PNGImageDecoder();
    ~PNGImageDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* pixels, int32_t rowBytes, bool flipRows, int32_t format) override;

private:
    struct Library;
    void ReleaseLibraryObjects() override;
    Library* m_Library;
    // Nothing sets it; off asks libpng to ignore CRC errors.
    bool m_StrictCRC = false;
};

// Targets 3 (RGB24), 4 (RGBA32), 5 (ARGB32), 8 (BGR24) and 14 (BGRA32).
class JPEGImageDecoder : public ImageDecoder
{
public:
    JPEGImageDecoder();
    ~JPEGImageDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* pixels, int32_t rowBytes, bool flipRows, int32_t format) override;

    // The source buffer: a short read appends the two end-of-image bytes after the data.
    static constexpr size_t kSourceBufferSize = 65536;
    // A Huffman-coded scan spends at least one bit on each MCU, which covers at most 32x32
    // pixels: an image needing more bits than its bytes hold was cut short, and would only
    // decode as filler (gigabytes of it from a few hundred bytes).
    static constexpr uint64_t kMostPixelsPerByte = 8 * 32 * 32;

private:
    struct Library;
    void ReleaseLibraryObjects() override;
    Library* m_Library;
};

// Receives every piece of encoded output in order.
using ImageWriteFunction = void (*)(dynamic_array<uint8_t>& output, const uint8_t* data, size_t size);
// Appends, growing the capacity to the larger of 1.5 x capacity and the needed size.
void AppendImageBytes(dynamic_array<uint8_t>& output, const uint8_t* data, size_t size);

// format 3 (RGB24) or 4 (RGBA32); zlib level 1; the image's top row (row height - 1) first.
bool EncodeImageToPNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t format,
                      dynamic_array<uint8_t>& output, ImageWriteFunction write = &AppendImageBytes);
// RGBA32 when the image's format has alpha, else RGB24, converting first when needed.
bool ConvertAndEncodeToPNG(const ImageReference& image, dynamic_array<uint8_t>& output);

// RGB24 pixels; the output reaches write in pieces of 65,535 bytes and a final remainder.
inline constexpr size_t kJPEGOutputBufferSize = 65535;
bool EncodeImageToJPEG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int quality,
                       dynamic_array<uint8_t>& output, ImageWriteFunction write = &AppendImageBytes);
bool ConvertAndEncodeToJPEG(const ImageReference& image, dynamic_array<uint8_t>& output, int quality);

// The PNG bytes of the image written to path; WriteBytesToFile's result.
bool WriteImageAsPNGFile(const ImageReference& image, const core::string& path);
