/*
 * Checks how a texture creates its storage, is written to and read from records, is uploaded to
 * the device and has its Crunch data unpacked. The fixture makes a recording device current, and
 * tests get the uploads back from its recorded argument text through Split and Uploads. Some
 * records are damaged on purpose, by cutting them or patching size fields at fixed offsets, and
 * reading them must log a reason and keep no data. Texture limits and player settings are shared
 * state, which TearDown resets.
 */
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Textures/Crunch/CrunchDecoder.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Runtime/Textures/TextureUpload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Cuts recorded call arguments at the commas and drops one leading space, so "0, 0, 90" gives
// three plain numbers. An argument that itself held a comma would be cut as well and shift the
// later indexes.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part[0] == ' ' ? part.substr(1) : part);
    return parts;
}

// An UploadTexture2D call: id, dimension, data, size, width, height, format, mips, flags, ...
struct Upload
{
    unsigned id;
    size_t size;
    int width, height, format, mips, flags;
};

// Builds a stream that the decoder accepts: a header with sizes and counts, then the bytes of each
// level. The seed and the level and face terms make neighbouring parts differ, so a copy from the
// wrong place shows up.
std::vector<uint8_t> MakeCrunchStream(int width, int height, int levels, int faces, int format, uint8_t seed)
{
    std::vector<uint8_t> stream(kCrunchHeaderSize);
    const uint32_t magic = kCrunchMagic;
    std::memcpy(stream.data(), &magic, 4);
    // Width and height are stored low byte first: 64 becomes 64, 0 and 300 becomes 44, 1.
    stream[4] = uint8_t(width);
    stream[5] = uint8_t(width >> 8);
    stream[6] = uint8_t(height);
    stream[7] = uint8_t(height >> 8);
    stream[8] = uint8_t(levels);
    stream[9] = uint8_t(faces);
    stream[10] = uint8_t(format);
    CrunchTextureInfo info{uint32_t(width), uint32_t(height), uint32_t(levels), uint32_t(faces), uint32_t(format)};
    // Level outside, face inside: all faces of level 0 come before level 1. The unpacked layout is
    // the other way round, with each image's whole chain together.
    for (int level = 0; level < levels; ++level)
        for (int face = 0; face < faces; ++face)
            for (uint32_t i = 0; i < CrunchLevelSize(info, level); ++i)
                stream.push_back(uint8_t(seed + level * 31 + face * 7 + i));
    // The total length is known only once the level bytes are in, so it is patched into the header
    // last.
    const uint32_t total = uint32_t(stream.size());
    std::memcpy(stream.data() + 12, &total, 4);
    return stream;
}

class Texture2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        m_Settings.m_ActiveColorSpace = 0;
        SetPlayerSettingsForTests(&m_Settings);
    }
    void TearDown() override
    {
        // The device is a member and outlives TearDown, so the textures are deleted while it is
        // still current.
        for (Object* texture : m_Textures)
            DeleteObjectImmediate(texture);
        // Texture limits set by a test are static state and would otherwise carry over to the next
        // one.
        ResetTextureQualityControls();
        // m_Settings dies with the fixture, so the pointer to it is withdrawn here.
        SetPlayerSettingsForTests(nullptr);
    }

    static GraphicsCaps Caps(int npot, int maxSize = 16384)
    {
        GraphicsCaps caps;
        caps.npotSupport = npot;
        caps.maxTextureSize = maxSize;
        return caps;
    }

    Texture2D* Make(const char* name = "tex")
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetName(name);
        m_Textures.push_back(texture);
        return texture;
    }
    Texture2D* MakeFilled(int width, int height, int32_t format, bool mips)
    {
        Texture2D* texture = Make();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTextureCreateMipMaps : 0, 1, -1, 0));
        SharedTextureData& data = *texture->GetTextureData();
        // Fills the first image with its mips but not the padding behind it.
        for (size_t i = 0; i < size_t(data.GetImageSize()); ++i)
            data.GetData()[i] = uint8_t(i * 7 + 3);
        return texture;
    }

    std::vector<Upload> Uploads() const
    {
        std::vector<Upload> uploads;
        for (const auto& call : m_Device.CallsOf("UploadTexture2D"))
        {
            const auto a = Split(call.arguments);
            // Arguments 1 and 2, the dimension and the data, are skipped.
            uploads.push_back({unsigned(std::stoul(a[0])), size_t(std::stoull(a[3])), std::stoi(a[4]), std::stoi(a[5]),
                               std::stoi(a[6]), std::stoi(a[7]), std::stoi(a[8])});
        }
        return uploads;
    }

    CorePlayerSettings m_Settings;
    RecordingGfxDevice m_Device{kGfxRendererNull, Caps(2)};
    // Declared after m_Device, because members are built in order and destroyed in reverse: the
    // device has to exist as long as it is current.
    ScopedCurrentGfxDevice m_Current{m_Device};
    std::vector<Object*> m_Textures;
};

