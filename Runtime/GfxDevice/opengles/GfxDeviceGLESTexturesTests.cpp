// The OpenGL device's textures on Mesa llvmpipe through EGL: storage and mip counts, uploads read
// back with glGetTexImage or sampled by a small GLSL program, format substitution and CPU
// decompression, sampler state, binding and deletion, region copies, and sparse textures (which
// llvmpipe lacks: their driver calls are answered by a recording layer of this file). Capabilities
// are changed by hand only where llvmpipe has a capability or lacks it in the wrong direction.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr GLenum kGLTextureImmutableLevels = 0x82DF;
constexpr GLenum kGLTextureInternalFormat = 0x1003;
constexpr GLenum kGLTextureSwizzleRGBA = 0x8E46;
constexpr GLenum kGLTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kGLTextureCompareMode = 0x884C;
constexpr GLenum kGLTextureCompareFunc = 0x884D;
constexpr GLenum kGLCompareRefToTexture = 0x884E;
constexpr GLenum kGLTextureWrapS = 0x2802;
// The six cube face targets are consecutive values from this one, so kGLCubePositiveX + face names
// a face for face 0 to 5.
constexpr GLenum kGLCubePositiveX = 0x8515;
constexpr GLenum kGLR8 = 0x8229;
constexpr GLenum kGLNumSparseLevels = 0x91AA;
constexpr GLenum kGLVirtualPageSizeX = 0x9195;
constexpr GLenum kGLVirtualPageSizeY = 0x9196;

// glGetTexImage of a level of the texture bound to target (a cube face target for cubes).
std::vector<uint8_t> ReadLevel(GLenum target, int level, GLenum format, GLenum type, size_t bytes)
{
    // The 0xCD filler makes a read that wrote nothing differ from a zeroed texture. The driver
    // writes straight into this buffer, so bytes must cover the whole level under the current pack
    // alignment: 5-pixel RGB rows are 15 bytes apart at alignment 1 but 16 at alignment 4.
    std::vector<uint8_t> pixels(bytes, 0xCD);
    Driver<void(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage")(target, level, format, type,
                                                                        pixels.data());
    return pixels;
}

// Queries one integer of a level of the texture bound to target on the active unit, so the caller
// binds first. A query the driver refuses leaves the 0 set here.
GLint LevelParameter(GLenum target, int level, GLenum pname)
{
    GLint value = 0;
    Driver<void(GLenum, GLint, GLenum, GLint*)>("glGetTexLevelParameteriv")(target, level, pname, &value);
    return value;
}

// glGetError hands back one recorded error per call and clears it, so a single call may leave
// others behind. Tests that provoke errors on purpose drain them here, because TearDown fails on
// an error that is still pending.
void DrainGLErrors(ApiGLES& api)
{
    while (CallGLES<GLenum()>(api.glGetError) != GL_NO_ERROR)
    {
    }
}

// Samples the middle of unit 0 and shows the given expression of the texel `t`.
std::string SamplingProgram(const char* shown)
{
    // The text is split inside the vec4 constructor, so the expression must supply exactly three
    // components: "t.rgb" becomes vec4(t.rgb, 1.0). The fixed coordinate gives all fragments the
    // same colour, whatever the geometry.
    return std::string(R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
out vec4 o;
void main() { vec4 t = texture(_MainTex, vec2(0.5)); o = vec4()") +
           shown + R"(, 1.0); }
#endif
)";
}
const std::string kShowColourProgram = SamplingProgram("t.rgb");
// Alpha is spread over red, green and blue because Sample returns those three channels and the
// program writes 1.0 as its own alpha.
const std::string kShowAlphaProgram = SamplingProgram("vec3(t.a)");

// Fixture that adds capability faking, id allocation, read-back binding and a sampling draw to the
// device fixture. TearDown here does not put the capabilities back, so a test that calls FakeCaps
// also calls RealCaps before it ends.
class GfxDeviceGLESTextureTest : public GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure here returns before the base SetUp and skips the test body, but
        // googletest still runs TearDown, which is why TearDown tests m_Device for null.
        ASSERT_TRUE(s_Software);
        GfxDeviceGLESFixture::SetUp();
        // Copied after the base SetUp, so that FakeCaps and RealCaps start from the capabilities
        // as that set-up leaves them.
        m_SavedDeviceCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Checked while the device still exists. A GL error that a test neither drained nor
            // checked itself is reported here.
            EXPECT_TRUE(CheckGLError("textures", "", 0));
        }
        GfxDeviceGLESFixture::TearDown();
    }

    ApiGLES& Api() { return m_Device->GetApi(); }
    // Incremented before use, so the first id of a test is 1001 and no id comes back within a
    // test, even after its texture was deleted.
    TextureID NewId() { return TextureID(++m_NextId); }
    // The device's capabilities with a change, and the format table built again from them.
    template <typename Change>
    void FakeCaps(Change change)
    {
        // Starting again from the saved copy keeps fakes from piling up: a second FakeCaps call
        // drops the changes of the first.
        GetGraphicsCaps() = m_SavedDeviceCaps;
        change(GetGraphicsCaps());
        // The format table is derived from the capabilities, so without the rebuild uploads would
        // go on using rows built for the previous ones.
        Api().RebuildFormatTable();
    }
    void RealCaps()
    {
        GetGraphicsCaps() = m_SavedDeviceCaps;
        Api().RebuildFormatTable();
    }
    // Binds the record's texture on unit 0 for the read-backs.
    GLuint Bind(TextureID id)
    {
        const TextureGLES* record = m_Device->FindTexture(id);
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and cannot
        // be used in a function that returns a GLuint. An unknown id therefore fails the test,
        // leaves the bindings alone and returns 0.
        EXPECT_NE(record, nullptr);
        if (record == nullptr)
            return 0;
        // The last argument picks an inline sampler from 0 to 3; 4 picks none, so the texture's
        // own parameters apply.
        SetTextureOnUnit(m_Device->GetDeviceState(), record->texture, record->dimension, 0, 4);
        return record->texture;
    }
    // Draws a full-screen triangle sampling the texture on unit 0 and reads the centre back.
    std::vector<int> Sample(TextureID texture, const std::string& programText)
    {
        GpuProgramParamsHolder holder;
        GpuProgram* program = BuildTestProgramGLES(*m_Device, programText.c_str(), holder);
        m_Programs.push_back(program);
        EXPECT_TRUE(program->IsSupported());
        UseTestProgramGLES(*m_Device, program, holder);
        GfxTextureParam binding;
        binding.texture = texture;
        binding.textureUnit = 0;
        m_Device->SetTextures(kShaderFragment, 1, &binding);

        // The corners (-1,-1), (-1,3) and (3,-1) make a triangle whose long edge runs through
        // (1,1), so the whole clip square from -1 to 1 is covered by one triangle.
        const std::vector<float> triangle = {-1.0f, -1.0f, 0.5f, -1.0f, 3.0f, 0.5f, 3.0f, -1.0f, 0.5f};
        GfxBuffer* vertices = m_Device->CreateVertexBuffer();
        m_Buffers.push_back(vertices);
        m_Device->UpdateBuffer(vertices, 0, 0, triangle.size() * sizeof(float), triangle.data(), 0);
        VertexChannelsLayout layout{};
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetWorldMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewport(RectInt{0, 0, 8, 8});
        RasterStateDesc noCull;
        // The corners as listed run clockwise, so culling is turned off to keep the winding from
        // deciding whether anything is drawn.
        noCull.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
        // 12 is the stride of one vertex: three floats of four bytes, the packing of the triangle
        // array above.
        const VertexStreamSource streams[1] = {{vertices, 12}};
        DrawBuffersRange range;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, streams, 1, &range, 1, m_Device->GetVertexDeclaration(layout),
                              static_cast<GlslGpuProgram*>(program)->GetChannelMask());
        unsigned char rgba[4] = {};
        // Pixel (4,4) lies in the middle of the 8 x 8 viewport set above.
        CallGLES<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(
            Api().glReadPixels, 4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // The fourth byte is dropped because the programs write a constant 1.0 there.
        return {rgba[0], rgba[1], rgba[2]};
    }

    GraphicsCaps m_SavedDeviceCaps;
    uint32_t m_NextId = 1000;
};

