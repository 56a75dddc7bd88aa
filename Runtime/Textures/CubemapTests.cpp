/*
 * Exercises the cube texture from initialisation through mip rebuilding, upload, seam blending and
 * serialization. Tests create cubes through the fixture, fill texels through image references or
 * whole reads from a buffer, and then check texels, captured log text or the calls recorded by the
 * test device. The seam tests share one starting cube with a single white face among black ones,
 * so a blended red value shows directly how much of the white face reached a texel.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Textures/AsyncUpload.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Formats/PixelAccess.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <cstring>

namespace
{
class CubemapTest : public TextureDeviceTest
{
protected:
    // An 8 x 8 float cube with mips: face 0 at 1.0 in every channel of every level, the rest 0.
    Cubemap* MakeSeamCube(bool mips = true, int colorSpace = 0)
    {
        Cubemap* cube = Make<Cubemap>();
        // One image is requested although six faces are filled below, which relies on InitTexture
        // making six whatever count it is given. The check is EXPECT because a fatal ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBAFloat, mips ? kTextureCreateMipMaps : 0, 1, -1, 0));
        cube->SetStoredColorSpaceNoApply(colorSpace);
        for (int face = 0; face < 6; ++face)
            for (int level = 0; level < cube->CountMipmaps(); ++level)
            {
                ImageReference image;
                EXPECT_TRUE(cube->GetImageReference(face, level, image));
                const ColorRGBAf value = face == 0 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 0);
                for (int y = 0; y < image.GetHeight(); ++y)
                    for (int x = 0; x < image.GetWidth(); ++x)
                        SetImagePixel(image, x, y, 1, value);
            }
        return cube;
    }
    static float Red(Cubemap* cube, int face, int x, int y, int level = 0)
    {
        // Coordinates are those of the stored rows, so y = 0 is the top row of the face.
        ImageReference image;
        EXPECT_TRUE(cube->GetImageReference(face, level, image));
        return GetImagePixel(image.GetImageData(), image.GetWidth(), image.GetHeight(), image.GetFormat(), 1, x, y).r;
    }
    static std::vector<uint8_t> Bytes(Cubemap* cube)
    {
        // The vector is a copy, so a snapshot stays as it was when SmoothEdges later rewrites the
        // cube in place.
        const SharedTextureData& data = *cube->GetTextureData();
        return std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetDataSize());
    }
};

TEST_F(CubemapTest, InitTextureWantsSquarePowerOfTwoFacesAndAlwaysMakesSix)
{
    // Each refused size breaks one rule only: 64 x 32 has power-of-two sides but is not square,
    // and 48 x 48 is square but not a power of two.
    struct Case
    {
        int width, height;
        const char* message;
    } cases[] = {{64, 32, "Cubemap faces must be square"}, {48, 48, "Texture has non-power of two size"},
                 {64, 64, nullptr}};
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a message logged by an earlier one from satisfying
        // this check.
        LogCapture log;
        Cubemap* cube = Make<Cubemap>();
        EXPECT_EQ(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1, -1, 0), c.message == nullptr);
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        else
        {
            EXPECT_EQ(cube->GetImageCount(), 6);
            EXPECT_EQ(cube->GetLayerCount(), 6);
            EXPECT_EQ(cube->GetDimension(), kTexDimCube);
        }
    }
}

TEST_F(CubemapTest, RebuildMipMapRefusesCompressedDataAndMissingFaces)
{
    LogCapture log;
    Cubemap* dxt = Make<Cubemap>();
    ASSERT_TRUE(dxt->InitTexture(16, 16, kTexFormatDXT1, kTextureCreateMipMaps, 6, -1, 0));
    dxt->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));

    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMaps, 6, -1, 0));
    ImageReference face5;
    ASSERT_TRUE(cube->GetImageReference(5, 0, face5));
    // Level 0 of a 4 x 4 RGBA32 face is 4 * 4 * 4 = 64 bytes, so the fill covers that level
    // exactly and leaves the smaller levels for RebuildMipMap to write.
    std::memset(face5.GetImageData(), 0x40, 64);
    cube->RebuildMipMap();
    ImageReference level2;
    ASSERT_TRUE(cube->GetImageReference(5, 2, level2));
    EXPECT_EQ(level2.GetImageData()[0], 0x40) << "each face's chain comes from its own level 0";
    // Uploading a cube that is not readable drops its CPU data, which is how the cube comes to
    // have no faces for the last rebuild.
    cube->SetIsReadable(false);
    cube->UploadTexture();
    ASSERT_EQ(cube->GetTextureData(), nullptr);
    cube->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Cubemap must have 6 faces"));
}

TEST_F(CubemapTest, UploadIsOneCubeCallThenClampedNamedAndMapped)
{
    struct Case
    {
        // The stored colour space is 1 in both cases, so the differing value sent to the device
        // can only come from the active setting: active 0 sends 0 and active 1 sends 1.
        int activeColorSpace;
        bool readable;
        const char* colorSpace;
    } cases[] = {{0, true, "0"}, {1, false, "1"}};
    for (const Case& c : cases)
    {
        m_Settings.m_ActiveColorSpace = c.activeColorSpace;
        // The device is shared by both passes, and OnlyCall needs the record of this pass alone.
        m_Device.ClearCalls();
        Cubemap* cube = Make<Cubemap>("sky");
        ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipMaps, 6, -1, 0));
        cube->SetStoredColorSpaceNoApply(1);
        // Starts from a wrap mode other than 1, so the later check proves that the upload itself
        // clamps the texture.
        cube->SetWrapMode(0);
        cube->SetIsReadable(c.readable);
        cube->UploadTexture();
        const auto upload = OnlyCall("UploadTextureCube");
        ASSERT_EQ(upload.size(), 9u);
        // A face chain has 256 + 64 + 16 + 4 + 1 = 341 texels of 4 bytes, or 1364 bytes, and the
        // whole cube takes 8184.
        const size_t face = size_t(ComputeTextureSizeWithMips(16, 16, kTexFormatRGBA32));
        EXPECT_EQ(upload[2], std::to_string(6 * face));
        EXPECT_EQ(upload[3], std::to_string(face));
        EXPECT_EQ(upload[4], "16");
        EXPECT_EQ(upload[6], "5") << "mips";
        EXPECT_EQ(upload[7], "1") << "flags";
        EXPECT_EQ(upload[8], c.colorSpace);
        EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
        EXPECT_TRUE(cube->IsUploaded());
        EXPECT_EQ(Texture::FindTextureByID(cube->GetTextureID()), cube);
        EXPECT_EQ(OnlyCall("SetTextureName")[0], std::to_string(cube->GetTextureID().m_ID));
        // The release is counted once in both cases, while only the readable cube still has its
        // texture data afterwards.
        EXPECT_EQ(m_Device.CountOf("ReleaseSharedDataB"), 1u);
        EXPECT_EQ(cube->GetTextureData() != nullptr, c.readable);
    }
}

TEST_F(CubemapTest, CrunchDataThatDoesNotUnpackLeavesTheCubeNotUploaded)
{
    // The empty name keeps the format field at byte 16; a longer name would move it and the patch
    // below would hit another field.
    Cubemap* source = Make<Cubemap>("");
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, -1, 0));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, *source, 0);
    // Empty name (4 bytes), width, height, image size, then the format: now a Crunch stream of
    // the 0xCD fill bytes.
    const int32_t crunched = kTexFormatDXT1Crunched;
    std::memcpy(bytes.data() + 16, &crunched, 4);
    Cubemap* cube = Make<Cubemap>("");
    ReadObjectFromBuffer(*cube, bytes, 0);
    // Confirms that the patched bytes really were the format before the upload result is judged.
    ASSERT_EQ(cube->GetFormat(), kTexFormatDXT1Crunched);
    ASSERT_EQ(cube->GetImageCount(), 6);
    LogCapture log;
    cube->UploadTexture();
    EXPECT_TRUE(log.Contains("Decrunching failed."));
    EXPECT_FALSE(cube->IsUploaded());
    EXPECT_EQ(m_Device.CountOf("UploadTextureCube"), 0u);
    EXPECT_EQ(m_Device.CountOf("ReleaseSharedDataB"), 0u);
}

TEST_F(CubemapTest, UploadRefusesDataThatIsNotSixSquareFaces)
{
    // An 8 x 4 texture with one image breaks both halves of the upload condition. Reading its
    // record into a cube gets round InitTexture, which would have refused the shape.
    Texture2D* flat = Make<Texture2D>("");
    ASSERT_TRUE(flat->InitTexture(8, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, *flat, 0);
    LogCapture log;
    Cubemap* cube = Make<Cubemap>("");
    // The flat record has no source list: the read reports the missing end and keeps the pixels.
    ReadObjectFromBuffer(*cube, bytes, 0);
    cube->UploadTexture();
    EXPECT_TRUE(log.Contains("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
    EXPECT_EQ(m_Device.CountOf("UploadTextureCube"), 0u);
}

TEST_F(CubemapTest, AsyncRequestDescribesOneBlockOfSixClampedFaces)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(32, 32, kTexFormatRGBA32, kTextureCreateMipMaps, 6, -1, 0));
    cube->SetWrapMode(0);
    AsyncUploadRequest request;
    // The flags are set beforehand so the test can show that filling the request clears the
    // conversion and unscaled bits but leaves the mip bit set.
    request.packed = kAsyncNeedsConversion | kAsyncUploadUnscaled | kAsyncHasMipMaps;
    cube->FillAsyncUploadRequest(request);
    const int32_t face = cube->GetTextureData()->GetImageSize();
    EXPECT_EQ(request.imageSize, face * 6);
    EXPECT_EQ(request.imageSizePerFace, face);
    // The six faces travel as one block: imageSize covers all of them, imageSizePerFace splits it,
    // and the count stays 1.
    EXPECT_EQ(request.imageCount, 1);
    EXPECT_EQ(request.width, 32);
    EXPECT_EQ(request.WrapMode(), 1);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(request.packed & (kAsyncNeedsConversion | kAsyncUploadUnscaled), 0u);
    EXPECT_NE(request.packed & kAsyncHasMipMaps, 0u);
}

TEST_F(CubemapTest, SmoothEdgesBlendsSeamsCornersAndTheLastLevel)
{
    Cubemap* cube = MakeSeamCube();
    // With a region of 2, the edge texel takes the mean of both faces, (1 + 0) / 2 = 0.5, the next
    // one goes half of the way back to its own value, 0.75, and the third is untouched. Row 3 lies
    // outside the regions of the top and bottom edges, so one seam alone acts on it.
    cube->SmoothEdges(2);
    // Face 0's left edge meets face 4's right edge, same direction.
    EXPECT_FLOAT_EQ(Red(cube, 0, 0, 3), 0.5f);
    EXPECT_FLOAT_EQ(Red(cube, 0, 1, 3), 0.75f);
    EXPECT_FLOAT_EQ(Red(cube, 0, 2, 3), 1.0f);
    EXPECT_FLOAT_EQ(Red(cube, 4, 7, 3), 0.5f);
    EXPECT_FLOAT_EQ(Red(cube, 4, 6, 3), 0.25f);
    // Corner 7: face 0 top-left, face 2 bottom-right, face 4 top-right.
    EXPECT_EQ(Red(cube, 0, 0, 0), 0.33333334f);
    // Three faces meet at a corner and one of them is white, so all three corner texels become (1
    // + 0 + 0) / 3.
    EXPECT_EQ(Red(cube, 2, 7, 7), 0.33333334f);
    EXPECT_EQ(Red(cube, 4, 7, 0), 0.33333334f);
    EXPECT_FLOAT_EQ(Red(cube, 3, 0, 0, 3), 1.0f / 6.0f) << "the 1 x 1 level is the average of the faces";
}

TEST_F(CubemapTest, SmoothEdgesRegionWidthAndItsNoOps)
{
    Cubemap* narrow = MakeSeamCube();
    // Compared at the end with a different cube; this works because MakeSeamCube fills the same
    // bytes on each call.
    const std::vector<uint8_t> before = Bytes(narrow);
    narrow->SmoothEdges(1);
    int changed = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool perimeter = x == 0 || y == 0 || x == 7 || y == 7;
            const bool moved = Red(narrow, 0, x, y) != 1.0f;
            changed += moved;
            EXPECT_EQ(moved, perimeter) << x << "," << y;
        }
    // The perimeter of an 8 x 8 face is 4 * 8 - 4 = 28 texels, with the corners counted once.
    EXPECT_EQ(changed, 28);

    Cubemap* wide = MakeSeamCube();
    Cubemap* half = MakeSeamCube();
    // A region wider than half of the face acts like half of it, here 4 of 8 texels.
    wide->SmoothEdges(100);
    half->SmoothEdges(4);
    EXPECT_EQ(Bytes(wide), Bytes(half));

    // A cube without a mip chain is left byte for byte as it was, even with a valid width.
    Cubemap* flat = MakeSeamCube(false);
    const std::vector<uint8_t> flatBefore = Bytes(flat);
    flat->SmoothEdges(2);
    EXPECT_EQ(Bytes(flat), flatBefore);
    Cubemap* zero = MakeSeamCube();
    zero->SmoothEdges(0);
    EXPECT_EQ(Bytes(zero), before);
}

TEST_F(CubemapTest, SmoothEdgesOfSRGBDataBlendsInLinearSpace)
{
    Cubemap* cube = MakeSeamCube(true, 1);
    // Black and white are the same in both spaces, so only the blended texels tell the two apart:
    // mixing the stored values directly would leave 0.5 instead of the gamma form of 0.5.
    cube->SmoothEdges(2);
    EXPECT_FLOAT_EQ(Red(cube, 0, 0, 3), LinearToGammaSpace(0.5f));
    EXPECT_FLOAT_EQ(Red(cube, 0, 1, 3), LinearToGammaSpace(0.75f));
}

TEST_F(CubemapTest, RoundTripsWithItsSourceTextureList)
{
    Cubemap* source = Make<Cubemap>();
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipMaps, 6, -1, 0));
    dynamic_array<uint8_t> first(kMemSerialization);
    WriteObjectToBuffer(first, *source, 0);
    Cubemap* copy = Make<Cubemap>();
    ReadObjectFromBuffer(*copy, first, 0);
    EXPECT_EQ(copy->GetImageCount(), 6);
    EXPECT_EQ(copy->GetSourceTextures().size(), 6u);
    dynamic_array<uint8_t> second(kMemSerialization);
    // Writing the copy again and comparing bytes catches a field that was lost or altered on
    // reading, which the two checks above would miss.
    WriteObjectToBuffer(second, *copy, 0);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
}
} // namespace
