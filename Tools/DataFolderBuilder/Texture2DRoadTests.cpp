// Texture2D objects written by our builder into a serialized file, with their pixels inline or in
// a resource file, loaded through the persistent manager as the player loads them and uploaded
// to the recording device.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Textures/TextureUpload.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
GraphicsCaps RoadCaps()
{
    GraphicsCaps caps;
    caps.npotSupport = 2;
    caps.maxTextureSize = 4096;
    return caps;
}

class Texture2DRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk("/tmp/nimbo-texture2droad-XXXXXX"); }
    void TearDown() override
    {
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }

    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }

    Texture2D* Load(const char* file, int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(PathIn(file).c_str(), localIdentifier);
        m_Loaded.push_back(id);
        return dynamic_cast<Texture2D*>(manager.LoadObject(id));
    }

    RecordingGfxDevice m_Device{kGfxRendererNull, RoadCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
    std::vector<InstanceID> m_Loaded;
};

TEST_F(Texture2DRoadTest, InlinePixelsUploadOnLoadAndNonReadableKeepsNoCopy)
{
    Texture2D* inlined = MakeBuilderTexture2D("inline", 16, 16, kTexFormatRGBA32, true, false, 9);
    Texture2D* readable = MakeBuilderTexture2D("readable", 8, 4, kTexFormatRGB565, false, true, 1);
    SerializedFileBuilder builder;
    builder.AddObject(2, *inlined);
    builder.AddObject(3, *readable);
    ASSERT_TRUE(builder.WriteToFile(PathIn("sharedassets0.assets")));
    std::vector<uint8_t> expected(inlined->GetTextureData()->GetData(),
                                  inlined->GetTextureData()->GetData() + inlined->GetTextureData()->GetImageSize());
    DeleteObjectImmediate(inlined);
    DeleteObjectImmediate(readable);

    m_Device.ClearCalls();
    Texture2D* loaded = Load("sharedassets0.assets", 2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDataWidth(), 16);
    EXPECT_EQ(loaded->CountMipmaps(), 5);
    const auto uploads = m_Device.CallsOf("UploadTexture2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].arguments, std::to_string(loaded->GetTextureID().m_ID) + ", 2, ptr, " +
                                        std::to_string(expected.size()) + ", 16, 16, 4, 5, 1, 0, 0");
    EXPECT_TRUE(loaded->IsUploaded());
    EXPECT_EQ(loaded->GetTextureData(), nullptr) << "not readable: no CPU copy after upload";
    EXPECT_EQ(Texture::FindTextureByID(loaded->GetTextureID()), loaded);

    Texture2D* kept = Load("sharedassets0.assets", 3);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->GetTextureData(), nullptr);
    EXPECT_EQ(kept->GetTextureData()->GetData()[0], 1);
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 2u);
}

TEST_F(Texture2DRoadTest, StreamedPixelsWithoutARequestAreReported)
{
    Texture2D* streamed = MakeBuilderTexture2D("streamed", 8, 8, kTexFormatRGBA32, false, false, 3);
    ASSERT_TRUE(MoveTexturePixelsToResourceFile(*streamed, PathIn("sharedassets0.resS"),
                                                PathIn("sharedassets0.resS")));
    SerializedFileBuilder builder;
    builder.AddObject(2, *streamed);
    ASSERT_TRUE(builder.WriteToFile(PathIn("sharedassets0.assets")));
    DeleteObjectImmediate(streamed);

    LogCapture log;
    m_Device.ClearCalls();
    Texture2D* loaded = Load("sharedassets0.assets", 2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetStreamData().path, PathIn("sharedassets0.resS"));
    EXPECT_EQ(loaded->GetStreamData().size, 256u);
    EXPECT_TRUE(log.Contains("No texture data available. Please mark the texture readable or don't instantiate it."));
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u);
    EXPECT_EQ(loaded->GetTextureData(), nullptr);
}

TEST_F(Texture2DRoadTest, CrunchedTexturesDecodeOrUploadNothing)
{
    const std::vector<uint8_t> stream = BuildCrunchStream(16, 16, 5, 1, 2, 4);
    Texture2D* good = MakeBuilderCrunchedTexture2D("good", stream, 16, 16, 5, kTexFormatDXT5Crunched);
    std::vector<uint8_t> corrupt = stream;
    corrupt[0] ^= 0xFF;
    Texture2D* bad = MakeBuilderCrunchedTexture2D("bad", corrupt, 16, 16, 5, kTexFormatDXT5Crunched);
    SerializedFileBuilder builder;
    builder.AddObject(2, *good);
    builder.AddObject(3, *bad);
    ASSERT_TRUE(builder.WriteToFile(PathIn("sharedassets0.assets")));
    DeleteObjectImmediate(good);
    DeleteObjectImmediate(bad);

    LogCapture log;
    m_Device.ClearCalls();
    Texture2D* loaded = Load("sharedassets0.assets", 2);
    ASSERT_NE(loaded, nullptr);
    auto uploads = m_Device.CallsOf("UploadTexture2D");
    ASSERT_EQ(uploads.size(), 1u);
    // Decrunched into a temporary buffer, so the device must copy: flags 16 (readable), not 17.
    EXPECT_EQ(uploads[0].arguments, std::to_string(loaded->GetTextureID().m_ID) + ", 2, ptr, " +
                                        std::to_string(ComputeTextureSizeWithMips(16, 16, kTexFormatDXT5)) +
                                        ", 16, 16, 12, 5, 16, 0, 0");
    EXPECT_EQ(log.Count(), 0u);

    ASSERT_NE(Load("sharedassets0.assets", 3), nullptr);
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 1u);
    EXPECT_TRUE(log.Contains("Failed getting crunch texture info."));
    EXPECT_TRUE(log.Contains("Failed to decompress Crunch texture data (size 16x16 format 29 mips 5)"));
}
} // namespace