// A repeatable pattern in which neighbours differ: seed 3 gives 3, 10, 17 and so on, wrapping at
// 256. Since 7 is odd, 256 consecutive bytes are all different, so data read from a slightly wrong
// offset does not match.
std::vector<uint8_t> Bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Checks the level count AllocateTexture returns against the levels the driver really has, then
// that a second allocation of the same texture makes no storage call, and last the path without
// texture storage.
TEST_F(GfxDeviceGLESTextureTest, StorageSkipsTheSmallLevelsOfBlockFormatsAndLeavesImmutableStorageAlone)
{
    ApiGLES& api = Api();
    struct Case
    {
        int row;
        int dimension;
        // The nine levels asked for run from 256 down to 1. A result of 7 ends at the 4 x 4 level,
        // 6 ends at 8 x 8 and 5 ends at 16 x 16; RGBA8 has no blocks and keeps all nine.
        int expected;
    };
    // ETC2 (a 4x4-block row), RGBA8, PVRTC 4 bits as 2D and as cube, PVRTC 2 bits.
    const Case cases[] = {{GetTextureFormatRowGLES(kTexFormatETC2_RGB, false), kTexDim2D, 7},
                          {GetTextureFormatRowGLES(kTexFormatRGBA32, false), kTexDim2D, 9},
                          {47, kTexDim2D, 6},
                          {47, kTexDimCube, 5},
                          {45, kTexDim2D, 5}};
    for (const Case& c : cases)
    {
        GLuint texture = api.GenTexture();
        EXPECT_EQ(api.AllocateTexture(texture, c.dimension, c.row, 9, 256, 256, 1), c.expected) << c.row;
        // llvmpipe has no PVRTC: only the count is checked for those rows.
        DrainGLErrors(api);
        api.DeleteTexture(texture);
    }

    GLuint texture = api.GenTexture();
    const int etc2 = GetTextureFormatRowGLES(kTexFormatETC2_RGB, false);
    ASSERT_EQ(api.AllocateTexture(texture, kTexDim2D, etc2, 9, 256, 256, 1), 7);
    api.BindTexture(texture, kTexDim2D);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, kGLTextureInternalFormat), 0x9274);
    GLint levels = 0;
    CallGLES<void(GLenum, GLenum, GLint*)>(api.glGetTexParameteriv, GL_TEXTURE_2D, kGLTextureImmutableLevels,
                                           &levels);
    // The driver confirms that the storage was made with the shortened count of 7 and not with the
    // nine levels requested.
    EXPECT_EQ(levels, 7);
    {
        // Immutable storage cannot be defined twice: another glTexStorage2D on this texture would
        // be a GL error. The repeated call must still return 7, so that its caller learns the
        // usable count without any storage or parameter call.
        CountingGLES counting(api);
        EXPECT_EQ(api.AllocateTexture(texture, kTexDim2D, etc2, 9, 256, 256, 1), 7);
        EXPECT_EQ(counting.Count("glTexStorage2D"), 0u);
        EXPECT_EQ(counting.Count("glTexParameteri"), 0u);
    }
    api.BindTexture(0, kTexDim2D);
    api.DeleteTexture(texture);

    // At level 1 without texture storage an RGB texture is defined with its external format.
    FakeCaps(
        [](GraphicsCaps& caps)
        {
            caps.gles.glLevel = 1;
            caps.gles.hasTextureStorage = false;
        });
    // The call layer keeps a level of its own beside the capabilities, so both are changed
    // together and both are set again below.
    api.SetLevel(1);
    {
        // The tests pass true to the recorder wherever they read call arguments back.
        CountingGLES counting(api, true);
        texture = api.GenTexture();
        api.AllocateTexture(texture, kTexDim2D, GetTextureFormatRowGLES(kTexFormatRGB24, false), 1, 4, 4, 1);
        const std::vector<int64_t> define = Args(counting, "glTexImage2D");
        ASSERT_EQ(define.size(), 7u);
        // Argument 2 is the internal format. OpenGL ES 2.0 wants it equal to the external format,
        // so plain GL_RGB is expected here in place of a sized format.
        EXPECT_EQ(define[2], GL_RGB);
    }
    api.SetLevel(12);
    RealCaps();
    api.DeleteTexture(texture);
}

// Every compressed format llvmpipe samples, plain and sRGB, goes up natively and the driver
// reports the table's internal format, so the table's GL values are the driver's.
TEST_F(GfxDeviceGLESTextureTest, CompressedRowsAreTheDriversFormats)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Counts the uploads that were really tried. Without the total at the end, a device reporting
    // no compressed formats would skip the whole loop and pass.
    int checked = 0;
    for (int format = 1; format < kGraphicsCapsTextureFormatCount; ++format)
    {
        if (!IsCompressedTextureFormat(format) || !caps.supportsTextureFormat[format])
            continue;
        for (uint32_t colorSpace : {0u, 1u})
        {
            // Zero blocks are enough because the contents are not read back; what counts is the
            // size of an 8 x 8 image with one level and the internal format it ends up in.
            const std::vector<uint8_t> blocks(static_cast<size_t>(ComputeTextureSize(8, 8, format)), 0);
            const TextureID id = NewId();
            CountingGLES counting(Api());
            m_Device->UploadTexture2D(id, kTexDim2D, blocks.data(), blocks.size(), 8, 8,
                                      static_cast<TextureFormat>(format), 1, 0, 0, colorSpace);
            EXPECT_EQ(counting.Count("glCompressedTexSubImage2D"), 1u) << format;
            Bind(id);
            // The row is looked up with the same sRGB choice as the upload, so a plain row used
            // for an sRGB texture, or the reverse, shows up wherever the two rows have different
            // formats.
            const GLint expected = static_cast<GLint>(
                Api().GetFormatDesc(GetTextureFormatRowGLES(format, colorSpace != 0)).internalFormat);
            EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, kGLTextureInternalFormat), expected) << format;
            EXPECT_TRUE(CheckGLError("compressed upload", "", 0)) << format;
            m_Device->DeleteTexture(id);
            ++checked;
        }
    }
    // S3TC (3), BPTC and RGTC (4), ETC (1), EAC and ETC2 (7), ASTC (12): all but PVRTC, ATC and Crunch.
    EXPECT_EQ(checked, 2 * 27);

    // The rows that change with the device: S3TC without immutable storage on Vivante, ETC1 at ES 2.0.
    FormatDescGLES table[kFormatRowCountGLES];
    GraphicsCaps fake = m_SavedDeviceCaps;
    fake.gles.isVivante = true;
    BuildFormatTableGLES(fake, table);
    // Comparing the whole flag word shows that row 34 lost its storage bit and kept the compressed
    // one, while row 40 below must still have the storage bit.
    EXPECT_EQ(table[34].flags, kFormatCompressedGLES);
    EXPECT_NE(table[40].flags & kFormatStorageGLES, 0u);
    fake.gles.glLevel = 1;
    BuildFormatTableGLES(fake, table);
    EXPECT_EQ(table[55].internalFormat, 0x8D64u);
    EXPECT_EQ(table[57].internalFormat, 0x9274u);
}

