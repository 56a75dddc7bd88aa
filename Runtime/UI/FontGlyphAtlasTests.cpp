/*
 * Checks how a dynamic font packs glyphs into its texture atlas, grows and rebuilds it, and
 * renders glyph bitmaps, with FreeType called directly as the reference. The fixture puts a
 * recording graphics device in place, so tests read uploads and full-texture clears back from the
 * recorded argument text. It also swaps the script method lookup for one that counts, which is how
 * a test learns that a rebuild was announced. That counter is a static shared by the tests, so it
 * is reset before each measured step. The last test covers width fitting and rich text formatting.
 */
#include "Runtime/UI/FontTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/UI/RichText.h"
#include "Runtime/UI/TextFormatStack.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A glyph as FreeType renders it on its own, for the atlas to be compared with.
struct PeerGlyph
{
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    long horiAdvance = 0;
    std::vector<uint8_t> pixels; // tight rows
};

// Renders one character without hinting. height26 is in 1/64 pixel, because 72 dpi makes a point
// equal a pixel, so 16 pixels is 1024. xx and xy are 16.16 fixed point: xx stretches horizontally
// and xy shifts x by a share of y. If a FreeType step fails, the result keeps zero sizes and no
// pixels.
PeerGlyph RenderWithFreeType(const std::string& path, uint32_t ch, int height26, FT_Fixed xx = 0x10000, FT_Fixed xy = 0)
{
    PeerGlyph glyph;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyph;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
    {
        FT_Matrix matrix{xx, xy, 0, 0x10000};
        // The transform acts when the glyph is loaded, so it has to be set first. It changes the
        // outline and therefore the bitmap, but FreeType leaves metrics.horiAdvance untransformed.
        FT_Set_Transform(face, &matrix, nullptr);
        FT_Set_Char_Size(face, 0, height26, 72, 72);
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_HINTING) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
        {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            glyph.width = int(bitmap.width);
            glyph.rows = int(bitmap.rows);
            glyph.left = face->glyph->bitmap_left;
            glyph.top = face->glyph->bitmap_top;
            glyph.horiAdvance = face->glyph->metrics.horiAdvance;
            // Rows in the FreeType buffer are pitch bytes apart, which can exceed the width;
            // copying width bytes of each row drops that gap.
            for (int y = 0; y < glyph.rows; ++y)
                for (int x = 0; x < glyph.width; ++x)
                    glyph.pixels.push_back(bitmap.buffer[y * bitmap.pitch + x]);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

// A ch of 0 means that nothing matched, which callers assert against before using the size.
struct Found
{
    uint32_t ch = 0;
    int size = 0;
};

// The first character of the list at the first pixel size whose DejaVu Sans bitmap is width x rows.
Found FindGlyphOfSize(const char* characters, int width, int rows)
{
    // Sizes are the outer loop, so the smallest matching size wins and list order only breaks ties
    // within it. Searching keeps the tests free of a hard-coded character and size for the bitmap
    // they need.
    for (int size = 6; size < 80; ++size)
        for (const char* c = characters; *c != '\0'; ++c)
        {
            const PeerGlyph glyph = RenderWithFreeType(DejaVuPath("DejaVuSans.ttf"), uint8_t(*c), size * 64);
            if (glyph.width == width && glyph.rows == rows)
                return {uint8_t(*c), size};
        }
    return {};
}

// Splits at commas and drops one leading space from each part, so "1, 2" gives "1" and "2".
// Reading part[0] of an empty part is allowed for std::string and yields the terminator.
std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ','))
        parts.push_back(part[0] == ' ' ? part.substr(1) : part);
    return parts;
}

// Turns recorded call arguments into integers by position. Pointers become -1 so that later
// arguments keep their index; other text that does not start with a number makes std::stoi throw.
std::vector<int> Numbers(const std::string& arguments)
{
    std::vector<int> numbers;
    for (const std::string& part : SplitArguments(arguments))
        numbers.push_back(part == "ptr" || part == "null" ? -1 : std::stoi(part));
    return numbers;
}

// A function-local static handed out by reference, because the hooks that raise it are plain
// function pointers and cannot capture a fixture member.
int& RebuiltCalls()
{
    static int calls = 0;
    return calls;
}

// Counts the lookup of the method by name, not a call to it. The handle returned is a default one,
// whatever was asked for.
ScriptingMethodHandle CountRebuiltLookups(const char*, const char*, const char*, const char* method, bool)
{
    if (std::string(method) == "InvokeTextureRebuilt_Internal")
        ++RebuiltCalls();
    return ScriptingMethodHandle();
}

