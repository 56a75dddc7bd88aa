/*
 * Checks image loading from encoded bytes to stored pixels, mostly on the CPU copy of the texture.
 * The fixture encodes small pictures with known pixels and starts without DXT5, so a test that
 * wants compression brings its own device and caps. The 8 x 8 size tells the placeholder from a
 * decoded picture, which is why the other test images are mostly of other sizes. The last test
 * moves the decode to a second thread and runs the queued main-thread job by hand.
 */
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Textures/Formats/ImageConversion.h"
#include "Runtime/Textures/Formats/MipMaps.h"
#include "Runtime/Textures/Formats/PNGTestSupport.h"
#include "Runtime/Textures/Formats/TextureCompression.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Full caps with just the DXT5 entry varied, the one that decides whether LoadImageIntoTexture
// keeps the compress mode.
GraphicsCaps CapsWithDXT5(bool dxt5)
{
    GraphicsCaps caps = FullTextureCaps();
    caps.supportsTextureFormat[kTexFormatDXT5] = dxt5;
    return caps;
}

class ImageLoadingTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        // Runs after the base SetUp so that this value is the one the tests see.
        GetGraphicsCaps() = CapsWithDXT5(false);
    }
    // Gives a texture that already holds a size and format, so the tests also show that a load
    // replaces both.
    Texture2D* Make(int width = 4, int height = 4, int32_t format = kTexFormatRGBA32, int32_t flags = 0)
    {
        Texture2D* texture = TextureDeviceTest::Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1, 0));
        return texture;
    }
    // A picture whose pixels differ per row and column; row 0 the bottom.
    static std::vector<uint8_t> EncodedPNG(int width, int height)
    {
        Image image(width, height, kTexFormatRGBA32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = image.GetRowPtr(y) + x * 4;
                // Steps of 20 make neighbouring pixels easy to tell apart. They wrap past 255 from
                // x 13 on (260 becomes 4), which matters to no test, as the checked positions are
                // small.
                p[0] = uint8_t(x * 20);
                p[1] = uint8_t(y * 20);
                p[2] = uint8_t(x + y);
                // Alpha falls with x and differs from the colors, so a swapped channel order shows
                // up.
                p[3] = uint8_t(200 - x);
            }
        dynamic_array<uint8_t> out;
        EXPECT_TRUE(ConvertAndEncodeToPNG(image, out));
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    static std::vector<uint8_t> EncodedJPEG(int width, int height)
    {
        Image image(width, height, kTexFormatRGB24);
        // One flat color is enough here, because JPEG is lossy and the tests look at size and
        // format, not at exact pixels.
        image.ClearImage(ColorRGBA32(30, 140, 220, 255), kClearImageAll);
        dynamic_array<uint8_t> out;
        EXPECT_TRUE(ConvertAndEncodeToJPEG(image, out, 75));
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    static const uint8_t* Pixels(Texture2D& texture) { return texture.GetTextureData()->GetData(); }
};
} // namespace

TEST_F(ImageLoadingTest, TheFirstByteChoosesTheDecoderAndAnythingElseGivesThePlaceholder)
{
    const std::vector<uint8_t> png = EncodedPNG(5, 3);
    const std::vector<uint8_t> jpeg = EncodedJPEG(9, 7);
    // Starts with 'G', which is neither 0xFF nor 0x89, so no decoder is tried.
    const uint8_t gif[] = {'G', 'I', 'F'};
    struct Case
    {
        const char* name;
        const uint8_t* data;
        size_t size;
        int width, height;
        int32_t format;
    };
    // Both real pictures have uneven sides, so a swap of width and height would fail. The last
    // case drops the 0x89 of the PNG signature, which leaves 'P' in front and so matches neither
    // decoder.
    const Case cases[] = {
        {"png", png.data(), png.size(), 5, 3, kTexFormatARGB32},
        {"jpeg", jpeg.data(), jpeg.size(), 9, 7, kTexFormatRGB24},
        {"gif", gif, sizeof(gif), 8, 8, kTexFormatRGB24},
        {"empty", nullptr, 0, 8, 8, kTexFormatRGB24},
        {"png bytes as jpeg", png.data() + 1, png.size() - 1, 8, 8, kTexFormatRGB24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->LoadImage(c.data, c.size, 0, false));
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetDataHeight(), c.height);
        EXPECT_EQ(texture->GetTextureFormat(), c.format);
        // Of these cases just the placeholder ones are 8 wide; 192 is its 8 x 8 x 3 bytes.
        if (c.width == 8)
        {
            EXPECT_EQ(0, std::memcmp(Pixels(*texture), GetImagePlaceholderPixels(), 192));
        }
    }
    // The PNG's bottom-left pixel (x 0, row 0) in ARGB order; row 2 is its top row.
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->LoadImage(png.data(), png.size(), 0, false));
    const uint8_t* p = Pixels(*texture);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    // Pixel (3, 2) starts at byte (2 * 5 + 3) * 4 = 52. After the alpha byte come red 3 * 20 = 60
    // and green 2 * 20 = 40, which shows that rows are stored bottom first.
    const uint8_t* top = p + (2 * 5 + 3) * 4;
    EXPECT_EQ(top[1], 60);
    EXPECT_EQ(top[2], 40);
}