// Uploads two tightly packed levels and reads both back byte for byte, then checks that the native
// pointer follows the life of the record.
TEST_F(GfxDeviceGLESTextureTest, UploadsRoundTripTheirLevels)
{
    struct Case
    {
        TextureFormat format;
        int pixelBytes;
        GLenum readFormat, readType;
    };
    // 5 x 3 with two levels, so RGB rows are not multiples of four bytes.
    const Case cases[] = {{kTexFormatRGBA32, 4, GL_RGBA, GL_UNSIGNED_BYTE},
                          {kTexFormatRGB24, 3, GL_RGB, GL_UNSIGNED_BYTE},
                          {kTexFormatRGBAFloat, 16, GL_RGBA, GL_FLOAT}};
    for (const Case& c : cases)
    {
        // Sizes halve rounding down, so 5 x 3 is followed by 2 x 1. For RGB24 that is 45 + 6 = 51
        // bytes, with rows of 15 bytes that a four-byte row alignment would misread.
        const size_t level0 = 5 * 3 * c.pixelBytes, level1 = 2 * 1 * c.pixelBytes;
        std::vector<uint8_t> data = Bytes(level0 + level1, 3);
        // Arbitrary bytes could form NaNs, whose bits need not survive a round trip. Steps of
        // 0.125 from -2.0 are exact in binary, so the byte comparison holds: index 0 gives -2.0
        // and index 16 gives 0.
        if (c.format == kTexFormatRGBAFloat)
            for (size_t i = 0; i < data.size() / 4; ++i)
            {
                const float value = 0.125f * static_cast<float>(i) - 2.0f;
                std::memcpy(&data[i * 4], &value, 4);
            }
        const TextureID id = NewId();
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 5, 3, c.format, 2, 0, 0, 0);
        const TextureGLES* record = m_Device->FindTexture(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mipCount, 2);
        // The native pointer is the GL name widened to pointer size, not an address that can be
        // read.
        EXPECT_EQ(m_Device->GetNativeTexturePointer(id), reinterpret_cast<void*>(uintptr_t(record->texture)));
        Bind(id);
        EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, c.readFormat, c.readType, level0),
                  std::vector<uint8_t>(data.begin(), data.begin() + level0))
            << c.format;
        // Level 1 begins directly after the last byte of level 0, without padding.
        EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 1, c.readFormat, c.readType, level1),
                  std::vector<uint8_t>(data.begin() + level0, data.end()))
            << c.format;
        m_Device->DeleteTexture(id);
        EXPECT_EQ(m_Device->GetNativeTexturePointer(id), nullptr);
    }
}

// Immutable storage keeps its size, so a texture uploaded again in another size gets a new one.
TEST_F(GfxDeviceGLESTextureTest, AReuploadInAnotherSizeGetsNewStorage)
{
    const TextureID id = NewId();
    // Both images are 64 bytes, 4 * 4 * 4 and 8 * 2 * 4, so comparing byte counts could not tell
    // them apart; the new storage has to follow from the shape.
    const std::vector<uint8_t> small = Bytes(4 * 4 * 4, 1), large = Bytes(8 * 2 * 4, 2);
    m_Device->UploadTexture2D(id, kTexDim2D, small.data(), small.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const GLuint first = m_Device->FindTexture(id)->texture;
    m_Device->UploadTexture2D(id, kTexDim2D, small.data(), small.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(m_Device->FindTexture(id)->texture, first) << "the same shape keeps its texture";
    m_Device->UploadTexture2D(id, kTexDim2D, large.data(), large.size(), 8, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    // Checked right after the upload: writing an 8 wide image into the old 4 wide storage would
    // have raised a GL error.
    EXPECT_TRUE(CheckGLError("reupload", "", 0));
    Bind(id);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, 0x1000), 8); // GL_TEXTURE_WIDTH
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, large.size()), large);
    m_Device->DeleteTexture(id);
}

// Runs the three layered kinds of texture through one check: slices come from stride-spaced
// images, levels from inside each image, and both are compared with the tightly packed result of
// glGetTexImage.
TEST_F(GfxDeviceGLESTextureTest, ArraysAndVolumesGoUpSliceBySliceAndLevelByLevel)
{
    struct Case
    {
        const char* what;
        int dimension;
        GLenum target;
        int slices; // images in the data, stride bytes apart
        // A volume counts as one image holding all its depth layers, so slices is 1 there and
        // depth is 1 for the arrays.
        int depth;  // of a volume
        int mipCount;
    };
    // 4 x 4 RGBA32; arrays with a stride larger than their chain.
    const Case cases[] = {{"2D array", kTexDim2DArray, GL_TEXTURE_2D_ARRAY, 3, 1, 2},
                          {"cube array", kTexDimCubeArray, GL_TEXTURE_CUBE_MAP_ARRAY, 6, 1, 1},
                          {"volume", kTexDim3D, GL_TEXTURE_3D, 1, 2, 2}};
    for (const Case& c : cases)
    {
        const size_t level0 = 4 * 4 * 4 * c.depth;
        // A volume halves in depth too, never below one layer: depth 2 gives one 2 x 2 layer of 16
        // bytes. The arrays have depth 1 here and keep their 16 bytes per slice; with a single
        // level this is 0.
        const size_t level1 = c.mipCount > 1 ? 2 * 2 * 4 * std::max(c.depth / 2, 1) : 0;
        // The 8 extra bytes separate the stride from the chain size. For the 2D array the images
        // start at 0, 88 and 176 while a chain is 80 bytes, so an upload that stepped by the chain
        // would read the wrong data.
        const size_t stride = level0 + level1 + 8;
        const std::vector<uint8_t> data = Bytes(stride * c.slices, 11);
        const TextureID id = NewId();
        // The cube array call takes the number of cubes, 1, where the 2D array call takes the
        // number of slices; the table's 6 slices are that cube's faces.
        if (c.dimension == kTexDim2DArray)
            m_Device->UploadTexture2DArray(id, data.data(), data.size(), stride, 4, 4, c.slices,
                                           kTexFormatRGBA32, c.mipCount, 0, 0);
        else if (c.dimension == kTexDimCubeArray)
            m_Device->UploadTextureCubeArray(id, data.data(), data.size(), stride, 4, 1, kTexFormatRGBA32,
                                             c.mipCount, 0, 0);
        else
            m_Device->UploadTexture3D(id, data.data(), data.size(), 4, 4, c.depth, kTexFormatRGBA32,
                                      c.mipCount, 0);
        const TextureGLES* record = m_Device->FindTexture(id);
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->dimension, c.dimension) << c.what;
        // The record's depth counts the layers GL sees: 3 slices, 6 faces of the single cube, or
        // the 2 layers of the volume.
        EXPECT_EQ(record->depth, c.slices > 1 ? c.slices : c.depth) << c.what;
        Bind(id);
        // glGetTexImage gives every slice of a level in a row.
        std::vector<uint8_t> expected0, expected1;
        for (int slice = 0; slice < c.slices; ++slice)
        {
            const uint8_t* image = data.data() + slice * stride;
            expected0.insert(expected0.end(), image, image + level0);
            // The gap behind each image is left out, because the read-back has none. With one
            // level the range is empty and expected1 stays empty.
            expected1.insert(expected1.end(), image + level0, image + level0 + level1);
        }
        EXPECT_EQ(ReadLevel(c.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, expected0.size()), expected0) << c.what;
        if (c.mipCount > 1)
        {
            EXPECT_EQ(ReadLevel(c.target, 1, GL_RGBA, GL_UNSIGNED_BYTE, expected1.size()), expected1)
                << c.what;
        }
        {
            // Runs for the cube array as well, so a texture uploaded with a single level still
            // gets its one generate call.
            CountingGLES counting(Api());
            m_Device->GenerateMips(id);
            EXPECT_EQ(counting.Count("glGenerateMipmap"), 1u) << c.what;
        }
        m_Device->DeleteTexture(id);
    }
}

