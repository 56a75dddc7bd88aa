// A Texture2DArray written by our builder into a serialized file, loaded through the persistent
// manager as the player loads it and uploaded to the recording device when it wakes.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Array support and the slice limit matter already when building, since Create checks the current
// device's capabilities: 3 slices of 8 x 8 fit within 256 and 4096.
GraphicsCaps ArrayCaps()
{
    GraphicsCaps caps;
    caps.maxTextureSize = 4096;
    caps.maxTextureArraySlices = 256;
    caps.supports2DArrayTextures = true;
    return caps;
}

// Holds the recording device and the one loaded id; the device is current for the whole test, for
// building as well as loading.
class TextureArraysRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-texturearraysroad-XXXXXX")); }
    void TearDown() override
    {
        // The id is looked up again, so a test that stopped before loading leaves nothing to
        // destroy.
        if (Object* object = Object::IDToPointer(m_Loaded))
            DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }

    // Declared before m_Current, so the device outlives the scope that refers to it.
    RecordingGfxDevice m_Device{kGfxRendererNull, ArrayCaps()};
    ScopedCurrentGfxDevice m_Current{m_Device};
    InstanceID m_Loaded = 0;
};

TEST_F(TextureArraysRoadTest, AnArrayFromAFileUploadsWhenItWakes)
{
    Texture2DArray* written = MakeBuilderTexture2DArray("slices", 8, 8, 3, kTexFormatRGBA32, true, 5);
    ASSERT_NE(written, nullptr);
    // Copied out now, as the written array is deleted before the file is loaded.
    const std::vector<uint8_t> expected(written->GetImageData(), written->GetImageData() + written->GetDataSize());
    SerializedFileBuilder builder;
    builder.AddObject(2, *written);
    const core::string path = m_Folder + "/sharedassets0.assets";
    ASSERT_TRUE(builder.WriteToFile(path));
    DeleteObjectImmediate(written);

    // Leaves only calls made from the load onwards.
    m_Device.ClearCalls();
    PathTablePersistentManager& manager = *GetPersistentManager();
    m_Loaded = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    Texture2DArray* loaded = dynamic_cast<Texture2DArray*>(manager.LoadObject(m_Loaded));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLayerCount(), 3);
    // The levels of an 8 x 8 slice are 8, 4, 2 and 1.
    EXPECT_EQ(loaded->CountMipmaps(), 4);
    ASSERT_EQ(loaded->GetDataSize(), expected.size());
    // The bytes are still readable after the upload, so the whole content can be compared, not
    // just its size.
    EXPECT_EQ(std::vector<uint8_t>(loaded->GetImageData(), loaded->GetImageData() + loaded->GetDataSize()), expected);
    const auto uploads = m_Device.CallsOf("UploadTexture2DArray");
    ASSERT_EQ(uploads.size(), 1u);
    // The slices are equally large, so a third of the bytes is one slice with all its levels.
    EXPECT_EQ(uploads[0].arguments, std::to_string(loaded->GetTextureID().m_ID) + ", ptr, " +
                                        std::to_string(expected.size()) + ", " + std::to_string(expected.size() / 3) +
                                        ", 8, 8, 3, 4, 4, 0, 0");
    EXPECT_TRUE(loaded->IsUploaded());
    EXPECT_EQ(Texture::FindTextureByID(loaded->GetTextureID()), loaded);
}
} // namespace