TEST_F(Texture2DTest, InitTextureChecksSizeFormatSupportAndOverflow)
{
    struct Case
    {
        int width, height, format, imageCount;
        bool ok;
        const char* message;
    } cases[] = {
        {16385, 1, kTexFormatRGBA32, 1, false, "Texture has out of range width / height"},
        {-1, 4, kTexFormatRGBA32, 1, false, "Texture has out of range width / height"},
        // Crunch data has no CPU size, so the largest side passes without a gigabyte buffer.
        {16384, 16384, kTexFormatDXT1Crunched, 1, true, nullptr},
        {4, 4, 40, 1, false, "TextureFormat is invalid!"},
        {4, 4, kTexFormatRGBAHalf, 1, false, "TextureFormat 17 is not supported on this platform"},
        {16384, 16384, kTexFormatRGBA32, 5, false, nullptr},
    };
    // 16385 is one over the limit. Four bytes for each of 16384x16384 pixels make 1 GiB, so five
    // images ask for 5 GiB and are refused. A null message means that nothing may be logged.
    for (const Case& c : cases)
    {
        LogCapture log;
        Texture2D* texture = Make();
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format, 0, c.imageCount, -1, 0), c.ok) << c.width;
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        else
            EXPECT_EQ(log.Count(), 0u);
    }
}

TEST_F(Texture2DTest, DeviceSizeFollowsNonPowerOfTwoSupportAndBlocks)
{
    // The longer side halves as 100, 50, 25, 12, 6, 3, 1, which gives seven levels.
    Texture2D* full = Make();
    ASSERT_TRUE(full->InitTexture(100, 60, kTexFormatRGBA32, kTextureCreateMipMaps, 1, -1, 0));
    EXPECT_EQ(full->GetGLWidth(), 100);
    EXPECT_EQ(full->GetGLHeight(), 60);
    EXPECT_EQ(full->CountMipmaps(), 7);
    // DXT1 is stored in 4x4 blocks, so the device size of 6 rounds up to 8.
    Texture2D* dxt = Make();
    ASSERT_TRUE(dxt->InitTexture(6, 6, kTexFormatDXT1, 0, 1, -1, 0));
    EXPECT_EQ(dxt->GetGLWidth(), 8);
    EXPECT_EQ(dxt->GetGLHeight(), 8);
    EXPECT_EQ(dxt->GetTextureData()->GetDataSize(),
              size_t(dxt->GetTextureData()->GetImageSize() + GetTextureFormatPaddingBytes(kTexFormatDXT1)));
    // Fresh storage is filled with 0xCD, so pixels nobody wrote are recognisable.
    EXPECT_EQ(dxt->GetTextureData()->GetData()[0], 0xCD);

    // With this value the device size is rounded up to powers of two, 100 to 128 and 60 to 64. It
    // is set before InitTexture, which works out that size.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* restricted = Make();
    ASSERT_TRUE(restricted->InitTexture(100, 60, kTexFormatRGBA32, kTextureCreateMipMaps, 1, -1, 0));
    EXPECT_EQ(restricted->GetGLWidth(), 128);
    EXPECT_EQ(restricted->GetGLHeight(), 64);
}

