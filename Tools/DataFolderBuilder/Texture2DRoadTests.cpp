// Texture2D objects written by our builder into a serialized file, with their pixels inline or in
// a resource file, loaded through the persistent manager as the player loads them and uploaded
// to the recording device.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Textures/AsyncUpload.h"
#include "Runtime/Textures/TextureUpload.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace
{
// The 4096 limit leaves room for the largest texture made here, 2560 x 2048.
GraphicsCaps RoadCaps()
{
    GraphicsCaps caps;
    caps.npotSupport = 2;
    caps.maxTextureSize = 4096;
    return caps;
}

// Gives each test its own temporary folder and a recording device made current, and remembers the
// ids it loads so that TearDown can destroy what is still alive.
class Texture2DRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-texture2droad-XXXXXX")); }
    void TearDown() override
    {
        // Ids are looked up again instead of keeping pointers, so an object that was already
        // destroyed or never came to life is skipped. This runs before the folder is taken down.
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
        // Recorded before the load, so TearDown also covers an object that loads but fails the
        // cast below.
        m_Loaded.push_back(id);
        // The cast gives null for an object of another class, which the tests catch with
        // ASSERT_NE.
        return dynamic_cast<Texture2D*>(manager.LoadObject(id));
    }

    // The device is declared before the scope that makes it current, so it is constructed first
    // and destroyed last.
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
    // The builder's texture is deleted before the load, so its bytes are copied out here; later
    // only their count is compared.
    std::vector<uint8_t> expected(inlined->GetTextureData()->GetData(),
                                  inlined->GetTextureData()->GetData() + inlined->GetTextureData()->GetImageSize());
    DeleteObjectImmediate(inlined);
    DeleteObjectImmediate(readable);

    // Drops what building the textures recorded, so the counts below belong to the loads alone.
    m_Device.ClearCalls();
    Texture2D* loaded = Load("sharedassets0.assets", 2);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDataWidth(), 16);
    // A full chain for 16 x 16 is 16, 8, 4, 2 and 1, hence five levels.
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
    // The fill starts at the seed itself, so byte 0 is 1 for the texture made with seed 1.
    EXPECT_EQ(kept->GetTextureData()->GetData()[0], 1);
    // The calls were not cleared between the two loads: one upload from each.
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 2u);
}

// Streamed textures are written with their pixels in one ".resS" file in the data folder.
class Texture2DStreamRoadTest : public Texture2DRoadTest
{
protected:
    // Points the upload code at the test folder and replaces its clock by one that moves only when
    // the device records an upload.
    void SetUp() override
    {
        Texture2DRoadTest::SetUp();
        s_Folder = m_Folder;
        SetAsyncUploadDataFolderProvider([] { return s_Folder; });
        s_Device = &m_Device;
        // Each recorded upload adds 1,000,000 to the clock, which is 1 ms, so time slices depend
        // on the number of uploads and not on the machine's speed. ClearCalls sets the clock back
        // to zero as well.
        SetAsyncUploadClockForTests([] { return uint64_t(s_Device->CountOf("UploadTexture2D")) * 1000000u; });
    }
    void TearDown() override
    {
        // The clock reads m_Device through s_Device, and that device dies with the fixture, so the
        // hooks are taken out before anything else is torn down.
        SetAsyncUploadClockForTests(nullptr);
        SetAsyncUploadDataFolderProvider(nullptr);
        Texture2DRoadTest::TearDown();
    }

