/*
 * Tests the text element's font fallback, its two placement modes, the repair of a stored tab size
 * and the agreement between its screen rectangle and what it draws. The fixture supplies a
 * built-in font with a material and a 1920 by 1080 screen, so expected positions can be worked out
 * by hand. A recording device keeps each view and projection matrix it is given, and the tests
 * read the block's placement from that list. The last test ties the two code paths together by
 * sending the generator's rectangle through the recorded view matrix and comparing the result with
 * the reported rectangle.
 */
#include "Runtime/UI/GUIText.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/UI/FontTestSupport.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Hands out the test's font as the built-in "Arial.ttf" (or nothing).
class FontResources final : public BuiltinResourceManager
{
public:
    Object* GetResource(const TypeRecord&, const char* name) override
    {
        // A request for another name gets null, as does the font's own name while none is set.
        return std::string(name) == "Arial.ttf" ? font : nullptr;
    }
    Object* font = nullptr;
};

// Keeps the matrices it is given, as a real device does.
class MatrixDevice final : public RecordingGfxDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& m) override
    {
        RecordingGfxDevice::SetViewMatrix(m);
        view = m;
        // The list keeps every matrix in order, while view holds just the latest, so a test can
        // look at one that was later replaced.
        views.push_back(m);
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        RecordingGfxDevice::SetProjectionMatrix(m);
        projection = m;
        projections.push_back(m);
    }
    // Returns what was really set, because a save and restore around a draw only works on a device
    // that remembers its matrices.
    const Matrix4x4f& GetViewMatrix() override { return view; }
    const Matrix4x4f& GetProjectionMatrix() override { return projection; }
    static Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }
    Matrix4x4f view = Identity();
    Matrix4x4f projection = Identity();
    std::vector<Matrix4x4f> views, projections;
};
// Compares exactly, without a tolerance: the matrices checked here are either restored copies or
// built by the same call with the same arguments.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (a.Get(row, column) != b.Get(row, column))
                return false;
    return true;
}

// Only the tab size, as a damaged file might hold it.
struct GUITextTabSizeOnly
{
    float tabSize;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The name has to match the element's own field, since that is how the value finds its way
        // into it on reading.
        transfer.Transfer(tabSize, "m_TabSize");
    }
};
} // namespace

// Swaps global state for the length of a test: the texture size limit, the screen and the built-in
// resources. TearDown puts each of them back.
class GUITextTest : public FontFolderTest
{
protected:
    void SetUp() override
    {
        FontFolderTest::SetUp();
        m_SavedMaxTexture = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 4096;
        // The screen rectangle is computed from this size, so the tests' 960 and 540 are its
        // centre.
        m_Screen = std::make_unique<ScopedCameraTestScreen>(1920, 1080);
        m_Builtin = DynamicFont("Builtin", 16, DejaVuPath("DejaVuSans.ttf"));
        m_BuiltinMaterial = Make<Material>();
        // The default font counts as usable only with a material, so without this line each text
        // that relies on it would go undrawn.
        m_Builtin->SetMaterial(PPtr<Material>(m_BuiltinMaterial));
        m_Resources.font = m_Builtin;
        m_SavedResources = SetBuiltinResourceManager(&m_Resources);
    }
    void TearDown() override
    {
        // Game objects go first, newest to oldest, while the fonts and materials they refer to
        // still exist.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        SetBuiltinResourceManager(m_SavedResources);
        // Cached generators were built from this test's fonts, so they are dropped before the base
        // fixture is torn down.
        FlushTextMeshGenerators();
        m_Screen.reset();
        FontFolderTest::TearDown();
        GetGraphicsCaps().maxTextureSize = m_SavedMaxTexture;
    }
    // The position is in viewport units, so the default of 0.5, 0.5 is the middle of the screen.
    GUIText* MakeText(const char* text, Vector3f position = Vector3f(0.5f, 0.5f, 0.0f))
    {
        GameObject* object = CreateGameObjectWithComponents("gui text", "Transform", "GUIText", nullptr);
        m_GameObjects.push_back(object);
        auto* element = static_cast<GUIText*>(object->QueryComponentByType(GUIText::s_TypeRecord));
        element->SetText(text);
        element->GetTransformPtr()->SetPosition(position);
        return element;
    }

