/*
 * Checks the texture copy functions against the calls noted by a recording device and the bytes
 * left in the CPU copies. Textures start with a seeded byte pattern, so moved pixels show up in a
 * comparison. Rejected calls are matched by their log message, in places with a device count
 * showing that nothing was issued. Recorded calls pile up until ClearCalls, so an expected count
 * depends on where the test last cleared them.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCopies.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class TextureCopiesTest : public TextureDeviceTest
{
protected:
    // Hides the base fixture's Make, hence the qualified call, which also lists the texture for
    // deletion in TearDown. Byte i holds i * 7 + seed modulo 256, so byte 10 with seed 2 is 72.
    // Textures with different seeds therefore differ at every position, and equal bytes after a
    // copy cannot be leftovers.
    template <typename T = Texture2D>
    T* Make(int size, int32_t format, bool mips, uint8_t seed, int images = 1)
    {
        T* texture = TextureDeviceTest::Make<T>();
        EXPECT_TRUE(texture->InitTexture(size, size, format, mips ? kTextureCreateMipMaps : 0, images, -1, 0));
        SharedTextureData& data = *texture->GetTextureData();
        for (size_t i = 0; i < data.GetDataSize(); ++i)
            data.GetData()[i] = uint8_t(i * 7 + seed);
        return texture;
    }
    // Returns a snapshot that later copies do not change. The texture must still have its CPU
    // data, since the result of GetTextureData is dereferenced.
    static std::vector<uint8_t> Bytes(Texture2D& texture)
    {
        const SharedTextureData& data = *texture.GetTextureData();
        return std::vector<uint8_t>(data.GetData(), data.GetData() + size_t(data.GetImageSize()) * data.GetImageCount());
    }
};
} // namespace

TEST_F(TextureCopiesTest, ElementChecksFirstFailureWins)
{
    Cubemap* cube = Make<Cubemap>(8, kTexFormatRGBA32, true, 1, 6);
    Texture2D* flat = Make(8, kTexFormatRGBA32, true, 2);
    Texture2D* other = Make(8, kTexFormatRGBA32, true, 3);
    // One texture may be both source and destination as long as the element or mip differs; here
    // face 2 goes to face 3.
    EXPECT_TRUE(CopyTextureElement(cube, 2, 1, cube, 3, 1));
    struct Case
    {
        Texture* source;
        int sourceElement, sourceMip;
        Texture* destination;
        int destinationElement, destinationMip;
        const char* message;
    };
    // Two rows are wrong in several ways to pin the order of the checks: a null source is reported
    // before its index 9, and source mip 4 before destination element 9. Size 8 has the mips 8, 4,
    // 2 and 1, so 4 is the first index past the end.
    const Case cases[] = {
        {cube, 2, 1, cube, 2, 1,
         "Graphics.CopyTexture called with identical source and destination element (srcElement 2, srcMip 1, "
         "dstElement 2, dstMip 1)."},
        {flat, 1, 0, other, 0, 0,
         "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
        {nullptr, 9, 9, other, 0, 0, "Graphics.CopyTexture called with null source texture"},
        {flat, 0, 4, other, 9, 9, "Graphics.CopyTexture called with invalid source mip level (got 4, have 4 mips)"},
        {flat, 0, 0, other, 0, -1,
         "Graphics.CopyTexture called with invalid destination mip level (got -1, have 4 mips)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        m_Device.ClearCalls();
        EXPECT_FALSE(CopyTextureElement(c.source, c.sourceElement, c.sourceMip, c.destination, c.destinationElement,
                                        c.destinationMip));
        // A single message shows that checking stops at the first failure.
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(m_Device.CountOf("CopyTextureElement"), 0u);
    }
    LogCapture log;
    EXPECT_FALSE(CopyTexture(flat, cube));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching texture types (src=2 dst=4)"));
}

TEST_F(TextureCopiesTest, RegionsFitCopyCPUPixelsAndWarnForCompressedData)
{
    Texture2D* source = Make(64, kTexFormatRGBA32, false, 1);
    Texture2D* destination = Make(64, kTexFormatRGBA32, false, 2);
    // 48 + 16 = 64 just reaches the edge; starting at 49 below would end at 65.
    EXPECT_TRUE(CopyTextureRegion(source, 0, 0, 0, 0, 16, 16, destination, 0, 0, 48, 48));
    // Row 48 of the destination from column 48 now holds row 0 of the source.
    EXPECT_EQ(0, std::memcmp(destination->GetTextureData()->GetData() + (48 * 64 + 48) * 4,
                             source->GetTextureData()->GetData(), 16 * 4));
    {
        LogCapture log;
        EXPECT_FALSE(CopyTextureRegion(source, 0, 0, 0, 0, 16, 16, destination, 0, 0, 49, 48));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with region not fitting in destination element (dstX "
                                 "49, dstY 48, srcWidth 16, srcHeight 16, dstMip 0)"));
    }
    {
        LogCapture log;
        // 1 + 0x7fffffff exceeds the largest int, so a wrapped negative sum must not pass as a
        // region that fits.
        EXPECT_FALSE(CopyTextureRegion(source, 0, 0, 1, 0, 0x7fffffff, 1, destination, 0, 0, 0, 0));
        EXPECT_TRUE(log.Contains("region not fitting in source element"));
    }
    m_Device.ClearCalls();
    // An empty region is not an error: it succeeds and still reaches the device.
    EXPECT_TRUE(CopyTextureRegion(source, 0, 0, 0, 0, 0, 16, destination, 0, 0, 0, 0));
    EXPECT_EQ(m_Device.CountOf("CopyTextureRegion"), 1u);

    Texture2D* dxtA = Make(16, kTexFormatDXT1, false, 3);
    Texture2D* dxtB = Make(16, kTexFormatDXT1, false, 4);
    const std::vector<uint8_t> before = Bytes(*dxtB);
    m_Device.ClearCalls();
    LogCapture log;
    // For block-compressed pixels the device copy goes ahead and the result is true, while the CPU
    // copy keeps its old bytes and a warning says so.
    EXPECT_TRUE(CopyTextureRegion(dxtA, 0, 0, 0, 0, 8, 8, dxtB, 0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                             "formats (source texture format 10)"));
    EXPECT_EQ(Bytes(*dxtB), before);
    EXPECT_EQ(m_Device.CountOf("CopyTextureRegion"), 1u);
}

TEST_F(TextureCopiesTest, WholeCopiesKeepTheReadableDataInStep)
{
    Texture2D* a = Make(8, kTexFormatRGBA32, false, 1);
    Texture2D* b = Make(8, kTexFormatRGBA32, false, 2);
    ASSERT_TRUE(CopyTexture(a, b));
    EXPECT_EQ(Bytes(*b), Bytes(*a));
    EXPECT_EQ(m_Device.CountOf("CopyTexture"), 1u);

    // Without CPU data on one side only the device copies.
    Texture2D* c = Make(8, kTexFormatRGBA32, false, 3);
    Texture2D* unreadable = Make(8, kTexFormatRGBA32, false, 4);
    // Passing true as the second argument gives up the CPU pixels, which the next assertion
    // confirms before the copy relies on it.
    unreadable->Apply(false, true);
    ASSERT_FALSE(unreadable->GetTextureData() != nullptr && unreadable->GetTextureData()->IsAllocated());
    const std::vector<uint8_t> cBefore = Bytes(*c);
    EXPECT_TRUE(CopyTexture(unreadable, c));
    EXPECT_EQ(Bytes(*c), cBefore);
    EXPECT_EQ(m_Device.CountOf("CopyTexture"), 2u);

    Texture2D* rgb = Make(8, kTexFormatRGB24, false, 5);
    {
        LogCapture log;
        EXPECT_FALSE(CopyTexture(a, rgb));
        EXPECT_TRUE(log.Contains("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats "
                                 "are incompatible? (srcsize=256 dstsize=192)"));
        // Still the two earlier copies, so the size mismatch was caught before the device was
        // called.
        EXPECT_EQ(m_Device.CountOf("CopyTexture"), 2u);
    }

    Cubemap* cubeA = Make<Cubemap>(8, kTexFormatRGBA32, false, 6, 6);
    Cubemap* cubeB = Make<Cubemap>(8, kTexFormatRGBA32, false, 7, 6);
    ASSERT_TRUE(CopyTexture(cubeA, cubeB));
    EXPECT_EQ(Bytes(*cubeB), Bytes(*cubeA)); // all six faces
}