// Widens byte by byte, so it suits ASCII only; a multi-byte UTF-8 character would become several
// units. The cast to uint8_t prevents sign extension.
std::u16string Characters(const char* text)
{
    std::u16string units;
    for (const char* c = text; *c != '\0'; ++c)
        units.push_back(char16_t(uint8_t(*c)));
    return units;
}

// 62 characters. The tests that take the first 60 leave out '8' and '9', and those that take 40
// stop at 'n'.
const char* const kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

class GlyphAtlasTest : public FontFolderTest
{
protected:
    static GraphicsCaps Caps(int maxTextureSize)
    {
        GraphicsCaps caps;
        caps.maxTextureSize = maxTextureSize;
        return caps;
    }
    void SetUp() override
    {
        FontFolderTest::SetUp();
        RebuiltCalls() = 0;
        // The whole lookup table is copied before one entry is replaced, so TearDown can restore
        // it with a single assignment.
        m_SavedLookups = GetCommonScriptingClassLookups();
        GetCommonScriptingClassLookups().getMethod = &CountRebuiltLookups;
    }
    void TearDown() override
    {
        // The lookups go back first, so nothing in the rest of the teardown reaches the counting
        // hook.
        GetCommonScriptingClassLookups() = m_SavedLookups;
        FlushTextMeshGenerators();
        FontFolderTest::TearDown();
    }
    // Requests at scale 1. The length goes along explicitly because the text is passed as bare
    // 16-bit units.
    static bool Request(Font& font, const std::u16string& text, int size, int style = 0)
    {
        return font.RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size,
                                               1.0f, style);
    }
    // The sizes of the full-texture clears (x = y = 0 and the atlas size), in order.
    std::vector<std::pair<int, int>> Clears() const
    {
        std::vector<std::pair<int, int>> sizes;
        for (const auto& call : m_Device.CallsOf("UploadTextureSubData2D"))
        {
            const std::vector<int> n = Numbers(call.arguments);
            // Arguments 4 to 7 are x, y, width and height. Glyph uploads start at least one texel
            // in from the atlas corner because of their padding, so x = y = 0 tells a clear apart
            // from a glyph.
            if (n[4] == 0 && n[5] == 0 && n[6] >= 256 && n[7] >= 256)
                sizes.emplace_back(n[6], n[7]);
        }
        return sizes;
    }
    // Declared before m_Current, which refers to it: members are built in this order and destroyed
    // in reverse, so the device outlives its time as the current one.
    RecordingGfxDevice m_Device{kGfxRendererNull, Caps(4096)};
    ScopedCurrentGfxDevice m_Current{m_Device};
    CommonScriptingClassLookups m_SavedLookups;
};
} // namespace

