/*
 * Lays out short strings and compares the pass's records with values worked out from the font's
 * own advances, so that most expectations hold whatever the face measures. The first tests run
 * TextLayoutPass directly through Layout, which sizes the vertex array, prepares and generates in
 * one go. The later ones go through TextGenerator, the cached TextMeshGenerator and the module
 * interface, which add best fit, flipping, anchoring and meshes. The fixture changes two pieces of
 * global state, the device's texture limit and the generator cache, and puts both back after each
 * test. Character indices count tag characters too, so an expected index has to include the length
 * of the tags before it.
 */
#include "Runtime/UI/FontTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextLayoutPass.h"
#include "Runtime/Objects/TextRenderingInterface.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
UTF16String U16(const std::string& utf8)
{
    // The conversion reads a C string, so a test text ends at its first zero character.
    return UTF16String(utf8.c_str(), kMemUTF16String);
}

// One laid-out text with its output, as the generators run it.
struct Layout
{
    // Declared before the pass, which keeps a reference to this array: members are destroyed in
    // reverse order, so the pass goes first.
    dynamic_array<UIVertex> vertices{kMemDynamicArray};
    std::unique_ptr<TextLayoutPass> pass;
    bool fits = false;

    // The array must have its size before the pass writes quads into it: "Hi" needs 2 x 4 vertices
    // and 4 more for the virtual break, 12 in all. Null error flags mean that these tests don't
    // look at the font lookups' bits.
    Layout(Font& font, const std::string& text, const TextLayoutSettings& settings)
    {
        const UTF16String units = U16(text);
        ResizeVertexArray(vertices, int(units.GetLength()));
        pass = std::make_unique<TextLayoutPass>(units, font, settings, vertices);
        pass->Prepare();
        fits = pass->Generate(nullptr);
    }
    Vector2f Cursor(int i) const { return pass->GetCursorPositions()[size_t(i)]; }
    float Advance(int i) const { return pass->GetAdvances()[size_t(i)]; }
    // Four vertices in a row belong to one character, so corner 0 of character 3 is vertex 12.
    const UIVertex& Vertex(int character, int corner) const { return vertices[size_t(4 * character + corner)]; }
    size_t LineCount() const { return pass->GetLines().size(); }
};
} // namespace

class TextLayoutTest : public FontFolderTest
{
protected:
    void SetUp() override
    {
        FontFolderTest::SetUp();
        // A device's usual limit, so that large sizes fit the atlas as they do in the player.
        m_SavedMaxTexture = GetGraphicsCaps().maxTextureSize;
        // Set before the font is made and put back last in TearDown, because the capabilities are
        // shared by the whole process.
        GetGraphicsCaps().maxTextureSize = 4096;
        m_Font = DynamicFont("Sans", 16, DejaVuPath("DejaVuSans.ttf"));
    }
    void TearDown() override
    {
        // The generator cache is global. Emptying it here lets the test that counts cache entries
        // see just its own, whatever ran before.
        FlushTextMeshGenerators();
        FontFolderTest::TearDown();
        GetGraphicsCaps().maxTextureSize = m_SavedMaxTexture;
    }
    // Requests the character before reading its advance, with the same size, style 0 and scale 1
    // in both calls, so that the advance read belongs to the glyph asked for.
    float Adv(int ch, int size = 16)
    {
        const uint16_t unit = uint16_t(ch);
        m_Font->RequestCharactersInTexture(&unit, 1, size, 1.0f, 0);
        return m_Font->GetCharacterAdvance(ch, size, 0, 1.0f);
    }
    // Settings with positions snapped to whole pixels, which lets the tests predict aligned
    // positions with a plain floor.
    static TextLayoutSettings Snapped(float wrapWidth = 0.0f, int alignment = 0)
    {
        TextLayoutSettings s;
        s.pixelSnap = true;
        s.wrapWidth = wrapWidth;
        s.alignment = alignment;
        return s;
    }
    Font* m_Font = nullptr;
    int m_SavedMaxTexture = 0;
};

