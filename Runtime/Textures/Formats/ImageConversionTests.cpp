/*
 * Encoder output is decoded again by plain libpng and libjpeg helpers and compared with the image
 * that went in. The PNG decoder is fed files from WritePNGTestImage, and the JPEG decoder is fed
 * the output of ConvertAndEncodeToJPEG, whole or cut short. Image rows count from the bottom while
 * file rows count from the top, so comparisons pair file row y with image row height - 1 - y.
 * Piece sizes seen by the write function go through one global list, which has to be cleared
 * before an encode is measured.
 */
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Runtime/Textures/Formats/PNGTestSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace
{
// Decoded straight through libpng's simplified reader: file row 0 (the top) first.
struct DecodedPNG
{
    bool ok = false;
    int width = 0, height = 0, colorType = -1;
    std::vector<uint8_t> pixels; // in the file's own channel count
};

// On a file libpng can't open, ok stays false, the sizes stay 0 and colorType stays -1, so callers
// assert ok before touching pixels.
DecodedPNG DecodeWithLibPNG(const uint8_t* data, size_t size)
{
    DecodedPNG result;
    png_image image{};
    // libpng rejects a png_image whose version doesn't match, so this has to be set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return result;
    result.width = int(image.width);
    result.height = int(image.height);
    // Only the alpha flag decides the reported type, so a grey file without alpha would also come
    // back as RGB here.
    result.colorType = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    // PNG_IMAGE_SIZE is computed from the format, so the output format has to be settled before
    // the buffer is sized: 3 x 2 pixels take 24 bytes as RGBA and 18 as RGB.
    image.format = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows with the top row first. The call also
    // releases what the begin call allocated.
    result.ok = png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) != 0;
    return result;
}

struct DecodedJPEG
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // RGB, top row first
};

// The standard error manager ends the process on a fatal error, so only streams expected to be
// valid belong here.
DecodedJPEG DecodeWithLibJPEG(const std::vector<uint8_t>& bytes)
{
    DecodedJPEG result;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // jpeg_create_decompress already reports through the error manager, so it must be installed
    // first.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header fills in default output settings, so the override comes after it, and
    // before jpeg_start_decompress, which computes the output size used below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    result.width = int(info.output_width);
    result.height = int(info.output_height);
    result.pixels.resize(size_t(result.width) * result.height * 3);
    while (info.output_scanline < info.output_height)
    {
        // libjpeg advances output_scanline as it delivers rows, so the same counter ends the loop
        // and places the next row.
        JSAMPROW row = result.pixels.data() + size_t(info.output_scanline) * result.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return result;
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& array)
{
    return std::vector<uint8_t>(array.begin(), array.end());
}

// Pixel values that differ per row and column so a flipped or shifted row shows.
void FillPattern(ImageReference& image)
{
    // x counts bytes, not pixels. For 5 RGBA pixels and 4 rows the largest value is 3 * 50 + 19 *
    // 3 + 1 = 208; larger images wrap at 256.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetRowBytes(); ++x)
            image.GetRowPtr(y)[x] = uint8_t(y * 50 + x * 3 + 1);
}

// The zlib stream header of the first IDAT chunk; its level field is 0 for levels 0 and 1.
std::pair<uint8_t, uint8_t> FirstIDATZlibHeader(const std::vector<uint8_t>& png)
{
    // Chunks begin after the 8-byte PNG signature. The bound keeps the bytes up to i + 9, the last
    // one read, inside the file.
    for (size_t i = 8; i + 10 <= png.size();)
    {
        const uint32_t length = uint32_t(png[i]) << 24 | uint32_t(png[i + 1]) << 16 | uint32_t(png[i + 2]) << 8 | png[i + 3];
        if (std::memcmp(&png[i + 4], "IDAT", 4) == 0)
            return {png[i + 8], png[i + 9]};
        // A chunk is 4 length bytes, 4 type bytes, the data and a 4-byte CRC. The 13-byte IHDR at
        // offset 8 therefore puts the next chunk at 8 + 12 + 13 = 33.
        i += 12 + length;
    }
    // Without an IDAT chunk the zero method nibble fails the caller's comparison with 8.
    return {0, 0};
}
} // namespace