TEST_F(GlyphAtlasTest, TheFirstGlyphIsPlacedAtTheOriginWithItsPaddingAndWideGlyphsStandUp)
{
    Font* font = DynamicFont("Dyn", 16, DejaVuPath("DejaVuSans.ttf"));
    const FontImpl& impl = font->GetImpl();
    EXPECT_EQ(impl.m_TextureWidth, 256u);
    EXPECT_EQ(impl.m_TileSide, 128u);
    const Found tall = FindGlyphOfSize("ABEFHKLNPRTUVXYZbdfhklnpqu", 10, 12);
    ASSERT_NE(tall.ch, 0u) << "no 10 x 12 glyph in DejaVu Sans";
    // Forgets the calls made while the font was created, so that the single upload counted below
    // belongs to the glyph.
    m_Device.ClearCalls();

    ASSERT_TRUE(font->AddCharacterToTexture(int(tall.ch), tall.size, 1.0f, 0));
    ASSERT_EQ(impl.m_UsedRects.size(), 1u);
    EXPECT_EQ(impl.m_UsedRects[0].x, 0);
    EXPECT_EQ(impl.m_UsedRects[0].y, 0);
    // One texel of padding on each side turns the 10 x 12 bitmap into 12 x 14.
    EXPECT_EQ(impl.m_UsedRects[0].width, 12);
    EXPECT_EQ(impl.m_UsedRects[0].height, 14);
    std::vector<std::pair<int, int>> points;
    for (const FontAtlasPoint& point : impl.m_CornerPoints)
        points.emplace_back(point.x, point.y);
    // Placing a rect at the origin uses up that corner and offers two new ones: its top right (12,
    // 0) and its bottom left (0, 14).
    EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{12, 0}, {0, 14}}));
    const auto uploads = m_Device.CallsOf("UploadTextureSubData2D");
    ASSERT_EQ(uploads.size(), 1u);
    const std::vector<int> n = Numbers(uploads[0].arguments);
    // The first two arguments are skipped. 120 is 10 x 12, the texel count; 1, 1 is the position
    // inside the padding; 10, 12 is the bare bitmap, so the padding itself is not uploaded.
    EXPECT_EQ(std::vector<int>(n.begin() + 2, n.end()), (std::vector<int>{120, 0, 1, 1, 10, 12, 1, 0}));
    Rectf vert;
    Rectf uv;
    // Starts as true so that the check for false proves that GetCharacterInfo wrote it.
    bool flipped = true;
    font->GetCharacterInfo(int(tall.ch), tall.size, 0, 1.0f, vert, uv, flipped);
    EXPECT_FLOAT_EQ(uv.x, 0.0f);
    // The uv rect covers the padding too and runs upwards: it starts at the lower edge, 14/256,
    // and the negative height leads back to 0.
    EXPECT_FLOAT_EQ(uv.y, 14.0f / 256.0f);
    EXPECT_FLOAT_EQ(uv.width, 12.0f / 256.0f);
    EXPECT_FLOAT_EQ(uv.height, -14.0f / 256.0f);
    EXPECT_FALSE(flipped);
    const PeerGlyph peer = RenderWithFreeType(DejaVuPath("DejaVuSans.ttf"), tall.ch, tall.size * 64);
    // The quad grows by the same one-pixel border as the uv rect, so texels and pixels still match
    // one to one: left moves out by 1, top up by 1.
    EXPECT_FLOAT_EQ(vert.x, float(peer.left - 1));
    EXPECT_FLOAT_EQ(vert.y, float(peer.top + 1));
    EXPECT_FLOAT_EQ(vert.width, 12.0f);
    EXPECT_FLOAT_EQ(vert.height, -14.0f);

    // 12 wide and 8 tall: stored as 8 x 12, rotated, read back from the CPU image.
    const Found wide = FindGlyphOfSize("=~m", 12, 8);
    ASSERT_NE(wide.ch, 0u) << "no 12 x 8 glyph in DejaVu Sans";
    // Set before the font is created, because the test reads the pixels back from the texture's
    // CPU image.
    GetGraphicsCaps().updatesTexturesThroughCPUImage = true;
    Font* readable = DynamicFont("Readable", 16, DejaVuPath("DejaVuSans.ttf"));
    m_Device.ClearCalls();
    ASSERT_TRUE(readable->AddCharacterToTexture(int(wide.ch), wide.size, 1.0f, 0));
    GetGraphicsCaps().updatesTexturesThroughCPUImage = false;
    EXPECT_EQ(m_Device.CountOf("UploadTextureSubData2D"), 0u);
    const FontAtlasRect placed = readable->GetImpl().m_UsedRects.back();
    EXPECT_EQ(placed.width, 8 + 2);
    EXPECT_EQ(placed.height, 12 + 2);
    readable->GetCharacterInfo(int(wide.ch), wide.size, 0, 1.0f, vert, uv, flipped);
    EXPECT_TRUE(flipped);
    auto* texture = static_cast<Texture2D*>(static_cast<Texture*>(readable->GetTexture()));
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(0, 0, image));
    const PeerGlyph flat = RenderWithFreeType(DejaVuPath("DejaVuSans.ttf"), wide.ch, wide.size * 64);
    const int ox = placed.x + 1;
    const int oy = placed.y + 1;
    int mismatches = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // Source pixel (x, y) is stored at column 7 - y, row 11 - x. The source's top left (0,
            // 0) therefore lands at (7, 11), the bottom right of the stored 8 x 12 block, and (11,
            // 7) lands at (0, 0).
            const uint8_t stored = image.GetRowPtr(oy + (12 - 1 - x))[ox + (8 - 1 - y)];
            mismatches += stored != flat.pixels[size_t(y * 12 + x)];
        }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(GlyphAtlasTest, TilesFillLeftToRightThenTopToBottomUntilTheLastIsFull)
{
    Font* font = DynamicFont("Tiles", 16, DejaVuPath("DejaVuSans.ttf"));
    const FontImpl& impl = font->GetImpl();
    ASSERT_EQ(impl.m_TileSide, 128u);
    m_Device.ClearCalls();
    std::vector<uint32_t> tiles;
    bool full = false;
    for (const char* c = kLetters; *c != '\0'; ++c)
    {
        const size_t before = m_Device.CountOf("UploadTextureSubData2D");
        // A false return means that the glyph found no place; the loop relies on 60-pixel letters
        // using up the four tiles before the list ends.
        if (!font->AddCharacterToTexture(uint8_t(*c), 60, 1.0f, 0))
        {
            full = true;
            break;
        }
        const auto uploads = m_Device.CallsOf("UploadTextureSubData2D");
        ASSERT_EQ(uploads.size(), before + 1);
        const std::vector<int> n = Numbers(uploads.back().arguments);
        const uint32_t tile = impl.m_TileIndex;
        tiles.push_back(tile);
        // The 256 x 256 atlas is two tiles wide, so index 1 is at (128, 0) and index 2 at (0,
        // 128).
        const int tileX = int(tile % 2) * 128;
        const int tileY = int(tile / 2) * 128;
        EXPECT_GE(n[4], tileX + 1) << *c;
        EXPECT_GE(n[5], tileY + 1) << *c;
        EXPECT_LE(n[4] + n[6], tileX + 128) << *c;
        EXPECT_LE(n[5] + n[7], tileY + 128) << *c;
    }
    EXPECT_TRUE(full);
    EXPECT_EQ(impl.m_TileIndex, 3u);
    // Sorted indices show that packing does not return to an earlier tile, and the set below shows
    // that none is skipped.
    EXPECT_TRUE(std::is_sorted(tiles.begin(), tiles.end()));
    EXPECT_EQ(std::set<uint32_t>(tiles.begin(), tiles.end()), (std::set<uint32_t>{0, 1, 2, 3}));
}

