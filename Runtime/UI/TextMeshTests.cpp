/*
 * Drives real text mesh components over a font opened from disk, then reads the built mesh back
 * and compares it. MakeText builds the object and sets font and text, so a test starts from a mesh
 * that is already laid out; the setters then change one property at a time. Results are judged by
 * the rebuild count, by the bounds, or by vertices set against the generator's own mesh. The
 * fixture shares one font among a test's texts and keeps the list of game objects, which have to
 * go before the generators and the font folder do.
 */
#include "Runtime/UI/TextMesh.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/FontTestSupport.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
// Walks the position stream by its stride, because positions may lie between other vertex data,
// and copies with memcpy so that the bytes need no alignment. A mesh without a position stream
// gives an empty list.
std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> out;
    const Mesh::Cursor begin = mesh.GetPositionStream();
    for (uint32_t i = 0; i < mesh.GetVertexCount() && begin.pointer != nullptr; ++i)
    {
        Vector3f p;
        std::memcpy(&p, begin.pointer + size_t(begin.stride) * i, sizeof(p));
        out.push_back(p);
    }
    return out;
}

// Reads channel 0 as pairs, so that two meshes can be compared with a plain ==.
std::vector<std::pair<float, float>> UVs(const Mesh& mesh)
{
    std::vector<std::pair<float, float>> out;
    const Mesh::Cursor begin = mesh.GetUVStream(0);
    for (uint32_t i = 0; i < mesh.GetVertexCount() && begin.pointer != nullptr; ++i)
    {
        float uv[2];
        std::memcpy(uv, begin.pointer + size_t(begin.stride) * i, sizeof(uv));
        out.emplace_back(uv[0], uv[1]);
    }
    return out;
}

// Only the tab size, as an older or damaged file might hold it.
struct TabSizeOnly
{
    float tabSize = 0.0f;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The name ties this lone float to the text mesh's own field when the form is read into a
        // real component.
        transfer.Transfer(tabSize, "m_TabSize");
    }
};
} // namespace

