/*
 * Packs small synthetic textures through PackTextures and checks the returned rectangles, the
 * atlas size and format, and the copied contents. The fixture fills each input from a seed, hands
 * out a 4 x 4 atlas to be re-initialised, and turns normalised rectangles back into pixels so that
 * a test can read the atlas where the packer says the input went. Uncompressed results are
 * compared as colours, compressed ones as raw 4 x 4 blocks. The last test drives AtlasNode
 * directly, without textures, to pin down the padding rules.
 */
#include "Runtime/Meshes/TextureAtlas.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class TextureAtlasTest : public TextureDeviceTest
{
protected:
    // A readable texture whose bytes follow the seed, so every texture and level differs.
    Texture2D* MakeTexture(int width, int height, int32_t format, bool mips, uint8_t seed, const char* name = "tex")
    {
        Texture2D* texture = Make<Texture2D>(name);
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTextureCreateMipMaps : 0, 1, -1, 0));
        SharedTextureData& data = *texture->GetTextureData();
        // The product alone repeats every 256 bytes, as 13 * 256 is 0 in a byte. The shifted term
        // adds one per 1024 bytes, which is one row of a 256-wide RGBA32 texture, so neighbouring
        // rows differ and a copy that is off by a row shows.
        for (size_t i = 0; i < data.GetDataSize(); ++i)
            data.GetData()[i] = uint8_t(i * 13 + seed + (i >> 10));
        return texture;
    }
    Texture2D* Atlas()
    {
        // Starts at 4 x 4 ARGB32, smaller than what the successful packs need. A width still at 4
        // afterwards therefore means that the packer did not re-initialise the atlas, which the
        // empty and the refused sets rely on.
        Texture2D* atlas = Make<Texture2D>("atlas");
        EXPECT_TRUE(atlas->InitTexture(4, 4, kTexFormatARGB32, 0, 1, -1, 0));
        return atlas;
    }
    static std::vector<uint32_t> Pixels(const Texture2D& texture, int x, int y, int width, int height, int mip = 0)
    {
        // Goes through colours instead of raw bytes, so that an RGBA32 source and its ARGB32 atlas
        // compare equal although their channels are stored in a different order.
        std::vector<ColorRGBA32> colors(size_t(width) * height);
        EXPECT_TRUE(texture.GetPixels(x, y, width, height, mip, colors.data(), 0));
        std::vector<uint32_t> words(colors.size());
        std::memcpy(words.data(), colors.data(), words.size() * 4);
        return words;
    }
    // The pixel rectangle of a packed rectangle in the atlas.
    static void PixelRect(const Texture2D& atlas, const Rectf& rect, int& x, int& y, int& width, int& height)
    {
        // Adding a half before truncating rounds to the nearest pixel: a product of 255.99998
        // gives 256, where a plain cast would give 255 and shift every later comparison.
        x = int(rect.x * atlas.GetDataWidth() + 0.5f);
        y = int(rect.y * atlas.GetDataHeight() + 0.5f);
        width = int(rect.width * atlas.GetDataWidth() + 0.5f);
        height = int(rect.height * atlas.GetDataHeight() + 0.5f);
    }
    // The bytes of one mip level of the atlas from pixel block row and column (4 x 4 blocks).
    static const uint8_t* Block(const Texture2D& atlas, int level, int x, int y)
    {
        const SharedTextureData& data = *atlas.GetTextureData();
        const int32_t format = data.GetFormat();
        const uint8_t* at = data.GetData();
        int width = atlas.GetDataWidth(), height = atlas.GetDataHeight();
        // Levels lie one after another, so the sizes of the larger ones are skipped. In a 512 x
        // 512 DXT1 atlas level 1 starts after the 131072 bytes of level 0.
        for (int i = 0; i < level; ++i)
        {
            at += ComputeTextureSize(width, height, format);
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
        }
        // For DXT1 and DXT5 only, at 8 and 16 bytes a block. In a 64-wide DXT1 level, x = 8 and y
        // = 4 give (1 * 16 + 2) * 8 = 144 bytes. The divisions round a position inside a block
        // down to the block's start, and a level narrower than 4 pixels still counts as one block
        // wide.
        const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
        return at + (size_t(y / 4) * std::max(width / 4, 1) + x / 4) * blockBytes;
    }
};
} // namespace