    FontResources m_Resources;
    BuiltinResourceManager* m_SavedResources = nullptr;
    Font* m_Builtin = nullptr;
    Material* m_BuiltinMaterial = nullptr;
    std::unique_ptr<ScopedCameraTestScreen> m_Screen;
    int m_SavedMaxTexture = 0;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(GUITextTest, FontAndMaterialFallBackToTheBuiltInFontAndLogWhenItIsMissing)
{
    Font* own = DynamicFont("Own", 16, DejaVuPath("DejaVuSans.ttf"));
    Material* ownFontMaterial = Make<Material>();
    own->SetMaterial(PPtr<Material>(ownFontMaterial));
    Material* elementMaterial = Make<Material>();
    GUIText* text = MakeText("HI");

    struct Case
    {
        const char* name;
        bool font, material, builtin, builtinMaterial;
        Font* expectFont;
        Material* expectMaterial;
        const char* log;
    };
    // The default font is kept once found, so the cases without it come first.
    const Case cases[] = {
        {"no default font", false, false, false, true, nullptr, nullptr, "Couldn't load default font!"},
        {"default without material", false, true, true, false, nullptr, nullptr, "Couldn't load default font material!"},
        {"nothing set", false, false, true, true, m_Builtin, m_BuiltinMaterial, nullptr},
        {"element material wins", true, true, true, true, own, elementMaterial, nullptr},
        {"font's material", true, false, true, true, own, ownFontMaterial, nullptr},
    };
    for (const Case& c : cases)
    {
        text->SetFont(c.font ? own->GetInstanceID() : 0);
        text->SetMaterial(c.material ? elementMaterial : nullptr);
        m_Resources.font = c.builtin ? m_Builtin : nullptr;
        m_Builtin->SetMaterial(c.builtinMaterial ? PPtr<Material>(m_BuiltinMaterial) : PPtr<Material>());
        LogCapture log;
        Font* font = nullptr;
        Material* material = nullptr;
        // Success and a non-null font go together, so the expected font also gives the expected
        // return value.
        EXPECT_EQ(text->GetFontAndMaterial(font, material), c.expectFont != nullptr) << c.name;
        EXPECT_EQ(font, c.expectFont) << c.name;
        EXPECT_EQ(material, c.expectMaterial) << c.name;
        if (c.log != nullptr)
        {
            // Exactly one message is expected, since the font and the material failures are
            // reported by the same call.
            ASSERT_EQ(log.Entries().size(), 1u) << c.name;
            EXPECT_EQ(log.Entries()[0].text, c.log);
            EXPECT_EQ(log.Entries()[0].type, LogType_Log);
        }
        else
            EXPECT_TRUE(log.Entries().empty()) << c.name;
    }
    // Nothing is drawn without a material, and the matrices are not touched.
    text->SetFont(0);
    text->SetMaterial(nullptr);
    // With the element's font and material cleared as well, no source of a material is left.
    m_Builtin->SetMaterial(PPtr<Material>());
    MatrixDevice device;
    ScopedCurrentGfxDevice current(device);
    ShaderStateContext state;
    text->RenderGUIElement(Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), state);
    EXPECT_TRUE(device.views.empty());
}

TEST_F(GUITextTest, PixelCorrectBlocksSitAtTheRoundedCentrePlusTheOffsetAndMatricesAreRestored)
{
    GUIText* text = MakeText("HI");
    // Anchor 4 is column 1 and row 1, which centres the block on its point both ways.
    text->SetAnchor(4);
    // With the second offset the centre is floor(960 + 10.4 + 0.5) = 970 across and floor(540 -
    // 3.6 + 0.5) = 536 up. The tolerance of one pixel leaves room for half of an odd width or
    // height.
    for (const Vector2f offset : {Vector2f(0.0f, 0.0f), Vector2f(10.4f, -3.6f)})
    {
        text->SetPixelOffset(offset);
        const Rectf r = text->GetScreenRect(Rectf(0.0f, 0.0f, 1920.0f, 1080.0f));
        EXPECT_GT(r.width, 0.0f);
        EXPECT_NEAR(r.x + r.width / 2.0f, std::floor(960.0f + offset.x + 0.5f), 1.0f) << offset.x;
        EXPECT_NEAR(r.y + r.height / 2.0f, std::floor(540.0f + offset.y + 0.5f), 1.0f) << offset.y;
        // The left edge lies on a whole pixel even when the offset has a fraction.
        EXPECT_EQ(r.x, std::floor(r.x));
    }

    MatrixDevice device;
    ScopedCurrentGfxDevice current(device);
    Matrix4x4f before;
    // Any matrix other than the identity will do here, as the pixel setup loads an identity and a
    // missing restore would then go unnoticed.
    before.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device.SetViewMatrix(before);
    // Drops the entry made by the line above, so that the count below covers the draw alone.
    device.views.clear();
    ShaderStateContext state;
    text->RenderGUIElement(Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), state);
    ASSERT_EQ(device.views.size(), 3u); // identity for the pixel matrix, the block's, the restore
    const Matrix4x4f& block = device.views[1];
    // The y axis is flipped, as the text's lines run downwards and the screen's y upwards.
    EXPECT_EQ(block.Get(1, 1), -1.0f);
    EXPECT_TRUE(SameMatrix(device.view, before));
}