class TextMeshTest : public FontFolderTest
{
protected:
    void SetUp() override
    {
        FontFolderTest::SetUp();
        // The caps are global to the process, so the old limit is kept here and put back at the
        // end of TearDown.
        m_SavedMaxTexture = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 4096;
        m_Font = DynamicFont("Sans", 16, DejaVuPath("DejaVuSans.ttf"));
        m_Font->SetMaterial(PPtr<Material>(Make<Material>()));
    }
    void TearDown() override
    {
        // Newest object first, and before the base class tears down, since the text meshes refer
        // to the font made in SetUp.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        // Cached generators outlive the objects that asked for them; flushing here keeps them from
        // reaching the next test.
        FlushTextMeshGenerators();
        FontFolderTest::TearDown();
        GetGraphicsCaps().maxTextureSize = m_SavedMaxTexture;
    }
    // Makes a text that is laid out on return. A null extra simply ends the component list one
    // entry earlier. The font is set before the text, so the text is laid out with the test's font
    // and not with the built-in one.
    TextMesh* MakeText(const char* text, const char* extra = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents("text", "Transform", "TextMesh", extra, nullptr);
        m_GameObjects.push_back(object);
        auto* mesh = static_cast<TextMesh*>(object->QueryComponentByType(TextMesh::s_TypeRecord));
        mesh->SetFont(m_Font->GetInstanceID());
        mesh->SetText(text);
        return mesh;
    }
    Font* m_Font = nullptr;
    int m_SavedMaxTexture = 0;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(TextMeshTest, SettersRebuildOnlyOnChange)
{
    TextMesh* text = MakeText("Hello");
    const int applied = text->GetApplyCount();
    // These seven calls repeat what the component already holds: the font and text given by
    // MakeText, and the starting values of the rest.
    text->SetText("Hello");
    text->SetFont(m_Font->GetInstanceID());
    text->SetCharacterSize(1.0f);
    text->SetOffsetZ(0.0f);
    text->SetColor(ColorRGBA32(255, 255, 255, 255));
    text->SetAnchor(0);
    text->SetRichText(true);
    EXPECT_EQ(text->GetApplyCount(), applied);
    // Same length as the old text, so only a comparison of the contents notices the change.
    text->SetText("Hellp");
    text->SetColor(ColorRGBA32(255, 0, 255, 255));
    // NaN is unequal to every number, itself included, so a plain comparison would take it for a
    // change. The two expected rebuilds belong to the text and the colour, and the tab size stays
    // at 4.
    text->SetTabSize(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(text->GetApplyCount(), applied + 2);
    EXPECT_EQ(text->GetTabSize(), 4.0f);
    text->SetTabSize(1e30f);
    EXPECT_EQ(text->GetTabSize(), TextMesh::kMaxTabSize);
}

TEST_F(TextMeshTest, TheAnchorPointSitsAtTheOriginScaledByTheCharacterSize)
{
    TextMesh* text = MakeText("Wide line\nW");
    // Anchor 4 is the middle of the three by three grid: 4 % 3 = 1 is the centre column and 4 / 3
    // = 1 the middle row.
    text->SetAnchor(4);
    const AABB centred = text->GetMesh()->GetLocalAABB();
    EXPECT_NEAR(centred.m_Center.x, 0.0f, 0.05f);
    EXPECT_NEAR(centred.m_Center.y, 0.0f, 0.05f);
    // Alignment 0: both lines (each starting with the same glyph) start at the block's left edge.
    const auto lineSpans = [&] {
        // Horizontal extent of the drawn glyph quads of each line, top line first.
        // Glyph tops differ within a line by less than half a line height.
        struct Line
        {
            float top, lo, hi;
        };
        std::vector<Line> lines;
        const std::vector<Vector3f> p = Positions(*text->GetMesh());
        // Four vertices make a quad; the bound q + 3 stops before an incomplete one.
        for (size_t q = 0; q + 3 < p.size(); q += 4)
        {
            float lo = p[q].x, hi = p[q].x, top = p[q].y;
            for (size_t i = q; i < q + 4; ++i)
                lo = std::min(lo, p[i].x), hi = std::max(hi, p[i].x), top = std::max(top, p[i].y);
            // A quad without width covers nothing, yet it could open a line of its own or stretch
            // the span of another.
            if (hi == lo)
                continue;
            // The first quad of a line fixes its top, and later quads join when theirs is less
            // than 0.8 away.
            auto at = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return std::fabs(l.top - top) < 0.8f; });
            if (at == lines.end())
                lines.push_back({top, lo, hi});
            else
                at->lo = std::min(at->lo, lo), at->hi = std::max(at->hi, hi);
        }
        // The mesh has y up, so the greatest top is the first line of the text and index 0 stands
        // for it.
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.top > b.top; });
        std::vector<std::pair<float, float>> spans;
        for (const Line& l : lines)
            spans.emplace_back(l.lo, l.hi);
        return spans;
    };
    std::vector<std::pair<float, float>> left = lineSpans();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NEAR(left[0].first, centred.GetMin().x, 0.15f);
    EXPECT_FLOAT_EQ(left[1].first, left[0].first);
    // Alignment 1: the short last line is centred on the origin.
    text->SetAlignment(1);
    const std::vector<std::pair<float, float>> centre = lineSpans();
    ASSERT_EQ(centre.size(), 2u);
    EXPECT_NEAR((centre[1].first + centre[1].second) / 2.0f, 0.0f, 0.15f);
    EXPECT_NEAR((centre[0].first + centre[0].second) / 2.0f, 0.0f, 0.15f);
    // A line collapsed onto the origin would also have its middle at zero; a left edge below zero
    // rules that out.
    EXPECT_LT(centre[1].first, 0.0f);

    // Character size 2 doubles every coordinate; the z offset moves z only; the bounds follow.
    text->SetAlignment(0);
    // Copies, because the setters below rebuild the same mesh in place.
    const std::vector<Vector3f> one = Positions(*text->GetMesh());
    const AABB oneBounds = text->GetMesh()->GetLocalAABB();
    text->SetCharacterSize(2.0f);
    const std::vector<Vector3f> two = Positions(*text->GetMesh());
    text->SetOffsetZ(3.0f);
    const std::vector<Vector3f> moved = Positions(*text->GetMesh());
    ASSERT_EQ(one.size(), two.size());
    ASSERT_EQ(one.size(), moved.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_FLOAT_EQ(two[i].x, 2.0f * one[i].x) << i;
        EXPECT_FLOAT_EQ(two[i].y, 2.0f * one[i].y) << i;
        EXPECT_FLOAT_EQ(moved[i].x, two[i].x);
        EXPECT_FLOAT_EQ(moved[i].y, two[i].y);
        // The offset is added after scaling: at character size 2 an offset of 3 moves a vertex by
        // 3, not by 6.
        EXPECT_FLOAT_EQ(moved[i].z, two[i].z + 3.0f);
    }
    const AABB movedBounds = text->GetMesh()->GetLocalAABB();
    EXPECT_NEAR(movedBounds.m_Center.x, 2.0f * oneBounds.m_Center.x, 1e-4f);
    EXPECT_NEAR(movedBounds.m_Extent.y, 2.0f * oneBounds.m_Extent.y, 1e-4f);
    // Unlike x, the z centre is compared without doubling, which holds because the text lies flat
    // at about z = 0 before the offset.
    EXPECT_NEAR(movedBounds.m_Center.z, oneBounds.m_Center.z + 3.0f, 1e-4f);
}