TEST_F(ImageLoadingTest, ThePlaceholderIsTheRedQuestionMark)
{
    const uint8_t* pixels = GetImagePlaceholderPixels();
    // Written in storage order, bottom row first, so it is the drawing in MakePlaceholder read
    // from its last row to its first.
    const char* rows[8] = {"...XX...", "...XX...", "........", "...XX...",
                           "....XX..", ".XX..XX.", ".XX..XX.", "..XXXX.."};
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = pixels + (row * 8 + x) * 3;
            const bool red = rows[row][x] == 'X';
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], red ? 0 : 255) << row << "," << x;
            EXPECT_EQ(p[2], red ? 0 : 255);
        }
}

TEST_F(ImageLoadingTest, GreyTransparencyAndCutShortPixelData)
{
    // The last value names grey 40 as the transparent one. Its pixels must come out with alpha 0
    // while the grey value itself survives in the color bytes.
    const std::vector<uint8_t> grey = WritePNGTestImage({4, 3, PNG_COLOR_TYPE_GRAY, 8, false, 0.0, 40});
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->LoadImage(grey.data(), grey.size(), 0, false));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    // File pixel (1, 0) has grey 40 and sits at row 2 (the top).
    const uint8_t* p = Pixels(*texture) + (2 * 4 + 1) * 4;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 40);
    EXPECT_EQ(Pixels(*texture)[(2 * 4) * 4], 255); // grey 0 stays opaque

    const std::vector<uint8_t> png = EncodedPNG(64, 64);
    Texture2D* cut = Make();
    // Cutting 30 bytes removes the 12-byte IEND chunk and the 18 bytes before it. The header still
    // reads well, so this takes the path where the texture has been sized to 64 x 64 before the
    // decode fails, and must come back to 8 x 8.
    ASSERT_TRUE(LoadImageIntoTexture(png.data(), *cut, png.size() - 30, 0, true));
    EXPECT_EQ(cut->GetDataWidth(), 8);
    EXPECT_EQ(cut->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(0, std::memcmp(Pixels(*cut), GetImagePlaceholderPixels(), 192));
    // The flag is set for the placeholder too, as marking comes after the fallback.
    EXPECT_FALSE(cut->IsReadable());
}

TEST_F(ImageLoadingTest, AJPEGStatingMorePixelsThanItsBytesCanCodeGivesThePlaceholderAtOnce)
{
    // The frame header (FF C0, length, precision, height, width) restated: what follows codes
    // 16x16 pixels, which libjpeg would stretch with filler to any stated size.
    const std::vector<uint8_t> jpeg = EncodedJPEG(16, 16);
    // Gives a copy of the JPEG with other dimensions in its frame header. Height sits at bytes 5
    // and 6 after the marker and width at 7 and 8, high byte first, so 16385 is written as 64 and
    // 1.
    const auto stated = [&](int width, int height)
    {
        std::vector<uint8_t> bytes = jpeg;
        // The bound keeps the furthest byte touched, i + 8, inside the data.
        for (size_t i = 0; i + 9 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0)
            {
                bytes[i + 5] = uint8_t(height >> 8);
                bytes[i + 6] = uint8_t(height);
                bytes[i + 7] = uint8_t(width >> 8);
                bytes[i + 8] = uint8_t(width);
                return bytes;
            }
        ADD_FAILURE() << "no frame header";
        return bytes;
    };
    struct Case
    {
        int width, height, loadedWidth;
    };
    // 8,192 pixels a byte at most; 16,384 a side at most.
    const int most = int(jpeg.size() * JPEGImageDecoder::kMostPixelsPerByte / 1000);
    // The last case has 262,160 pixels, which 33 bytes could already code, so it is the side limit
    // that refuses it.
    for (const Case& c : {Case{64, 64, 64}, Case{1000, most, 1000}, Case{1000, most + 1, 8}, Case{4000, 4000, 8},
                          Case{16, 16385, 8}})
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> bytes = stated(c.width, c.height);
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->LoadImage(bytes.data(), bytes.size(), 0, false));
        EXPECT_EQ(texture->GetDataWidth(), c.loadedWidth);
        if (c.loadedWidth == 8)
        {
            EXPECT_EQ(0, std::memcmp(Pixels(*texture), GetImagePlaceholderPixels(), 192));
        }
    }
}