TEST_F(TextLayoutTest, AnEmptyTextIsTheVirtualBreakAloneOnOneLine)
{
    Layout empty(*m_Font, "", Snapped());
    EXPECT_TRUE(empty.fits);
    // No characters still leave 0 x 4 + 4 vertices. The virtual break also has a cursor position,
    // an advance and a line, so code that reads entry 0 works for an empty text.
    EXPECT_EQ(empty.pass->GetVertexCount(), 4);
    EXPECT_EQ(empty.pass->GetCursorPositions().size(), 1u);
    EXPECT_EQ(empty.pass->GetAdvances().size(), 1u);
    EXPECT_EQ(empty.LineCount(), 1u);
    EXPECT_EQ(empty.pass->GetLines()[0].startCharIdx, 0);
}

TEST_F(TextLayoutTest, WrappingMovesTheOverflowingWordToTheNextLineAndAlignsBothWithoutTheSpace)
{
    const float a = Adv('a'), b = Adv('b'), space = Adv(' ');
    // The two words need 3a + space + 3b, half a b more than the width, so the whole second word
    // has to move and not just its last letter.
    const float wrap = 3 * a + space + 2.5f * b; // the last b overflows
    for (int alignment : {0, 1, 2})
    {
        SCOPED_TRACE(alignment);
        Layout l(*m_Font, "aaa bbb", Snapped(wrap, alignment));
        EXPECT_TRUE(l.fits);
        ASSERT_EQ(l.LineCount(), 2u);
        EXPECT_EQ(l.pass->GetLines()[1].startCharIdx, 4);
        // Line 1 is aligned by its three a, the space left out.
        const float left = alignment == 0 ? 0.0f : (alignment == 1 ? -std::floor(1.5f * a + 0.5f) : -3 * a);
        // Centring shifts by half the width rounded to a pixel, halves upwards: an advance of 9
        // gives a width of 27, half is 13.5, floor(14.0) is 14 and the line starts at -14. Right
        // alignment shifts by the full width, to -27.
        EXPECT_FLOAT_EQ(l.Cursor(0).x, left);
        // The b start line 2 at x = 0 before alignment, so its aligned start is the same rule.
        const float secondLeft = alignment == 0 ? 0.0f : (alignment == 1 ? -std::floor(1.5f * b + 0.5f) : -3 * b);
        EXPECT_FLOAT_EQ(l.Cursor(4).x, secondLeft);
        EXPECT_GT(l.Cursor(4).y, l.Cursor(0).y);
    }
}

TEST_F(TextLayoutTest, AWordWiderThanTheWrapWidthBreaksAtItsFirstOverflowingCharacterAndDoesNotFit)
{
    const float a = Adv('a');
    // Three letters end at 3a and fit in 3.5a; the fourth would end at 4a. With no earlier word
    // start to go back to, the break comes before that letter, index 3.
    Layout l(*m_Font, "aaaaaaa", Snapped(3.5f * a));
    // Breaking inside a word counts as not fitting, although the text is still laid out over
    // several lines. Best fit relies on this result to reject a size.
    EXPECT_FALSE(l.fits);
    ASSERT_GE(l.LineCount(), 2u);
    EXPECT_EQ(l.pass->GetLines()[1].startCharIdx, 3);
    EXPECT_FLOAT_EQ(l.Cursor(3).x, 0.0f);
}