TEST_F(Texture2DTest, StreamAndSwappedReadersRoundTripAndSwapWords)
{
    Texture2D* source = MakeFilled(4, 4, kTexFormatRGBA32, true);
    dynamic_array<uint8_t> first(kMemSerialization);
    WriteObjectToBuffer(first, *source, 0);
    Texture2D* copy = Make();
    ReadObjectFromBuffer(*copy, first, 0);
    dynamic_array<uint8_t> second(kMemSerialization);
    WriteObjectToBuffer(second, *copy, 0);
    // Writing the copy again and comparing the two records covers the stored fields without naming
    // them.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
    EXPECT_EQ(copy->CountMipmaps(), 3);

    // Per format: the first bytes after a swapped read of 00 01 02 03.
    struct Case
    {
        int32_t format;
        uint8_t expected[4];
    } cases[] = {{kTexFormatARGB4444, {1, 0, 3, 2}}, {kTexFormatRGB565, {1, 0, 3, 2}},
                 {kTexFormatRGBA4444, {1, 0, 3, 2}}, {kTexFormatARGBFloat, {3, 2, 1, 0}},
                 {kTexFormatRGBA32, {0, 1, 2, 3}},   {kTexFormatDXT1, {0, 1, 2, 3}}};
    // The 16-bit formats swap within pairs, the float format reverses four bytes, and RGBA32 and
    // DXT1 must come back unchanged.
    for (const Case& c : cases)
    {
        // The empty name keeps the field offsets used below fixed; a name would push them back by
        // its padded length.
        Texture2D* texture = Make("");
        ASSERT_TRUE(texture->InitTexture(4, 4, c.format, 0, 1, -1, 0));
        for (int i = 0; i < texture->GetTextureData()->GetImageSize(); ++i)
            texture->GetTextureData()->GetData()[i] = uint8_t(i);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        WriteObjectToBuffer(bytes, *texture, 0);
        // The same record stored big-endian: every 32-bit word reversed except the readable
        // byte (offset 24, name empty) and the pixels after their count at offset 60.
        const size_t pixels = size_t(texture->GetTextureData()->GetImageSize());
        // The pixel length is rounded up to whole words so that the step of four stays aligned: 8
        // bytes of DXT1 skip 64 to 71, and the swap starts again at 72.
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            if (at != 24 && (at < 64 || at >= 64 + ((pixels + 3) & ~size_t(3))))
            {
                std::swap(bytes[at], bytes[at + 3]);
                std::swap(bytes[at + 1], bytes[at + 2]);
            }
        Texture2D* read = Make("");
        MemoryCacheReader source(bytes);
        SwappedStreamReadTransfer reader(0);
        reader.SetupRead(source, 0, bytes.size());
        read->VirtualTransfer(reader);
        reader.EndRead();
        ASSERT_NE(read->GetTextureData(), nullptr);
        ASSERT_EQ(read->GetDataWidth(), 4) << c.format;
        EXPECT_EQ(std::memcmp(read->GetTextureData()->GetData(), c.expected, 4), 0) << c.format;
    }
}

TEST_F(Texture2DTest, ARecordCutShortBeforeItsPixelsKeepsNoDataEvenWhenReadable)
{
    // A readable texture without stored bytes gets storage of its declared size; a record that ends
    // at (or inside) its pixel count must not: its sizes are then whatever the cut left.
    Texture2D* source = MakeFilled(64, 64, kTexFormatRGBA32, true);
    source->SetIsReadable(true);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, *source, 0);
    // The first two cuts fall before the pixels, the third about a hundred bytes into them.
    for (size_t cut : {size_t(60), size_t(62), size_t(64 + 100)})
    {
        LogCapture log;
        dynamic_array<uint8_t> shortened(kMemSerialization);
        shortened.assign(bytes.begin(), bytes.begin() + cut);
        Texture2D* read = Make("");
        ReadObjectFromBuffer(*read, shortened, 0);
        EXPECT_TRUE(log.Contains("corrupted")) << cut;
        const SharedTextureData* data = read->GetTextureData();
        // Either no data object or one without storage will do; what matters is that no buffer of
        // the damaged size was made.
        EXPECT_TRUE(data == nullptr || !data->IsAllocated()) << cut;
    }
}