TEST_F(GUITextTest, ViewportModeUsesTheUnitOrthographicProjectionAndTheScaledScreenRect)
{
    GUIText* text = MakeText("HI", Vector3f(0.25f, 0.75f, 0.0f));
    text->SetPixelCorrect(false);
    MatrixDevice device;
    ScopedCurrentGfxDevice current(device);
    ShaderStateContext state;
    text->RenderGUIElement(Rectf(0.0f, 0.0f, 1920.0f, 1080.0f), state);
    // At least the unit projection and the one put back after the draw.
    ASSERT_GE(device.projections.size(), 2u);
    Matrix4x4f unit;
    unit.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    EXPECT_TRUE(SameMatrix(device.projections[0], unit));
    const float s = 0.05f * m_Builtin->GetImpl().m_PixelScale;
    // The first view is already the block's own, because this mode does not load the pixel matrix
    // beforehand. At unit scale its diagonal is just the text scale, with y negated.
    EXPECT_FLOAT_EQ(device.views[0].Get(0, 0), s);
    EXPECT_FLOAT_EQ(device.views[0].Get(1, 1), -s);

    // Twice the lossy scale doubles the screen rectangle's size.
    const Rectf one = text->GetScreenRect(Rectf());
    text->GetTransformPtr()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    const Rectf two = text->GetScreenRect(Rectf());
    EXPECT_GT(one.width, 0.0f);
    EXPECT_FLOAT_EQ(two.width, 2.0f * one.width);
    EXPECT_FLOAT_EQ(two.height, 2.0f * one.height);
}

TEST_F(GUITextTest, AStoredNaNTabSizeIsKeptInRange)
{
    GUIText* text = MakeText("a\tb");
    // One value for each way out of range: NaN ends as the default 4, 1e30 as the maximum and -2
    // as 0.
    for (const float stored : {std::nanf(""), 1e30f, -2.0f})
    {
        GUITextTabSizeOnly older{stored};
        RenderingStoredForm form =
            WriteRenderingStoredForm([&](auto& transfer) { TransferObjectRoot(transfer, older, "GUIText"); });
        SafeReadRenderingStoredForm(form, *text);
        // Called by hand, because the repair is a step of its own after reading.
        text->CheckConsistency();
        // Comparisons with NaN are false, so a NaN that slipped through would fail here too.
        EXPECT_TRUE(text->GetTabSize() >= 0.0f && text->GetTabSize() <= 1000.0f) << stored;
        // Lays the text out with the repaired value; the tab in the string makes the layout use
        // it.
        text->GetScreenRect(Rectf());
    }
}

