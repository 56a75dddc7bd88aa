/*
 * Checks the three multi-image texture classes against a recorded device, captured log text and
 * raw serialized bytes. Textures are mostly built through Make and Create; the tests then write or
 * read pixels, rebuild mips, apply or serialize, and compare sizes, byte offsets and exact
 * messages. Serialization runs through Write, whose buffers are read back as they are,
 * byte-swapped, or with one field overwritten, while OldTexture3DRecord supplies a version 1
 * layout that the current class no longer writes. Device limits and the active colour space are
 * shared state that tests change in place, so the order of steps inside a test matters.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Textures/TextureArrays.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// Adds nothing of its own: the device, the settings, the list of textures and helpers such as Make
// and OnlyCall come from the base fixture. The separate type gives these tests their own suite
// name.
class TextureArraysTest : public TextureDeviceTest
{
};

TEST_F(TextureArraysTest, CreationRefusalsLogTheFirstFailedCheckAndKeepTheOldData)
{
    // One valid texture of each class comes first, so that the refusals below have a block to
    // preserve. A refused Create must leave both the pointer and the sizes as they were.
    Texture2DArray* slices = Make<Texture2DArray>();
    CubemapArray* cubes = Make<CubemapArray>();
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(slices->Create(4, 4, 2, kTexFormatRGBA32, false));
    ASSERT_TRUE(cubes->Create(4, 1, kTexFormatRGBA32, false));
    ASSERT_TRUE(volume->Create(4, 4, 4, kTexFormatRGBA32, false));
    const uint8_t* kept[] = {slices->GetImageData(), cubes->GetImageData(), volume->GetImageData()};

    // The limits are tried just past their edge. 341 cubemaps are 2046 faces, while 342 would be
    // 2052, over the 2048 slices named in the first message. A float face of 8192 x 8192 takes 16
    // bytes a texel, so 1 GiB, and 341 cubemaps hold 2046 of them. The 2048-cubed Alpha8 volume is
    // 2^33 bytes, which 32-bit arithmetic would wrap to 0 and accept.
    struct Case
    {
        // Deferred in a function so that a case runs only after its own log capture has started;
        // the lambdas hold references to the local pointers and must not outlive this test.
        std::function<bool()> create;
        const char* message;
    } cases[] = {
        {[&] { return slices->Create(256, 256, 0, kTexFormatRGBA32, false); },
         "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {[&] { return slices->Create(256, 96, 2, kTexFormatRGBA32, false); }, "Texture2DArray has non-power of two size"},
        {[&] { return slices->Create(32768, 4, 2, kTexFormatRGBA32, false); },
         "Texture2DArray has out of range width (got 32768 max supported 16384)"},
        {[&] { return slices->Create(4, 4, 2, 40, false); }, "Invalid texture format (40) for Texture2DArray"},
        {[&] { return cubes->Create(64, 342, kTexFormatRGBA32, false); },
         "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        {[&] { return cubes->Create(8192, 341, kTexFormatRGBAFloat, false); },
         "TextureCubeArray is too large; only support up to 2GB sizes"},
        {[&] { return volume->Create(4096, 4, 4, kTexFormatRGBA32, false); },
         "Texture3D has out of range width / height / depth (4096x4x4, max allowed 2048)"},
        {[&] { return volume->Create(3, 4, 4, kTexFormatRGBA32, false); }, "Texture3D has non-power of two size (3x4x4)"},
        {[&] { return volume->Create(4, 4, 4, kTexFormatDXT1, false); },
         "Texture3D does not support compressed formats (format 10)"},
        {[&] { return volume->Create(2048, 2048, 2048, kTexFormatAlpha8, false); },
         "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
        {[&]
         {
             // The flag is cleared inside the lambda, not while the table is built, and stays
             // cleared afterwards. This case therefore has to come last, or the other slice cases
             // would run without array support.
             GetGraphicsCaps().supports2DArrayTextures = false;
             return slices->Create(4, 4, 2, kTexFormatRGBA32, false);
         },
         "Texture2DArray is not supported on this platform/GPU"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case makes the count below belong to that case alone. Exactly one
        // entry means that Create stops at the first check that fails and does not go on to report
        // others.
        LogCapture log;
        EXPECT_FALSE(c.create()) << c.message;
        ASSERT_EQ(log.Count(), 1u) << c.message;
        EXPECT_EQ(log.Entries()[0].text, c.message);
    }
    EXPECT_EQ(slices->GetImageData(), kept[0]);
    EXPECT_EQ(cubes->GetImageData(), kept[1]);
    EXPECT_EQ(volume->GetImageData(), kept[2]);
    // The refused calls asked for widths of 256 and 32768; the old width of 4 shows that sizes are
    // not stored before the checks pass.
    EXPECT_EQ(slices->GetDataWidth(), 4);
}

// The engine's own volume grids may be any size the device samples; scripts' volumes stay powers
// of two, and a device without non-power-of-two textures refuses the grid with the same message.
TEST_F(TextureArraysTest, AnySizeRuleTakesNonPowerOfTwoVolumesOnlyWhereTheDeviceDoes)
{
    // Height 3 and depth 5 are never powers of two, so the strict rule refuses whatever the width.
    // Support levels 1 and 2 both admit the grid and 0 does not. Width 0 is refused even under the
    // loose rule, which relaxes the power-of-two demand but not the need for a positive size.
    struct Case
    {
        int npotSupport;
        int width;
        Texture3DSizeRule rule;
        bool created;
    } cases[] = {
        {2, 12, Texture3DSizeRule::kAnySizeWhereSupported, true},
        {1, 12, Texture3DSizeRule::kAnySizeWhereSupported, true},
        {0, 12, Texture3DSizeRule::kAnySizeWhereSupported, false},
        {2, 12, Texture3DSizeRule::kPowerOfTwo, false},
        {2, 0, Texture3DSizeRule::kAnySizeWhereSupported, false},
    };
    for (const Case& c : cases)
    {
        // Must be set before Create, which decides from the device capabilities at the time of the
        // call.
        GetGraphicsCaps().npotSupport = c.npotSupport;
        Texture3D* volume = Make<Texture3D>();
        LogCapture log;
        EXPECT_EQ(volume->Create(c.width, 3, 5, kTexFormatARGBFloat, false, c.rule), c.created)
            << c.npotSupport << " " << c.width;
        if (c.created)
        {
            EXPECT_EQ(log.Count(), 0u);
            EXPECT_EQ(volume->GetDataWidth(), c.width);
            EXPECT_EQ(volume->GetDepth(), 5);
            // ARGBFloat takes 16 bytes a texel, so the 12 x 3 x 5 grid is 180 texels and 2880
            // bytes, with no padding up to a power of two.
            EXPECT_EQ(volume->GetDataSize(), uint32_t(c.width * 3 * 5 * 16));
        }
        else
        {
            ASSERT_EQ(log.Count(), 1u);
            // A zero width gets the same wording as an odd size, here "(0x3x5)", so callers cannot
            // tell the two causes apart by the text alone.
            EXPECT_EQ(log.Entries()[0].text, std::string(Format("Texture3D has non-power of two size (%dx3x5)", c.width).c_str()));
        }
    }
}

TEST_F(TextureArraysTest, NewDataIsFilledAndSizedPerLayout)
{
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->Create(16, 8, 4, kTexFormatRGBA32, true));
    EXPECT_EQ(volume->CountMipmaps(), 5);
    // Depth halves along with width and height, and an axis that reaches 1 stays there: 16x8x4,
    // 8x4x2, 4x2x1, 2x1x1, 1x1x1. That is 512 + 64 + 8 + 2 + 1 = 587 texels, or 2348 bytes. An
    // array would keep its slice count at all levels instead.
    const int64_t expected = (16 * 8 * 4 + 8 * 4 * 2 + 4 * 2 * 1 + 2 * 1 * 1 + 1) * 4;
    EXPECT_EQ(TextureSize3D(kTexFormatRGBA32, 5, 16, 8, 4), expected);
    EXPECT_EQ(volume->GetDataSize(), uint32_t(expected));
    // Looking at the last byte proves that the fill reaches the end of the smallest level. Volumes
    // are filled with 0xCD and the two arrays below with 0xFF.
    EXPECT_EQ(volume->GetImageData()[expected - 1], 0xCD);
    // 2048 cubed is 2^33 texels of 16 bytes, 2^37 in total. The size function itself sets no 2 GB
    // limit; Create does that with the result, so the result must not be truncated first.
    EXPECT_EQ(TextureSize3D(kTexFormatRGBAFloat, 1, 2048, 2048, 2048), int64_t(1) << 37) << "64-bit";

    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->Create(8, 2, kTexFormatRGBA32, true));
    EXPECT_EQ(cubes->GetImageSize(), uint32_t(ComputeTextureSizeWithMips(8, 8, kTexFormatRGBA32)));
    // The image size covers one face with its whole mip chain. Two cubemaps of six faces make 12
    // such images, which is also the layer count.
    EXPECT_EQ(cubes->GetDataSize(), cubes->GetImageSize() * 12);
    EXPECT_EQ(cubes->GetLayerCount(), 12);
    EXPECT_EQ(cubes->GetImageData()[cubes->GetDataSize() - 1], 0xFF);
    Texture2DArray* slices = Make<Texture2DArray>();
    ASSERT_TRUE(slices->Create(8, 4, 3, kTexFormatAlpha8, false));
    EXPECT_EQ(slices->GetDataSize(), 96u);
    EXPECT_EQ(slices->GetImageData()[95], 0xFF);
}

TEST_F(TextureArraysTest, PixelAccessChecksItsArgumentsAndAddressesTheLevel)
{
    Texture2DArray* slices = Make<Texture2DArray>();
    ASSERT_TRUE(slices->Create(16, 16, 2, kTexFormatRGBA32, true));
    ASSERT_EQ(slices->CountMipmaps(), 5);
    // Level 1 of a 16 x 16 slice is 8 x 8, so 64 pixels. The vector holds one more to show that a
    // write needs the exact count, where too many is refused as well.
    std::vector<ColorRGBA32> colors(65, ColorRGBA32(1, 2, 3, 4));
    LogCapture log;
    EXPECT_FALSE(slices->SetPixels32(colors.data(), 65, 1, 1));
    EXPECT_TRUE(log.Contains("SetPixels32 called with invalid number of pixels in the array"));
    ASSERT_TRUE(slices->SetPixels32(colors.data(), 64, 1, 1));
    // The arrays store one slice's whole mip chain before the next slice begins. Slice 1 starts
    // after 1364 bytes (341 texels of 4 bytes), and its level 1 lies another 1024 bytes on, at
    // 2388. Storing level by level would break this address.
    const size_t level1 = slices->GetImageSize() + 16 * 16 * 4;
    EXPECT_EQ(slices->GetImageData()[level1], 1);
    EXPECT_EQ(slices->GetImageData()[level1 - 1], 0xFF) << "level 0 of slice 1 is untouched";

    // Reads are looser than writes: a buffer of 70 is accepted for 64 pixels and 63 is refused.
    // Index 63 is the last pixel of the level.
    std::vector<ColorRGBA32> out(70);
    EXPECT_FALSE(slices->GetPixels32(out.data(), 63, 1, 1));
    EXPECT_TRUE(log.Contains("GetPixels32 called with insufficient pixel buffer size (63), must be at least 8x8"));
    EXPECT_TRUE(slices->GetPixels32(out.data(), 70, 1, 1));
    EXPECT_EQ(out[63].a, 4);
    std::vector<ColorRGBAf> floats(64);
    EXPECT_FALSE(slices->GetPixels(floats.data(), 3, 1, 1));
    EXPECT_TRUE(log.Contains("GetPixels called with insufficient pixel buffer size (3), must be at least 8x8"));

    // Cleared because the entries are checked by position from here on, so earlier messages would
    // shift them.
    log.Clear();
    // The arguments are element, then mip. Five mips are numbered 0 to 4 and two slices 0 to 1, so
    // 5 and 2 are the first invalid indices; likewise face 6 of a cubemap, and mip 1 of a volume
    // created without mips.
    EXPECT_FALSE(slices->GetPixels32(out.data(), 70, 0, 5));
    EXPECT_FALSE(slices->GetPixels32(out.data(), 70, 2, 0));
    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->Create(4, 1, kTexFormatRGBA32, false));
    EXPECT_FALSE(cubes->GetPixels32(out.data(), 70, 6, 0, 0));
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->Create(4, 4, 4, kTexFormatRGBA32, false));
    EXPECT_FALSE(volume->GetPixels32(out.data(), 70, 1));
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text, "Invalid Texture2DArray mip level (has 5 mips, got mip 5)");
    EXPECT_EQ(entries[1].text, "Invalid Texture2DArray array element (has 2 elements, got index 2)");
    EXPECT_EQ(entries[2].text, "Invalid CubemapArray face 6");
    EXPECT_EQ(entries[3].text, "Invalid mip level");

    // The volume's level is width x (height x depth), with no count check on reads.
    std::vector<ColorRGBA32> slab(64, ColorRGBA32(9, 9, 9, 9));
    // The 4 x 4 x 4 level is handled as one 4 x 16 image, so all 64 voxels are written in a single
    // call.
    ASSERT_TRUE(volume->SetPixels32(slab.data(), 64, 0));
    // A count of 0 still fills 64 entries. The caller has to provide room for the whole level,
    // since the count passed in does not limit what a volume read writes.
    EXPECT_TRUE(volume->GetPixels32(out.data(), 0, 0));
    EXPECT_EQ(out[63].r, 9);
    EXPECT_FALSE(volume->SetPixels32(nullptr, 64, 0));
    EXPECT_FALSE(volume->SetPixels32(slab.data(), 0, 0));
}

TEST_F(TextureArraysTest, UploadsCarryTheirSizesAndColorSpace)
{
    // Both rounds store colour space 1 on the textures, and the upload carries it only when the
    // active colour space is 1; with 0 active, the device receives 0.
    struct Case
    {
        int activeColorSpace;
        const char* colorSpace;
    } cases[] = {{0, "0"}, {1, "1"}};
    for (const Case& c : cases)
    {
        m_Settings.m_ActiveColorSpace = c.activeColorSpace;
        // Drops the calls of the previous round, which would otherwise be counted again by the
        // lookups and by the total of three names below.
        m_Device.ClearCalls();
        Texture2DArray* slices = Make<Texture2DArray>("slices");
        ASSERT_TRUE(slices->Create(8, 4, 3, kTexFormatRGBA32, false));
        slices->SetStoredColorSpaceNoApply(1);
        slices->Apply(false);
        const auto array = OnlyCall("UploadTexture2DArray");
        ASSERT_EQ(array.size(), 11u);
        // Three slices of 8 x 4 x 4 = 128 bytes give 384. The device needs the slice size as well
        // as the total to find where the next slice starts.
        EXPECT_EQ(array[2], "384");
        EXPECT_EQ(array[3], "128") << "the slice size";
        EXPECT_EQ(array[6], "3");
        EXPECT_EQ(array[10], c.colorSpace);
        CubemapArray* cubes = Make<CubemapArray>("cubes");
        ASSERT_TRUE(cubes->Create(4, 2, kTexFormatRGBA32, false));
        cubes->SetStoredColorSpaceNoApply(1);
        cubes->Apply(false);
        const auto cube = OnlyCall("UploadTextureCubeArray");
        ASSERT_EQ(cube.size(), 10u);
        // Eight...
        EXPECT_EQ(cube[2], "768");
        EXPECT_EQ(cube[3], "64");
        // The count passed on is cubemaps, not faces: 2, although the 768 bytes are twelve faces
        // of 64.
        EXPECT_EQ(cube[5], "2");
        EXPECT_EQ(cube[9], c.colorSpace);
        Texture3D* volume = Make<Texture3D>("volume");
        ASSERT_TRUE(volume->Create(4, 4, 2, kTexFormatAlpha8, false));
        volume->Apply(false);
        EXPECT_EQ(OnlyCall("UploadTexture3D").size(), 9u) << "no colour space";
        EXPECT_EQ(Texture::FindTextureByID(volume->GetTextureID()), volume);
        EXPECT_EQ(m_Device.CountOf("SetTextureName"), 3u);
        EXPECT_TRUE(slices->IsUploaded() && cubes->IsUploaded() && volume->IsUploaded());
    }
    // Missing 3D support does not stop Create, which still succeeds on the CPU side, unlike the 2D
    // array case that is refused at creation. Apply then leaves the texture not uploaded.
    GetGraphicsCaps().supports3DTextures = false;
    Texture3D* unsupported = Make<Texture3D>();
    ASSERT_TRUE(unsupported->Create(4, 4, 2, kTexFormatAlpha8, false));
    unsupported->Apply(false);
    EXPECT_FALSE(unsupported->IsUploaded());
}

TEST_F(TextureArraysTest, ScriptApplyThatMakesUnreadableFreesOnlyTheVolume)
{
    Texture2DArray* slices = Make<Texture2DArray>("slices");
    CubemapArray* cubes = Make<CubemapArray>("cubes");
    Texture3D* volume = Make<Texture3D>("volume");
    ASSERT_TRUE(slices->Create(4, 4, 2, kTexFormatRGBA32, true));
    ASSERT_TRUE(cubes->Create(4, 1, kTexFormatRGBA32, true));
    ASSERT_TRUE(volume->Create(4, 4, 4, kTexFormatRGBA32, true));
    for (MultiImageTexture* texture : std::initializer_list<MultiImageTexture*>{slices, cubes, volume})
        EXPECT_TRUE(texture->ApplyFromScript(true, true));
    // The arrays keep their blocks even though scripts can no longer reach them; only the volume
    // gives its memory back, and its size drops to 0 with the pointer.
    EXPECT_NE(slices->GetImageData(), nullptr);
    EXPECT_NE(cubes->GetImageData(), nullptr);
    EXPECT_EQ(volume->GetImageData(), nullptr);
    EXPECT_EQ(volume->GetVirtualInteger(), 0);
    LogCapture log;
    // The first call made all three unreadable, so a second script Apply is refused and logged,
    // whether or not the block is still there.
    for (MultiImageTexture* texture : std::initializer_list<MultiImageTexture*>{slices, cubes, volume})
        EXPECT_FALSE(texture->ApplyFromScript(false, false));
    EXPECT_EQ(log.CountContaining("is not readable, the texture memory can not be accessed from scripts."), 3u);
    EXPECT_TRUE(log.Contains("Texture 'volume' is not readable"));
    // Made unreadable: a plain unload keeps the device texture.
    slices->UnloadFromGfxDevice(false);
    EXPECT_TRUE(slices->IsUploaded());
}

TEST_F(TextureArraysTest, RebuildMipMapRefusesCompressedArrays)
{
    Texture2DArray* slices = Make<Texture2DArray>();
    ASSERT_TRUE(slices->Create(8, 8, 2, kTexFormatDXT1, true));
    CubemapArray* cubes = Make<CubemapArray>();
    ASSERT_TRUE(cubes->Create(8, 1, kTexFormatDXT5, true));
    LogCapture log;
    // The refusal is only a log message, as the call returns nothing. Volumes have no such case,
    // because their Create already refuses compressed formats.
    slices->RebuildMipMap();
    cubes->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed 2DArray textures is not supported"));
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed CubemapArray textures is not supported"));

    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->Create(2, 2, 2, kTexFormatAlpha8, true));
    // Level 0 takes 2 x 2 x 2 = 8 bytes, so the next level is the single byte at index 8. It holds
    // the creation fill 0xCD (205) until the rebuild, so reading 200 proves that it was computed.
    std::memset(volume->GetImageData(), 200, 8);
    volume->RebuildMipMap();
    EXPECT_EQ(volume->GetImageData()[8], 200) << "the 1 x 1 x 1 level averages the volume";
}

template <typename T>
dynamic_array<uint8_t> Write(T& texture)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, texture, 0);
    return bytes;
}

TEST_F(TextureArraysTest, EachClassRoundTripsInItsFieldOrder)
{
    Texture2DArray* slices = Make<Texture2DArray>("s");
    ASSERT_TRUE(slices->Create(4, 2, 3, kTexFormatAlpha8, false));
    CubemapArray* cubes = Make<CubemapArray>("c");
    ASSERT_TRUE(cubes->Create(2, 1, kTexFormatAlpha8, true));
    Texture3D* volume = Make<Texture3D>("v");
    ASSERT_TRUE(volume->Create(2, 2, 2, kTexFormatAlpha8, true));
    // Name "s" (8 bytes), then the int fields of each layout.
    const auto words = [](const dynamic_array<uint8_t>& bytes, int count)
    {
        std::vector<int32_t> values(count);
        std::memcpy(values.data(), bytes.data() + 8, size_t(count) * 4);
        return values;
    };
    // The last int is the data size: 4 x 2 x 3 = 24 for the slices, 6 x (4 + 1) = 30 for the
    // cubemap and 8 + 1 = 9 for the volume; the int before it is the mip count. A cubemap stores
    // one side length and no height, so it has one int fewer.
    EXPECT_EQ(words(Write(*slices), 6), (std::vector<int32_t>{4, 2, 3, kTexFormatAlpha8, 1, 24}));
    EXPECT_EQ(words(Write(*cubes), 5), (std::vector<int32_t>{2, 1, kTexFormatAlpha8, 2, 30}));
    EXPECT_EQ(words(Write(*volume), 6), (std::vector<int32_t>{2, 2, 2, kTexFormatAlpha8, 2, 9}));

    for (MultiImageTexture* source : std::initializer_list<MultiImageTexture*>{slices, cubes, volume})
    {
        // Differs from both creation fills, so finding it in the copy shows that the pixels came
        // from the record.
        source->GetImageData()[0] = 0x42;
        const dynamic_array<uint8_t> first = Write(*source);
        MultiImageTexture* copy = static_cast<MultiImageTexture*>(
            Object::Produce(source->GetTypeRecord(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        m_Textures.push_back(copy);
        ReadObjectFromBuffer(*copy, first, 0);
        EXPECT_EQ(copy->GetImageData()[0], 0x42);
        // The image size is not a field of the record, so the reader has to work it out from the
        // sizes, format and mip count.
        EXPECT_EQ(copy->GetImageSize(), source->GetImageSize());
        const dynamic_array<uint8_t> second = Write(*copy);
        ASSERT_EQ(first.size(), second.size());
        EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);

        // The same record big-endian: every word reversed up to the pixel count but the name's
        // text and the readable byte.
        dynamic_array<uint8_t> swapped = first;
        const size_t ints = source == cubes ? 5 : 6;
        // After the name and the ints come 16 bytes of texture settings, then a 4-byte colour
        // space that a volume does not have. That puts the readable byte at 52 for slices and at
        // 48 for both the cubemap and the volume.
        const size_t readableAt = 8 + ints * 4 + 16 + (source == volume ? 0 : 4);
        // The last word reversed is the pixel count that follows the padded readable byte. Alpha8
        // pixels are single bytes and read the same in either byte order, so they are left alone.
        for (size_t at = 0; at <= readableAt + 4; at += 4)
            if (at != 4 && at != readableAt)
                std::reverse(swapped.data() + at, swapped.data() + at + 4);
        MultiImageTexture* read = static_cast<MultiImageTexture*>(
            Object::Produce(source->GetTypeRecord(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        m_Textures.push_back(read);
        MemoryCacheReader reader(swapped);
        SwappedStreamReadTransfer transfer(0);
        transfer.SetupRead(reader, 0, swapped.size());
        read->VirtualTransfer(transfer);
        transfer.EndRead();
        EXPECT_EQ(read->GetDataWidth(), source->GetDataWidth());
        EXPECT_EQ(read->CountMipmaps(), source->CountMipmaps());
        ASSERT_NE(read->GetImageData(), nullptr);
        EXPECT_EQ(read->GetImageData()[0], 0x42);
    }
}

// A Texture3D record of version 1, with "m_MipMap" in place of the mip count.
struct OldTexture3DRecord
{
    // One function both describes the layout and writes the bytes, which keeps the type tree and
    // the data in step. The field names are what the current class is matched against, so they
    // must stay as stored.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        core::string name = "old";
        int32_t side = 4, format = kTexFormatAlpha8;
        bool mipMap = true, readable = true;
        // Three levels of a 4 x 4 x 4 volume: 64 + 8 + 1 = 73 bytes. A chain that halved only
        // width and height would give 64 + 16 + 4 = 84 and not match.
        uint32_t size = uint32_t(TextureSize3D(kTexFormatAlpha8, 3, 4, 4, 4));
        GLTextureSettings settings;
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(side, "m_Width");
        transfer.Transfer(side, "m_Height");
        transfer.Transfer(side, "m_Depth");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipMap, "m_MipMap", kMetaFlagAlignBytes);
        transfer.Transfer(size, "m_DataSize");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(readable, "m_IsReadable", kMetaFlagAlignBytes);
        std::vector<uint8_t> pixels(size, 7);
        // The type tree pass only needs to know that a pixel block exists; the writing pass has to
        // put the byte count ahead of the bytes.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
            transfer.TransferTypelessData("image data");
        else
        {
            transfer.TransferTypelessDataHeader(size);
            transfer.TransferTypelessData(size, pixels.data());
        }
    }
};

TEST_F(TextureArraysTest, VersionOneVolumeWithMipMapReadsTheFull3DChain)
{
    OldTexture3DRecord record;
    // The tree records the old layout from the same object that writes the bytes, so the reader
    // can find fields by name and notice that "m_MipMap" stands where the mip count is now.
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &record, sizeof(record));
    TransferObjectRoot(generate, record, "Texture3D");
    dynamic_array<uint8_t> bytes(kMemSerialization);
    {
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetupWrite(writer);
        record.Transfer(transfer);
        transfer.CompleteWriting();
    }
    Texture3D* volume = Make<Texture3D>();
    MemoryCacheReader source(bytes);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    volume->VirtualTransfer(transfer);
    // The old flag says only that mips exist, so the count is derived from the size: 4, 2, 1 makes
    // three levels. Any other count would contradict the stored 73 bytes and lose the data.
    EXPECT_EQ(volume->CountMipmaps(), 3);
    ASSERT_NE(volume->GetImageData(), nullptr);
    EXPECT_EQ(volume->GetDataSize(), 73u);
    EXPECT_EQ(volume->GetImageData()[72], 7);
}

TEST_F(TextureArraysTest, RecordsWhoseDescriptionDoesNotMatchTheirDataKeepNone)
{
    Texture2DArray* slices = Make<Texture2DArray>("bad");
    ASSERT_TRUE(slices->Create(4, 4, 2, kTexFormatRGBA32, false));
    const dynamic_array<uint8_t> good = Write(*slices);
    struct Case
    {
        // The unmodified ints are width 4, height 4, depth 2, the format, 1 mip and 128 bytes.
        int word; // index of the int after the name
        int32_t value;
    } cases[] = {{2, 3}, {0, 0}, {3, 99}, {4, 9}, {4, 0}, {1, -4}, {5, 64}};
    // Each case spoils one field of an otherwise good record. Depth 3 would need 192 bytes instead
    // of 128, nine mips exceed the three that 4 x 4 allows, and a stored size of 64 is half of
    // what the rest implies. Zero or negative sizes, zero mips and format 99 describe no image at
    // all.
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = good;
        std::memcpy(bytes.data() + 8 + c.word * 4, &c.value, 4);
        Texture2DArray* read = Make<Texture2DArray>("bad");
        LogCapture log;
        ReadObjectFromBuffer(*read, bytes, 0);
        EXPECT_TRUE(log.Contains("Texture2DArray 'bad' has sizes, format or mip count that do not match")) << c.word;
        EXPECT_EQ(read->GetImageData(), nullptr) << c.word;
        EXPECT_EQ(read->GetDataSize(), 0u);
        std::vector<ColorRGBA32> out(64);
        // The arguments are valid for the original record, so the refusal comes from the missing
        // block. Reads and uploads after a rejected record must fail quietly instead of using a
        // null pointer.
        EXPECT_FALSE(read->GetPixels32(out.data(), 64, 0, 0));
        EXPECT_TRUE(log.Contains("Texture2DArray has no data"));
        read->UploadTexture();
        EXPECT_FALSE(read->IsUploaded());
    }
}
} // namespace