TEST_F(TextLayoutTest, ABrokenLineIsAlignedWithItsSpacesAndAWrappedOneWithTheTabThatBeganThem)
{
    const float a = Adv('a'), space = Adv(' ');
    // Right alignment puts a line's right edge at x = 0.
    Layout broken(*m_Font, "aa  \naa", Snapped(0.0f, 2));
    // A line ended by a break keeps its trailing spaces in its width, so two letters and two
    // spaces all lie left of x = 0.
    EXPECT_FLOAT_EQ(broken.Cursor(0).x, -(2 * a + 2 * space));

    Layout spaced(*m_Font, "aa  aaaa", Snapped(2 * a + 2 * space + 3.5f * a, 2));
    ASSERT_EQ(spaced.LineCount(), 2u);
    // A wrapped line leaves the run of spaces out: the right edge of the second a, not of the last
    // space, is at 0. The width is half an a too small for the last word.
    EXPECT_FLOAT_EQ(spaced.Cursor(1).x + spaced.Advance(1), 0.0f);

    TextLayoutSettings tabbed = Snapped(0.0f, 2);
    tabbed.tabSize = 4;
    Layout probe(*m_Font, "aa\taaaa", tabbed);
    // Measured without wrapping. Right alignment moves both characters by the same amount, so the
    // difference of their cursors is the tab stop itself.
    const float tabStop = probe.Cursor(3).x - probe.Cursor(0).x; // where the word after the tab starts
    tabbed.wrapWidth = tabStop + 2.5f * a;
    Layout wrapped(*m_Font, "aa\taaaa", tabbed);
    ASSERT_EQ(wrapped.LineCount(), 2u);
    EXPECT_EQ(wrapped.pass->GetLines()[1].startCharIdx, 3);
    // Here the run begins with a tab, and the tab counts in the line's width: its own right edge
    // is at 0, in contrast to the spaces above.
    EXPECT_FLOAT_EQ(wrapped.Cursor(2).x + wrapped.Advance(2), 0.0f);
}

TEST_F(TextLayoutTest, TooLongTextsAndMaterialTagsAreLimited)
{
    {
        LogCapture log;
        Layout l(*m_Font, std::string(16400, 'a'), Snapped());
        EXPECT_EQ(log.CountContaining("String too long for TextMeshGenerator. Cutting off characters."), 1u);
        EXPECT_EQ(l.pass->GetCharacterLimit(), 16382);
        // 16382 x 4 + 4 is 65532 vertices, so the highest index, 65531, still fits the 16-bit
        // index lists.
        EXPECT_EQ(l.pass->GetVertexCount(), 16382 * 4 + 4);
    }
    TextLayoutSettings rich = Snapped();
    rich.richText = true;
    {
        LogCapture log;
        Layout l(*m_Font, "a<material=9>b</material>", rich);
        EXPECT_EQ(log.CountContaining("Only 8 materials are allowed per TextMesh."), 1u);
        // Index 9 is refused with a log entry and the text goes on in material 0: both letters are
        // in its list, 6 indices each, while the tag characters add none.
        EXPECT_EQ(l.pass->GetMaterialCount(), 1);
        EXPECT_EQ(l.pass->GetIndices(0).size(), 6u * 2);
    }
    Layout three(*m_Font, "a<material=3>bc</material>d", rich);
    // The count is the highest index used plus one, so material 3 gives 4 although the tags name
    // no material 1 or 2.
    EXPECT_EQ(three.pass->GetMaterialCount(), 4);
    ASSERT_EQ(three.pass->GetIndices(3).size(), 12u);
    // Index lists hold vertex numbers of the whole text, not of the material: character 13 starts
    // at vertex 52.
    EXPECT_EQ(three.pass->GetIndices(3)[2], 4 * 13); // the b, after "a<material=3>"
    EXPECT_EQ(three.pass->GetIndices(0).size(), 12u);
}

