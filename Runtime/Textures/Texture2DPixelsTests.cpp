/*
 * Runs Texture2D's pixel calls against a recording device and checks the bytes left in CPU memory,
 * the log messages and the device calls. Textures come from the fixture's Make, which fills them
 * with a known byte pattern, so an unexpected change shows up. Refusals are tested for their
 * message and for leaving the pixels or the device untouched.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class Texture2DPixelsTest : public TextureDeviceTest
{
protected:
    // Pixels that differ per byte; no data for width 0.
    Texture2D* Make(int width, int height, int32_t format, bool mips = false)
    {
        // Qualified because this class's own Make hides the base template.
        Texture2D* texture = TextureDeviceTest::Make<Texture2D>();
        if (width > 0)
        {
            // An EXPECT, since gtest's ASSERT macros return without a value and can't be used in a
            // function that returns one.
            EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTextureCreateMipMaps : 0, 1, -1, 0));
            SharedTextureData& data = *texture->GetTextureData();
            // 7 is odd, so the pattern goes through all 256 byte values before it repeats; the
            // first byte is 3.
            for (size_t i = 0; i < data.GetDataSize(); ++i)
                data.GetData()[i] = uint8_t(i * 7 + 3);
        }
        return texture;
    }
};
} // namespace

TEST_F(Texture2DPixelsTest, GetPixels32RaisesCompressedLevelsToTheBlockAndChecksTheBuffer)
{
    Texture2D* dxt = Make(16, 16, kTexFormatDXT1, true);
    std::vector<ColorRGBA32> out(16 * 16);
    // Level 3 is 2x2 but is read as a full 4x4 block, so 16 entries are enough and 15 are not.
    EXPECT_TRUE(dxt->GetPixels32(3, out.data(), 16));
    {
        LogCapture log;
        EXPECT_FALSE(dxt->GetPixels32(3, out.data(), 15));
        EXPECT_TRUE(log.Contains("GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"));
    }
    // An uncompressed level keeps its own size: 8x4 needs 32 entries.
    Texture2D* rgba = Make(8, 4, kTexFormatRGBA32);
    LogCapture log;
    EXPECT_FALSE(rgba->GetPixels32(0, out.data(), 31));
    EXPECT_TRUE(log.Contains("GetPixels32 failed: insufficent pixel buffer size (31), must be at least 8 x 4"));
    ASSERT_TRUE(rgba->GetPixels32(0, out.data(), 32));
    EXPECT_EQ(0, std::memcmp(out.data(), rgba->GetTextureData()->GetData(), 32 * 4));
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsChecksAndReadsBack)
{
    Texture2D* texture = Make(128, 64, kTexFormatRGBA32);
    // -10 cuts the 100 columns to 90 and moves the start to 0, while destination x stays 4; 4 + 90
    // fits in 128.
    texture->ReadPixels(0, -10, 0, 100, 8, 4, 0, false, false);
    const auto reads = m_Device.CallsOf("ReadbackImage");
    ASSERT_EQ(reads.size(), 1u);
    // left, bottom, width, height, destination x, destination y
    EXPECT_NE(reads[0].arguments.find("0, 0, 90, 8, 4, 0"), std::string::npos) << reads[0].arguments;

    struct Case
    {
        int32_t format;
        int destinationX;
        const char* message;
    };
    // Destination 16 in a 16 wide texture is the first column past the far edge, and -1 lies just
    // before the near one.
    for (const Case c : {Case{kTexFormatRGB565, 0,
                              "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat "
                              "or RGBAHalf"},
                         Case{kTexFormatRGBA32, -1, "Trying to read pixels out of bounds"},
                         Case{kTexFormatRGBA32, 16, "Trying to read pixels out of bounds"}})
    {
        Texture2D* target = Make(16, 16, c.format);
        m_Device.ClearCalls();
        LogCapture log;
        target->ReadPixels(0, 0, 0, 4, 4, c.destinationX, 0, false, false);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(m_Device.CountOf("ReadbackImage"), 0u);
    }
    // Clipped away entirely: nothing is read.
    m_Device.ClearCalls();
    // 10 columns from -20 end at -10, so the clipped width is negative.
    texture->ReadPixels(0, -20, 0, 10, 8, 0, 0, false, false);
    EXPECT_EQ(m_Device.CountOf("ReadbackImage"), 0u);
}

TEST_F(Texture2DPixelsTest, ReadingTheBackBufferOutsideAFrameWarnsAndStillReads)
{
    constexpr const char* kOutsideFrame =
        "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.";
    Texture2D* texture = Make(16, 16, kTexFormatRGBA32);
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGBA8] = true;
    RenderTexture* target = TextureDeviceTest::Make<RenderTexture>("rt");
    target->SetWidth(16);
    target->SetHeight(16);
    ASSERT_TRUE(target->Create());
    struct Case
    {
        const char* what;
        bool insideFrame;
        RenderTexture* active;
        bool warns;
    };
    // A null active target stands for the back buffer. Only that, outside a frame, may warn, and
    // the read happens in all three cases.
    for (const Case c : {Case{"back buffer outside a frame", false, nullptr, true},
                         Case{"back buffer inside a frame", true, nullptr, false},
                         Case{"render texture outside a frame", false, target, false}})
    {
        ASSERT_TRUE(RenderTexture::SetActive(c.active)) << c.what;
        if (c.insideFrame)
            m_Device.BeginFrame();
        m_Device.ClearCalls();
        LogCapture log;
        texture->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
        EXPECT_EQ(log.Contains(kOutsideFrame), c.warns) << c.what;
        EXPECT_EQ(m_Device.CountOf("ReadbackImage"), 1u) << c.what;
        if (c.insideFrame)
            m_Device.EndFrame();
    }
    // The active target is shared state, so it is not left pointing at this test's render texture.
    RenderTexture::SetActive(nullptr);
}

TEST_F(Texture2DPixelsTest, CompressTurnsRGBIntoDXT1AndRGBAIntoDXT5Once)
{
    // Mips are kept: 8x8 has levels of 8, 4, 2 and 1, so four.
    Texture2D* rgb = Make(8, 8, kTexFormatRGB24, true);
    Texture2D* rgba = Make(8, 8, kTexFormatRGBA32);
    rgb->Compress(false);
    rgba->Compress(true);
    EXPECT_EQ(rgb->GetTextureFormat(), kTexFormatDXT1);
    EXPECT_EQ(rgb->CountMipmaps(), 4);
    EXPECT_EQ(rgba->GetTextureFormat(), kTexFormatDXT5);
    // Snapshot of the DXT5 bytes, to show that the second call stops at the compressed format and
    // does not encode again.
    const std::vector<uint8_t> before(rgba->GetTextureData()->GetData(),
                                      rgba->GetTextureData()->GetData() + rgba->GetTextureData()->GetDataSize());
    rgba->Compress(true);
    EXPECT_EQ(std::vector<uint8_t>(rgba->GetTextureData()->GetData(),
                                   rgba->GetTextureData()->GetData() + rgba->GetTextureData()->GetDataSize()),
              before);

    Texture2D* locked = Make(8, 8, kTexFormatRGB24);
    locked->SetIsReadable(false);
    LogCapture log;
    locked->Compress(false);
    EXPECT_TRUE(log.Contains("Texture 'tex' is not readable, Compress will not work. You can make the texture "
                             "readable in the Texture Import Settings."));
    EXPECT_EQ(locked->GetTextureFormat(), kTexFormatRGB24);
}

TEST_F(Texture2DPixelsTest, RefusalsLogTheirMessagesAndChangeNothing)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    const std::vector<uint8_t> pixels(texture->GetTextureData()->GetData(), texture->GetTextureData()->GetData() + 64);
    // 4x4 RGBA32 is 64 bytes, so 63 is one short and nothing may be copied.
    std::vector<uint8_t> raw(63, 9);
    EXPECT_FALSE(texture->LoadRawTextureData(raw.data(), raw.size()));
    EXPECT_EQ(0, std::memcmp(texture->GetTextureData()->GetData(), pixels.data(), 64));
    raw.resize(64, 9);
    EXPECT_TRUE(texture->LoadRawTextureData(raw.data(), raw.size()));
    EXPECT_EQ(texture->GetTextureData()->GetData()[0], 9);
    {
        LogCapture log;
        // Image 1 does not exist in a texture with one image, so the read falls back to opaque
        // white.
        const ColorRGBAf white = texture->GetPixel(1, 0, 0);
        EXPECT_EQ(white.r, 1.0f);
        EXPECT_EQ(white.a, 1.0f);
        EXPECT_TRUE(log.Contains("GetPixel called on an undefined image (valid values are 0 - 0"));
    }
    {
        Texture2D* dxt = Make(4, 4, kTexFormatDXT5);
        LogCapture log;
        dynamic_array<uint8_t> out;
        EXPECT_FALSE(dxt->EncodeTo(out, 0, 75));
        EXPECT_TRUE(log.Contains(
            "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    }
    {
        // Width 0 makes the fixture skip InitTexture, so there is no storage.
        Texture2D* empty = Make(0, 0, kTexFormatRGBA32);
        LogCapture log;
        empty->GetPixel(0, 0, 0);
        empty->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0));
        // Two calls but one message, since ValidateCPUData reports through the once-only log call.
        EXPECT_EQ(log.CountContaining("Texture 'tex' has no data"), 1u);
    }
}

TEST_F(Texture2DPixelsTest, SetPixelsCopiesDataSharedWithAPendingUpload)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    SharedTextureData* pending = texture->GetTextureData();
    // The extra reference plays the upload that still holds the data; without it MakeDataUnique
    // would have no reason to copy.
    pending->AddRef();
    const uint8_t first = pending->GetData()[0];
    const std::vector<ColorRGBAf> red(4, ColorRGBAf(1, 0, 0, 1));
    texture->SetPixels(0, 0, 2, 2, 4, red.data(), 0, 0);
    EXPECT_NE(texture->GetTextureData(), pending);
    EXPECT_EQ(pending->GetData()[0], first);
    // Red 1.0 is stored as 255 in the first byte of RGBA32; the pattern had 3 there.
    EXPECT_EQ(texture->GetTextureData()->GetData()[0], 255);
    pending->Release();

    dynamic_array<uint8_t> png;
    EXPECT_TRUE(texture->EncodeTo(png, 0, 75));
    // The PNG signature is 0x89 followed by the letters PNG, so index 1 is 'P'.
    EXPECT_EQ(png[1], 'P');
}