TEST_F(TextureAtlasTest, FourEqualTexturesTakeAQuarterOfTheAtlasEachWithTheirPixels)
{
    std::vector<Texture2D*> textures;
    for (uint8_t i = 0; i < 4; ++i)
        textures.push_back(MakeTexture(256, 256, kTexFormatRGBA32, false, uint8_t(i * 61)));
    Texture2D* atlas = Atlas();
    Rectf rects[4];
    ASSERT_TRUE(PackTextures(*atlas, 2048, 4, textures.data(), rects, 0, true, false));
    // Four times 256 x 256 is exactly 512 x 512, so the set fits with no pixel to spare and the
    // packer has to use every quarter.
    EXPECT_EQ(atlas->GetDataWidth(), 512);
    EXPECT_EQ(atlas->GetDataHeight(), 512);
    EXPECT_EQ(atlas->GetFormat(), kTexFormatARGB32);
    EXPECT_TRUE(atlas->IsUploaded());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(rects[i].width, 0.5f);
        EXPECT_FLOAT_EQ(rects[i].height, 0.5f);
        int x, y, w, h;
        PixelRect(*atlas, rects[i], x, y, w, h);
        EXPECT_EQ(Pixels(*atlas, x, y, w, h), Pixels(*textures[i], 0, 0, 256, 256));
        // Different corners alone would still allow a partial overlap. The pixel comparison above
        // covers that, because all copies are done by now and an overlapping one would have
        // overwritten part of its neighbour.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(rects[i].x == rects[j].x && rects[i].y == rects[j].y) << "shares a corner with " << j;
    }
}

TEST_F(TextureAtlasTest, RepeatedAndNullInputsAndAnEmptySet)
{
    Texture2D* a = MakeTexture(32, 16, kTexFormatRGBA32, false, 1);
    Texture2D* b = MakeTexture(16, 16, kTexFormatRGBA32, false, 2);
    // The null and the repeat make caller indices differ from positions in the distinct set: b is
    // input 2 but the second distinct texture. A rectangle written back under the wrong index
    // shows up in the checks below.
    Texture2D* inputs[] = {a, nullptr, b, a};
    Rectf rects[4];
    Texture2D* atlas = Atlas();
    ASSERT_TRUE(PackTextures(*atlas, 2048, 4, inputs, rects, 0, true, false));
    EXPECT_EQ(rects[0].x, rects[3].x);
    EXPECT_EQ(rects[0].y, rects[3].y);
    EXPECT_EQ(rects[0].width, rects[3].width);
    EXPECT_EQ(rects[1].x + rects[1].y + rects[1].width + rects[1].height, 0.0f);
    EXPECT_FALSE(rects[0].x == rects[2].x && rects[0].y == rects[2].y);

    // A negative padding packs as none: the two still lie apart.
    Texture2D* pair[] = {a, b};
    Rectf apart[2];
    ASSERT_TRUE(PackTextures(*Atlas(), 2048, 2, pair, apart, -8, false, false));
    // Two rectangles are disjoint when, on at least one axis, one starts at or after the other's
    // end. Touching edges are allowed, as no padding applies.
    EXPECT_TRUE(apart[0].x >= apart[1].x + apart[1].width || apart[1].x >= apart[0].x + apart[0].width ||
                apart[0].y >= apart[1].y + apart[1].height || apart[1].y >= apart[0].y + apart[0].height);

    // Nothing to pack: the atlas keeps its size and is only finished.
    Texture2D* untouched = Atlas();
    Texture2D* none[] = {nullptr, nullptr};
    Rectf empty[2] = {Rectf(9, 9, 9, 9), Rectf(9, 9, 9, 9)};
    // Cleared after the atlas has been created, so that an upload found below must come from the
    // PackTextures call.
    m_Device.ClearCalls();
    ASSERT_TRUE(PackTextures(*untouched, 2048, 2, none, empty, 0, true, false));
    for (const Rectf& rect : empty)
        EXPECT_EQ(rect.x + rect.y + rect.width + rect.height, 0.0f);
    EXPECT_EQ(untouched->GetDataWidth(), 4);
    EXPECT_TRUE(untouched->IsUploaded());
    EXPECT_FALSE(m_Device.CallsOf("UploadTexture2D").empty());
}