TEST_F(GlyphAtlasTest, AFullAtlasGrowsByTheObservedDensityAndRendersThisFramesGlyphsAgain)
{
    const std::u16string big = Characters(std::string(kLetters).substr(0, 60).c_str());

    // An atlas whose last tile is full and whose map holds glyphs of total size x size 45000
    // (used in an earlier frame), a request of area 150000: 256 x 256 grows to 256 x 512, then
    // 512 x 512, before one rebuild.
    auto fill = [](Font& font) {
        // Puts the packer on the last tile with one rect covering all of it, so the next glyph
        // cannot be placed without growing. The glyph map is left alone, since the density is
        // taken from it.
        font.GetImpl().m_TileIndex = 3;
        font.GetImpl().m_UsedRects = {FontAtlasRect{0, 0, 128, 128}};
    };
    Font* dense = DynamicFont("Dense", 16, DejaVuPath("DejaVuSans.ttf"));
    // Entries are added without rendering: 50 glyphs of 30 x 30 make 45000. Against 65536 texels
    // that is about 0.69 glyph pixels a texel, so 60 glyphs of 50 x 50, or 150000, need at least
    // some 218000 texels. 256 x 512 has 131072, too few; 512 x 512 has 262144.
    for (int i = 0; i < 50; ++i)
        dense->AddCharacterInfo(Rectf(), Rectf(), 10.0f, 3000 + i, false, 30, 0, 1.0f);
    fill(*dense);
    // Moves on a frame after the entries were added, so they count as old and the rebuild drops
    // them.
    SetFrame(2);
    m_Device.ClearCalls();
    RebuiltCalls() = 0;
    EXPECT_TRUE(Request(*dense, big, 50));
    // A single clear shows that the size in between was passed over without a rebuild.
    EXPECT_EQ(Clears(), (std::vector<std::pair<int, int>>{{512, 512}}));
    EXPECT_EQ(RebuiltCalls(), 1);
    EXPECT_EQ(dense->GetImpl().m_CharacterMap.size(), 60u);
    EXPECT_FALSE(dense->IsCharacterCached(3000, 30, 0, 1.0f));

    // An empty map counts two texels a glyph pixel: 82500 needed, the first rebuild at 256 x 512.
    Font* sparse = DynamicFont("Sparse", 16, DejaVuPath("DejaVuSans.ttf"));
    fill(*sparse);
    m_Device.ClearCalls();
    RebuiltCalls() = 0;
    EXPECT_TRUE(Request(*sparse, big, 50));
    const auto clears = Clears();
    ASSERT_FALSE(clears.empty());
    // Only the first size is pinned, as the estimate may prove too small and lead to more clears.
    // However many there are, the scripts are told once for the request.
    EXPECT_EQ(clears[0], std::make_pair(256, 512));
    EXPECT_EQ(RebuiltCalls(), 1);

    // Glyphs of this frame come back after the rebuild; the others are dropped.
    Font* font = DynamicFont("Frames", 16, DejaVuPath("DejaVuSans.ttf"));
    SetFrame(5);
    ASSERT_TRUE(Request(*font, u"!?", 16));
    SetFrame(6);
    ASSERT_TRUE(Request(*font, u"#$", 16));
    SetFrame(7);
    // Asking for a cached glyph again marks it as used in frame 7. This is what separates '!' from
    // '?', which was last used in frame 5.
    ASSERT_TRUE(Request(*font, u"!", 16));
    RebuiltCalls() = 0;
    ASSERT_TRUE(Request(*font, big, 50));
    EXPECT_TRUE(font->IsCharacterCached('!', 16, 0, 1.0f));
    EXPECT_FALSE(font->IsCharacterCached('?', 16, 0, 1.0f));
    EXPECT_FALSE(font->IsCharacterCached('#', 16, 0, 1.0f));
    // The 60 new glyphs plus '!'.
    EXPECT_EQ(font->GetImpl().m_CharacterMap.size(), 61u);
    EXPECT_EQ(RebuiltCalls(), 1);
}