TEST_F(GUITextTest, TheScreenRectHoldsTheAnchorPointAtTheTransformAndEqualsTheDrawnBlockForEveryAlignment)
{
    // Two lines of different widths, so that the alignment moves the short one inside the block.
    GUIText* text = MakeText("Wide line\nW", Vector3f(0.25f, 0.75f, 0.0f));
    // Fractions in both directions, so that the rounding in pixel mode has something to do.
    text->SetPixelOffset(Vector2f(3.4f, -2.6f));
    const float W = 1920.0f, H = 1080.0f;
    const Rectf screen(0.0f, 0.0f, W, H);
    const float pixelScale = m_Builtin->GetImpl().m_PixelScale;
    for (const bool pixelCorrect : {true, false})
        for (int anchor = 0; anchor < 9; ++anchor)
            for (int alignment = 0; alignment < 3; ++alignment)
            {
                text->SetPixelCorrect(pixelCorrect);
                text->SetAnchor(anchor);
                text->SetAlignment(alignment);
                // The generator is asked for directly, so the expected size does not come from the
                // element under test. The font size, style and other settings stay at their
                // defaults.
                TextMeshGeneratorSettings settings;
                settings.anchor = anchor;
                settings.alignment = alignment;
                settings.richText = true;
                settings.pixelCorrect = pixelCorrect;
                const TextMeshGenerator* g =
                    GetTextMeshGenerator(UTF16String("Wide line\nW", kMemUTF16String), m_Builtin, settings);
                ASSERT_NE(g, nullptr);
                const std::string name = std::string(pixelCorrect ? "pixel" : "viewport") + " anchor " +
                                         std::to_string(anchor) + " alignment " + std::to_string(alignment);

                // The anchor's column puts the block's left edge, centre or right edge at the
                // transform's point, its row the top, middle or bottom (screen y grows upwards).
                const float width = pixelCorrect ? g->rect.width : 0.05f * pixelScale * g->rect.width * W;
                const float height = pixelCorrect ? g->rect.height : 0.05f * pixelScale * g->rect.height * H;
                // In pixel mode the point is floor(480 + 3.4 + 0.5) = 483 across and floor(810 -
                // 2.6 + 0.5) = 807 up. In viewport mode the pixel offset is ignored and the point
                // stays at 480, 810.
                const float px = pixelCorrect ? std::floor(0.25f * W + 3.4f + 0.5f) : 0.25f * W;
                const float py = pixelCorrect ? std::floor(0.75f * H - 2.6f + 0.5f) : 0.75f * H;
                // Anchor 5, for instance, is column 2 and row 1: the left edge lies a full width
                // left of the point and the top half a height above it.
                const float left = px - width * float(anchor % 3) * 0.5f;
                const float top = py + height * float(anchor / 3) * 0.5f;
                // Half a pixel allows for a centred block of odd size; the viewport's share comes
                // to 1.92 pixels.
                const float tolerance = pixelCorrect ? 0.5f : 1e-3f * W;
                const Rectf r = text->GetScreenRect(screen);
                EXPECT_NEAR(r.width, width, 1e-3f) << name;
                EXPECT_NEAR(r.height, height, 1e-3f) << name;
                EXPECT_NEAR(r.x, left, tolerance) << name;
                EXPECT_NEAR(r.y + r.height, top, tolerance) << name;

                // The block drawn on a full-screen camera covers the same pixels: the generator's
                // rectangle through the view matrix (and, in viewport mode, the unit projection).
                MatrixDevice device;
                ScopedCurrentGfxDevice current(device);
                ShaderStateContext state;
                text->RenderGUIElement(screen, state);
                ASSERT_GE(device.views.size(), 2u) << name;
                // The last view is the restored one, so the block's is the one before it. That
                // holds in both modes, whether or not a pixel matrix was loaded first.
                const Matrix4x4f& view = device.views[device.views.size() - 2];
                // Two opposite corners are enough, since the view only scales, flips and moves the
                // block.
                const Vector3f a = view.MultiplyPoint3(Vector3f(g->rect.x, g->rect.y, 0.0f));
                const Vector3f b = view.MultiplyPoint3(
                    Vector3f(g->rect.x + g->rect.width, g->rect.y + g->rect.height, 0.0f));
                // In viewport mode the corners come out in units of the whole screen, 0 to 1, and
                // need scaling to pixels.
                const float toX = pixelCorrect ? 1.0f : W, toY = pixelCorrect ? 1.0f : H;
                EXPECT_NEAR(std::min(a.x, b.x) * toX, r.x, 1.0f) << name;
                EXPECT_NEAR(std::max(a.x, b.x) * toX, r.x + r.width, 1.0f) << name;
                // The flip makes the corner with the greater text y the lower one on screen, so
                // the edges are found with min and max and not by corner.
                EXPECT_NEAR(std::min(a.y, b.y) * toY, r.y, 1.0f) << name;
                EXPECT_NEAR(std::max(a.y, b.y) * toY, r.y + r.height, 1.0f) << name;
            }
}