TEST_F(TextureAtlasTest, ASideAboveTheMaximumIsHalvedAndTheAtlasIsThirtyTwoBit)
{
    // 4096 is halved twice to reach 1024, while the side of 64 is within the limit and stays. The
    // two axes are reduced independently, so the proportions of the image are not kept.
    Texture2D* wide = MakeTexture(4096, 64, kTexFormatDXT1, false, 3);
    Texture2D* atlas = Atlas();
    Rectf rect;
    ASSERT_TRUE(PackTextures(*atlas, 1024, 1, &wide, &rect, 0, false, false));
    // Packed as 1024 x 64: the atlas grows to the maximum width to hold it.
    EXPECT_EQ(atlas->GetDataWidth(), 1024);
    EXPECT_FLOAT_EQ(rect.width, 1.0f);
    EXPECT_FLOAT_EQ(rect.height * atlas->GetDataHeight(), 64.0f);
    EXPECT_EQ(atlas->GetFormat(), kTexFormatARGB32) << "halved: no block copy";
}

TEST_F(TextureAtlasTest, TheAtlasFormatFollowsTheInputs)
{
    // The mixed DXT1 and DXT5 pair appears in both orders to show that the result does not depend
    // on which input comes first. The second case differs in mips alone, which is enough to give
    // up the block copy.
    struct Case
    {
        const char* name;
        int32_t firstFormat;
        bool firstMips;
        int32_t secondFormat;
        bool secondMips;
        int32_t atlasFormat;
    } cases[] = {
        {"all DXT1 with mips", kTexFormatDXT1, true, kTexFormatDXT1, true, kTexFormatDXT1},
        {"DXT1 with and without mips", kTexFormatDXT1, true, kTexFormatDXT1, false, kTexFormatARGB32},
        {"DXT1 and DXT5", kTexFormatDXT1, true, kTexFormatDXT5, true, kTexFormatDXT5},
        {"DXT5 and DXT1", kTexFormatDXT5, false, kTexFormatDXT1, false, kTexFormatDXT5},
        {"DXT1 and RGBA32", kTexFormatDXT1, false, kTexFormatRGBA32, false, kTexFormatARGB32},
        {"all 16-bit", kTexFormatARGB4444, false, kTexFormatRGBA4444, false, kTexFormatARGB4444},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* inputs[] = {MakeTexture(64, 64, c.firstFormat, c.firstMips, 5),
                               MakeTexture(32, 32, c.secondFormat, c.secondMips, 9)};
        Texture2D* atlas = Atlas();
        Rectf rects[2];
        ASSERT_TRUE(PackTextures(*atlas, 2048, 2, inputs, rects, 0, true, false));
        EXPECT_EQ(atlas->GetFormat(), c.atlasFormat);
        // One input with mips is enough: in the second case only the first texture has them, and
        // the atlas still gets a chain.
        EXPECT_EQ(atlas->HasMipMap(), c.firstMips || c.secondMips);
        if (!IsCompressedTextureFormat(c.atlasFormat))
            continue;
        // Every level the node walk reaches holds the source's blocks, DXT1 ones widened
        // behind an opaque alpha block in a DXT5 atlas.
        for (int i = 0; i < 2; ++i)
        {
            const Texture2D& source = *inputs[i];
            const uint8_t* sourceLevel = source.GetTextureData()->GetData();
            int x, y, w, h;
            PixelRect(*atlas, rects[i], x, y, w, h);
            // Level 3 is the last at which the 32 x 32 input still covers a whole 4 x 4 block; at
            // level 4 it would be 2 pixels wide. Asking the first input alone is enough, since the
            // compressed cases have the same mip setting on both.
            const int levels = c.firstMips ? 4 : 1;
            for (int level = 0; level < levels; ++level)
            {
                SCOPED_TRACE(level);
                // A corner moves with the level: one at x = 64 on level 0 is at x = 8 on level 3.
                // Only the first block of each level is compared.
                const uint8_t* block = Block(*atlas, level, x >> level, y >> level);
                if (source.GetFormat() == c.atlasFormat)
                    EXPECT_EQ(std::memcmp(block, sourceLevel, c.atlasFormat == kTexFormatDXT1 ? 8 : 16), 0);
                else
                {
                    const uint8_t opaque[8] = {255, 255, 255, 255, 255, 255, 255, 255};
                    EXPECT_EQ(std::memcmp(block, opaque, 8), 0);
                    EXPECT_EQ(std::memcmp(block + 8, sourceLevel, 8), 0);
                }
                // The rectangle's size stands in for the source's own, which holds because nothing
                // was shrunk in these cases. With a scaled input the step to the next source level
                // would be wrong.
                sourceLevel += ComputeTextureSize(w >> level, h >> level, source.GetFormat());
            }
        }
    }
}