TEST_F(TextLayoutTest, TabsStopAtMultiplesOfTheTabWidthAndAZeroWidthGoesBackToTheStart)
{
    const float space = Adv(' ');
    TextLayoutSettings s = Snapped();
    s.tabSize = 0;
    Layout zero(*m_Font, "ab\tc", s);
    // With a tab width of zero there are no stops to go to, and the pen returns to the line's
    // start instead of dividing by zero.
    EXPECT_FLOAT_EQ(zero.Cursor(3).x, 0.0f);
    s.tabSize = 4;
    // The tab width is cut to a whole number before the stops are worked out, so the same has to
    // happen here.
    const float tab = std::trunc(4 * space);
    Layout four(*m_Font, "a\tb\tc", s);
    // The stop is the next multiple strictly after the pen. With a width of 20, a pen at 11 goes
    // to 20, and a pen already at 20 goes on to 40.
    EXPECT_FLOAT_EQ(four.Cursor(2).x, tab * (std::floor(four.Cursor(1).x / tab) + 1));
    EXPECT_FLOAT_EQ(four.Cursor(4).x, tab * (std::floor(four.Cursor(3).x / tab) + 1));
    // The tab's advance is the gap up to the stop, so cursor plus advance still leads to the next
    // character.
    EXPECT_FLOAT_EQ(four.Advance(1), four.Cursor(2).x - four.Cursor(1).x);
}

TEST_F(TextLayoutTest, KerningCrossesSpacesTabsAndBreaksButAnImageQuadResetsIt)
{
    Font* kerned = DynamicFont("Kerned", 16, DejaVuPath("DejaVuSans.ttf"));
    FontKerningEntry pair;
    pair.first.first = 'A';
    pair.first.second = 'V';
    pair.second = -3.0f;
    // Replaces the pairs of a second font made from the same face, so a difference between the two
    // layouts can come from this one pair alone.
    kerned->GetImpl().m_KerningValues = {pair};
    TextLayoutSettings s = Snapped();
    s.richText = true;
    const struct
    {
        const char* text;
        int v; // index of the V
        float shift;
    } cases[] = {
        {"AV", 1, -3.0f}, {"A V", 2, -3.0f}, {"A\tV", 2, -3.0f}, {"A\nV", 2, -3.0f}, {"A<quad size=16>V", 16, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Layout plain(*m_Font, c.text, s);
        Layout pairs(*kerned, c.text, s);
        // Compares the drawn quad's first corner and not the cursor, so the shift is checked where
        // it is seen.
        EXPECT_FLOAT_EQ(pairs.Vertex(c.v, 0).position.x - plain.Vertex(c.v, 0).position.x, c.shift);
    }
}

TEST_F(TextLayoutTest, SizeTagsAreScaledAndClampedAndSnappingHoldsToThePixelScale)
{
    TextLayoutSettings s = Snapped();
    s.richText = true;
    // The factor applies to sizes given in tags: 10 becomes 20, and 0 stands for the font's 16 and
    // becomes 32. The huge number ends at the upper limit of 500, and the negative one leaves the
    // line at the height of the text's own 16.
    s.scaleFactor = 2.0f;
    const struct
    {
        const char* text;
        int size; // the size the a is laid out at
    } cases[] = {{"<size=0>a</size>", 32}, {"<size=10>a</size>", 20}, {"<size=-5>a</size>", 16},
                 {"<size=99999999999>a</size>", 500}};
    // A line is as high as the largest size on it (the text's own 16 included).
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Layout l(*m_Font, c.text, s);
        ASSERT_EQ(l.LineCount(), 1u);
        // Line height grows in proportion to the size and is cut to an integer: a spacing of 19 at
        // size 16 gives 23.75 at size 20, expected as 23.
        EXPECT_EQ(l.pass->GetLines()[0].height, int(std::trunc(m_Font->GetLineSpacing() * float(c.size) / 16.0f)));
    }

    // Wrapping, a tab and centring all move characters that are already placed, and each move has
    // to stay on the pixel grid.
    TextLayoutSettings half = Snapped(60.0f, 1);
    half.pixelScale = 2.0f;
    Layout l(*m_Font, "Snap me, wrap me\tand centre me", half);
    for (int i = 0; i < l.pass->GetVertexCount(); ++i)
    {
        // At a pixel scale of 2 the grid step is half a unit: 3.5 doubles to 7 and passes, 3.25
        // doubles to 6.5 and fails.
        EXPECT_FLOAT_EQ(std::fmod(l.vertices[size_t(i)].position.x * 2.0f, 1.0f), 0.0f) << i;
        EXPECT_FLOAT_EQ(std::fmod(l.vertices[size_t(i)].position.y * 2.0f, 1.0f), 0.0f) << i;
    }
}