TEST_F(TextMeshTest, AMeshRendererAddedLaterGetsTheMeshAndTheFontMaterialInAnEmptyFirstSlot)
{
    TextMesh* text = MakeText("T");
    GameObject& object = text->GetGameObject();
    AddComponentsByName(object, "MeshRenderer", nullptr);
    auto* renderer = static_cast<MeshRenderer*>(object.QueryComponentByType(MeshRenderer::s_TypeRecord));
    ASSERT_NE(renderer, nullptr);
    // Nothing was applied by hand since the renderer was added, so adding the component must
    // itself have handed over the mesh.
    EXPECT_EQ(renderer->GetSharedMesh(), text->GetMesh()->GetInstanceID());

    struct Case
    {
        int slots;
        bool filled;
        int expected; // 0 none, 1 the font's, 2 the one set before
    };
    Material* own = Make<Material>();
    // No slot: none is added. One empty slot: the font's material goes in. Two slots with the
    // first filled: the material already there stays.
    for (const Case c : {Case{0, false, 0}, Case{1, false, 1}, Case{2, true, 2}})
    {
        renderer->SetMaterialCount(c.slots);
        // The renderer is reused from case to case, so slot 0 is written explicitly, with a null
        // reference when it has to be empty.
        if (c.slots > 0)
            renderer->SetMaterial(c.filled ? PPtr<Material>(own) : PPtr<Material>(), 0);
        text->SetupMeshRenderer();
        ASSERT_EQ(renderer->GetMaterialCount(), c.slots);
        if (c.expected == 1)
        {
            EXPECT_EQ(renderer->GetMaterial(0), m_Font->GetMaterial());
        }
        else if (c.expected == 2)
        {
            EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), own->GetInstanceID());
        }
    }
}

TEST_F(TextMeshTest, AStoredNaNOrHugeTabSizeIsKeptInRange)
{
    TextMesh* text = MakeText("a\tb");
    // One value that is not a number, one above the range and one below it.
    for (const float stored : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -5.0f})
    {
        TabSizeOnly older{stored};
        RenderingStoredForm form =
            WriteRenderingStoredForm([&](auto& transfer) { TransferObjectRoot(transfer, older, "TextMesh"); });
        SafeReadRenderingStoredForm(form, *text);
        text->CheckConsistency();
        // NaN fails both comparisons, so this also proves the value is a number.
        EXPECT_TRUE(text->GetTabSize() >= 0.0f && text->GetTabSize() <= TextMesh::kMaxTabSize) << stored;
        // The text contains a tab, so the layout really uses the repaired value.
        text->ApplyToMesh();
    }
}