namespace
{
// Holds the inner font where the callback below can find it, since the callback is registered as a
// plain function pointer and ignores its argument.
Font*& NestedFont()
{
    static Font* font = nullptr;
    return font;
}

void RebuildNestedFont(void*)
{
    const std::u16string big = Characters(std::string(kLetters).substr(0, 60).c_str());
    NestedFont()->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(big.data()), int(big.size()), 50, 1.0f, 0);
}
} // namespace

TEST_F(GlyphAtlasTest, TheScriptsHearOneRebuildPerOuterRebuildNotTheNestedOne)
{
    Font* outer = DynamicFont("Outer", 16, DejaVuPath("DejaVuSans.ttf"));
    NestedFont() = DynamicFont("Inner", 16, DejaVuPath("DejaVuSans.ttf"));
    // The outer rebuild's refresh of text meshes makes the inner font rebuild too.
    GetTextGeneratorCache().push_back({nullptr, 0, &RebuildNestedFont});
    RebuiltCalls() = 0;
    ASSERT_TRUE(Request(*outer, Characters(std::string(kLetters).substr(0, 60).c_str()), 50));
    // Proves that the callback ran and the inner font took its 60 glyphs; without this, a count of
    // 1 could simply mean that no nesting took place.
    EXPECT_EQ(NestedFont()->GetImpl().m_CharacterMap.size(), 60u);
    EXPECT_EQ(RebuiltCalls(), 1);
    // The static outlives the test, so it must not keep pointing at this test's font.
    NestedFont() = nullptr;
}

TEST_F(GlyphAtlasTest, AnAtlasPastTheDeviceLimitFailsAndTheNextRequestStartsAgainAtTheLimit)
{
    GetGraphicsCaps().maxTextureSize = 2048;
    Font* font = DynamicFont("Huge", 16, DejaVuPath("DejaVuSans.ttf"));
    ASSERT_TRUE(Request(*font, u"xy", 16));
    {
        LogCapture log;
        // 40 glyphs at size 500 come to 10,000,000 glyph pixels, more than twice the 4,194,304
        // texels of a 2048 x 2048 texture. The log capture is scoped to this request so that the
        // count covers its messages alone.
        EXPECT_FALSE(Request(*font, Characters(std::string(kLetters).substr(0, 40).c_str()), 500));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "Failed to update dynamic font (Huge) texture; all the needed characters do not fit onto a single "
                  "texture (max size 2048). Try using less text or a smaller font size.");
    }
    const FontImpl& impl = font->GetImpl();
    EXPECT_EQ(impl.m_TextureWidth, 2048u);
    EXPECT_EQ(impl.m_TextureHeight, 2048u);
    // The glyphs it had are kept.
    EXPECT_TRUE(font->IsCharacterCached('x', 16, 0, 1.0f));

    // One new glyph: placed and uploaded against the texture the device has.
    m_Device.ClearCalls();
    ASSERT_TRUE(Request(*font, u"A", 16));
    auto* texture = static_cast<Texture2D*>(static_cast<Texture*>(font->GetTexture()));
    EXPECT_EQ(texture->GetDataWidth(), 2048);
    EXPECT_EQ(texture->GetDataHeight(), 2048);
    const auto uploads = m_Device.CallsOf("UploadTextureSubData2D");
    // At least two uploads are expected: the clear of the rebuilt texture and the glyph. Each must
    // lie inside the texture's real size, which would not hold if the font's recorded size had run
    // ahead of it.
    ASSERT_GE(uploads.size(), 2u);
    for (const auto& call : uploads)
    {
        const std::vector<int> n = Numbers(call.arguments);
        EXPECT_LE(n[4] + n[6], texture->GetDataWidth()) << call.arguments;
        EXPECT_LE(n[5] + n[7], texture->GetDataHeight()) << call.arguments;
    }
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    font->GetCharacterInfo('A', 16, 0, 1.0f, vert, uv, flipped);
    // The uv rect is scaled by the 2048 width. At scale 1 the quad is measured in texels, so
    // multiplying back must give its width.
    EXPECT_FLOAT_EQ(uv.width * 2048.0f, vert.width);
    // The failed request kept 'x', but the rebuild made for 'A' does not bring it back.
    EXPECT_FALSE(font->IsCharacterCached('x', 16, 0, 1.0f));
}