TEST_F(TextLayoutTest, AFirstLineBeyondTheHeightIsDroppedUnlessKeptOutOfBounds)
{
    TextLayoutSettings s = Snapped();
    s.maxHeight = 4.0f;
    Layout dropped(*m_Font, "Hi", s);
    EXPECT_FALSE(dropped.fits);
    EXPECT_EQ(dropped.LineCount(), 0u);
    const Rectf rect = dropped.pass->GetTextRect();
    // With no line kept, the minimum is still at its start value FLT_MAX and the maximum at 0, so
    // the height is 0 - FLT_MAX. A caller has to expect this inverted rectangle.
    EXPECT_EQ(rect.y, FLT_MAX);
    EXPECT_EQ(rect.height, -FLT_MAX);
    // Keeping the line changes what is recorded, not the verdict: the text still doesn't fit, but
    // its line and 2 x 4 + 4 vertices are there.
    s.keepOutOfBounds = true;
    Layout kept(*m_Font, "Hi", s);
    EXPECT_FALSE(kept.fits);
    EXPECT_EQ(kept.LineCount(), 1u);
    EXPECT_EQ(kept.pass->GetVertexCount(), 12);
}

TEST(TextAnchorTest, TheAnchorOffsetPlacesTheRectangleByRowAndColumnAroundThePivot)
{
    const Rectf rect(0.0f, 2.0f, 30.0f, 20.5f);
    const Vector2f extents(101.0f, 40.0f);
    // The pivot takes half of 101 from the columns at 0, 50.5 and 101. Rounding is floor(v + 0.5),
    // so -50.5 becomes -50 and 50.5 becomes 51. The text's width of 30 plays no part.
    const float x[3] = {-50.0f, 0.0f, 51.0f}; // -50.5, 0, 50.5 rounded
    // The top row is -20 for the pivot less the rectangle's y of 2. The slack, 40 - 20.5 = 19.5,
    // is added by half for the middle row and in full for the bottom one.
    const float y[3] = {-22.0f, -12.0f, -2.0f}; // -22, -12.25, -2.5 rounded
    for (int anchor = 0; anchor < 9; ++anchor)
    {
        SCOPED_TRACE(anchor);
        const Vector3f offset = ComputeAnchorOffset(extents, rect, anchor, Vector2f(0.5f, 0.5f), true);
        EXPECT_FLOAT_EQ(offset.x, x[anchor % 3]);
        EXPECT_FLOAT_EQ(offset.y, y[anchor / 3]);
    }
    // An anchor outside 0 to 8 gets the pivot's share alone: -0.5 x 40 = -20, without the
    // rectangle's y or any slack.
    EXPECT_FLOAT_EQ(ComputeAnchorOffset(extents, rect, 9, Vector2f(0.5f, 0.5f), true).y, -20.0f);
}

// ---- The generators

