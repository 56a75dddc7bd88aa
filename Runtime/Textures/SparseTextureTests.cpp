#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
GraphicsCaps SparseCaps(bool sparse)
{
    GraphicsCaps caps = FullTextureCaps();
    caps.sparseTextureSupport = sparse ? 1 : 0;
    return caps;
}

// Commits tiles of 128 x 128, as the recording device itself reports none.
class TiledDevice : public RecordingGfxDevice
{
public:
    explicit TiledDevice(const GraphicsCaps& caps) : RecordingGfxDevice(kGfxRendererNull, caps) {}
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mips,
                                          uint32_t word) override
    {
        RecordingGfxDevice::CreateSparseTexture(texture, width, height, format, mips, word);
        return SparseTextureInfo{128, 128};
    }
};

class SparseTextureTest : public TextureDeviceTest
{
protected:
    SparseTexture* Make() { return TextureDeviceTest::Make<SparseTexture>(); }
    std::vector<std::string> Uploads() const
    {
        std::vector<std::string> uploads;
        for (const auto& call : m_Tiled.CallsOf("UploadSparseTextureTile"))
            uploads.push_back(call.arguments);
        return uploads;
    }

    TiledDevice m_Tiled{SparseCaps(true)};
    ScopedCurrentGfxDevice m_TiledCurrent{m_Tiled};
};
} // namespace

TEST_F(SparseTextureTest, CreateStoresTheMipCountAndTheDeviceTileSize)
{
    struct Case
    {
        int size, mips, stored;
    };
    for (const Case c : {Case{1024, 0, 1}, Case{1024, 20, 11}, Case{1024, -1, 11}, Case{256, 3, 3}})
    {
        SparseTexture* texture = Make();
        ASSERT_TRUE(texture->Create(c.size, c.size, kTexFormatRGBA32, c.mips, true));
        EXPECT_EQ(texture->CountMipmaps(), c.stored) << c.mips;
        EXPECT_EQ(texture->GetTileWidth(), 128);
        EXPECT_TRUE(texture->IsCreated());
    }
    struct Failure
    {
        int width;
        int32_t format;
        const char* message;
    };
    for (const Failure f : {Failure{64, 99, "Invalid texture format for SparseTexture"},
                            Failure{16385, kTexFormatRGBA32, "SparseTexture has out of range width / height"},
                            Failure{0, kTexFormatRGBA32, "SparseTexture has out of range width / height"}})
    {
        LogCapture log;
        EXPECT_FALSE(Make()->Create(f.width, 64, f.format, 1, true));
        EXPECT_TRUE(log.Contains(f.message)) << f.message;
    }
    TiledDevice plain{SparseCaps(false)};
    ScopedCurrentGfxDevice current{plain};
    LogCapture log;
    EXPECT_FALSE(Make()->Create(64, 64, kTexFormatRGBA32, 1, true));
    EXPECT_TRUE(log.Contains("Sparse textures are not supported"));
}

TEST_F(SparseTextureTest, TileIndicesFollowTheLevelZeroGrid)
{
    SparseTexture* texture = Make();
    ASSERT_TRUE(texture->Create(1000, 300, kTexFormatRGBA32, -1, true));
    std::vector<ColorRGBA32> colors(128 * 128, ColorRGBA32(1, 2, 3, 4));
    for (int x = 0; x < 8; ++x)
        texture->UpdateTile(x, 2, 0, colors.data(), int(colors.size()));
    EXPECT_EQ(Uploads().size(), 8u);
    struct Case
    {
        int x, y, mip;
        const char* message;
    };
    for (const Case c : {Case{8, 0, 0, "Invalid tile X index for sparse texture tile upload"},
                         Case{0, 3, 0, "Invalid tile Y index for sparse texture tile upload"},
                         Case{0, 0, 10, "Invalid mip level for sparse texture tile upload"}})
    {
        LogCapture log;
        texture->UpdateTile(c.x, c.y, c.mip, colors.data(), int(colors.size()));
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    EXPECT_EQ(Uploads().size(), 8u);
    {
        LogCapture log;
        texture->UpdateTileRaw(1, 1, 0, reinterpret_cast<const uint8_t*>(colors.data()), 128 * 128 * 4 - 1);
        EXPECT_TRUE(log.Contains("Not enough data passed for sparse texture tile upload"));
    }
    // Null data unloads the tile; a small last level gets a small tile.
    LogCapture log;
    texture->UpdateTileRaw(0, 0, 0, nullptr, 0);
    texture->UpdateTile(0, 0, 9, colors.data(), 2);
    EXPECT_EQ(log.Count(), 0u);
    const auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 10u);
    EXPECT_NE(uploads[8].find(", 0, 512"), std::string::npos) << uploads[8]; // size 0, row pitch 128 x 4
    EXPECT_NE(uploads[9].find(", 8, 4"), std::string::npos) << uploads[9]; // a 1 x 1 tile, the colours as given
}

TEST_F(SparseTextureTest, ColorsConvertToTheFormatAndCompressedFormatsRefuseThem)
{
    SparseTexture* rgb = Make();
    ASSERT_TRUE(rgb->Create(128, 128, kTexFormatRGB24, 1, false));
    std::vector<ColorRGBA32> colors(128 * 128, ColorRGBA32(1, 2, 3, 4));
    rgb->UpdateTile(0, 0, 0, colors.data(), int(colors.size()));
    ASSERT_EQ(Uploads().size(), 1u);
    EXPECT_NE(Uploads()[0].find(", 49152, 384"), std::string::npos) << Uploads()[0];

    SparseTexture* dxt = Make();
    ASSERT_TRUE(dxt->Create(256, 256, kTexFormatDXT5, 1, true));
    {
        LogCapture log;
        dxt->UpdateTile(0, 0, 0, colors.data(), int(colors.size()));
        EXPECT_TRUE(log.Contains("Can't upload color data into a compressed sparse texture"));
    }
    dxt->UnloadFromGfxDevice(false);
    EXPECT_FALSE(dxt->IsCreated());
    LogCapture log;
    dxt->UpdateTileRaw(0, 0, 0, nullptr, 0);
    EXPECT_TRUE(log.Contains("Uploading sparse texture tile before the texture is initialized!"));
    EXPECT_EQ(Uploads().size(), 1u);
}