TEST_F(GlyphAtlasTest, GlyphsAreRenderedAsFreeTypeRendersThemWithSynthesizedStylesOnlyWhereTheFaceLacksThem)
{
    Font* regular = DynamicFont("Regular", 16, DejaVuPath("DejaVuSans.ttf"));
    Font* bold = DynamicFont("Bold", 16, DejaVuPath("DejaVuSans-Bold.ttf"));
    struct Case
    {
        Font* font;
        const char* file;
        int size;
        float scale;
        int style;
        FT_Fixed xx;
        FT_Fixed xy;
    };
    // Style bit 1 is bold and bit 2 is italic. 0x14000 is 1.25, the widening for synthesized bold,
    // and 0x4000 is 0.25, the slant for synthesized italic. The bold face already has the weight,
    // so style 1 leaves it unchanged and style 3 adds the slant only.
    const Case cases[] = {
        {regular, "DejaVuSans.ttf", 20, 1.5f, 0, 0x10000, 0},     {regular, "DejaVuSans.ttf", 16, 1.0f, 1, 0x14000, 0},
        {regular, "DejaVuSans.ttf", 16, 1.0f, 2, 0x10000, 0x4000}, {regular, "DejaVuSans.ttf", 33, 1.0f, 3, 0x14000, 0x4000},
        {bold, "DejaVuSans-Bold.ttf", 16, 1.0f, 1, 0x10000, 0},    {bold, "DejaVuSans-Bold.ttf", 16, 1.0f, 3, 0x10000, 0x4000},
    };
    for (const Case& c : cases)
    {
        unsigned width = 0;
        unsigned rows = 0;
        unsigned pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        const uint8_t* pixels = c.font->RenderGlyph('g', c.size, c.scale, c.style, width, rows, pitch, vert, advance);
        ASSERT_NE(pixels, nullptr);
        // The bitmap is made at size times scale: 20 x 1.5 is 30 pixels, or 1920 in 1/64 units.
        const PeerGlyph peer = RenderWithFreeType(DejaVuPath(c.file), 'g', int(float(c.size * c.scale) * 64.0f), c.xx, c.xy);
        // Bitmap sizes stay in scaled pixels, while the quad and the advance are divided by the
        // scale to return to the requested size.
        const float i = 1.0f / c.scale;
        EXPECT_EQ(int(width), peer.width) << c.file << " style " << c.style;
        EXPECT_EQ(int(rows), peer.rows) << c.file << " style " << c.style;
        EXPECT_FLOAT_EQ(vert.x, float(peer.left) * i);
        EXPECT_FLOAT_EQ(vert.y, float(peer.top) * i);
        EXPECT_FLOAT_EQ(vert.height, -float(peer.rows) * i);
        // The advance is rounded to a whole pixel after unscaling. It comes from the untransformed
        // metrics, so synthesized bold does not widen the spacing.
        EXPECT_FLOAT_EQ(advance, std::floor(float(peer.horiAdvance) / 64.0f * i + 0.5f));
        std::vector<uint8_t> tight;
        for (unsigned y = 0; y < rows; ++y)
            tight.insert(tight.end(), pixels + y * pitch, pixels + y * pitch + width);
        EXPECT_EQ(tight, peer.pixels) << c.file << " style " << c.style;
    }

    // Monochrome glyphs come out as 0 or 255 only.
    regular->GetImpl().m_FontRenderingMode = 2;
    unsigned width = 0;
    unsigned rows = 0;
    unsigned pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    const uint8_t* mono = regular->RenderGlyph('@', 24, 1.0f, 0, width, rows, pitch, vert, advance);
    ASSERT_NE(mono, nullptr);
    std::set<int> values;
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < width; ++x)
            values.insert(mono[y * pitch + x]);
    // Both values must occur: an empty bitmap or one left with coverage values of 0 and 1 would
    // fail.
    EXPECT_EQ(values, (std::set<int>{0, 255}));
    regular->GetImpl().m_FontRenderingMode = 0;

    // A space keeps its advance and has no pixels.
    EXPECT_EQ(regular->RenderGlyph(' ', 16, 1.0f, 0, width, rows, pitch, vert, advance), nullptr);
    EXPECT_FLOAT_EQ(advance, std::floor(float(RenderWithFreeType(DejaVuPath("DejaVuSans.ttf"), ' ', 16 * 64).horiAdvance) / 64.0f + 0.5f));
    EXPECT_GT(advance, 0.0f);
}