TEST_F(TextMeshTest, AnAtlasRebuildReappliesEveryTextMesh)
{
    TextMesh* a = MakeText("abc");
    TextMesh* b = MakeText("xyz");
    // Two texts, each expected to gain exactly one rebuild: a skipped mesh fails, and so does one
    // applied twice.
    const int appliedA = a->GetApplyCount(), appliedB = b->GetApplyCount();
    RebuildAllFontTextures();
    EXPECT_EQ(a->GetApplyCount(), appliedA + 1);
    EXPECT_EQ(b->GetApplyCount(), appliedB + 1);
    EXPECT_GT(a->GetMesh()->GetVertexCount(), 0u);
}

TEST_F(TextMeshTest, TheMeshOutlivesItsPurgedGenerator)
{
    TextMesh* text = MakeText("kept");
    const uint32_t vertices = text->GetMesh()->GetVertexCount();
    ASSERT_GT(vertices, 0u);
    // The purge drops a generator once more than five frames have passed since its last use, and
    // frame 8 goes past that.
    SetFrame(8);
    PurgeUnusedTextGenerators();
    EXPECT_EQ(text->GetMesh()->GetVertexCount(), vertices);
    // Applying again builds the generator anew and gives the same mesh.
    text->ApplyToMesh();
    EXPECT_EQ(text->GetMesh()->GetVertexCount(), vertices);
}