TEST_F(Texture2DTest, ReadableCrunchRecordsGetStorageOnlyForTheBytesTheyStore)
{
    // A Crunch image size is its stream's length, so only stored bytes can back it.
    const std::vector<uint8_t> stream = MakeCrunchStream(8, 8, 4, 1, 0, 5);
    Texture2D* source = Make("");
    ASSERT_TRUE(source->InitTexture(8, 8, kTexFormatDXT1Crunched, kTextureCreateMipMaps, 1, -1, 0));
    // Storage takes the length of the stream here; InitTexture alone leaves a Crunch texture
    // without bytes.
    ASSERT_TRUE(source->LoadRawTextureData(stream.data(), stream.size()));
    dynamic_array<uint8_t> inlineRecord(kMemSerialization);
    WriteObjectToBuffer(inlineRecord, *source, 0);
    // With a stream path set, the same texture gives a record whose pixels are to come from
    // elsewhere, so reading it must allocate nothing and log nothing.
    source->GetStreamData().path = "sharedassets0.resS";
    dynamic_array<uint8_t> streamedRecord(kMemSerialization);
    WriteObjectToBuffer(streamedRecord, *source, 0);

    // Stores nothing yet claims 64 MiB: "m_CompleteImageSize" is at 12 after the empty name.
    Texture2D* empty = Make("");
    ASSERT_TRUE(empty->InitTexture(8, 8, kTexFormatDXT1Crunched, 0, 1, -1, 0));
    dynamic_array<uint8_t> claiming(kMemSerialization);
    WriteObjectToBuffer(claiming, *empty, 0);
    // Checks the layout before patching it: offset 8 has to be the height and 12 the image size,
    // or the claim would land in another field.
    int32_t field[2] = {};
    std::memcpy(field, claiming.data() + 8, 8);
    ASSERT_EQ(field[0], 8) << "height";
    ASSERT_EQ(field[1], 0) << "image size";
    // 64 << 20 is 67108864, the number the message has to show.
    const int32_t claim = 64 << 20;
    std::memcpy(claiming.data() + 12, &claim, 4);

    struct Case
    {
        const char* what;
        const dynamic_array<uint8_t>* record;
        bool allocated;
        const char* logged;
    };
    for (const Case& c : {Case{"inline", &inlineRecord, true, nullptr}, Case{"streamed", &streamedRecord, false, nullptr},
                          Case{"claiming", &claiming, false,
                               "Texture2D '' claims 67108864 bytes of image data but stores none; it keeps no data"}})
    {
        LogCapture log;
        Texture2D* read = Make("");
        ReadObjectFromBuffer(*read, *c.record, 0);
        // The data object exists in all three cases; only its storage is missing in two.
        ASSERT_NE(read->GetTextureData(), nullptr) << c.what;
        EXPECT_EQ(read->GetTextureData()->IsAllocated(), c.allocated) << c.what;
        EXPECT_EQ(log.Count(), c.logged != nullptr ? 1u : 0u) << c.what;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        }
        if (c.allocated)
        {
            EXPECT_EQ(std::memcmp(read->GetTextureData()->GetData(), stream.data(), stream.size()), 0);
        }
    }
}

// The stream writer's record of a texture without data, with the size fields a file claims:
// "m_Width" after the name (its length word and bytes, aligned to 4), then height, image size,
// format, mip count, the readable byte (aligned to 4) and "m_ImageCount".
dynamic_array<uint8_t> ClaimingRecord(Texture2D& empty, int32_t width, int32_t height, int32_t imageSize,
                                      int32_t format, int32_t mipCount, int32_t imageCount)
{
    // Readable, so that reading the record would have a reason to make storage of the declared
    // size.
    empty.SetIsReadable(true);
    dynamic_array<uint8_t> record(kMemSerialization);
    WriteObjectToBuffer(record, empty, 0);
    // "Claimer" has 7 characters, padded to 8, and with the length word the width is at 12. An
    // empty name gives 4.
    const size_t at = 4 + (std::strlen(empty.GetName()) + 3) / 4 * 4;
    const int32_t fields[5] = {width, height, imageSize, format, mipCount};
    // Five words cover offsets 0 to 19 from the width. The readable byte has the word at 20 and is
    // stepped over, so the image count goes to 24.
    std::memcpy(record.data() + at, fields, sizeof(fields));
    std::memcpy(record.data() + at + 24, &imageCount, 4);
    return record;
}