TEST_F(TextureAtlasTest, CompressedAtlasesKeepZeroLevelsAndUncompressedOnesRebuildTheirMips)
{
    // A 4 x 4 source has no block at level 1 (its node is 2 pixels there), and the 8 x 8 one none
    // from level 2 on: those blocks stay zero, as compressed mips are never rebuilt.
    Texture2D* inputs[] = {MakeTexture(8, 8, kTexFormatDXT1, true, 7), MakeTexture(4, 4, kTexFormatDXT1, true, 8)};
    Texture2D* atlas = Atlas();
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(*atlas, 2048, 2, inputs, rects, 0, true, false));
    ASSERT_EQ(atlas->GetFormat(), kTexFormatDXT1);
    ASSERT_TRUE(atlas->HasMipMap());
    const uint8_t zero[8] = {};
    int x, y, w, h;
    PixelRect(*atlas, rects[0], x, y, w, h);
    // Level 0 of the 8 x 8 source is four DXT1 blocks, 32 bytes, so its level 1 block follows
    // directly after them.
    const uint8_t* large = inputs[0]->GetTextureData()->GetData() + ComputeTextureSize(8, 8, kTexFormatDXT1);
    EXPECT_EQ(std::memcmp(Block(*atlas, 1, x / 2, y / 2), large, 8), 0) << "level 1 of the 8 x 8 source";
    PixelRect(*atlas, rects[1], x, y, w, h);
    EXPECT_EQ(std::memcmp(Block(*atlas, 1, x / 2, y / 2), zero, 8), 0) << "level 1 of the 4 x 4 source";
    const SharedTextureData& data = *atlas->GetTextureData();
    // Runs from the first block of level 2 to the end of the data, which covers that level and the
    // smaller ones in one pass.
    for (const uint8_t* at = Block(*atlas, 2, 0, 0); at < data.GetData() + data.GetDataSize(); ++at)
        EXPECT_EQ(*at, 0) << "level 2 on, byte " << (at - data.GetData());

    // An uncompressed atlas takes every level from its level 0 when finished.
    Texture2D* rgba = MakeTexture(16, 16, kTexFormatRGBA32, true, 1);
    SharedTextureData& pixels = *rgba->GetTextureData();
    std::memset(pixels.GetData(), 0, pixels.GetDataSize());
    for (size_t i = 0; i < 16 * 16 * 4; i += 4)
        pixels.GetData()[i] = pixels.GetData()[i + 3] = 255; // red level 0, black below
    Texture2D* rebuilt = Atlas();
    Rectf rect;
    ASSERT_TRUE(PackTextures(*rebuilt, 2048, 1, &rgba, &rect, 0, true, false));
    EXPECT_TRUE(rebuilt->HasMipMap());
    // Had the source's own level 1 been copied, these pixels would be transparent black. Averaging
    // a uniformly red level 0 gives red again, so red proves the rebuild.
    const std::vector<uint32_t> level1 = Pixels(*rebuilt, 0, 0, 8, 8, 1);
    const std::vector<uint32_t> red(level1.size(), 0xFF0000FFu);
    EXPECT_EQ(level1, red);
}