TEST(ImageConversion, PNGEncodeWritesRGBAWithTheTopRowFirstAtLevelOne)
{
    Image image(3, 2, kTexFormatRGBA32);
    FillPattern(image);
    dynamic_array<uint8_t> out;
    ASSERT_TRUE(EncodeImageToPNG(image.GetImageData(), 3, 2, image.GetRowBytes(), kTexFormatRGBA32, out));
    const std::vector<uint8_t> bytes = Bytes(out);
    const DecodedPNG decoded = DecodeWithLibPNG(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    // Row 1 is the top of a two-row image, so its 12 bytes (3 pixels of 4) must come first in the
    // file.
    EXPECT_EQ(0, std::memcmp(decoded.pixels.data(), image.GetRowPtr(1), 12));
    EXPECT_EQ(0, std::memcmp(decoded.pixels.data() + 12, image.GetRowPtr(0), 12));
    const auto zlib = FirstIDATZlibHeader(bytes);
    EXPECT_EQ(zlib.first & 0x0f, 8); // deflate
    EXPECT_EQ(zlib.second >> 6, 0);   // fastest
}

TEST(ImageConversion, ConvertAndEncodeToPNGPicksTheColorTypeByAlpha)
{
    struct Case
    {
        int32_t format;
        int colorType;
    };
    // Alpha8 stores no colour, yet it has alpha and so must become an RGBA file; RGB565 has none
    // and must become RGB.
    for (const Case c : {Case{kTexFormatRGB565, PNG_COLOR_TYPE_RGB}, Case{kTexFormatAlpha8, PNG_COLOR_TYPE_RGB_ALPHA},
                         Case{kTexFormatARGB32, PNG_COLOR_TYPE_RGB_ALPHA}, Case{kTexFormatRGB24, PNG_COLOR_TYPE_RGB}})
    {
        SCOPED_TRACE(c.format);
        Image image(5, 4, c.format);
        FillPattern(image);
        Image expected(5, 4, c.colorType == PNG_COLOR_TYPE_RGB ? kTexFormatRGB24 : kTexFormatRGBA32);
        // The reference pixels come from the same kind of converting blit, so the test pins the
        // choice of format and the row order rather than the conversion arithmetic.
        expected.BlitImage(image, kImageBlitConvert);
        dynamic_array<uint8_t> out;
        ASSERT_TRUE(ConvertAndEncodeToPNG(image, out));
        const std::vector<uint8_t> bytes = Bytes(out);
        const DecodedPNG decoded = DecodeWithLibPNG(bytes.data(), bytes.size());
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.colorType, c.colorType);
        const int rowBytes = expected.GetRowBytes();
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(0, std::memcmp(decoded.pixels.data() + size_t(y) * rowBytes, expected.GetRowPtr(3 - y), rowBytes));
    }
}

namespace
{
// ImageWriteFunction has no user pointer, so the sizes have to be collected in a global.
std::vector<size_t> g_Pieces;
void RecordPiece(dynamic_array<uint8_t>& output, const uint8_t* data, size_t size)
{
    g_Pieces.push_back(size);
    // The bytes are still appended, because the test decodes the complete stream afterwards.
    AppendImageBytes(output, data, size);
}
} // namespace

TEST(ImageConversion, JPEGOutputReachesTheWriterInBufferSizedPieces)
{
    // Noise does not compress, so quality 100 gives well over two buffers.
    Image image(512, 512, kTexFormatRGB24);
    uint32_t seed = 12345;
    for (int i = 0; i < 512 * 512 * 3; ++i)
    {
        // The fixed seed gives the same image on every run. The top byte is used because the low
        // bits of a generator like this repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        image.GetImageData()[i] = uint8_t(seed >> 24);
    }
        g_Pieces.clear();
    dynamic_array<uint8_t> out;
    ASSERT_TRUE(EncodeImageToJPEG(image.GetImageData(), 512, 512, image.GetRowBytes(), 100, out, &RecordPiece));
    ASSERT_GE(g_Pieces.size(), 3u);
    // Every piece except the last must be exactly full; the last one carries the remainder.
    for (size_t i = 0; i + 1 < g_Pieces.size(); ++i)
        EXPECT_EQ(g_Pieces[i], kJPEGOutputBufferSize);
    EXPECT_GT(g_Pieces.back(), 0u);
    EXPECT_LT(g_Pieces.back(), kJPEGOutputBufferSize);
    const DecodedJPEG decoded = DecodeWithLibJPEG(Bytes(out));
    EXPECT_EQ(decoded.width, 512);
    EXPECT_EQ(decoded.height, 512);
}