// Checks the pointers handed to the driver as well as the pixels, so a wrong face offset is found
// even where the image might look plausible.
TEST_F(GfxDeviceGLESTextureTest, ACubeUploadSendsEveryFaceAndLevelFromItsOwnOffset)
{
    // Faces are further apart than their chain, so the stride is what places them.
    const size_t chain = 8 * 8 * 4 + 4 * 4 * 4;
    // The chain is 256 + 64 = 320 bytes and a face takes 336, so face 1 starts at byte 336. The 16
    // bytes in between stay zero and belong to no face.
    const size_t faceSize = chain + 16;
    std::vector<uint8_t> data(faceSize * 6);
    // Each face is filled with its own value, 10 to 15, so a swapped or repeated face is visible
    // in any byte of it.
    for (size_t face = 0; face < 6; ++face)
        std::memset(&data[face * faceSize], static_cast<int>(10 + face), chain);
    const TextureID id = NewId();
    CountingGLES counting(Api(), true);
    m_Device->UploadTextureCube(id, data.data(), data.size(), faceSize, 8, kTexFormatRGBA32, 2, 0, 0);
    const std::vector<CountingGLES::Call> uploads = counting.CallsOf("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 12u);
    // The calls come face by face with both levels together: entries 0 and 1 are the first face, 2
    // and 3 the second.
    for (size_t face = 0; face < 6; ++face)
    {
        const std::vector<int64_t>& level0 = uploads[face * 2].arguments;
        EXPECT_EQ(level0[0], static_cast<int64_t>(kGLCubePositiveX + face));
        // Argument 8 is the pixel pointer. It must point into the caller's own data, which also
        // shows that a format needing no conversion is uploaded without a temporary copy.
        EXPECT_EQ(level0[8], reinterpret_cast<intptr_t>(&data[face * faceSize]));
        // Level 1 starts 256 bytes into its face, right after the 8 * 8 * 4 bytes of level 0.
        EXPECT_EQ(uploads[face * 2 + 1].arguments[8],
                  reinterpret_cast<intptr_t>(&data[face * faceSize + 256]));
    }
    const TextureGLES* record = m_Device->FindTexture(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dimension, kTexDimCube);
    EXPECT_EQ(record->depth, 6);
    Bind(id);
    for (GLenum face = 0; face < 6; ++face)
        EXPECT_EQ(ReadLevel(kGLCubePositiveX + face, 1, GL_RGBA, GL_UNSIGNED_BYTE, 64)[5], 10 + face);
    m_Device->DeleteTexture(id);
}

// Follows two formats that GL does not store in their own channel order, from upload through the
// stored swizzle to the sampled colour, and then repeats one of them in the other swizzle mode.
TEST_F(GfxDeviceGLESTextureTest, SwizzledFormatsAreSampledThroughTheirSwizzle)
{
    ASSERT_EQ(GetGraphicsCaps().gles.textureSwizzleMode, 2);
    // Alpha8 is stored as red with swizzle (0, 0, 0, r).
    const TextureID alpha = NewId();
    const uint8_t alphaTexel = 200;
    m_Device->UploadTexture2D(alpha, kTexDim2D, &alphaTexel, 1, 1, 1, kTexFormatAlpha8, 1, 0, 0, 0);
    Bind(alpha);
    // The core profile has no alpha-only format, so the single channel is stored as red and the
    // swizzle moves it to alpha.
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, kGLTextureInternalFormat), static_cast<GLint>(kGLR8));
    GLint swizzle[4] = {};
    CallGLES<void(GLenum, GLenum, GLint*)>(Api().glGetTexParameteriv, GL_TEXTURE_2D, kGLTextureSwizzleRGBA,
                                           swizzle);
    EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4),
              (std::vector<GLint>{GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}));
    EXPECT_EQ(Sample(alpha, kShowColourProgram), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Sample(alpha, kShowAlphaProgram), (std::vector<int>{200, 200, 200}));

    // BGRA32 goes up as RGBA bytes and is sampled as (B, G, R, A) of them.
    const uint8_t bgra[4] = {30, 60, 90, 120};
    const TextureID colour = NewId();
    {
        CountingGLES counting(Api(), true);
        m_Device->UploadTexture2D(colour, kTexDim2D, bgra, 4, 1, 1, kTexFormatBGRA32, 1, 0, 0, 0);
        // Argument 6 is the external format. GL_RGBA means that the bytes go up unchanged and the
        // reordering is left to the swizzle.
        EXPECT_EQ(Args(counting, "glTexSubImage2D")[6], GL_RGBA);
    }
    // Uploaded as RGBA, the bytes 30, 60, 90, 120 put 30 in red and 90 in blue. Exchanging the two
    // while sampling gives red 90, green 60 and blue 30, the colour the BGRA bytes describe.
    EXPECT_EQ(Sample(colour, kShowColourProgram), (std::vector<int>{90, 60, 30}));
    EXPECT_EQ(Sample(colour, kShowAlphaProgram), (std::vector<int>{120, 120, 120}));

    // With swizzle mode 1 the same bytes go up as BGRA.
    FakeCaps([](GraphicsCaps& caps) { caps.gles.textureSwizzleMode = 1; });
    const TextureID bgraUpload = NewId();
    {
        CountingGLES counting(Api(), true);
        m_Device->UploadTexture2D(bgraUpload, kTexDim2D, bgra, 4, 1, 1, kTexFormatBGRA32, 1, 0, 0, 0);
        EXPECT_EQ(Args(counting, "glTexSubImage2D")[6], GL_BGRA_EXT);
        EXPECT_EQ(counting.Count("glTexParameteri"), 4u) << "filters and levels, no swizzle";
    }
    // The driver has reordered the bytes during the upload this time, and the sampled colour is
    // the same as with the swizzle.
    EXPECT_EQ(Sample(bgraUpload, kShowColourProgram), (std::vector<int>{90, 60, 30}));
    RealCaps();
    for (TextureID id : {alpha, colour, bgraUpload})
        m_Device->DeleteTexture(id);
}

// A table test of GetUploadTextureFormat alone: it takes a format number and reads the global
// capabilities, so no texture is made. The rows are grouped to show the order in which substitutes
// are preferred.
TEST_F(GfxDeviceGLESTextureTest, UploadFormatsFollowTheSubstitutionRules)
{
    struct Case
    {
        const char* what;
        int format;
        int expected;
        // These switches are written into the capabilities in this order before the lookup; the
        // remaining capabilities keep the device's values.
        bool dxt, half, argbFloat, rgbaFloat;
        int swizzleMode;
        bool es;
    };
    const Case cases[] = {
        {"DXT5 without DXT", 12, 4, false, true, true, true, 2, false},
        {"DXT5 with DXT", 12, 12, true, true, true, true, 2, false},
        {"BC6H without BC6H, with half", 24, 17, false, true, true, true, 2, false},
        {"BC6H without BC6H or half", 24, 4, false, false, true, true, 2, false},
        {"Alpha8 at core, mode 1", 1, 4, true, true, true, true, 1, false},
        {"Alpha8 at core, mode 2", 1, 1, true, true, true, true, 2, false},
        {"Alpha8 at ES, mode 1", 1, 1, true, true, true, true, 1, true},
        {"ARGB4444", 2, 13, true, true, true, true, 2, false},
        {"ARGB32", 5, 4, true, true, true, true, 2, false},
        {"BGR24", 8, 3, true, true, true, true, 2, false},
        {"ARGBFloat supported", 6, 6, true, true, true, true, 2, false},
        {"ARGBFloat as RGBAFloat", 6, 20, true, true, false, true, 2, false},
        {"ARGBFloat as RGBA32", 6, 4, true, true, false, false, 2, false},
        {"RGB24 stays", 3, 3, true, true, true, true, 2, false},
    };
    for (const Case& c : cases)
    {
        // Each row starts again from the saved capabilities, so no row depends on the one before
        // it.
        FakeCaps(
            [&](GraphicsCaps& caps)
            {
                // BC6H shares the DXT switch here.
                caps.supportsTextureFormat[12] = caps.supportsTextureFormat[24] = c.dxt;
                caps.supportsTextureFormat[17] = c.half;
                caps.supportsTextureFormat[6] = c.argbFloat;
                caps.supportsTextureFormat[20] = c.rgbaFloat;
                caps.gles.textureSwizzleMode = c.swizzleMode;
                caps.gles.isESLevel = c.es;
            });
        // The rows for format 6 show the chain of choices: 6 itself if supported, otherwise 20 if
        // that is supported, otherwise 4. Format 24 likewise goes to 17 first and falls back to 4
        // when 17 is missing as well.
        EXPECT_EQ(GetUploadTextureFormat(c.format), c.expected) << c.what;
    }
    RealCaps();
}

// A DXT5 block of one colour (565 red-green 0xF800 | 0x07E0 = yellow) with alpha 0x80 everywhere.
const uint8_t kYellowBlock[16] = {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0xE0, 0xFF, 0xE0, 0xFF, 0, 0, 0, 0};