TEST_F(TextureAtlasTest, ASetThatDoesNotFitShrinksByThreeQuartersAndFailsAtTheHundredthStep)
{
    // Two 64 x 64 in a 64 x 64 maximum: 64, 48, 36, then 27 fits side by side.
    Texture2D* pair[] = {MakeTexture(64, 64, kTexFormatRGBA32, false, 1), MakeTexture(64, 64, kTexFormatRGBA32, false, 2)};
    Texture2D* atlas = Atlas();
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(*atlas, 64, 2, pair, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    for (const Rectf& rect : rects)
    {
        // Two of 36 need 72 pixels and do not fit in 64, while two of 27 need 54. The exact value
        // also shows that the packer stops at the first step that fits.
        EXPECT_FLOAT_EQ(rect.width, 27.0f / 64.0f);
        EXPECT_FLOAT_EQ(rect.height, 27.0f / 64.0f);
    }

    // Five 4 x 4 textures never fit the smallest atlas (8 x 8) and are never shrunk.
    std::vector<Texture2D*> tiny;
    for (uint8_t i = 0; i < 5; ++i)
        tiny.push_back(MakeTexture(4, 4, kTexFormatRGBA32, false, i));
    Rectf unwritten[5];
    for (Rectf& rect : unwritten)
        rect = Rectf(7, 7, 7, 7);
    Texture2D* refused = Atlas();
    // Four of the textures fill 8 x 8, so the fifth is the one without a place. Sides of 4 are not
    // above 4, hence each shrink step leaves the sizes as they are and the step limit is what ends
    // the search.
    EXPECT_FALSE(PackTextures(*refused, 1, 5, tiny.data(), unwritten, 0, true, false));
    for (const Rectf& rect : unwritten)
        EXPECT_EQ(rect.x, 7.0f);
    EXPECT_EQ(refused->GetDataWidth(), 4) << "the atlas is left as it was";
}

TEST_F(TextureAtlasTest, AnAtlasThatCannotBeInitialisedFails)
{
    // The device allows 32768, the texture class 16384: a 16384-wide source with padding needs a
    // 32768-wide atlas.
    GetGraphicsCaps().maxTextureSize = 32768;
    Texture2D* wide = MakeTexture(16384, 4, kTexFormatRGBA32, false, 1);
    Texture2D* atlas = Atlas();
    Rectf rect(5, 5, 5, 5);
    LogCapture log;
    EXPECT_FALSE(PackTextures(*atlas, 32768, 1, &wide, &rect, 1, true, false));
    EXPECT_TRUE(log.Contains("Unable to init atlas texture"));
    EXPECT_EQ(rect.x, 5.0f);
}

TEST_F(TextureAtlasTest, ADXTSourceWithoutDataIsReportedAndLeftClear)
{
    Texture2D* readable = MakeTexture(16, 16, kTexFormatDXT1, false, 3);
    Texture2D* gone = MakeTexture(16, 16, kTexFormatDXT1, false, 4, "Gone");
    // Readability is switched off before the upload, which then drops the CPU copy; the assertion
    // below makes sure that the case is really set up.
    gone->SetIsReadable(false);
    gone->UploadTexture();
    ASSERT_EQ(gone->GetTextureData(), nullptr);
    Texture2D* inputs[] = {readable, gone};
    Texture2D* atlas = Atlas();
    Rectf rects[2];
    LogCapture log;
    ASSERT_TRUE(PackTextures(*atlas, 2048, 2, inputs, rects, 0, true, false));
    EXPECT_TRUE(log.Contains("Could not read texture data for texture 'Gone'. Make sure that Read/Write access is "
                             "enabled in the texture importer advanced settings\n"));
    // The input without data still counts towards the choice of format, and the block offsets
    // below depend on this one being DXT1.
    ASSERT_EQ(atlas->GetFormat(), kTexFormatDXT1);
    int x, y, w, h;
    PixelRect(*atlas, rects[1], x, y, w, h);
    const uint8_t zero[8] = {};
    for (int by = 0; by < h; by += 4)
        for (int bx = 0; bx < w; bx += 4)
            EXPECT_EQ(std::memcmp(Block(*atlas, 0, x + bx, y + by), zero, 8), 0);
    // The missing source must not stop the others: the readable input is still copied and the call
    // as a whole succeeds.
    PixelRect(*atlas, rects[0], x, y, w, h);
    EXPECT_EQ(std::memcmp(Block(*atlas, 0, x, y), readable->GetTextureData()->GetData(), 8), 0);
}

// The growth steps stop at a maximum that is not a power of two instead of doubling past it.
TEST_F(TextureAtlasTest, AMaximumThatIsNotAPowerOfTwoBoundsBothSides)
{
    // A width of 512 is too narrow for 700, and 1024 is above the limit, so a power of two cannot
    // serve here.
    Texture2D* source = MakeTexture(700, 300, kTexFormatRGBA32, false, 1);
    Texture2D* atlas = Atlas();
    Rectf rect;
    ASSERT_TRUE(PackTextures(*atlas, 1000, 1, &source, &rect, 0, false, false));
    EXPECT_LE(atlas->GetDataWidth(), 1000);
    EXPECT_LE(atlas->GetDataHeight(), 1000);
    // The full size proves that no shrink step was taken; one step would have left 525 x 225.
    EXPECT_FLOAT_EQ(rect.width * atlas->GetDataWidth(), 700.0f);
    EXPECT_FLOAT_EQ(rect.height * atlas->GetDataHeight(), 300.0f);
}

TEST(AtlasNode, PaddingSeparatesNeighboursExceptAtTheRightAndBottomEdges)
{
    // No border flags are set, so each request of 30 takes 32 with its padding, and four of them
    // fill 64 x 64 exactly.
    AtlasNode root(0, 0, 64, 64, 0);
    // Plain pointers into the tree: the root owns the nodes, so they stay valid as long as it
    // lives and are not deleted here.
    std::vector<AtlasNode*> taken;
    for (int i = 0; i < 4; ++i)
    {
        // Insert takes the size by reference and may rewrite it, so each request starts from fresh
        // values.
        float w = 30, h = 30;
        AtlasNode* node = root.Insert(w, h, 2, 2, false, false);
        ASSERT_NE(node, nullptr) << i;
        taken.push_back(node);
    }
    float w = 30, h = 30;
    EXPECT_EQ(root.Insert(w, h, 2, 2, false, false), nullptr) << "full";
    for (size_t i = 0; i < taken.size(); ++i)
        for (size_t j = 0; j < i; ++j)
        {
            const AtlasNode& a = *taken[i];
            const AtlasNode& b = *taken[j];
            const bool apartX = a.x >= b.x + 32 || b.x >= a.x + 32;
            const bool apartY = a.y >= b.y + 32 || b.y >= a.y + 32;
            EXPECT_TRUE(apartX || apartY) << i << " and " << j;
        }

    // The last column needs no padding after it: a full-width request still fits a right-edge leaf.
    AtlasNode edge(0, 0, 64, 64, AtlasNode::kBorderRight | AtlasNode::kBorderBottom);
    float full = 64, half = 30;
    // With padding the request would be 66 wide and miss the 64 available; the right-border flag
    // is what lets it in.
    EXPECT_NE(edge.Insert(full, half, 2, 2, false, false), nullptr);
}