TEST_F(TextLayoutTest, BestFitSettlesOnTheLargestSizeThatFitsOrTheSmallest)
{
    TextGenerator g;
    TextGenerator::Settings s;
    s.bestFit = true;
    s.minSize = 10;
    s.maxSize = 40;
    s.fontSize = 40;
    s.extents = Vector2f(400.0f, 100.0f);
    // Starts at a value that no result has, so a call that leaves the error unwritten is noticed.
    uint32_t error = 99;
    g.Populate("Hello", m_Font, s, &error);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(g.passCount, 2);
    EXPECT_EQ(g.fontSizeUsedForBestFit, 40);

    // Nothing fits: the last pass is at the smallest size, and a size that does not fit is no
    // error (the bits are the font's: 1 and 2 for overrides, 4 for no font).
    s.extents = Vector2f(5.0f, 5.0f);
    error = 99;
    g.Populate("Hello", m_Font, s, &error);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(g.fontSizeUsedForBestFit, 10);
    EXPECT_GT(g.passCount, 2);

    s.extents = Vector2f(100.0f, 40.0f);
    g.Populate("", m_Font, s, &error);
    EXPECT_EQ(g.vertices.size(), 4u);
    EXPECT_EQ(g.characters.size(), 1u);
    EXPECT_EQ(g.lines.size(), 1u);

    g.Populate("Other", nullptr, s, &error);
    EXPECT_EQ(error, 4u);
    EXPECT_FALSE(g.valid);
    // Five characters laid out would have made 24 vertices; without a font there is no layout of
    // this text.
    EXPECT_EQ(g.vertices.size(), 4u);
}

TEST_F(TextLayoutTest, PopulateFlipsAndAnchorsTheRecordsAndWidensOverflowingBounds)
{
    TextGenerator::Settings s;
    s.fontSize = 16;
    s.anchor = 0;
    // Top left of the extents becomes the origin, which leaves the flipped y as the visible
    // effect: lower lines have smaller y.
    s.pivot = Vector2f(0.0f, 1.0f);
    s.extents = Vector2f(200.0f, 50.0f);
    TextGenerator g;
    g.Populate("ab\ncd", m_Font, s, nullptr);
    ASSERT_EQ(g.lines.size(), 2u);
    ASSERT_EQ(g.characters.size(), 6u);
    // Upper-left anchor, pivot at the top-left corner: the text hangs below y = 0.
    EXPECT_FLOAT_EQ(g.lines[0].topY, 0.0f);
    EXPECT_LT(g.lines[1].topY, g.lines[0].topY);
    EXPECT_FLOAT_EQ(g.characters[0].cursorPos.x, 0.0f);
    // Character 3 is the c, after "ab" and the break; its cursor and its line's record must be
    // flipped and moved alike.
    EXPECT_FLOAT_EQ(g.characters[3].cursorPos.y, g.lines[1].topY);
    EXPECT_EQ(g.vertexCount, int(g.vertices.size()));
    for (const UIVertex& v : g.vertices)
        EXPECT_LE(v.position.y, 0.5f);
    // The extents carry a margin of 0.0001, so a comparison at exactly the given width isn't lost
    // to rounding.
    EXPECT_FLOAT_EQ(g.rectExtents.x, 200.0001f);

    s.horizontalOverflow = 1;
    s.updateBounds = true;
    g.Populate("ab", m_Font, s, nullptr);
    // Overflow with updated bounds lifts the limit in that direction alone; the height keeps its
    // value and margin.
    EXPECT_EQ(g.rectExtents.x, FLT_MAX);
    EXPECT_FLOAT_EQ(g.rectExtents.y, 50.0001f);
}