TEST_F(GlyphAtlasTest, ACharacterNoFaceHasIsAnEmptyGlyphRequestedOnce)
{
    Font* font = DynamicFont("Dyn", 16, DejaVuPath("DejaVuSans.ttf"));
    const std::u16string privateUse(1, char16_t(0xE000));
    m_Device.ClearCalls();
    // Borrows the rebuild counter to count searches for a font face. The unary plus turns the
    // lambda into the function pointer the observer takes.
    SetFontFaceSearchObserverForTests(+[](const FontFaceKey&) { ++RebuiltCalls(); });
    RebuiltCalls() = 0;
    ASSERT_TRUE(Request(*font, privateUse, 16));
    const int searched = RebuiltCalls();
    EXPECT_GT(searched, 0);
    ASSERT_TRUE(Request(*font, privateUse, 16));
    // No further search: the miss is stored as an empty glyph, so a character no face has costs
    // its search once rather than on every request.
    EXPECT_EQ(RebuiltCalls(), searched);
    SetFontFaceSearchObserverForTests(nullptr);
    EXPECT_EQ(font->GetImpl().m_CharacterRects.size(), 1u);
    EXPECT_EQ(font->GetCharacterAdvance(0xE000, 16, 0, 1.0f), 0.0f);
    EXPECT_EQ(m_Device.CountOf("UploadTextureSubData2D"), 0u);
}

TEST_F(GlyphAtlasTest, WithUpdatesThroughTheCPUImageGlyphsAreBlittedAndTheImageUploadedOncePerRequest)
{
    GetGraphicsCaps().updatesTexturesThroughCPUImage = true;
    Font* font = DynamicFont("Image", 32, DejaVuPath("DejaVuSans.ttf"));
    auto* texture = static_cast<Texture2D*>(static_cast<Texture*>(font->GetTexture()));
    EXPECT_TRUE(texture->IsReadable());
    m_Device.ClearCalls();
    ASSERT_TRUE(Request(*font, u"AB", 32));
    EXPECT_EQ(m_Device.CountOf("UploadTextureSubData2D"), 0u);
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 1u);
    // Both glyphs are already cached, so nothing is blitted and the upload count stays at 1.
    ASSERT_TRUE(Request(*font, u"AB", 32));
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 1u);

    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(0, 0, image));
    const PeerGlyph peer = RenderWithFreeType(DejaVuPath("DejaVuSans.ttf"), 'A', 32 * 64);
    Rectf vert;
    Rectf uv;
    bool flipped = false;
    font->GetCharacterInfo('A', 32, 0, 1.0f, vert, uv, flipped);
    ASSERT_FALSE(flipped);
    const int x0 = int(std::lround(uv.x * 256.0f)) + 1;
    // The uv height is negative, so y plus height is the upper edge of the padded rect; adding 1
    // steps over the padding. Rounding guards against a product that falls just below a whole
    // number.
    const int y0 = int(std::lround((uv.y + uv.height) * 256.0f)) + 1;
    int mismatches = 0;
    for (int y = 0; y < peer.rows; ++y)
        for (int x = 0; x < peer.width; ++x)
            mismatches += image.GetRowPtr(y0 + y)[x0 + x] != peer.pixels[size_t(y * peer.width + x)];
    EXPECT_EQ(mismatches, 0);
    GetGraphicsCaps().updatesTexturesThroughCPUImage = false;
}