// Uploads DXT5 to a device said to lack it and compares the result with
// DecompressNativeTextureFormat, row by row. It also checks that the whole texture, not each level
// or block, causes one warning.
TEST_F(GfxDeviceGLESTextureTest, CompressedDataTheDeviceCannotSampleIsDecompressedOnce)
{
    FakeCaps([](GraphicsCaps& caps) { caps.supportsTextureFormat[kTexFormatDXT5] = false; });
    // 6 x 6 (2 x 2 blocks, rows not a multiple of the block) and a 3 x 3 level of one block;
    // every block differs in its index bits so a misplaced row shows.
    std::vector<uint8_t> data;
    // The 6 x 6 level needs 2 x 2 blocks and the 3 x 3 level one more, which makes five blocks of
    // 16 bytes; the second level therefore starts at byte 64.
    for (int block = 0; block < 5; ++block)
    {
        uint8_t copy[16];
        std::memcpy(copy, kYellowBlock, 16);
        // The first alpha endpoint, 0x80, stays the larger one, which in DXT5 selects the ramp of
        // eight interpolated alpha values.
        copy[1] = 0x10;                                      // second alpha endpoint: 0x10
        // The product is cut to one byte and stays different in all five blocks: 0x49, 0x92, 0xDB,
        // 0x24 and 0x6D.
        copy[2] = static_cast<uint8_t>(0x49 * (block + 1));  // alpha indices differ per block
        copy[12] = static_cast<uint8_t>(0x1B * (block + 1)); // colour indices too
        copy[10] = 0x00;                                     // second colour endpoint: black
        copy[11] = 0x00;
        data.insert(data.end(), copy, copy + 16);
    }
    const TextureID id = NewId();
    CountingGLES counting(Api(), true);
    // The warning is counted in the console output. The capture has to be closed by
    // GetCapturedStdout before another one may begin.
    testing::internal::CaptureStdout();
    m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 6, 6, kTexFormatDXT5, 2, 0, 0, 0);
    const std::string console = testing::internal::GetCapturedStdout();
    size_t warnings = 0;
    for (size_t at = console.find("DXT texture format is not supported"); at != std::string::npos;
         at = console.find("DXT texture format is not supported", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << console;
    // One plain upload per level, and no compressed upload beside them.
    ASSERT_EQ(counting.CallsOf("glTexSubImage2D").size(), 2u);
    EXPECT_EQ(Args(counting, "glTexSubImage2D")[6], GL_RGBA);
    EXPECT_EQ(counting.Count("glCompressedTexSubImage2D"), 0u);

    Bind(id);
    for (int level = 0; level < 2; ++level)
    {
        const int size = level == 0 ? 6 : 3;
        // The reference is 8 pixels wide for both levels, enough for two whole blocks, because the
        // decoder writes complete blocks while the texture keeps just the visible 6 x 6 or 3 x 3
        // pixels.
        std::vector<uint8_t> reference(8 * 8 * 4);
        DecompressNativeTextureFormat(kTexFormatDXT5, kTexFormatRGBA32, size, size, data.data() + level * 64,
                                      8, reference.data());
        const std::vector<uint8_t> read =
            ReadLevel(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, size * size * 4);
        // The two images have different row lengths: at level 0, row 1 starts at byte 24 of the
        // read-back and at byte 32 of the reference. Comparing visible pixels per row leaves out
        // the padding to the right.
        for (int y = 0; y < size; ++y)
            EXPECT_EQ(std::vector<uint8_t>(read.begin() + y * size * 4, read.begin() + (y + 1) * size * 4),
                      std::vector<uint8_t>(reference.begin() + y * 32, reference.begin() + y * 32 + size * 4))
                << "level " << level << " row " << y;
    }
    m_Device->DeleteTexture(id);
    RealCaps();
}

// The first half updates part of an RGBA32 texture from ARGB32 data; the second half checks that
// rectangles or sizes that do not fit are logged and never reach the driver.
TEST_F(GfxDeviceGLESTextureTest, ASubRectangleInAnotherFormatIsConvertedAndBadRectanglesAreRefused)
{
    const TextureID id = NewId();
    std::vector<uint8_t> base(4 * 4 * 4, 0);
    m_Device->UploadTexture2D(id, kTexDim2D, base.data(), base.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // ARGB32 bytes (a, r, g, b) for a 2 x 1 rectangle at (1, 2).
    const uint8_t argb[8] = {40, 10, 20, 30, 80, 50, 60, 70};
    m_Device->UploadTextureSubData2D(id, argb, sizeof(argb), 0, 1, 2, 2, 1, kTexFormatARGB32, 0);
    Bind(id);
    const std::vector<uint8_t> read = ReadLevel(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.size());
    // Row 2, column 1 of a 4 pixel wide image is pixel 9, which is byte 36. The first pixel there
    // turns from (a, r, g, b) = 40, 10, 20, 30 into the RGBA bytes 10, 20, 30, 40.
    const size_t at = (2 * 4 + 1) * 4;
    EXPECT_EQ(std::vector<uint8_t>(read.begin() + at, read.begin() + at + 8),
              (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    // A pixel outside the rectangle must keep its zero.
    EXPECT_EQ(read[0], 0);

    struct Case
    {
        int mip, x, y, width, height;
        size_t size;
        const char* message;
    };
    // The first three rows bring as many bytes as their rectangle needs, so the position or level
    // must be what gets them refused: x 3 plus width 2 is 5 in a 4 wide image, and level 1 does
    // not exist in a one-level texture. The last rectangle fits and lacks one byte.
    const Case bad[] = {{0, 3, 0, 2, 1, 8, "outside mip level 0"},
                        {0, -1, 0, 1, 1, 4, "outside"},
                        {1, 0, 0, 1, 1, 4, "outside mip level 1"},
                        {0, 0, 0, 2, 2, 15, "needs 16 bytes, the data holds 15"}};
    for (const Case& c : bad)
    {
        // Both recorders are made anew for each row, so the counts below belong to that row's
        // upload.
        LogCapture log;
        CountingGLES counting(Api());
        const std::vector<uint8_t> data(c.size, 1);
        m_Device->UploadTextureSubData2D(id, data.data(), data.size(), c.mip, c.x, c.y, c.width, c.height,
                                         kTexFormatRGBA32, 0);
        EXPECT_EQ(log.CountContaining("Texture sub-rectangle upload refused"), 1u) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(counting.Count("glTexSubImage2D"), 0u) << c.message;
    }
    m_Device->DeleteTexture(id);
}

// Each kind of whole-texture upload has to compare its layout with the declared size first. A
// refusal must log one message, make no driver call and leave no record behind.
TEST_F(GfxDeviceGLESTextureTest, WholeUploadsWhoseDataIsTooShortAreRefusedBeforeReading)
{
    // 8 x 8 RGBA32 with 4 levels: 256 + 64 + 16 + 4 = 340 bytes per image.
    const size_t chain = 340;
    // The buffer is larger than any size passed below, so the refusals have to come from the
    // declared sizes and not from where the memory ends.
    std::vector<uint8_t> data(chain * 6 + 64, 1);
    const uint8_t* p = data.data();
    struct Case
    {
        const char* what;
        // The upload calls take different arguments, so each row wraps its own call and receives
        // just the id.
        std::function<void(TextureID)> upload;
    };
    // For stride-spaced images the needed size is (count - 1) * stride + chain. Six cube faces
    // need 5 * 340 + 340 = 2040 bytes and get 2039. With a stride of 336 the data would reach, at
    // 2020 bytes, but neighbouring faces would overlap, so the stride itself is refused. The
    // volume needs 4 * 256 = 1024 bytes and gets 512; two cubes need twelve faces and get data for
    // six.
    const Case cases[] = {
        {"2D one byte short", [&](TextureID id)
         { m_Device->UploadTexture2D(id, kTexDim2D, p, chain - 1, 8, 8, kTexFormatRGBA32, 4, 0, 0, 0); }},
        {"cube faces closer than their chain", [&](TextureID id)
         { m_Device->UploadTextureCube(id, p, chain * 6, chain - 4, 8, kTexFormatRGBA32, 4, 0, 0); }},
        {"cube last face past the data", [&](TextureID id)
         { m_Device->UploadTextureCube(id, p, chain * 6 - 1, chain, 8, kTexFormatRGBA32, 4, 0, 0); }},
        {"array last slice past the data",
         [&](TextureID id) {
             // Three slices need 2 * 340 + 340 = 1020 bytes, one more than is declared.
             m_Device->UploadTexture2DArray(id, p, chain * 3 - 1, chain, 8, 8, 3, kTexFormatRGBA32, 4, 0, 0);
         }},
        {"3D depth levels past the data", [&](TextureID id)
         { m_Device->UploadTexture3D(id, p, 8 * 8 * 4 * 2, 8, 8, 4, kTexFormatRGBA32, 1, 0); }},
        {"cube array faces past the data", [&](TextureID id)
         { m_Device->UploadTextureCubeArray(id, p, chain * 6, chain, 8, 2, kTexFormatRGBA32, 4, 0, 0); }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CountingGLES counting(Api());
        const TextureID id = NewId();
        c.upload(id);
        EXPECT_EQ(log.CountContaining("Texture upload refused"), 1u) << c.what;
        // A total of zero also rules out a texture name generated before the check and then left
        // over.
        EXPECT_EQ(counting.Total(), 0u) << c.what;
        EXPECT_EQ(m_Device->FindTexture(id), nullptr) << c.what;
    }
    // The exact size passes.
    const TextureID id = NewId();
    // The boundary case: the last face ends exactly at byte 2040, which must pass without any log
    // message, so the size check may not be off by one.
    LogCapture log;
    m_Device->UploadTextureCube(id, p, chain * 6, chain, 8, kTexFormatRGBA32, 4, 0, 0);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_NE(m_Device->FindTexture(id), nullptr);
    m_Device->DeleteTexture(id);
}

// The first half checks parameters stored on the texture itself, the second half the shared
// sampler objects that take their place when an index from 0 to 3 is given.
TEST_F(GfxDeviceGLESTextureTest, SamplerStateOnTexturesAndInlineSamplers)
{
    ApiGLES& api = Api();
    const TextureID id = NewId();
    const uint8_t texel[4] = {};
    m_Device->UploadTexture2D(id, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    auto parameter = [&](GLenum pname)
    {
        // The query reads whatever is bound on the active unit, so the texture is bound again
        // before each one.
        Bind(id);
        GLint value = 0;
        CallGLES<void(GLenum, GLenum, GLint*)>(api.glGetTexParameteriv, GL_TEXTURE_2D, pname, &value);
        return value;
    };
    ASSERT_EQ(GetGraphicsCaps().maxAnisoLevel, 16);
    // Trilinear without mipmaps is bilinear; anisotropy is capped; shadow mode 0 compares.
    m_Device->SetTextureParams(id, kTexDim2D, 2, 1, 64, 0.0f, 0, 0, 0);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), static_cast<GLint>(GL_LINEAR));
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), static_cast<GLint>(GL_LINEAR));
    EXPECT_EQ(parameter(kGLTextureWrapS), static_cast<GLint>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(parameter(kGLTextureMaxAnisotropy), 16);
    EXPECT_EQ(parameter(kGLTextureCompareMode), static_cast<GLint>(kGLCompareRefToTexture));
    EXPECT_EQ(parameter(kGLTextureCompareFunc), static_cast<GLint>(GL_LEQUAL));
    // Filter 2 stays the same, but the mipmap flag is now 1 and gives the trilinear filter. The
    // last argument, changed from 0 to 1, turns depth comparison off.
    m_Device->SetTextureParams(id, kTexDim2D, 2, 0, 1, 0.0f, 1, 0, 1);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), static_cast<GLint>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(parameter(kGLTextureCompareMode), static_cast<GLint>(GL_NONE));
    {
        CountingGLES counting(api);
        // Neither dimension has a GL texture target to set parameters on, so both calls must end
        // before they reach the driver.
        m_Device->SetTextureParams(id, kTexDimAny, 1, 0, 1, 0.0f, 0, 0, 0);
        m_Device->SetTextureParams(id, static_cast<TextureDimension>(7), 1, 0, 1, 0.0f, 0, 0, 0);
        EXPECT_EQ(counting.Total(), 0u);
    }

    // The four inline samplers, made on first use; an index above 3 binds none.
    ASSERT_TRUE(GetGraphicsCaps().supportsComputeShaders);
    DeviceStateGLES& state = m_Device->GetDeviceState();
    const GLuint texture = m_Device->FindTexture(id)->texture;
    struct Expected
    {
        GLenum filter, wrap;
    };
    // The index works as two bits: bit 0 chooses linear over nearest filtering and bit 1 chooses
    // repeat over clamping, so index 3 is linear with repeat.
    const Expected expected[4] = {{GL_NEAREST, GL_CLAMP_TO_EDGE},
                                  {GL_LINEAR, GL_CLAMP_TO_EDGE},
                                  {GL_NEAREST, GL_REPEAT},
                                  {GL_LINEAR, GL_REPEAT}};
    CountingGLES counting(api);
    // The first pass creates the samplers and the second must find them again, which is why the
    // generate count below is 4 and not 8.
    for (int pass = 0; pass < 2; ++pass)
        for (int index = 0; index < 4; ++index)
        {
            SetTextureOnUnit(state, texture, kTexDim2D, 3, index);
            // GL reports the sampler of the active unit, so this read relies on SetTextureOnUnit
            // leaving unit 3 active.
            const GLint sampler = api.GetInteger(GL_SAMPLER_BINDING);
            ASSERT_NE(sampler, 0);
            GLint filter = 0, wrap = 0;
            auto get = Driver<void(GLuint, GLenum, GLint*)>("glGetSamplerParameteriv");
            get(static_cast<GLuint>(sampler), GL_TEXTURE_MIN_FILTER, &filter);
            get(static_cast<GLuint>(sampler), kGLTextureWrapS, &wrap);
            EXPECT_EQ(filter, static_cast<GLint>(expected[index].filter)) << index;
            EXPECT_EQ(wrap, static_cast<GLint>(expected[index].wrap)) << index;
        }
    EXPECT_EQ(counting.Count("glGenSamplers"), 4u);
    SetTextureOnUnit(state, texture, kTexDim2D, 3, 5);
    EXPECT_EQ(api.GetInteger(GL_SAMPLER_BINDING), 0);
    // Selects 4 again, the index for no inline sampler, before the texture goes away.
    SetTextureOnUnit(state, texture, kTexDim2D, 3, 4);
    m_Device->DeleteTexture(id);
}

// Covers deletion at two levels, the call layer's and the device's with its table of units, and
// then textures whose GL name belongs to someone else.
TEST_F(GfxDeviceGLESTextureTest, DeletionUnbindsEveryUnitAndNativeTexturesStayTheirOwners)
{
    ApiGLES& api = Api();
    // The call layer's deletion: bound on units 0 and 5, unit 3 active.
    GLuint texture = api.GenTexture();
    api.BindTextureOnUnit(0, texture, kTexDim2D);
    api.BindTextureOnUnit(5, texture, kTexDim2D);
    api.ActiveTexture(3);
    api.DeleteTexture(texture);
    // DeleteTexture changes the caller's variable to -1, so the old name cannot be used again by
    // accident.
    EXPECT_EQ(texture, static_cast<GLuint>(-1));
    // The units are visited to unbind the texture, yet the unit that was active before must be
    // active again afterwards.
    EXPECT_EQ(api.GetInteger(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + 3));
    for (GLenum unit : {0u, 5u})
    {
        // This goes to the driver directly and past the call layer's own active-unit call. Unit 3
        // is made active again after the loop by the same route, so the driver ends on the unit
        // the call layer last set.
        CallGLES<void(GLenum)>(api.glActiveTexture, GL_TEXTURE0 + unit);
        EXPECT_EQ(api.GetInteger(GL_TEXTURE_BINDING_2D), 0) << unit;
    }
    CallGLES<void(GLenum)>(api.glActiveTexture, GL_TEXTURE0 + 3);

    // The device's deletion empties the table entries, so the next bind on those units goes through.
    const TextureID id = NewId();
    const uint8_t texel[4] = {};
    m_Device->UploadTexture2D(id, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    GfxTextureParam bindings[2];
    bindings[0].texture = bindings[1].texture = id;
    bindings[0].textureUnit = 0;
    bindings[1].textureUnit = 5;
    DeviceStateGLES& state = m_Device->GetDeviceState();
    {
        CountingGLES counting(api);
        m_Device->SetTextures(kShaderFragment, 2, bindings);
        // The repeated call finds both units already holding the texture and must add no bind.
        m_Device->SetTextures(kShaderFragment, 2, bindings);
        EXPECT_EQ(counting.Count("glBindTexture"), 1u) << "unit 0 held it from the upload; unit 5 bound once";
    }
    // The name is read before the deletion because the record, which holds it, is gone afterwards.
    const GLuint deleted = m_Device->FindTexture(id)->texture;
    m_Device->DeleteTexture(id);
    for (int unit : {0, 5})
    {
        // An emptied entry holds -1 rather than 0, so a later request to bind 0 also differs from
        // it and is sent to the driver.
        EXPECT_EQ(state.textureUnits[unit].texture, static_cast<GLuint>(-1));
        EXPECT_EQ(state.textureUnits[unit].inlineSampler, 4);
        EXPECT_EQ(state.textureUnits[unit].dimension, 0);
    }
    {
        // The driver may hand the name out again: binding it on an emptied unit must go through.
        // (The core profile refuses the stale name itself; only the call matters here.)
        CountingGLES counting(api, true);
        SetTextureOnUnit(state, deleted, kTexDim2D, 5, 4);
        EXPECT_EQ(Args(counting, "glBindTexture"), (std::vector<int64_t>{GL_TEXTURE_2D, deleted}));
        DrainGLErrors(api);
        // An unknown id binds 0 as a 2D texture.
        counting.Reset();
        m_Device->SetTextures(kShaderFragment, 1, &bindings[1]);
        EXPECT_EQ(Args(counting, "glBindTexture"), (std::vector<int64_t>{GL_TEXTURE_2D, 0}));
    }

    // A native texture stays alive after it is unregistered; deleting the id then does nothing.
    GLuint native = 0;
    CallGLES<void(GLsizei, GLuint*)>(api.glGenTextures, 1, &native);
    // glGenTextures just reserves a name; it becomes a texture when first bound. Without this bind
    // glIsTexture would say false below, and the ownership checks would prove nothing.
    CallGLES<void(GLenum, GLuint)>(api.glBindTexture, GL_TEXTURE_2D, native);
    CallGLES<void(GLenum, GLuint)>(api.glBindTexture, GL_TEXTURE_2D, 0);
    const TextureID nativeId = NewId();
    m_Device->RegisterNativeTexture(nativeId, static_cast<intptr_t>(native), kTexDim2D);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(nativeId), reinterpret_cast<void*>(uintptr_t(native)));
    m_Device->UnregisterNativeTexture(nativeId);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(nativeId), nullptr);
    // The id is unknown by now, so the call must neither fail nor touch the GL texture.
    m_Device->DeleteTexture(nativeId);
    auto isTexture = Driver<GLboolean(GLuint)>("glIsTexture");
    EXPECT_TRUE(isTexture(native));
    // Deleting a registered id leaves the owner's texture too.
    m_Device->RegisterNativeTexture(nativeId, static_cast<intptr_t>(native), kTexDim2D);
    m_Device->DeleteTexture(nativeId);
    EXPECT_TRUE(isTexture(native));
    // The test created this texture and is its owner, so it deletes it with the driver's own call.
    CallGLES<void(GLsizei, const GLuint*)>(api.glDeleteTextures, 1, &native);
}

// First a real copy of two levels, checked by reading pixels, then a larger copy between layered
// textures, checked through the recorded arguments, and last a device without image copies.
TEST_F(GfxDeviceGLESTextureTest, RegionCopiesGoLevelBySliceWithShiftedSizes)
{
    ApiGLES& api = Api();
    const TextureID source = NewId(), destination = NewId();
    // Level 0 takes 8 * 4 * 4 = 128 bytes and level 1 takes 4 * 2 * 4 = 32, so level 1 starts at
    // byte 128.
    std::vector<uint8_t> data = Bytes(8 * 4 * 4 + 4 * 2 * 4, 1);
    m_Device->UploadTexture2D(source, kTexDim2D, data.data(), data.size(), 8, 4, kTexFormatRGBA32, 2, 0, 0,
                              0);
    std::vector<uint8_t> zeros(data.size(), 0);
    m_Device->UploadTexture2D(destination, kTexDim2D, zeros.data(), zeros.size(), 8, 4, kTexFormatRGBA32, 2,
                              0, 0, 0);
    ApiGLES::TextureCopyGLES copy;
    copy.source = m_Device->FindTexture(source)->texture;
    copy.destination = m_Device->FindTexture(destination)->texture;
    copy.width = 8;
    copy.height = 4;
    copy.mipCount = 2;
    {
        CountingGLES counting(api, true);
        api.CopyTextureRegions(copy);
        ASSERT_EQ(counting.CallsOf("glCopyImageSubData").size(), 2u);
        const std::vector<int64_t> level1 = Args(counting, "glCopyImageSubData", 1);
        // The last three arguments are width, height and depth of the copied region: 8 x 4 shifted
        // by one level is 4 x 2, with a depth of 1.
        EXPECT_EQ(std::vector<int64_t>(level1.begin() + 12, level1.end()), (std::vector<int64_t>{4, 2, 1}));
    }
    Bind(destination);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, 32),
              std::vector<uint8_t>(data.begin() + 128, data.end()));

    // Slices of an array into a 3D destination: depth shifts with the level, at least 1.
    copy.sourceDimension = kTexDim2DArray;
    copy.destinationDimension = kTexDim3D;
    copy.width = 8;
    copy.height = 8;
    copy.depth = 2;
    copy.sliceCount = 3;
    copy.mipCount = 3;
    {
        // Recorded only: the names are not arrays or volumes.
        void* real = api.glCopyImageSubData;
        // The empty function keeps the driver from raising errors about these 2D names. It goes in
        // before the recorder is made, so the recorder sits in front of it, and the real pointer
        // returns after the recorders are gone.
        api.glCopyImageSubData =
            reinterpret_cast<void*>(+[](GLuint, GLenum, GLint, GLint, GLint, GLint, GLuint, GLenum, GLint,
                                        GLint, GLint, GLint, GLsizei, GLsizei, GLsizei) {});
        {
            CountingGLES counting(api, true);
            api.CopyTextureRegions(copy);
            const std::vector<CountingGLES::Call> calls = counting.CallsOf("glCopyImageSubData");
            // Three slices times three levels. The levels run fastest: calls 0 to 2 are slice 0 at
            // levels 0 to 2, call 3 is slice 1 at level 0, and call 4 is slice 1 at level 1 with
            // width 8 >> 1 = 4.
            ASSERT_EQ(calls.size(), 9u);
            EXPECT_EQ(calls[2].arguments[2], 2);  // source level
            EXPECT_EQ(calls[2].arguments[14], 1); // depth 2 >> 2, at least 1
            EXPECT_EQ(calls[1].arguments[14], 1);
            EXPECT_EQ(calls[0].arguments[14], 2);
            EXPECT_EQ(calls[3].arguments[5], 1); // slice 1 as the source z
            EXPECT_EQ(calls[4].arguments[12], 4);
        }
        // With the capability off the copy must do nothing at all, even though the function
        // pointer is still set.
        FakeCaps([](GraphicsCaps& caps) { caps.gles.hasCopyImage = false; });
        {
            CountingGLES counting(api, true);
            api.CopyTextureRegions(copy);
            EXPECT_EQ(counting.Total(), 0u);
        }
        api.glCopyImageSubData = real;
    }
    RealCaps();
    m_Device->DeleteTexture(source);
    m_Device->DeleteTexture(destination);
}