TEST_F(TextLayoutTest, TheGeneratorCacheMatchesWholeSettingsAndFlushDestroysEveryGeneratorAndMesh)
{
    TextMeshGeneratorSettings s;
    s.anchor = 4;
    s.alignment = 1;
    TextMeshGenerator* first = GetTextMeshGenerator(U16("Hi there"), m_Font, s);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetTextMeshGenerator(U16("Hi there"), m_Font, s), first);
    TextMeshGeneratorSettings red = s;
    red.color = 0xFF0000FFu;
    EXPECT_NE(GetTextMeshGenerator(U16("Hi there"), m_Font, red), first);
    TextMeshGeneratorSettings any = s;
    // In a request, anchor 9 and alignment 0 match whatever a cached generator has, so this finds
    // the first one and adds no entry.
    any.anchor = 9;
    any.alignment = 0;
    EXPECT_EQ(GetTextMeshGenerator(U16("Hi there"), m_Font, any), first);

    // The mesh: one sub-mesh per material used, bounds of the text rectangle.
    TextMeshGeneratorSettings rich = s;
    rich.richText = true;
    TextMeshGenerator* materials = GetTextMeshGenerator(U16("a<material=2>b</material>"), m_Font, rich);
    ASSERT_NE(materials->mesh, nullptr);
    // One sub-mesh for each index up to the highest, 0 to 2; the last holds the b's single quad.
    EXPECT_EQ(materials->mesh->GetSubMeshCount(), 3);
    EXPECT_EQ(materials->mesh->GetSubMesh(2).indexCount, 6u);
    const AABB& bounds = materials->mesh->GetLocalAABB();
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, materials->rect.width / 2);
    EXPECT_FLOAT_EQ(bounds.m_Center.y, materials->rect.y + materials->rect.height / 2);

    // A text past the pass's limit fills the mesh to its most: 16382 characters and the
    // virtual break, 65532 vertices.
    {
        LogCapture log;
        TextMeshGenerator* longest = GetTextMeshGenerator(U16(std::string(20000, 'a')), m_Font, s);
        ASSERT_NE(longest->mesh, nullptr);
        EXPECT_EQ(longest->mesh->GetVertexCount(), 65532u);
        EXPECT_EQ(log.CountContaining("String too long for TextMeshGenerator. Cutting off characters."), 1u);
    }

    // The ID is taken while the generator is alive, since the flush leaves the pointer dangling.
    // An ID can still be looked up afterwards.
    const InstanceID mesh = first->mesh->GetInstanceID();
    // The plain, red, rich and longest requests made one entry each; the repeated and the wildcard
    // request were served from these.
    EXPECT_EQ(GetTextGeneratorCache().size(), 4u);
    FlushTextMeshGenerators();
    EXPECT_EQ(GetTextGeneratorCache().size(), 0u);
    EXPECT_EQ(Object::IDToPointer(mesh), nullptr);
}

TEST_F(TextLayoutTest, AStaticFontWarnsOncePerNewGeneratorAboutSizeAndStyleOverrides)
{
    Font* fixed = Make<Font>();
    fixed->SetFontSize(16);
    TextMeshGeneratorSettings s;
    s.fontSize = 20;
    LogCapture log;
    TextMeshGenerator* g = GetTextMeshGenerator(U16("x"), fixed, s);
    // The override is dropped, so the generator holds size 0, yet a repeated request for 20 must
    // find it again and not log a second time.
    EXPECT_EQ(GetTextMeshGenerator(U16("x"), fixed, s), g);
    EXPECT_EQ(log.CountContaining("Font size and style overrides are only supported for dynamic fonts."), 1u);
    EXPECT_EQ(g->fontSize, 0);
}

TEST_F(TextLayoutTest, AMeshBuiltFromADroppedLineKeepsOnlyTrianglesOverItsVertices)
{
    TextLayoutSettings s = Snapped();
    s.maxHeight = 20.0f; // one line of the two
    Layout l(*m_Font, "ab\ncd", s);
    ASSERT_EQ(l.LineCount(), 1u);
    // Checks the premise first: the index list still has quads for characters of the dropped line,
    // more than the vertices cover without the virtual break. Without that, the loop below would
    // prove nothing.
    ASSERT_GT(l.pass->GetIndices(0).size() / 6, size_t(l.pass->GetVertexCount() / 4 - 1));
    TextMeshGenerator g;
    g.BuildMesh(*l.pass, l.vertices);
    std::vector<uint32_t> triangles;
    g.mesh->GetTriangles(triangles);
    EXPECT_EQ(g.mesh->GetVertexCount(), uint32_t(l.pass->GetVertexCount()));
    EXPECT_FALSE(triangles.empty());
    for (uint32_t index : triangles)
        EXPECT_LT(index, g.mesh->GetVertexCount());
}