TEST_F(GlyphAtlasTest, TheCharacterCountThatFitsAWidthAndTheFormatStack)
{
    Font* font = DynamicFont("Fits", 16, DejaVuPath("DejaVuSans.ttf"));
    const std::u16string text = u"Hello";
    ASSERT_TRUE(Request(*font, text, 16));
    std::vector<float> advances;
    float total = 0.0f;
    for (char16_t c : text)
    {
        advances.push_back(font->GetCharacterAdvance(c, 16, 0, 1.0f));
        total += advances.back();
    }
    ASSERT_GT(advances[0], 0.0f);
    const auto* units = reinterpret_cast<const uint16_t*>(text.data());
    struct Case
    {
        float width;
        int expected;
    };
    // The limit is inclusive: a width equal to the sum of the advances still fits. Advances are
    // whole pixels, so taking off 0.5 costs exactly the last character.
    const Case cases[] = {
        {total, 5},
        {total + 100.0f, 5},
        {total - 0.5f, 4},
        {advances[0] + advances[1], 2},
        {advances[0] + advances[1] - 0.5f, 1},
        {0.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font->GetCharacterCountThatFits(units, 5, c.width, 16, 0), c.expected) << c.width;
    EXPECT_EQ(font->GetCharacterCountThatFits(units, 0, 0.0f, 16, 0), 0);
    const std::u16string withEmpty = u"H\uE000";
    // A character without a glyph makes the result -1 instead of a partial count, although the
    // width of 1000 is ample.
    EXPECT_EQ(font->GetCharacterCountThatFits(reinterpret_cast<const uint16_t*>(withEmpty.data()), 2, 1000.0f, 16, 0), -1);

    TextFormatStack stack(0, 16, 0xFFFFFFFFu);
    RichTextTag tag;
    // All values are filled in from the start, so the steps also show that a tag changes only what
    // its flags select.
    tag.color = 0x112233FFu;
    tag.size = 40;
    tag.material = 3;
    struct TagCase
    {
        uint32_t flags;
        int style;
        uint32_t color;
        int size;
        int material;
        size_t depth;
    };
    // Flags 1 and 2 add style bits, 4 sets the color, 8 the size and 16 the material. Each opening
    // tag pushes a copy of the current format, so depth rises from 1 to 6. 0x8000 pops one level,
    // with or without a kind beside it: the material returns to 0, then the size to 16, then the
    // color to white. Flag 32 changes no value but still pushes, so that its closing tag has a
    // level to remove.
    const TagCase steps[] = {
        {1, 1, 0xFFFFFFFFu, 16, 0, 2},      {2, 3, 0xFFFFFFFFu, 16, 0, 3},   {4, 3, 0x112233FFu, 16, 0, 4},
        {8, 3, 0x112233FFu, 40, 0, 5},      {16, 3, 0x112233FFu, 40, 3, 6}, {0x8000, 3, 0x112233FFu, 40, 0, 5},
        {0x8000 | 8, 3, 0x112233FFu, 16, 0, 4}, {0x8000, 3, 0xFFFFFFFFu, 16, 0, 3}, {32, 3, 0xFFFFFFFFu, 16, 0, 4},
    };
    for (const TagCase& step : steps)
    {
        tag.flags = step.flags;
        stack.ApplyTag(tag);
        EXPECT_EQ(stack.Current().style, step.style) << step.flags;
        EXPECT_EQ(stack.Current().color, step.color) << step.flags;
        EXPECT_EQ(stack.Current().size, step.size) << step.flags;
        EXPECT_EQ(stack.Current().material, step.material) << step.flags;
        EXPECT_EQ(stack.Depth(), step.depth) << step.flags;
    }

    // Tags: their characters are skipped, their sizes and styles apply to what follows.
    const std::u16string marked = u"a<b>b</b>";
    RichTextTag open;
    // Units 1 to 3 are the opening tag, 4 is the bold 'b' and 5 to 8 are the closing tag.
    open.start = 1;
    open.length = 3;
    open.flags = 1;
    RichTextTag close;
    close.start = 5;
    close.length = 4;
    close.flags = 0x8000 | 1;
    const RichTextTag tags[] = {open, close};
    ASSERT_TRUE(font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(marked.data()), int(marked.size()), 16,
                                                 1.0f, 0, tags, 2));
    EXPECT_TRUE(font->IsCharacterCached('b', 16, 1, 1.0f));
    // Each bracket is checked in the style it would have been requested with if tags were not
    // skipped: the first '<' comes before bold begins.
    EXPECT_FALSE(font->IsCharacterCached('<', 16, 0, 1.0f));
    EXPECT_FALSE(font->IsCharacterCached('>', 16, 1, 1.0f));
}
