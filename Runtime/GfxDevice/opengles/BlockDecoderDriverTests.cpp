// Our CPU block decoders beside the driver's own: random blocks uploaded to Mesa's llvmpipe as
// compressed textures and read back decoded must equal what we decode, so every mode, partition
// and anchor table is checked against an independent decoder.
#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Textures/Formats/TextureDecompression.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using PFNGenTextures = void (*)(GLsizei, GLuint*);
using PFNBindTexture = void (*)(GLenum, GLuint);
using PFNDeleteTextures = void (*)(GLsizei, const GLuint*);
using PFNCompressedTexImage2D = void (*)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
using PFNGetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void*);
using PFNPixelStorei = void (*)(GLenum, GLint);
using PFNGetError = GLenum (*)();

constexpr int kSize = 64; // 256 blocks per format
constexpr int kBlocks = (kSize / 4) * (kSize / 4);

class BlockDecoderDriverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Software);
        m_Arguments = {"player"};
        SetupCommandLine(1, m_Arguments.data());
        ResetGLContextTablesForTests();
        ASSERT_EQ(CreateMasterGraphicsContext(12), 12);
        api.Init(GetMasterGraphicsContext()->identifier, 12);
    }
    void TearDown() override
    {
        SetApiGLES(nullptr);
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
    }
    template <typename Fn>
    Fn Get(void* slot)
    {
        return reinterpret_cast<Fn>(slot);
    }

    // The driver's decode of the blocks as a kSize x kSize image of the given read-back type.
    template <typename T>
    std::vector<T> DriverDecode(GLenum internalFormat, const std::vector<uint8_t>& blocks, GLenum type)
    {
        GLuint texture = 0;
        Get<PFNGenTextures>(api.glGenTextures)(1, &texture);
        Get<PFNBindTexture>(api.glBindTexture)(GL_TEXTURE_2D, texture);
        Get<PFNCompressedTexImage2D>(api.glCompressedTexImage2D)(GL_TEXTURE_2D, 0, internalFormat, kSize, kSize,
                                                                 0, static_cast<GLsizei>(blocks.size()),
                                                                 blocks.data());
        std::vector<T> pixels(static_cast<size_t>(kSize) * kSize * 4);
        Get<PFNPixelStorei>(api.glPixelStorei)(GL_PACK_ALIGNMENT, 1);
        auto getTexImage = reinterpret_cast<PFNGetTexImage>(host::GetGLHost().GetProcAddress("glGetTexImage", false));
        getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, pixels.data());
        EXPECT_EQ(Get<PFNGetError>(api.glGetError)(), 0u);
        Get<PFNDeleteTextures>(api.glDeleteTextures)(1, &texture);
        return pixels;
    }

    ApiGLES api;
    std::vector<const char*> m_Arguments;
};

std::vector<uint8_t> RandomBlocks(int blockBytes, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> blocks(static_cast<size_t>(kBlocks) * blockBytes);
    for (uint8_t& b : blocks)
        b = static_cast<uint8_t>(random());
    return blocks;
}