TEST(ImageConversion, JPEGEncodeOfAFlatImageDecodesToItsColourTopRowFirst)
{
    Image image(16, 16, kTexFormatRGB24);
    image.ClearImage(ColorRGBA32(200, 40, 40, 255), kClearImageAll);
    // Rows 8 to 15 are the upper half of the picture. The edge between the halves lies on a
    // boundary of JPEG's 8 x 8 blocks, and the pixels checked below are in the outermost rows,
    // away from it.
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            std::memset(image.GetRowPtr(y) + x * 3, 20, 3);
    dynamic_array<uint8_t> out;
    ASSERT_TRUE(ConvertAndEncodeToJPEG(image, out, 90));
    const DecodedJPEG decoded = DecodeWithLibJPEG(Bytes(out));
    ASSERT_EQ(decoded.width, 16);
    EXPECT_NEAR(decoded.pixels[0], 20, 6);                      // top rows: the dark half
    // The index is the red channel of the first pixel in file row 15. JPEG is lossy, hence the
    // tolerance of 6.
    EXPECT_NEAR(decoded.pixels[size_t(15 * 16) * 3], 200, 6); // bottom rows: the red half
}

TEST(ImageConversion, PNGDecoderTargetsAndSourceKinds)
{
    // RGB 4 x 3: file pixel (x, y) = x*40 + y*70 + c*20; decoded with flip rows, so file row 0 is row 2.
    const std::vector<uint8_t> rgb = WritePNGTestImage({});
    struct Case
    {
        int32_t format;
        int order[4]; // destination byte -> source channel (3 = alpha 255)
    };
    // For BGRA32 the order {2, 1, 0, 3} means that byte 0 takes the file's blue, so pixel (1, 0)
    // with samples 40, 60, 80 must read 80, 60, 40, 255.
    for (const Case c : {Case{kTexFormatRGBA32, {0, 1, 2, 3}}, Case{kTexFormatARGB32, {3, 0, 1, 2}},
                         Case{kTexFormatBGRA32, {2, 1, 0, 3}}})
    {
        SCOPED_TRACE(c.format);
        PNGImageDecoder decoder;
        decoder.SetMemorySource(rgb.data(), rgb.size());
        ASSERT_EQ(decoder.GetWidth(), 4);
        ASSERT_EQ(decoder.GetHeight(), 3);
        std::vector<uint8_t> pixels(4 * 3 * 4);
        decoder.Decode(pixels.data(), 16, true, c.format);
        ASSERT_FALSE(decoder.HasError());
        const uint8_t* pixel = &pixels[size_t(2 * 4 + 1) * 4]; // row 2 = file row 0, x 1
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixel[i], c.order[i] == 3 ? 255 : PNGTestSample(1, 0, c.order[i], 255));
    }
    // RGB24 is a target of the JPEG decoder but not of this one. The header reads well, so the
    // error can only come from Decode, which must also zero the width.
    PNGImageDecoder unsupported;
    unsupported.SetMemorySource(rgb.data(), rgb.size());
    std::vector<uint8_t> pixels(4 * 3 * 4);
    unsupported.Decode(pixels.data(), 16, true, kTexFormatRGB24);
    EXPECT_TRUE(unsupported.HasError());
    EXPECT_EQ(unsupported.GetWidth(), 0);
}