TEST_F(TextLayoutTest, CursorQueriesClampTheIndexAndFindTheNearestCharacter)
{
    TextMeshGeneratorSettings s;
    s.pixelCorrect = true;
    TextMeshGenerator* g = GetTextMeshGenerator(U16("abc\nde"), m_Font, s);
    ASSERT_NE(g, nullptr);
    const Rectf screen(10.0f, 20.0f, 200.0f, 100.0f);
    const Vector2f origin = g->GetRawTextOffset(screen);
    EXPECT_FLOAT_EQ(origin.x, 10.0f);
    EXPECT_FLOAT_EQ(origin.y, 20.0f);
    const Vector2f c0 = g->GetCursorPosition(screen, 0);
    // Indices are clamped to 0 and to 6, the virtual break after the six characters, so a cursor
    // may stand behind the last letter.
    EXPECT_EQ(g->GetCursorPosition(screen, -5).x, c0.x);
    EXPECT_EQ(g->GetCursorPosition(screen, 99).x, g->GetCursorPosition(screen, 6).x);

    const Vector2f a = g->cursorPositions[0], b = g->cursorPositions[1], d = g->cursorPositions[4];
    const float inLine = a.y + 2.0f;
    const struct
    {
        Vector2f point;
        int index;
    } cases[] = {
        {{a.x - 50.0f, inLine}, 0},                    // left of line 1
        {{d.x - 50.0f, d.y + 2.0f}, 4},                // left of line 2
        {{a.x + (b.x - a.x) * 0.3f, inLine}, 0},        // nearer a
        {{a.x + (b.x - a.x) * 0.7f, inLine}, 1},        // nearer b
        {{d.x, d.y + 500.0f}, 6},                      // below the last line
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        // Points are given on the screen, while the stored cursors are relative to the text, hence
        // the origin added here.
        EXPECT_EQ(g->GetCursorIndexAtPosition(screen, Vector2f(c.point.x + origin.x, c.point.y + origin.y)), c.index);
    }
}

TEST_F(TextLayoutTest, TheModuleInterfaceForwardsToTheGeneratorsAndTheFont)
{
    TextRenderingInterface* module = GetTextRenderingInterface();
    ASSERT_NE(module, nullptr);
    TextMeshGeneratorSettings s;
    TextMeshGenerator* g = module->GetTextMeshGenerator(U16("ab"), *m_Font, s);
    ASSERT_NE(g, nullptr);
    // The same pointer from both routes shows that the interface uses the one shared cache.
    EXPECT_EQ(g, GetTextMeshGenerator(U16("ab"), m_Font, s));
    const Rectf screen(0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(module->GetCursorPosition(*g, screen, 1).x, g->GetCursorPosition(screen, 1).x);
    const float a = Adv('a'), b = Adv('b');
    // A width equal to the sum of the advances still counts as fitting; half a letter less drops
    // that whole letter.
    EXPECT_EQ(module->GetCharacterCountThatFits(*m_Font, U16("ab"), a + b, 16, 0), 2);
    EXPECT_EQ(module->GetCharacterCountThatFits(*m_Font, U16("ab"), a + b * 0.5f, 16, 0), 1);
}

// The size the player's text probe must log for "Hello" in 100 x 40 (TextScripts).
TEST_F(TextLayoutTest, BestFitOnTheBuiltInFaceSettlesWhereThePlayerDoes)
{
    TextGenerator g;
    TextGenerator::Settings s;
    s.fontSize = 40;
    s.bestFit = true;
    s.minSize = 10;
    s.maxSize = 40;
    s.extents = Vector2f(100.0f, 40.0f);
    g.Populate("Hello", m_Font, s, nullptr);
    // Unlike the roomy and the tiny extents above, these make the search stop strictly between its
    // bounds: 39 fits and 40 doesn't.
    EXPECT_EQ(g.fontSizeUsedForBestFit, 39);
}