TEST_F(BlockDecoderDriverTest, EightBitBlockFormatsMatchTheDriver)
{
    struct Case
    {
        int32_t format;
        GLenum internalFormat;
        int blockBytes;
        int channels; // compared channels; the driver reads one- and two-channel formats with 0 and 1 fill
        int tolerance;
    };
    // Tolerances, fixed before comparing: our interpolated DXT colours divide thirds with truncation
    // where the driver rounds (one step); our interpolated 8-value channels (DXT5 alpha, BC4, BC5)
    // round sevenths and fifths with the +3 and +2 offsets where the driver rounds its own way (two
    // steps). BC7 has one definition and must match exactly.
    const Case cases[] = {
        {kTexFormatDXT1, 0x83F1, 8, 4, 1}, {kTexFormatDXT3, 0x83F2, 16, 4, 1}, {kTexFormatDXT5, 0x83F3, 16, 4, 2},
        {kTexFormatBC4, 0x8DBB, 8, 1, 2},  {kTexFormatBC5, 0x8DBD, 16, 2, 2},  {kTexFormatBC7, 0x8E8C, 16, 4, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> blocks = RandomBlocks(c.blockBytes, 1000 + c.format);
        for (int b = 0; b < kBlocks; ++b)
        {
            uint8_t* block = blocks.data() + static_cast<size_t>(b) * c.blockBytes;
            uint8_t* color = block + (c.blockBytes == 16 ? 8 : 0);
            // The driver decodes the colour part of DXT3 and DXT5 with four colours whatever the
            // endpoint order; ours keeps the three-colour rule there, so those blocks are made
            // four-colour ones.
            if ((c.format == kTexFormatDXT3 || c.format == kTexFormatDXT5) &&
                (color[0] | (color[1] << 8)) <= (color[2] | (color[3] << 8)))
            {
                std::swap(color[0], color[2]);
                std::swap(color[1], color[3]);
                if (color[0] == color[2] && color[1] == color[3])
                    color[0] ^= 1;
            }
            // Every mode in turn (the mode is the lowest set bit of the first byte); the empty-mode
            // rule is ours alone.
            if (c.format == kTexFormatBC7)
            {
                const int mode = b % 8;
                block[0] = static_cast<uint8_t>((block[0] & ~((2u << mode) - 1)) | (1u << mode));
            }
        }
        std::vector<uint8_t> ours(static_cast<size_t>(kSize) * kSize * 4);
        ASSERT_TRUE(DecompressNativeTextureFormat(c.format, kTexFormatRGBA32, kSize, kSize, blocks.data(), kSize,
                                                  ours.data()));
        const std::vector<uint8_t> driver = DriverDecode<uint8_t>(c.internalFormat, blocks, GL_UNSIGNED_BYTE);
        int mismatches = 0;
        for (int p = 0; p < kSize * kSize && mismatches < 5; ++p)
            for (int ch = 0; ch < c.channels; ++ch)
                if (std::abs(ours[p * 4 + ch] - driver[p * 4 + ch]) > c.tolerance)
                {
                    ADD_FAILURE() << "format " << c.format << " pixel (" << p % kSize << ", " << p / kSize
                                  << ") channel " << ch << ": ours " << int(ours[p * 4 + ch]) << ", driver "
                                  << int(driver[p * 4 + ch]);
                    ++mismatches;
                    break;
                }
    }
}

TEST_F(BlockDecoderDriverTest, HalfFloatBlocksMatchTheDriver)
{
    std::vector<uint8_t> blocks = RandomBlocks(16, 2024);
    // Every mode in turn; reserved modes are left to our own rule (opaque black).
    constexpr uint8_t kModes[14] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
    for (int b = 0; b < kBlocks; ++b)
    {
        uint8_t* block = blocks.data() + static_cast<size_t>(b) * 16;
        const uint8_t mode = kModes[b % 14];
        block[0] = static_cast<uint8_t>((block[0] & (mode < 2 ? ~3u : ~31u)) | mode);
    }
    std::vector<float> ours(static_cast<size_t>(kSize) * kSize * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAFloat, kSize, kSize, blocks.data(),
                                              kSize, ours.data()));
    const std::vector<float> driver = DriverDecode<float>(0x8E8F, blocks, GL_FLOAT);
    int mismatches = 0;
    for (int p = 0; p < kSize * kSize && mismatches < 5; ++p)
        for (int ch = 0; ch < 3; ++ch)
            if (ours[p * 4 + ch] != driver[p * 4 + ch])
            {
                const uint8_t* block = blocks.data() + ((p / kSize / 4) * (kSize / 4) + (p % kSize) / 4) * 16;
                ADD_FAILURE() << "pixel (" << p % kSize << ", " << p / kSize << ") channel " << ch << " mode byte "
                              << int(block[0] & 31) << ": ours " << ours[p * 4 + ch] << ", driver "
                              << driver[p * 4 + ch];
                ++mismatches;
                break;
            }
}
} // namespace