TEST_F(Texture2DTest, RecordsClaimingBytesTheyDoNotStoreAreRefusedByName)
{
    // 77 bytes as a fuzz input claim six readable 4096x4096 chains: 536 MB filled at once before.
    const int32_t chain = int32_t(ComputeTextureSizeWithMips(4096, 4096, kTexFormatRGBA32));
    Texture2D* empty = Make("Claimer");
    const dynamic_array<uint8_t> sixImages = ClaimingRecord(*empty, 4096, 4096, chain, kTexFormatRGBA32, 13, 6);
    ASSERT_EQ(sixImages.size(), 84u);
    // Four bytes short of the real chain, so the image size no longer agrees with the sides,
    // format and mip count.
    const dynamic_array<uint8_t> mismatched = ClaimingRecord(*empty, 4096, 4096, chain - 4, kTexFormatRGBA32, 13, 1);

    struct Case
    {
        const dynamic_array<uint8_t>* record;
        const char* logged;
    };
    for (const Case& c :
         {Case{&sixImages, "Texture2D 'Claimer' claims 536870904 bytes of image data but stores none; it keeps no data"},
          Case{&mismatched, "Texture2D 'Claimer' has sizes, format or mip count that do not match its 0 bytes of data "
                            "(4096x4096 format 4 mips 13, 1 images of 89478480 bytes); it keeps no data"}})
    {
        LogCapture log;
        Texture2D* read = Make("");
        ReadObjectFromBuffer(*read, *c.record, 0);
        EXPECT_FALSE(read->GetTextureData() != nullptr && read->GetTextureData()->IsAllocated()) << c.logged;
        // Exactly one message; the assert also guards the access to the first entry.
        ASSERT_EQ(log.Count(), 1u) << c.logged;
        EXPECT_EQ(log.Entries()[0].text, c.logged);
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u);
    }
}

TEST_F(Texture2DTest, ACrunchRecordWithMoreMipsThanItsSizeHasIsRefusedBeforeUnpacking)
{
    // A 64x62 stream has seven levels; a 63x62 texture has six, and its unpacking buffer is sized
    // for them: the seventh was written past the end.
    const std::vector<uint8_t> stream = MakeCrunchStream(64, 62, 7, 1, 0, 9);
    Texture2D* source = Make("Overmipped");
    // The device size (64x64) gives it seven mips at creation.
    ASSERT_TRUE(source->InitTexture(63, 62, kTexFormatDXT1Crunched, kTextureCreateMipMaps, 1, -1, 0));
    ASSERT_TRUE(source->LoadRawTextureData(stream.data(), stream.size()));
    // The mip count comes from the device size: 64, 32, 16, 8, 4, 2, 1 is seven, while 63, 31, 15,
    // 7, 3, 1 is six.
    ASSERT_EQ(source->GetTextureData()->GetMipCount(), 7);
    dynamic_array<uint8_t> record(kMemSerialization);
    WriteObjectToBuffer(record, *source, 0);

    LogCapture log;
    Texture2D* read = Make("");
    ReadObjectFromBuffer(*read, record, 0);
    read->AwakeFromLoad(kDefaultAwakeFromLoad);
    const std::string bytes = std::to_string(stream.size());
    EXPECT_TRUE(log.Contains("Texture2D 'Overmipped' has sizes, format or mip count that do not match its " + bytes +
                             " bytes of data (63x62 format 28 mips 7, 1 images of " + bytes +
                             " bytes); it keeps no data"))
        << (log.Count() != 0 ? log.Entries()[0].text : "");
    // The refusal has to come from the sizes in the record; this message would mean that unpacking
    // had been tried.
    EXPECT_FALSE(log.Contains("Decrunching failed."));
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u);

    // The unpacker refuses the stated levels on its own, whatever its caller checked.
    log.Clear();
    size_t size = stream.size();
    int32_t format = 0;
    EXPECT_EQ(DecompressCrunchTexture(stream.data(), size, format, 7, 63, 62, 1, kMemTempAlloc), nullptr);
    EXPECT_TRUE(log.Contains("Failed unpacking crunch mip level."));
}

bool RefuseLargeRequests(size_t size)
{
    // 1 << 22 is 4194304, exactly the bytes of a 1024x1024 RGBA32 image, so that request fails
    // while smaller ones go through.
    return size >= (size_t(1) << 22);
}
// Replaces the wait of the allocation probe, so the refused request does not slow the test.
void NoProbeSleep(double) {}

