// Texture2D's pixel operations on the real OpenGL device (llvmpipe through EGL): pixels read from a
// render texture into the CPU data, that data encoded as PNG, and region copies kept in step on
// the device and in the CPU data.
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureCopies.h"
#include "Runtime/Textures/TexturesGLESTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace
{
class Texture2DGLESTest : public TexturesGLESFixture
{
protected:
    // A readable RGBA32 texture whose every byte differs from its neighbours, uploaded.
    Texture2D* MakeReadable(int width, int height, uint8_t seed)
    {
        auto* texture = MakeObject<Texture2D>("tex");
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        SharedTextureData& data = *texture->GetTextureData();
        for (size_t i = 0; i < data.GetDataSize(); ++i)
            data.GetData()[i] = uint8_t(i * 7 + seed);
        texture->Apply(false, false);
        return texture;
    }
    // The CPU pixels of image 0, level 0 (the data may hold more).
    static std::vector<uint8_t> Pixels(Texture2D& texture)
    {
        const uint8_t* data = texture.GetTextureData()->GetData();
        return std::vector<uint8_t>(data, data + size_t(texture.GetDataWidth()) * texture.GetDataHeight() * 4);
    }
};
} // namespace

// A source rectangle hanging 4 columns off the left edge reads the 12 columns that exist, to the
// destination's origin; what lies outside them keeps its pixels, and the PNG of the result decodes
// to the same pixels (top row first).
TEST_F(Texture2DGLESTest, ReadPixelsFromARenderTextureAndEncodeThemAsPNG)
{
    Texture2D* texture = MakeReadable(16, 16, 3);
    const std::vector<uint8_t> before = Pixels(*texture);
    RenderTexture* target = MakeRenderTexture(16, 16);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);

    texture->ReadPixels(0, -4, 0, 16, 8, 0, 0, false, false);
    const std::vector<uint8_t> after = Pixels(*texture);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const size_t at = (y * 16 + x) * 4;
            const bool read = x < 12 && y < 8;
            for (int c = 0; c < 4; ++c)
            {
                const uint8_t blue[4] = {0, 0, 255, 255};
                ASSERT_EQ(after[at + c], read ? blue[c] : before[at + c]) << x << ", " << y << " channel " << c;
            }
        }

    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    ASSERT_TRUE(texture->EncodeTo(encoded, 0, 0));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, encoded.data(), encoded.size()));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 16u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(0, std::memcmp(decoded.data() + row * 64, after.data() + (15 - row) * 64, 64)) << "row " << row;
}

// An 8 x 4 region at (2, 3) copied to (5, 6): the device texture and the CPU data of the
// destination both hold the source's region there and their own pixels elsewhere.
TEST_F(Texture2DGLESTest, ARegionCopyMatchesOnTheDeviceAndInTheCPUData)
{
    Texture2D* source = MakeReadable(16, 16, 3);
    Texture2D* destination = MakeReadable(16, 16, 100);
    const std::vector<uint8_t> sourcePixels = Pixels(*source);
    std::vector<uint8_t> expected = Pixels(*destination);
    for (int y = 0; y < 4; ++y)
        std::memcpy(&expected[((6 + y) * 16 + 5) * 4], &sourcePixels[((3 + y) * 16 + 2) * 4], 8 * 4);
    // What the upload put on the device is what the CPU had.
    EXPECT_EQ(ReadTextureRGBA32GLES(*m_Device, destination->GetTextureID(), 16, 16), Pixels(*destination));

    ASSERT_TRUE(CopyTextureRegion(source, 0, 0, 2, 3, 8, 4, destination, 0, 0, 5, 6));
    EXPECT_EQ(Pixels(*destination), expected) << "CPU data";
    EXPECT_EQ(ReadTextureRGBA32GLES(*m_Device, destination->GetTextureID(), 16, 16), expected) << "device";
    EXPECT_TRUE(CheckGLError("region copy", "", 0));
}