    // Writes count streamed 8x8 RGBA32 textures (local ids 2, 3, ...) whose pixels start at seed i.
    void WriteStreamed(int count, const char* resourceName, int side = 8)
    {
        SerializedFileBuilder builder;
        std::vector<Texture2D*> made;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "streamed" + std::to_string(i);
            Texture2D* texture = MakeBuilderTexture2D(name.c_str(), side, side, kTexFormatRGBA32, false, false, uint8_t(i));
            // The first path is where the bytes go, the second what the object stores, so a test
            // can make the two disagree. With 8 x 8 textures each append adds 256 bytes: texture 0
            // lies at offset 0, texture 1 at 256, texture 2 at 512.
            ASSERT_TRUE(MoveTexturePixelsToResourceFile(*texture, PathIn("sharedassets0.resS"), PathIn(resourceName)));
            builder.AddObject(2 + i, *texture);
            made.push_back(texture);
        }
        ASSERT_TRUE(builder.WriteToFile(PathIn("sharedassets0.assets")));
        // The objects stay alive until the file is written and are gone before any load, so the
        // tests see only what came from disk.
        for (Texture2D* texture : made)
            DeleteObjectImmediate(texture);
    }
    // Reads the objects on the loading thread's path without awakening them, as the preload
    // manager does before integration.
    std::vector<Texture2D*> ReadWithoutAwake(int count)
    {
        // Entry i belongs to local id 2 + i, matching WriteStreamed, and is null when the object
        // could not be read as a Texture2D.
        std::vector<Texture2D*> read;
        PathTablePersistentManager& manager = *GetPersistentManager();
        for (int i = 0; i < count; ++i)
        {
            const InstanceID id = manager.GetInstanceIDFromPathAndFileID(PathIn("sharedassets0.assets").c_str(), 2 + i);
            m_Loaded.push_back(id);
            // Reading a streamed texture already queues its upload request, so the order of this
            // loop is the request order the tests rely on.
            Object* object = manager.ReadObjectThreaded(id);
            read.push_back(dynamic_cast<Texture2D*>(object));
        }
        return read;
    }

    // Both are static because the lambdas handed over in SetUp capture nothing and can reach only
    // static state.
    static inline core::string s_Folder;
    static inline RecordingGfxDevice* s_Device = nullptr;
};

// Nothing steps the uploads before the load, so waking the texture has to carry its own request
// through to the device.
TEST_F(Texture2DStreamRoadTest, AwakeFinishesItsOwnUploadThroughTheDevice)
{
    WriteStreamed(1, "sharedassets0.resS");
    m_Device.ClearCalls();
    Texture2D* loaded = Load("sharedassets0.assets", 2);
    ASSERT_NE(loaded, nullptr);
    const auto uploads = m_Device.CallsOf("UploadTexture2D");
    ASSERT_EQ(uploads.size(), 1u);
    // 8 x 8 texels of 4 bytes make the 256 bytes uploaded, as a single level.
    EXPECT_EQ(uploads[0].arguments, std::to_string(loaded->GetTextureID().m_ID) + ", 2, ptr, 256, 8, 8, 4, 1, 1, 0, 0");
    EXPECT_EQ(m_Device.CountOf("SyncAsyncTextureUpload"), 1u);
    EXPECT_TRUE(IsAsyncUploadDone(loaded->GetAsyncUploadHandle()));
    EXPECT_EQ(loaded->GetTextureData(), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(loaded->GetTextureID()), loaded);
    // Once nothing is pending the next step frees the staging ring.
    UpdateAsyncUploads(m_Device, 2, 4, 0);
    EXPECT_EQ(GetAsyncUploadStagingCapacity(), 0u);
}