// The sparse-texture driver calls llvmpipe lacks: 256 x 256 pages, three sparse levels.
GLint s_SparseLevels = 3;
// Holds the driver's own function while the fake is installed, so that the fake can pass on the
// queries it does not answer.
void* s_RealGetTexParameteriv = nullptr;
// Writes exactly one value: 256 for either page dimension and 0 for any other query, whatever
// target and format are asked about.
void FakeGetInternalformativ(GLenum, GLenum, GLenum pname, GLsizei, GLint* value)
{
    *value = pname == kGLVirtualPageSizeX || pname == kGLVirtualPageSizeY ? 256 : 0;
}
void FakeGetTexParameteriv(GLenum target, GLenum pname, GLint* value)
{
    if (pname == kGLNumSparseLevels)
        *value = s_SparseLevels;
    else
        reinterpret_cast<void (*)(GLenum, GLenum, GLint*)>(s_RealGetTexParameteriv)(target, pname, value);
}
// Commits nothing; it gives the recorder a function to stand in front of, and the test reads the
// arguments from there.
void FakeTexPageCommitment(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean) {}

// Replaces three driver entry points, then follows a sparse texture through creation, committing
// and releasing a tile, and an upload into the tail of small levels.
TEST_F(GfxDeviceGLESTextureTest, SparseTexturesCommitTheirTailAndTilePages)
{
    ApiGLES& api = Api();
    // The test puts a null pointer back at the end, which is right just as long as the driver does
    // not offer this function itself.
    ASSERT_EQ(api.glTexPageCommitment, nullptr) << "llvmpipe has grown sparse textures";
    void* realInternalformat = api.glGetInternalformativ;
    // Must be saved before the fake goes in: afterwards the pointer would lead to the fake, which
    // would then call itself without end.
    s_RealGetTexParameteriv = api.glGetTexParameteriv;
    api.glGetInternalformativ = reinterpret_cast<void*>(&FakeGetInternalformativ);
    api.glGetTexParameteriv = reinterpret_cast<void*>(&FakeGetTexParameteriv);
    api.glTexPageCommitment = reinterpret_cast<void*>(&FakeTexPageCommitment);

    {
        LogCapture log;
        // The width 1000 lies between 3 * 256 = 768 and 4 * 256 = 1024, so it is no whole number
        // of pages. The refusal shows as a tile size of 1 x 1 together with the logged message.
        const SparseTextureInfo tiles =
            m_Device->CreateSparseTexture(NewId(), 1000, 1024, kTexFormatRGBA32, 11, 0);
        EXPECT_EQ(tiles.tileWidth, 1);
        EXPECT_EQ(tiles.tileHeight, 1);
        EXPECT_TRUE(
            log.Contains("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format "
                         "is 256x256; trying to create texture of size 1000x1024"));
    }

    const TextureID id = NewId();
    {
        CountingGLES counting(api, true);
        // 1024 is four pages of 256, and the eleven levels run from 1024 down to 1.
        const SparseTextureInfo tiles =
            m_Device->CreateSparseTexture(id, 1024, 1024, kTexFormatRGBA32, 11, 0);
        DrainGLErrors(api); // llvmpipe does not know GL_TEXTURE_SPARSE_ARB
        EXPECT_EQ(tiles.tileWidth, 256);
        EXPECT_EQ(tiles.tileHeight, 256);
        EXPECT_EQ(Args(counting, "glTexStorage2D"),
                  (std::vector<int64_t>{GL_TEXTURE_2D, 11, 0x8058, 1024, 1024}));
        // The whole tail from level 3 at once.
        EXPECT_EQ(Args(counting, "glTexPageCommitment"),
                  (std::vector<int64_t>{GL_TEXTURE_2D, 3, 0, 0, 0, 128, 128, 1, 1}));

        std::vector<uint8_t> tile(256 * 256 * 4, 9);
        counting.Reset();
        // Tile coordinates count pages: tile (1, 2) starts at pixel (256, 512). Its page has to be
        // committed for the pixels to have memory behind them, and the last argument is the length
        // of a row in bytes.
        m_Device->UploadSparseTextureTile(id, 1, 2, 0, tile.data(), tile.size(), 256 * 4);
        EXPECT_EQ(Args(counting, "glTexPageCommitment"),
                  (std::vector<int64_t>{GL_TEXTURE_2D, 0, 256, 512, 0, 256, 256, 1, 1}));
        const std::vector<int64_t> upload = Args(counting, "glTexSubImage2D");
        ASSERT_EQ(upload.size(), 9u);
        EXPECT_EQ(std::vector<int64_t>(upload.begin(), upload.begin() + 6),
                  (std::vector<int64_t>{GL_TEXTURE_2D, 0, 256, 512, 256, 256}));

        counting.Reset();
        // A null pointer releases the tile: the same region is sent with 0 as its last argument,
        // and no pixels follow.
        m_Device->UploadSparseTextureTile(id, 1, 2, 0, nullptr, 0, 0);
        EXPECT_EQ(Args(counting, "glTexPageCommitment"),
                  (std::vector<int64_t>{GL_TEXTURE_2D, 0, 256, 512, 0, 256, 256, 1, 0}));
        EXPECT_EQ(counting.Count("glTexSubImage2D"), 0u);

        // Level 4 lies in the packed tail: uploaded clamped to its 64 x 64, nothing committed.
        counting.Reset();
        // Level 4 is 1024 >> 4 = 64 pixels wide, less than a tile, so the upload has to shrink to
        // the level; a full 256 x 256 rectangle would lie outside it.
        m_Device->UploadSparseTextureTile(id, 0, 0, 4, tile.data(), tile.size(), 64 * 4);
        EXPECT_EQ(counting.Count("glTexPageCommitment"), 0u);
        const std::vector<int64_t> tail = Args(counting, "glTexSubImage2D");
        ASSERT_EQ(tail.size(), 9u);
        EXPECT_EQ(std::vector<int64_t>(tail.begin(), tail.begin() + 6),
                  (std::vector<int64_t>{GL_TEXTURE_2D, 4, 0, 0, 64, 64}));
    }

    // Deleted while the replaced functions are still in place; the real pointers go back after
    // that, before TearDown uses the device.
    m_Device->DeleteTexture(id);
    EXPECT_EQ(m_Device->FindSparseTexture(id), nullptr);
    api.glGetInternalformativ = realInternalformat;
    api.glGetTexParameteriv = s_RealGetTexParameteriv;
    api.glTexPageCommitment = nullptr;
}
} // namespace