TEST(ImageConversion, PNGDecoderExpandsGreyPaletteDeepAndInterlacedFiles)
{
    struct Case
    {
        const char* name;
        PNGTestImage spec;
        uint8_t expected[4]; // RGBA of file pixel (1, 0)
    };
    // The last number of a spec is the transparent grey value, -1 for none. In the first case it
    // equals the sample 40 of pixel (1, 0), so that pixel must turn fully transparent. The 4-bit
    // palette index is 40 % 16 = 8.
    const Case cases[] = {
        {"grey tRNS", {4, 3, PNG_COLOR_TYPE_GRAY, 8, false, 0.0, 40}, {40, 40, 40, 0}},
        {"grey", {4, 3, PNG_COLOR_TYPE_GRAY, 8, false, 0.0, -1}, {40, 40, 40, 255}},
        {"grey 2-bit", {4, 3, PNG_COLOR_TYPE_GRAY, 2, false, 0.0, -1}, {0, 0, 0, 255}},     // 40 % 4 = 0
        {"palette", {4, 3, PNG_COLOR_TYPE_PALETTE, 4, false, 0.0, -1}, {128, 127, 64, 255}}, // entry 8
        {"16-bit", {4, 3, PNG_COLOR_TYPE_RGB, 16, false, 0.0, -1}, {0, 0, 0, 255}}, // high bytes of 40, 60, 80
        {"interlaced", {4, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 0.0, -1}, {40, 60, 80, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = WritePNGTestImage(c.spec);
        PNGImageDecoder decoder;
        decoder.SetMemorySource(file.data(), file.size());
        std::vector<uint8_t> pixels(4 * 3 * 4);
        // Without flipping, file row 0 stays first in the buffer, so pixel (1, 0) starts at byte
        // 4.
        decoder.Decode(pixels.data(), 16, false, kTexFormatRGBA32);
        ASSERT_FALSE(decoder.HasError());
        const uint8_t* pixel = &pixels[4];
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixel[i], c.expected[i]) << i;
    }
}

TEST(ImageConversion, ShortInputFailsPNGButNotJPEG)
{
    const std::vector<uint8_t> png = WritePNGTestImage({64, 64, PNG_COLOR_TYPE_RGB, 8, false, 0.0, -1});
    PNGImageDecoder pngDecoder;
    // The closing IEND chunk is 12 bytes, so cutting 40 also removes the end of what precedes it.
    // The header is untouched, which is why the width is still read and the failure shows up only
    // in Decode.
    pngDecoder.SetMemorySource(png.data(), png.size() - 40);
    ASSERT_EQ(pngDecoder.GetWidth(), 64);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    pngDecoder.Decode(pixels.data(), 256, true, kTexFormatRGBA32);
    EXPECT_TRUE(pngDecoder.HasError());
    EXPECT_EQ(pngDecoder.GetHeight(), 0);

    Image image(64, 64, kTexFormatRGB24);
    FillPattern(image);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(ConvertAndEncodeToJPEG(image, jpeg, 75));
    JPEGImageDecoder jpegDecoder;
    // Half of the stream still holds the header. 64 x 64 is 4096 pixels, fewer than the 8192 that
    // kMostPixelsPerByte grants a single byte, so the cut is tolerated and the rest of the image
    // is filler.
    jpegDecoder.SetMemorySource(jpeg.data(), jpeg.size() / 2);
    ASSERT_EQ(jpegDecoder.GetWidth(), 64);
    jpegDecoder.Decode(pixels.data(), 64 * 3, true, kTexFormatRGB24);
    EXPECT_FALSE(jpegDecoder.HasError());

    JPEGImageDecoder nullSource;
    nullSource.SetMemorySource(nullptr, 10);
    EXPECT_TRUE(nullSource.HasError());
    JPEGImageDecoder garbage;
    // The bytes open with a start-of-image marker but contain no frame header, so no size can be
    // read and the error is set before any Decode.
    const uint8_t bytes[] = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
    garbage.SetMemorySource(bytes, sizeof(bytes));
    EXPECT_TRUE(garbage.HasError());
}

TEST(ImageConversion, JPEGDecoderChannelOrders)
{
    Image image(8, 8, kTexFormatRGB24);
    image.ClearImage(ColorRGBA32(250, 120, 10, 255), kClearImageAll);
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(ConvertAndEncodeToJPEG(image, jpeg, 95));
    struct Case
    {
        int32_t format;
        int size;
        int expected[4]; // -1 = not present
    };
    for (const Case c : {Case{kTexFormatRGB24, 3, {250, 120, 10, -1}}, Case{kTexFormatRGBA32, 4, {250, 120, 10, 255}},
                         Case{kTexFormatARGB32, 4, {255, 250, 120, 10}}, Case{kTexFormatBGR24, 3, {10, 120, 250, -1}},
                         Case{kTexFormatBGRA32, 4, {10, 120, 250, 255}}})
    {
        SCOPED_TRACE(c.format);
        JPEGImageDecoder decoder;
        decoder.SetMemorySource(jpeg.data(), jpeg.size());
        // Sized for 4 bytes per pixel, which also covers the 3-byte formats; the row distance
        // passed to Decode follows c.size.
        std::vector<uint8_t> pixels(8 * 8 * 4);
        decoder.Decode(pixels.data(), 8 * c.size, true, c.format);
        ASSERT_FALSE(decoder.HasError());
        // The image is one flat colour, so the first pixel stands for the whole and the flip
        // doesn't matter. Alpha is compared with the same tolerance as colour.
        for (int i = 0; i < c.size; ++i)
            EXPECT_NEAR(pixels[i], c.expected[i], 4) << i;
    }
    JPEGImageDecoder unsupported;
    unsupported.SetMemorySource(jpeg.data(), jpeg.size());
    std::vector<uint8_t> pixels(8 * 8 * 4);
    // Alpha8 is not among the JPEG targets, so Decode must fail although the header was read.
    unsupported.Decode(pixels.data(), 32, true, kTexFormatAlpha8);
    EXPECT_TRUE(unsupported.HasError());
}