// Drives the steps by hand on textures that were read but not awakened, and checks both how many
// uploads a step makes and their order.
TEST_F(Texture2DStreamRoadTest, EachStepUploadsWithinItsSliceInRequestOrder)
{
    WriteStreamed(5, "sharedassets0.resS");
    const std::vector<Texture2D*> textures = ReadWithoutAwake(5);
    for (Texture2D* texture : textures)
        ASSERT_NE(texture, nullptr);
    m_Device.ClearCalls();
    // The first step only issues the reads. Once they are in, each step uploads two (1 ms
    // each on the driven clock against a 2 ms slice) and leaves the rest queued.
    UpdateAsyncUploads(m_Device, 2, 4, 0);
    // Gives all five reads time to land, so that the slice, not the disk, limits each step.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<size_t> perStep;
    // The bound of six steps makes a stalled queue fail the expectations below instead of looping
    // forever.
    for (int i = 0; i < 6 && m_Device.CountOf("UploadTexture2D") < 5; ++i)
    {
        WaitForCurrentAsyncUploadRead();
        const size_t before = m_Device.CountOf("UploadTexture2D");
        UpdateAsyncUploads(m_Device, 2, 4, 0);
        perStep.push_back(m_Device.CountOf("UploadTexture2D") - before);
    }
    // A step starts its third upload only if less than 2 ms has passed. Two uploads use up the 2
    // ms, so five requests split into 2, 2 and 1.
    EXPECT_EQ(perStep, (std::vector<size_t>{2, 2, 1}));
    const auto uploads = m_Device.CallsOf("UploadTexture2D");
    ASSERT_EQ(uploads.size(), 5u);
    // The text before the first comma is the texture id, so this compares upload order with read
    // order.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(uploads[i].arguments.substr(0, uploads[i].arguments.find(',')),
                  std::to_string(textures[i]->GetTextureID().m_ID));
    // The textures still have to wake to finish loading; as their requests are done, none of them
    // needs to sync.
    for (Texture2D* texture : textures)
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Device.CountOf("SyncAsyncTextureUpload"), 0u) << "all were done before awakening";
}

// What the player loop and the preload manager call each frame reaches the step through the
// device's queued command, with the stand-in quality values.
TEST_F(Texture2DStreamRoadTest, FramesIntegrateThroughTheDeviceCommand)
{
    WriteStreamed(2, "sharedassets0.resS");
    const std::vector<Texture2D*> textures = ReadWithoutAwake(2);
    m_Device.ClearCalls();
    // How many frames the reads take is not fixed, so the loop runs until both uploads are seen,
    // with 20 frames as the limit.
    for (int frame = 0; frame < 20 && m_Device.CountOf("UploadTexture2D") < 2; ++frame)
    {
        WaitForCurrentAsyncUploadRead();
        GetAsyncUploadManager().ProcessQueuedUploads();
    }
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 2u);
    const auto commands = m_Device.CallsOf("QueueAsyncTextureUploadCommand");
    ASSERT_FALSE(commands.empty());
    // These are the same three values the other tests pass to UpdateAsyncUploads directly.
    EXPECT_EQ(commands[0].arguments, "2, 4, 0");
    for (Texture2D* texture : textures)
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Device.CountOf("SyncAsyncTextureUpload"), 0u);
}

// Waking one texture must complete the requests queued before its own, but none queued after it.
TEST_F(Texture2DStreamRoadTest, SyncStopsAtItsOwnRequest)
{
    WriteStreamed(4, "sharedassets0.resS");
    const std::vector<Texture2D*> textures = ReadWithoutAwake(4);
    m_Device.ClearCalls();
    // Request 1 is second in the queue, so requests 0 and 1 upload while 2 and 3 stay pending.
    textures[1]->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 2u) << "up to exactly the second request";
    EXPECT_FALSE(IsAsyncUploadDone(textures[2]->GetAsyncUploadHandle()));
    // Texture 0 is already uploaded and adds nothing; 2 and 3 add one each, which brings the total
    // to four.
    for (int i : {0, 2, 3})
        textures[i]->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 4u);
}