TEST_F(ImageLoadingTest, CompressOnLoadBuildsDXT5LevelsFromTheRGBAMipChain)
{
    GraphicsCaps caps = CapsWithDXT5(true);
    RecordingGfxDevice device{kGfxRendererNull, caps};
    ScopedCurrentGfxDevice current{device};
    const std::vector<uint8_t> png = EncodedPNG(16, 8);
    // Starts as DXT1 with mips at another size: the load must change format and size but keep the
    // mip chain, as PrepareTextureForImageLoad reads it from the old texture.
    Texture2D* texture = Make(4, 4, kTexFormatDXT1, kTextureCreateMipMaps);
    // Mode 1 is normal quality, matched by the final false of CompressImageDXT in the loop below.
    ASSERT_TRUE(LoadImageIntoTexture(png.data(), *texture, png.size(), 1, false));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
    // 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    ASSERT_EQ(texture->CountDataMipmaps(), 5);

    // The same chain built by hand from the decoded RGBA32 pixels.
    std::vector<uint8_t> rgba(size_t(ComputeTextureSizeWithMips(16, 8, kTexFormatRGBA32)));
    PNGImageDecoder decoder;
    decoder.SetMemorySource(png.data(), png.size());
    // 64 is the row size in bytes, 16 pixels of 4 bytes.
    decoder.Decode(rgba.data(), 64, true, kTexFormatRGBA32);
    CreateMipMaps(rgba.data(), 16, 8, 1, kTexFormatRGBA32);
    for (int level = 0; level < 5; ++level)
    {
        const int w = std::max(16 >> level, 1), h = std::max(8 >> level, 1);
        std::vector<uint8_t> expected(size_t(ComputeTextureSize(w, h, kTexFormatDXT5)));
        CompressImageDXT(w, h, rgba.data() + ComputeMipChainOffset(16, 8, kTexFormatRGBA32, level), expected.data(),
                         true, false);
        // Compares level by level at the DXT5 offsets, so a wrong offset fails as well as wrong
        // blocks.
        EXPECT_EQ(0, std::memcmp(Pixels(*texture) + ComputeMipChainOffset(16, 8, kTexFormatDXT5, level),
                                 expected.data(), expected.size()))
            << level;
    }

    // The scale of the work buffer is bounded before anything is allocated for it.
    dynamic_array<uint8_t> buffer;
    ImageReference image;
    Texture2D* big = Make();
    // 16384 * 8192 is exactly 2^27, the first pixel count refused.
    EXPECT_FALSE(PrepareTextureForImageLoad(*big, kTexFormatDXT5, 16384, 8192, true, image, buffer));
    EXPECT_TRUE(buffer.empty());
}

TEST_F(ImageLoadingTest, WithoutDXT5TheCompressModeIsDropped)
{
    const std::vector<uint8_t> png = EncodedPNG(8, 8);
    const std::vector<uint8_t> jpeg = EncodedJPEG(8, 8);
    // The old DXT1 format has no say: with mode 2 dropped, the file type alone picks ARGB32 or
    // RGB24.
    Texture2D* a = Make(4, 4, kTexFormatDXT1);
    ASSERT_TRUE(a->LoadImage(png.data(), png.size(), 2, false));
    EXPECT_EQ(a->GetTextureFormat(), kTexFormatARGB32);
    Texture2D* b = Make(4, 4, kTexFormatDXT1);
    ASSERT_TRUE(b->LoadImage(jpeg.data(), jpeg.size(), 2, false));
    EXPECT_EQ(b->GetTextureFormat(), kTexFormatRGB24);
}

TEST_F(ImageLoadingTest, ATextureDecodedOffTheMainThreadGetsItsIdAndUploadFromTheQueuedJob)
{
    const std::vector<uint8_t> png = EncodedPNG(4, 4);
    // Needed before the decode, which submits a job.
    InitializeJobSystem(1);
    Texture2D* texture = nullptr;
    JobGroupFence fence;
    std::thread worker([&] { texture = DecodeTextureFromImageData(png.data(), png.size(), false, fence); });
    // The join makes the worker's writes to texture and fence visible here before they are read.
    worker.join();
    ASSERT_NE(texture, nullptr);
    m_Textures.push_back(texture);
    // The pixels are there, but the id waits for the main-thread job.
    EXPECT_EQ(texture->GetInstanceID(), 0);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    // Counted just before the job runs, so the increase below can come from that job and not from
    // the decode.
    const size_t uploadsBefore = m_Device.CountOf("UploadTexture2D");
    ASSERT_TRUE(RunOneMainThreadJob());
    EXPECT_NE(texture->GetInstanceID(), 0);
    EXPECT_GT(m_Device.CountOf("UploadTexture2D"), uploadsBefore);
    ShutdownJobSystem();
}