TEST_F(Texture2DTest, ImageDataTheHeapCannotServeIsAnErrorNotAWriteThroughNull)
{
    Texture2D* source = MakeFilled(1024, 1024, kTexFormatRGBA32, false);
    source->SetName("Large");
    dynamic_array<uint8_t> record(kMemSerialization);
    // Written before the hook goes in, as the record itself holds more than 4 MiB and its buffer
    // would be refused.
    WriteObjectToBuffer(record, *source, 0);

    const SystemAllocatorFailureHook hook = SetSystemAllocatorFailureHookForTests(&RefuseLargeRequests);
    const AllocationProbeSleep sleep = SetAllocationProbeSleepForTests(&NoProbeSleep);
    LogCapture log;
    Texture2D* read = Make("");
    ReadObjectFromBuffer(*read, record, 0);
    // Both hooks are put back before the checks, so that allocations made there and in later tests
    // are not affected.
    SetAllocationProbeSleepForTests(sleep);
    SetSystemAllocatorFailureHookForTests(hook);
    EXPECT_TRUE(log.Contains("Texture2D 'Large' could not get 4194304 bytes for its image data; it keeps no data"));
    ASSERT_NE(read->GetTextureData(), nullptr);
    EXPECT_FALSE(read->GetTextureData()->IsAllocated());

    // The hook is gone by now: six images of INT32_MAX bytes come to almost 12 GiB, refused for
    // the size alone.
    SharedTextureData refused(kMemTexture, 16384, 16384, kTexFormatRGBAFloat, INT32_MAX, 6, 1, true, true);
    EXPECT_FALSE(refused.IsAllocated()) << "more than an array can hold";
}

TEST_F(Texture2DTest, WritesCopyOnceAfterTheUploadPathTookAReference)
{
    Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, false);
    SharedTextureData* held = texture->GetTextureData();
    held->AddRef();
    ImageReference image;
    // Asking for a writable reference is what triggers the copy; the write then goes to the new
    // data.
    ASSERT_TRUE(texture->GetImageReference(0, 0, image));
    image.GetImageData()[0] = 0x55;
    SharedTextureData* copy = texture->GetTextureData();
    EXPECT_NE(copy, held);
    EXPECT_EQ(held->GetData()[0], 3) << "the pending upload still sees the old pixels";
    // The copy has a single owner, so this call keeps it.
    ASSERT_TRUE(texture->GetImageReference(0, 0, image));
    EXPECT_EQ(texture->GetTextureData(), copy) << "a second write does not copy again";
    held->Release();
}

TEST_F(Texture2DTest, ApplyResizeAndRebuildMipMapRules)
{
    Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, true);
    // The second argument gives up the CPU copy after the upload, so no data is left and the
    // Resize below is refused.
    texture->Apply(true, true);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    EXPECT_FALSE(texture->HasOrCanLoadData());

    LogCapture log;
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("Texture is not readable."));
    Texture2D* readable = MakeFilled(4, 4, kTexFormatRGBA32, false);
    EXPECT_FALSE(readable->Resize(8, 8, kTexFormatDXT1, false));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
    Texture2D* dxt = MakeFilled(8, 8, kTexFormatDXT1, true);
    dxt->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(Texture2DTest, MasterLimitAndMaximumSizeSkipTopLevels)
{
    struct Case
    {
        int side, maxSize, limit;
        bool mips;
        int width, mipsUploaded, format;
        size_t size;
    } cases[] = {
        {64, 16384, 2, true, 16, 5, kTexFormatAlpha8, 0},
        {16, 16384, 2, true, 8, 4, kTexFormatAlpha8, 0},
        {4096, 2048, 0, true, 2048, 12, kTexFormatAlpha8, 0},
        {4096, 2048, 0, false, 1, 1, kTexFormatARGB32, 4},
    };
    // Limit 2 takes 64 down to 16 with five levels, but 16 only to 8, not 4. A maximum of 2048
    // drops one level of 4096 when there are mips; without them there is nothing smaller to use,
    // and a single ARGB32 pixel of 4 bytes goes up instead.
    for (const Case& c : cases)
    {
        m_Device.ClearCalls();
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = MakeFilled(c.side, c.side, kTexFormatAlpha8, c.mips);
        texture->UploadTexture();
        const auto uploads = Uploads();
        ASSERT_EQ(uploads.size(), 1u) << c.side;
        EXPECT_EQ(uploads[0].width, c.width) << c.side;
        EXPECT_EQ(uploads[0].height, c.width) << c.side;
        EXPECT_EQ(uploads[0].mips, c.mipsUploaded) << c.side;
        EXPECT_EQ(uploads[0].format, c.format) << c.side;
        // A size of 0 in the table means that it is not checked.
        if (c.size != 0)
        {
            EXPECT_EQ(uploads[0].size, c.size);
        }
    }
    const uint8_t* data = nullptr;
    int width = 1, height = 1, skipped = 0;
    EXPECT_TRUE(ApplyTextureMipLimits(3, kTexFormatAlpha8, 1, data, width, height, skipped));
    EXPECT_EQ(skipped, 0);
}