TEST_F(Texture2DStreamRoadTest, ALargeRequestWaitsForTheRingToGrow)
{
    // 20 MB of pixels: 2560 x 2048 RGBA32.
    SerializedFileBuilder builder;
    Texture2D* big = MakeBuilderTexture2D("big", 2560, 2048, kTexFormatRGBA32, false, false, 1);
    ASSERT_TRUE(MoveTexturePixelsToResourceFile(*big, PathIn("sharedassets0.resS"), PathIn("sharedassets0.resS")));
    builder.AddObject(2, *big);
    ASSERT_TRUE(builder.WriteToFile(PathIn("sharedassets0.assets")));
    DeleteObjectImmediate(big);
    GetGraphicsCaps().maxTextureSize = 4096;
    const std::vector<Texture2D*> textures = ReadWithoutAwake(1);
    m_Device.ClearCalls();
    // The ring is freed once nothing is pending, so its size is sampled after every step and the
    // peak kept.
    size_t largest = 0;
    // Growing the ring, reading and uploading may fall into different steps, so up to four are
    // allowed.
    for (int i = 0; i < 4 && m_Device.CountOf("UploadTexture2D") == 0; ++i)
    {
        WaitForCurrentAsyncUploadRead();
        UpdateAsyncUploads(m_Device, 2, 4, 0);
        largest = std::max(largest, GetAsyncUploadStagingCapacity());
    }
    // The pixels take 2560 * 2048 * 4 = 20,971,520 bytes; the ring grows to 33,554,432, which
    // holds them in one piece.
    EXPECT_EQ(largest, size_t(32) << 20);
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 1u);
    textures[0]->AwakeFromLoad(kDefaultAwakeFromLoad);
}

TEST_F(Texture2DStreamRoadTest, UnreadablePathsCompleteWithoutAnUpload)
{
    // A resource path outside the data folder (through "..") is refused like a missing file.
    WriteStreamed(1, "../elsewhere/sharedassets0.resS");
    // Capture has to start before the load, because the failure is printed while the texture
    // loads.
    testing::internal::CaptureStdout();
    m_Device.ClearCalls();
    Texture2D* loaded = Load("sharedassets0.assets", 2);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(console.find("async texture load: failed to load streamed0 from "), std::string::npos) << console;
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u);
    EXPECT_TRUE(IsAsyncUploadDone(loaded->GetAsyncUploadHandle()));
    // Marked uploaded without a device texture; unloading and a limit reload stay harmless.
    EXPECT_TRUE(loaded->IsUploaded());
    // Raising the limit and lowering it again makes loaded textures go through a reload twice, and
    // leaves the global limit at 0 for later tests.
    Texture::SetMasterTextureLimit(1, true);
    Texture::SetMasterTextureLimit(0, true);
    loaded->UnloadFromGfxDevice(false);
    EXPECT_FALSE(loaded->IsUploaded());
}

// Loads one valid and one damaged stream from the same file; the damaged one must still give an
// object, but no upload.
TEST_F(Texture2DRoadTest, CrunchedTexturesDecodeOrUploadNothing)
{
    const std::vector<uint8_t> stream = BuildCrunchStream(16, 16, 5, 1, 2, 4);
    Texture2D* good = MakeBuilderCrunchedTexture2D("good", stream, 16, 16, 5, kTexFormatDXT5Crunched);
    std::vector<uint8_t> corrupt = stream;
    // Byte 0 belongs to the magic number at the head of the stream, so the header is no longer
    // recognised while size and payload stay the same.
    corrupt[0] ^= 0xFF;
    Texture2D* bad = MakeBuilderCrunchedTexture2D("bad", corrupt, 16, 16, 5, kTexFormatDXT5Crunched);
    SerializedFileBuilder builder;
    builder.AddObject(2, *good);
    builder.AddObject(3, *bad);
    ASSERT_TRUE(builder.WriteToFile(PathIn("sharedassets0.assets")));
    DeleteObjectImmediate(good);
    DeleteObjectImmediate(bad);

    // Starts after the textures are built, so only messages from loading are counted.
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
    // Checked before the damaged texture loads, which ties the messages below to that texture.
    EXPECT_EQ(log.Count(), 0u);

    ASSERT_NE(Load("sharedassets0.assets", 3), nullptr);
    // Still the one upload of the valid texture.
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 1u);
    EXPECT_TRUE(log.Contains("Failed getting crunch texture info."));
    EXPECT_TRUE(log.Contains("Failed to decompress Crunch texture data (size 16x16 format 29 mips 5)"));
}
} // namespace