namespace
{
// The road of a threaded player: the upload is copied into the client's stream, the worker performs
// it on the OpenGL device, and the texture's GL name comes back inside the client's ownership.
TEST(GfxDeviceGLESThreadedTextures, AnUploadThroughTheThreadedClientReachesTheGLTexture)
{
    ASSERT_TRUE(s_Software);
    // This test has no fixture to keep the capabilities, so it saves them itself and puts them
    // back at the end.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GfxDevice* client = CreateTestClientGLES(kGfxCreateThreaded);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(GetGfxThreadingMode(), 1);

    const TextureID id = client->CreateTextureId();
    std::vector<uint8_t> pixels = Bytes(4 * 2 * 4, 5);
    const std::vector<uint8_t> expected = pixels;
    client->BeginFrame();
    client->UploadTexture2D(id, kTexDim2D, pixels.data(), pixels.size(), 4, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    // Clearing the source straight after the call proves the copy: had the client kept only the
    // pointer, the worker could upload zeros and the read-back would differ from expected.
    std::fill(pixels.begin(), pixels.end(), 0); // the stream holds its own copy
    client->SetTextureParams(id, kTexDim2D, 1, 1, 1, 0.0f, 0, 0, 2);
    client->EndFrame();
    client->PresentFrame(0);
    client->BeginFrame();
    client->EndFrame();

    // From here to the release this thread, and not the worker, may use the GL context. The name
    // query and the direct GL calls below depend on that.
    client->AcquireThreadOwnership();
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(client->GetNativeTexturePointer(id)));
    ApiGLES* api = GetApiGLES();
    ASSERT_NE(api, nullptr);
    ASSERT_NE(name, 0u);
    api->BindTextureOnUnit(0, name, kTexDim2D);
    EXPECT_EQ(ReadLevel(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, expected.size()), expected);
    GLint filter = 0;
    CallGLES<void(GLenum, GLenum, GLint*)>(api->glGetTexParameteriv, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                                           &filter);
    // Filter 1 without mipmaps arrives as GL_LINEAR, so the parameter call made it through the
    // stream after the upload it belongs to.
    EXPECT_EQ(filter, static_cast<GLint>(GL_LINEAR));
    // Unbound before the context goes back, so the worker does not inherit the test's binding on
    // unit 0.
    api->BindTextureOnUnit(0, 0, kTexDim2D);
    client->ReleaseThreadOwnership();

    // Sent through the client again after the release, so the worker carries out the deletion in
    // stream order.
    client->DeleteTexture(id);
    DestroyTestClientGLES();
    // Restored last, once the client is gone, so that nothing still running can see the
    // capabilities change.
    GetGraphicsCaps() = savedCaps;
}
} // namespace