TEST_F(Texture2DTest, SynchronousUploadFlagsIdsNameAndCPUCopy)
{
    Texture2D* readable = MakeFilled(8, 8, kTexFormatRGBA32, false);
    readable->UploadTexture();
    Texture2D* fixed = MakeFilled(8, 8, kTexFormatRGBA32, false);
    fixed->SetIsReadable(false);
    fixed->UploadTexture();
    const auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // The two flag values differ by 16, the bit set for the texture that stays readable.
    EXPECT_EQ(uploads[0].flags, 17);
    EXPECT_EQ(uploads[1].flags, 1);
    // The upload drops the CPU copy of the texture that is not readable, which is why uploading it
    // again below has nothing to send.
    EXPECT_NE(readable->GetTextureData(), nullptr);
    EXPECT_EQ(fixed->GetTextureData(), nullptr);
    EXPECT_EQ(Texture::FindTextureByID(fixed->GetTextureID()), fixed);
    const auto names = m_Device.CallsOf("SetTextureName");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].arguments, std::to_string(fixed->GetTextureID().m_ID) + ", ptr");

    LogCapture log;
    fixed->UploadTexture();
    EXPECT_TRUE(log.Contains("No texture data available to upload"));
}

TEST_F(Texture2DTest, ConvertedCopiesGoUnderTheTextureID)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* scaled = MakeFilled(100, 100, kTexFormatRGBA32, true);
    // 100 is scaled to 128, the next power of two, and the one upload goes under the texture's own
    // ID.
    scaled->UploadTexture();
    auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u) << "the unscaled copy has the device size and is not uploaded";
    EXPECT_EQ(uploads[0].id, scaled->GetTextureID().m_ID);
    EXPECT_EQ(uploads[0].width, 128);
    EXPECT_FALSE(scaled->HasUnscaledCopy());

    GetGraphicsCaps().npotSupport = 2;
    m_Device.ClearCalls();
    // A 6x6 DXT1 is not made of whole blocks: it goes up as RGBA32 at 6x6, while the texture still
    // reports a device width of 8.
    Texture2D* dxt = MakeFilled(6, 6, kTexFormatDXT1, false);
    dxt->UploadTexture();
    uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].id, dxt->GetTextureID().m_ID);
    EXPECT_EQ(uploads[0].format, kTexFormatRGBA32);
    EXPECT_EQ(uploads[0].width, 6);
    EXPECT_EQ(dxt->GetGLWidth(), 8);

    m_Device.ClearCalls();
    Texture2D* padded = MakeFilled(6, 6, kTexFormatRGBA32, false);
    padded->SetLightmapFormat(6);
    // Changed after the texture was made, so the width of 8 comes from the upload, not from
    // InitTexture.
    GetGraphicsCaps().npotSupport = 0;
    padded->UploadTexture();
    uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].id, padded->GetMainTextureID().m_ID);
    EXPECT_EQ(uploads[0].format, kTexFormatRGBA32);
    EXPECT_EQ(uploads[0].width, 8);
}