TEST_F(TextMeshTest, EveryGeneratorVertexIsMovedToTheAnchorAndFlippedWithItsColourUvAndIndicesKept)
{
    // Two-byte and Greek or Cyrillic characters: one quad per UTF-16 unit, not per byte.
    const char* kText = "A\xC3\xA9 b\n\xCE\xA9\xD0\xB6";
    const size_t units = UTF16String(kText, kMemUTF16String).GetLength();
    // Ten bytes but seven units: A, the accented e, the space, b, the line break and the two
    // letters after it.
    ASSERT_EQ(units, 7u);
    TextMesh* text = MakeText(kText);
    text->SetColor(ColorRGBA32(200, 100, 50, 255));
    struct Case
    {
        int anchor, alignment;
        float characterSize, offsetZ;
    };
    const Case cases[] = {{0, 0, 1.0f, 0.0f}, {4, 0, 1.0f, 0.0f}, {4, 1, 2.5f, -1.5f},
                          {8, 2, 0.5f, 3.0f}, {2, 1, 1.0f, 0.0f}, {6, 0, 2.0f, 0.25f}};
    for (const Case& c : cases)
    {
        text->SetAnchor(c.anchor);
        text->SetAlignment(c.alignment);
        text->SetCharacterSize(c.characterSize);
        text->SetOffsetZ(c.offsetZ);
        // Asks for the generator with the text, font and settings the component was given. Fields
        // not set here keep their defaults, which must agree with the component's untouched values
        // for the vertices to match.
        TextMeshGeneratorSettings settings;
        settings.anchor = c.anchor;
        settings.alignment = c.alignment;
        settings.richText = true;
        settings.color = ColorRGBA32(200, 100, 50, 255).GetUInt32();
        TextMeshGenerator* g = GetTextMeshGenerator(UTF16String(kText, kMemUTF16String), m_Font, settings);
        ASSERT_NE(g, nullptr);
        const Mesh& source = *g->mesh;
        const Mesh& mesh = *text->GetMesh();
        ASSERT_EQ(mesh.GetVertexCount(), source.GetVertexCount()) << c.anchor;
        // Seven units give 4 * 7 + 4 = 32 vertices.
        EXPECT_EQ(mesh.GetVertexCount(), 4 * units + 4) << c.anchor; // and the generator's spare quad

        // The block's anchor point goes to the origin: the anchor's column picks the left edge,
        // the centre or the right edge of the block, its row the top, middle or bottom; the
        // alignment's shift of the lines is undone so that the block, not the line, is anchored.
        const float w = g->rect.width, h = g->rect.height;
        // Anchor 2 gives column 1 and row 0. With alignment 1 the x offset is then -w + w / 2 = -w
        // / 2, and the y offset is 0. Anchor 8 with alignment 2 gives -w + w = 0 and h.
        const float column = float(c.anchor % 3) * 0.5f, row = float(c.anchor / 3) * 0.5f;
        const float ox = -w * column + w * float(c.alignment) * 0.5f;
        const float oy = h * row;
        const float s = c.characterSize * m_Font->GetImpl().m_PixelScale;
        const std::vector<Vector3f> from = Positions(source), to = Positions(mesh);
        for (size_t i = 0; i < from.size(); ++i)
        {
            EXPECT_NEAR(to[i].x, s * (from[i].x + ox), 1e-3f) << c.anchor << " vertex " << i;
            // Subtracting the source y is the flip: for a bottom anchor a vertex at y = h lands on
            // 0, and one at y = 0 lands at s * h.
            EXPECT_NEAR(to[i].y, s * (oy - from[i].y), 1e-3f) << c.anchor << " vertex " << i;
            EXPECT_NEAR(to[i].z, s * from[i].z + c.offsetZ, 1e-5f) << c.anchor << " vertex " << i;
        }
        std::vector<ColorRGBA32> colours(mesh.GetVertexCount()), sourceColours(mesh.GetVertexCount());
        mesh.GetColors32(colours.data());
        source.GetColors32(sourceColours.data());
        EXPECT_EQ(colours, sourceColours);
        // Checked against the colour itself, since two meshes sharing the same wrong colour would
        // pass the comparison above.
        EXPECT_EQ(colours[0], ColorRGBA32(200, 100, 50, 255));
        EXPECT_EQ(UVs(mesh), UVs(source));
        std::vector<uint32_t> triangles, sourceTriangles;
        mesh.GetTriangles(triangles);
        source.GetTriangles(sourceTriangles);
        EXPECT_EQ(triangles, sourceTriangles);
    }

    // Quad i shows character i: the quads of the space and the line break are flat (no area)
    // and move with them, also when the new text has as many bytes as the old (so the kept
    // UTF-16 copy must be made again). The layout writes only their corners: their texture
    // coordinates are zero, not stale bytes of the generator's scratch array.
    text->SetAnchor(0);
    text->SetAlignment(0);
    const auto flatQuads = [&] {
        std::vector<size_t> flat;
        const std::vector<Vector3f> p = Positions(*text->GetMesh());
        const std::vector<std::pair<float, float>> uv = UVs(*text->GetMesh());
        // The bound on units leaves the spare quad out. Corners 0 and 3 coincide, as do 1 and 2,
        // and both pairs share one y, so the quad has shrunk to a horizontal line or a point.
        for (size_t q = 0; q + 3 < p.size() && q / 4 < units; q += 4)
            if (p[q] == p[q + 3] && p[q + 1] == p[q + 2] && p[q].y == p[q + 1].y)
            {
                flat.push_back(q / 4);
                for (size_t i = q; i < q + 4; ++i)
                    EXPECT_EQ(uv[i], std::make_pair(0.0f, 0.0f)) << "vertex " << i;
            }
        return flat;
    };
    // The space is unit 2 and the line break unit 4. In the next text the line break comes first,
    // at 2, with the space at 3; both texts have ten bytes and seven units.
    EXPECT_EQ(flatQuads(), (std::vector<size_t>{2, 4}));
    text->SetText("A\xC3\xA9\n b\xCE\xA9\xD0\xB6");
    EXPECT_EQ(flatQuads(), (std::vector<size_t>{2, 3}));
}