TEST_F(Texture2DTest, CrunchStreamsDecodeOrFailWithTheirMessages)
{
    for (int crunchFormat = 0; crunchFormat < 3; ++crunchFormat)
    {
        const std::vector<uint8_t> stream = MakeCrunchStream(8, 8, 4, 2, crunchFormat, uint8_t(crunchFormat));
        // Goes in as the stream length and comes back as the bytes of all images together. format
        // is set by the call, from the stream's own format byte.
        size_t size = stream.size();
        int32_t format = 0;
        uint8_t* out = DecompressCrunchTexture(stream.data(), size, format, 4, 8, 8, 2, kMemTempAlloc);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(format, kTexFormatDXT1 + crunchFormat);
        // For DXT1 an 8x8 chain is 32 + 8 + 8 + 8 = 56 bytes, so image 1 starts at 56 in the
        // output but 32 bytes after the header in the stream.
        const size_t chain = size_t(ComputeTextureSizeWithMips(8, 8, format));
        EXPECT_EQ(size, chain * 2);
        // Image 1's level 0 follows image 0's whole chain; in the stream it follows image 0's level 0.
        const size_t level0 = size_t(ComputeTextureSize(8, 8, format));
        EXPECT_EQ(std::memcmp(out + chain, stream.data() + kCrunchHeaderSize + level0, level0), 0);
        EXPECT_EQ(std::memcmp(out, stream.data() + kCrunchHeaderSize, level0), 0);
        // The caller owns the unpacked buffer and frees it with the label it passed in.
        FreeWithLabel(out, kMemTempAlloc);
    }

    LogCapture log;
    std::vector<uint8_t> stream = MakeCrunchStream(8, 8, 4, 1, 0, 1);
    size_t size = stream.size();
    int32_t format = 0;
    // 16x16 is asked of a stream that states 8x8, so the sizes disagree.
    EXPECT_EQ(DecompressCrunchTexture(stream.data(), size, format, 4, 16, 16, 1, kMemTempAlloc), nullptr);
    EXPECT_TRUE(log.Contains("Failed unpacking crunch mip level."));
    // Offset 10 holds the format, where 0 to 2 are accepted above, so 3 fails already at the
    // header.
    stream[10] = 3;
    EXPECT_EQ(DecompressCrunchTexture(stream.data(), size, format, 4, 8, 8, 1, kMemTempAlloc), nullptr);
    EXPECT_TRUE(log.Contains("Failed getting crunch texture info."));

    log.Clear();
    m_Device.ClearCalls();
    // Filler without a readable header, so the unpacking fails at its first step.
    std::vector<uint8_t> corrupt(200, 0x11);
    TextureUploadDesc desc;
    desc.texture = TextureID(77);
    desc.data = corrupt.data();
    desc.dataSize = corrupt.size();
    desc.width = desc.height = 64;
    desc.mipCount = 7;
    desc.format = kTexFormatDXT1Crunched;
    EXPECT_FALSE(UploadTexture2DData(desc));
    const auto entries = log.Entries();
    // The unpacker logs its cause first, then the uploader adds the sizes it was given.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Failed getting crunch texture info.");
    EXPECT_EQ(entries[1].text, "Failed to decompress Crunch texture data (size 64x64 format 28 mips 7)");
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u);

    // A Crunch format over 64 bytes that never received a stream; the extraction has to fail
    // instead of reading them as pixels.
    SharedTextureData broken(kMemTexture, 4, 4, kTexFormatDXT1Crunched, 64, 1, 1, true, true);
    Image destination(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(ExtractImageFromTextureData(broken, destination, 0, false, 0));
    EXPECT_TRUE(log.Contains("Decrunching failed."));
}
} // namespace

namespace
{
TEST_F(Texture2DTest, StreamedTextureWithoutARequestIsReported)
{
    Texture2D* texture = MakeFilled(4, 4, kTexFormatRGBA32, false);
    // The path marks the pixels as coming from a separate file. No load was asked for, so waking
    // the texture reports that, uploads nothing and leaves no data.
    texture->GetStreamData().path = "sharedassets0.resS";
    LogCapture log;
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Contains("No texture data available. Please mark the texture readable or don't instantiate it."));
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 0u);
    EXPECT_EQ(texture->GetTextureData(), nullptr);
}
} // namespace

TEST_F(Texture2DTest, RawCrunchDataIsSizedByTheStreamAndReadsBackAsItsDXTPixels)
{
    // The stand-in decoder unpacks a stream's level bytes as they are, so the same bytes as
    // plain DXT1 give the expected colours.
    const std::vector<uint8_t> stream = MakeCrunchStream(8, 8, 4, 1, 0, 5);
    Texture2D* crunched = Make();
    ASSERT_TRUE(crunched->InitTexture(8, 8, kTexFormatDXT1Crunched, kTextureCreateMipMaps, 1, -1, 0));
    ASSERT_TRUE(crunched->LoadRawTextureData(stream.data(), stream.size()));
    // The stream length, header included, not the size of the DXT chain.
    EXPECT_EQ(crunched->GetTextureData()->GetImageSize(), int32_t(stream.size()));
    Texture2D* plain = MakeFilled(8, 8, kTexFormatDXT1, true);
    // With one face the stream's level order equals the mip chain, so the bytes after the header
    // can be copied in one go.
    std::memcpy(plain->GetTextureData()->GetData(), stream.data() + kCrunchHeaderSize,
                size_t(plain->GetTextureData()->GetImageSize()));
    std::vector<ColorRGBA32> fromCrunch(64), fromPlain(64);
    ASSERT_TRUE(crunched->GetPixels32(0, fromCrunch.data(), 64));
    ASSERT_TRUE(plain->GetPixels32(0, fromPlain.data(), 64));
    EXPECT_EQ(0, std::memcmp(fromCrunch.data(), fromPlain.data(), 64 * 4));
}
