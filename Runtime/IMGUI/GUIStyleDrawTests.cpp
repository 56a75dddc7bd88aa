/*
 * Checks style drawing and measuring against a test device that reports each draw. The fixture
 * builds what the GUI code reaches through globals, such as the shader state, script mapper, text
 * module, built-in resources and GUI states, and opens a 400 by 300 clip. Its hook turns a device
 * draw into a record holding either a quad's rectangle and colour or a text mesh's view
 * translation, plus the clip in effect. Tests then compare these records, the textures left on the
 * shared materials, and the generators the same requests yield.
 */
#include "Runtime/IMGUI/GUIStyleDraw.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TextRenderingInterface.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderWarmupDeviceTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Runtime/UI/FontTestSupport.h"
#include "Runtime/UI/GUITextureTestSupport.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextModuleTestSupport.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace IMGUI;

namespace
{
// Hands out the test's font as the built-in "Arial.ttf" (or nothing).
class StyleFontResources final : public BuiltinResourceManager
{
public:
    // The type is ignored, and any name but the font's gives null, so other built-in resources
    // look missing in these tests.
    Object* GetResource(const TypeRecord&, const char* name) override
    {
        return std::string(name) == "Arial.ttf" ? font : nullptr;
    }
    // Not owned. Setting it to null simulates a missing built-in font.
    Object* font = nullptr;
};

using StyleTexture = TestTextureOf<Texture>;

// What one device draw saw: a textured quad (its rectangle and colour) or a text mesh (the view
// translation), and the clip rectangle in effect.
struct SeenDraw
{
    // Tells which fields hold data: rect and color for a quad, view for a text mesh. The clip is
    // filled for both.
    bool quad;
    Rectf rect;
    ColorRGBA32 color;
    Vector2f view;
    Rectf clip;
};

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

UTF16String U16(const char* text)
{
    return UTF16String(text, kMemUTF16String);
}
} // namespace

// Sets up the global GUI environment and tears down just the parts it created itself. Globals that
// already existed are left in place, which is what the m_Own members keep track of.
class GUIStyleDrawTest : public FontFolderTest
{
protected:
    void SetUp() override
    {
        FontFolderTest::SetUp();
        // The kept materials are process-wide, so any left from earlier work must be dropped
        // before this test's shaders and device come into use.
        ForgetGUIMaterials();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        m_Device = std::make_unique<WarmupTestDevice>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_OwnState = GetGlobalShaderState() == nullptr;
        if (m_OwnState)
            CreateGlobalShaderState();
        m_Mapper = GetScriptMapperPtr();
        if (m_Mapper == nullptr)
        {
            // Made here when the manager context has no script mapper; the materials find their
            // shaders through it.
            m_OwnMapper = static_cast<ScriptMapper*>(
                Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            GetManagerContext().SetManager(kManagerScriptMapper, m_OwnMapper);
            m_Mapper = m_OwnMapper;
        }
        // Shaders for the clip and clip text materials are enough, because the drawing paths
        // tested here use those two.
        for (const char* name : {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText"})
            m_Shaders.push_back(MakeGUITextureTestShader(*m_Mapper, name));
        m_TextModule = std::make_unique<ScopedTextModule>();
        if (GetWhiteTexture() == nullptr)
            CreateBuiltinTextures();

        // The size of 16 is what the line height test divides by.
        m_Font = DynamicFont("Builtin", 16, DejaVuPath("DejaVuSans.ttf"));
        m_Font->SetMaterial(PPtr<Material>(Make<Material>()));
        m_Resources.font = m_Font;
        m_SavedResources = SetBuiltinResourceManager(&m_Resources);

        // Noted before creating, so TearDown destroys the GUI states only if this fixture made
        // them.
        m_OwnGUIStates = !GUIStatesExist();
        if (m_OwnGUIStates)
            CreateGUIStates();
        m_State = GetGUIState(0);
        // The state is given the address of a member, so a test can move the mouse by writing to
        // m_Event. The pointer has to be cleared before the fixture goes away.
        SetCurrentEvent(*m_State, &m_Event);
        m_Event.type = InputEvent::kMouseMove;
        m_State->clip.BeginOnGUI(m_Event, 1.0f);
        // This rectangle is the visible area that the culling and clipping tests count on.
        m_State->clip.Push(m_Event, Rectf(0.0f, 0.0f, 400.0f, 300.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f),
                           false, 1.0f);

        // Installed near the end of the setup, so draws made by the earlier steps do not reach the
        // records.
        m_Device->onDraw = [this] { Record(); };
        m_Background = MakeTexture(8, 8);
        // Normal alone gets a background. The other states stay unusable until a test gives them a
        // texture.
        m_Style.m_Normal.background = PPtr<Object>(m_Background);
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it goes first and no draw during the teardown can
        // record into it.
        m_Device->onDraw = nullptr;
        m_State->clip.Clear();
        SetCurrentEvent(*m_State, nullptr);
        if (m_OwnGUIStates)
            DestroyGUIStates();
        SetBuiltinResourceManager(m_SavedResources);
        // Flushed while the text module still exists, since the generators were requested from it.
        FlushTextMeshGenerators();
        m_TextModule.reset();
        // The references are dropped before the shaders and textures the materials use are
        // deleted.
        ForgetGUIMaterials();
        ForgetGUITextureMaterial();
        for (StyleTexture* texture : m_Textures)
            DeleteObjectImmediate(texture);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        if (m_OwnMapper != nullptr)
        {
            // Unregistered before it is deleted, so the manager context is not left pointing at a
            // dead object.
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_OwnMapper);
        }
        // The scope refers to the device, so it has to end first.
        m_Scope.reset();
        m_Device.reset();
        if (m_OwnState)
            DestroyGlobalShaderState();
        FontFolderTest::TearDown();
    }

    // The fixture keeps the texture in a list and deletes it in TearDown; tests must not delete it
    // themselves.
    StyleTexture* MakeTexture(int width, int height)
    {
        StyleTexture* texture = StyleTexture::Create();
        texture->width = width;
        texture->height = height;
        m_Textures.push_back(texture);
        return texture;
    }

    void Record()
    {
        WarmupTestGeometry& geometry = *m_Device->Geometry();
        // A quad adds an entry to the device's geometry and a text mesh does not, so growth since
        // the last recorded quad tells the two apart.
        SeenDraw seen{geometry.draws.size() > m_QuadCount, Rectf(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0),
                      Vector2f(0, 0), GetLastGUIClipRect()};
        if (seen.quad)
        {
            m_QuadCount = geometry.draws.size();
            const auto& bytes = geometry.draws.back().vertices;
            std::vector<GUITextureVertex> v(bytes.size() / sizeof(GUITextureVertex));
            // Copied into typed storage because the recorded vertices are raw bytes.
            std::memcpy(v.data(), bytes.data(), v.size() * sizeof(GUITextureVertex));
            // The first vertex is the bottom-left corner, the last the top-right one.
            seen.rect = Rectf(v.front().x, v.back().y, v.back().x - v.front().x, v.front().y - v.back().y);
            seen.color = ColorRGBA32::FromUInt32(v.front().color);
        }
        else
        {
            // DrawTextMesh places text through the view translation, which sits in the fourth
            // column of the matrix.
            const Matrix4x4f& view = m_Device->GetViewMatrix();
            seen.view = Vector2f(view.Get(0, 3), view.Get(1, 3));
        }
        m_Draws.push_back(seen);
    }
    // Returns a copy filtered from all the records, in drawing order, so an index here counts
    // quads and skips text meshes.
    std::vector<SeenDraw> Quads() const
    {
        std::vector<SeenDraw> quads;
        for (const SeenDraw& d : m_Draws)
            if (d.quad)
                quads.push_back(d);
        return quads;
    }
    size_t MeshDraws() const { return m_Draws.size() - Quads().size(); }
    GUIContent Content(const char* text, int32_t image = 0)
    {
        GUIContent content;
        content.text = U16(text);
        content.image = image;
        return content;
    }
    // Draws through the real function with hover, active, on and focus all false, so the normal
    // state is chosen.
    void Draw(const Rectf& rect, const GUIContent& content)
    {
        IMGUI::Draw(m_Style, *m_State, rect, content, false, false, false, false);
    }
    // Asks with the measuring colour, which matches the colour used for drawing the normal state
    // while the GUI is enabled; the request is then the same one the draw made.
    TextMeshGenerator* Generator(const Rectf& rect, const GUIContent& content)
    {
        return GetTextGenerator(m_Style, *m_State, rect, content, MeasuringColor(m_Style, *m_State));
    }

    // Declared before the scope, so that even without TearDown the scope is destroyed before the
    // device it refers to.
    std::unique_ptr<WarmupTestDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    // Stays null when a mapper was already registered; a value here tells TearDown to unregister
    // and delete it.
    ScriptMapper* m_OwnMapper = nullptr;
    bool m_OwnState = false;
    bool m_OwnGUIStates = false;
    std::unique_ptr<ScopedTextModule> m_TextModule;
    std::vector<Shader*> m_Shaders;
    std::vector<StyleTexture*> m_Textures;
    StyleFontResources m_Resources;
    BuiltinResourceManager* m_SavedResources = nullptr;
    Font* m_Font = nullptr;
    DisplayGUIState* m_State = nullptr;
    InputEvent m_Event;
    GUIStyle m_Style;
    StyleTexture* m_Background = nullptr;
    // Number of quads already recorded, compared with the geometry's count to spot a new one.
    size_t m_QuadCount = 0;
    std::vector<SeenDraw> m_Draws;
};

TEST_F(GUIStyleDrawTest, TheRectangleSnapsToWholePixelsFixedSizesReplaceItAndOnlyVerticalMissesAreCulled)
{
    Draw(Rectf(10.4f, 10.6f, 20.2f, 5.0f), Content(""));
    ASSERT_EQ(Quads().size(), 1u);
    // The edges 10.4, 10.6, 30.6 and 15.6 round to 10, 11, 31 and 16. That gives a width of 21 and
    // a height of 5, where rounding the width itself would give 20.
    EXPECT_EQ(Quads()[0].rect.x, 10.0f);
    EXPECT_EQ(Quads()[0].rect.y, 11.0f);
    EXPECT_EQ(Quads()[0].rect.width, 21.0f);
    EXPECT_EQ(Quads()[0].rect.height, 5.0f);
    Material* clip = GetGUIClipMaterial();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetTexture(Name("_MainTex")), m_Background) << "the background goes through the clip material";

    m_Style.m_FixedWidth = 50.0f;
    m_Style.m_FixedHeight = 7.0f;
    // The fixed sizes are meant to win over the 20 by 5 passed here.
    Draw(Rectf(0.0f, 0.0f, 20.0f, 5.0f), Content(""));
    EXPECT_EQ(Quads().back().rect.width, 50.0f);
    EXPECT_EQ(Quads().back().rect.height, 7.0f);
    m_Style.m_FixedWidth = m_Style.m_FixedHeight = 0.0f;

    // The visible rectangle is (0, 0, 400, 300).
    struct Case
    {
        Rectf rect;
        bool drawn;
    } cases[] = {{Rectf(10.0f, -30.0f, 20.0f, 10.0f), false},  {Rectf(10.0f, 320.0f, 20.0f, 10.0f), false},
                 {Rectf(-200.0f, 10.0f, 20.0f, 10.0f), true},  {Rectf(900.0f, 10.0f, 20.0f, 10.0f), true},
                 {Rectf(10.0f, -10.0f, 20.0f, 10.0f), true},   {Rectf(NAN, 10.0f, 20.0f, 10.0f), false},
                 {Rectf(10.0f, 10.0f, INFINITY, 10.0f), false}};
    // A bottom edge at -20 and a top edge at 320 lie outside the height range and are culled,
    // while x positions of -200 and 900 still draw. The rectangle ending at exactly 0 touches the
    // visible area and counts as drawn. NaN and infinity stop at the finiteness check.
    for (const Case& c : cases)
    {
        const size_t before = Quads().size();
        Draw(c.rect, Content(""));
        EXPECT_EQ(Quads().size() - before, c.drawn ? 1u : 0u) << c.rect.x << ", " << c.rect.y;
    }

    // Left 2, right 3, top 4 and bottom 5 move the corner by (-2, -4) and add 5 to the width and 9
    // to the height.
    m_Style.m_Overflow = RectOffset{2, 3, 4, 5};
    Draw(Rectf(10.0f, 20.0f, 30.0f, 10.0f), Content(""));
    EXPECT_EQ(Quads().back().rect.x, 8.0f);
    EXPECT_EQ(Quads().back().rect.y, 16.0f);
    EXPECT_EQ(Quads().back().rect.width, 35.0f);
    EXPECT_EQ(Quads().back().rect.height, 19.0f);
}

TEST_F(GUIStyleDrawTest, StatesNeedABackgroundAndTheDisabledGUIIgnoresHoverActiveAndFocusAndHalvesAlpha)
{
    StyleTexture* hover = MakeTexture(4, 4);
    StyleTexture* active = MakeTexture(4, 4);
    StyleTexture* focused = MakeTexture(4, 4);
    StyleTexture* onNormal = MakeTexture(4, 4);
    m_Style.m_Normal.textColor = ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f);
    m_Style.m_Hover.textColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f); // no background yet
    // Hover is true, yet the state has a text colour and no texture, so the choice has to stay on
    // normal.
    const GUIStyleState* chosen = &SelectStyleState(m_Style, *m_State, true, false, false, false);
    EXPECT_EQ(chosen, &m_Style.m_Normal) << "a state without a background is never chosen for its colour";

    m_Style.m_Hover.background = PPtr<Object>(hover);
    m_Style.m_Active.background = PPtr<Object>(active);
    m_Style.m_Focused.background = PPtr<Object>(focused);
    m_Style.m_OnNormal.background = PPtr<Object>(onNormal);
    // The on-hover, on-active and on-focused states get no background, so the on cases can end
    // only at on-normal.
    struct Case
    {
        bool hover, active, on, focus, enabled;
        const GUIStyleState* expected;
    } cases[] = {
        {true, false, false, false, true, &m_Style.m_Hover},
        {true, true, false, false, true, &m_Style.m_Active},
        {false, true, false, false, true, &m_Style.m_Normal}, // active needs hover
        {false, false, false, true, true, &m_Style.m_Focused},
        {true, true, false, true, false, &m_Style.m_Normal},
        {true, false, true, false, true, &m_Style.m_OnNormal}, // on-hover has no background
        {false, false, true, true, false, &m_Style.m_OnNormal},
    };
    for (const Case& c : cases)
    {
        m_State->enabled = c.enabled ? 1 : 0;
        EXPECT_EQ(&SelectStyleState(m_Style, *m_State, c.hover, c.active, c.on, c.focus), c.expected)
            << c.hover << c.active << c.on << c.focus << c.enabled;
    }
    // With on-normal emptied as well, the last fallback crosses over to the plain normal state.
    m_Style.m_OnNormal.background = PPtr<Object>();
    EXPECT_EQ(&SelectStyleState(m_Style, *m_State, false, false, true, false), &m_Style.m_Normal);

    m_State->enabled = 0;
    m_State->color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
    // Hover, active and focus are all passed as true to show that the disabled GUI still draws the
    // normal background.
    IMGUI::Draw(m_Style, *m_State, Rectf(0.0f, 0.0f, 10.0f, 10.0f), Content(""), true, true, false, true);
    ASSERT_EQ(Quads().size(), 1u);
    EXPECT_EQ(Quads()[0].color.a, 64) << "0.5 x 1 halved";
    EXPECT_EQ(GetGUIClipMaterial()->GetTexture(Name("_MainTex")), m_Background);

    // The text and image colours are halved too: the text's generator was asked with that colour.
    StyleTexture* image = MakeTexture(8, 8);
    m_State->color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const GUIContent content = Content("Hi", image->GetInstanceID());
    const Rectf rect(0.0f, 0.0f, 100.0f, 20.0f);
    IMGUI::Draw(m_Style, *m_State, rect, content, false, false, false, false);
    // One quad from the earlier draw, then this draw's background and image. The text goes out as
    // a mesh and is not counted.
    ASSERT_EQ(Quads().size(), 3u);
    EXPECT_EQ(Quads()[2].color.a, 128) << "the image";
    const size_t cached = GetTextGeneratorCache().size();
    // The text colour is 0.25 and its alpha 0.5 after halving, which are 64 and 128 as bytes. If
    // the draw had used any other colour, this request would add an entry to the cache.
    EXPECT_NE(GetTextGenerator(m_Style, *m_State, rect, content, ColorRGBA32(64, 64, 64, 128)), nullptr);
    EXPECT_EQ(GetTextGeneratorCache().size(), cached) << "the normal text colour with its alpha halved";
    m_State->enabled = 1;
}

TEST_F(GUIStyleDrawTest, DrawWithControlHoversOnlyForTheHotControlOrNoneAndHandsOnTheTooltip)
{
    StyleTexture* hover = MakeTexture(4, 4);
    StyleTexture* active = MakeTexture(4, 4);
    m_Style.m_Hover.background = PPtr<Object>(hover);
    m_Style.m_Active.background = PPtr<Object>(active);
    const Rectf rect(10.0f, 10.0f, 50.0f, 20.0f);
    GUIContent content = Content("");
    content.tooltip = U16("tip");
    // The control under test has ID 7, so a hot value of 7 makes it the hot control and 99 makes
    // some other control hot.
    struct Case
    {
        Vector2f mouse;
        int32_t hot;
        uint8_t hoverAllowed;
        int32_t keyboard;
        Texture* expected;
        bool mouseTooltip, tooltip;
    } cases[] = {
        {Vector2f(20.0f, 15.0f), 0, 1, 0, hover, true, false},
        {Vector2f(20.0f, 15.0f), 7, 1, 0, active, true, false},
        {Vector2f(20.0f, 15.0f), 99, 1, 0, m_Background, true, false}, // another control is hot
        {Vector2f(20.0f, 15.0f), 0, 0, 0, m_Background, true, false},  // over another window
        {Vector2f(60.0f, 15.0f), 0, 1, 0, m_Background, false, false}, // the right edge is outside
        {Vector2f(60.0f, 15.0f), 7, 1, 7, hover, true, true}, // focused without its own background: hover
    };
    // In the last case the mouse is outside but the control is hot and focused. The mouse tooltip
    // comes from being hot, the other tooltip from focus, and the hover look is the fallback for a
    // focused state without a background.
    for (const Case& c : cases)
    {
        m_Event.mousePosition = c.mouse;
        m_State->shared->hotControl = c.hot;
        m_State->shared->hoverAllowed = c.hoverAllowed;
        m_State->keyboardControl = c.keyboard;
        m_State->mouseUsed = 0;
        // Emptied for each case, so a tooltip left by the previous one cannot satisfy the checks.
        SetMouseTooltip(*m_State, U16(""));
        SetTooltip(*m_State, U16(""));
        DrawWithControl(m_Style, *m_State, rect, content, 7, false);
        // The content has neither text nor image, so the background is the last texture put on the
        // clip material and shows which state was chosen.
        EXPECT_EQ(GetGUIClipMaterial()->GetTexture(Name("_MainTex")), c.expected) << c.mouse.x << " " << c.hot;
        const UTF16String* mouseTip = GetMouseTooltip(*m_State);
        EXPECT_EQ(mouseTip != nullptr && mouseTip->GetLength() == 3, c.mouseTooltip) << c.mouse.x << " " << c.hot;
        EXPECT_EQ(m_State->tooltip != nullptr && m_State->tooltip->GetLength() == 3, c.tooltip);
        // The mouse counts as used whenever it is inside, even if another control is hot or hover
        // is not allowed.
        EXPECT_EQ(m_State->mouseUsed, c.mouse.x < 60.0f ? 1 : 0);
    }
    // The GUI state may have existed before this fixture, so the changed values are put back for
    // later tests.
    m_State->shared->hotControl = 0;
    m_State->shared->hoverAllowed = 1;
    m_State->keyboardControl = 0;
}

TEST_F(GUIStyleDrawTest, LayoutFollowsTheAlignmentTableAndPutsAPixelBetweenImageAndText)
{
    const Rectf c(0.0f, 0.0f, 100.0f, 50.0f);
    // The tenth row is for alignment 9, which is out of range and must act like the top left.
    const float factors[10][2] = {{0, 0}, {0.5f, 0}, {1, 0}, {0, 0.5f}, {0.5f, 0.5f},
                                  {1, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}, {0, 0}};
    for (int alignment = 0; alignment < 10; ++alignment)
    {
        const StyleContentLayout l =
            LayoutStyleContent(c, Vector2f(0, 0), Vector2f(20, 10), 3, alignment, Vector2f(0, 0));
        // A 20 by 10 text in 100 by 50 leaves 80 by 40 free. Alignment 4 therefore places it at
        // (40, 20) and alignment 8 at (80, 40).
        EXPECT_EQ(l.text.x, std::floor(80.0f * factors[alignment][0] + 0.5f)) << alignment;
        EXPECT_EQ(l.text.y, std::floor(40.0f * factors[alignment][1] + 0.5f)) << alignment;
        EXPECT_EQ(l.image.width, 0.0f);
    }
    const StyleContentLayout left =
        LayoutStyleContent(c, Vector2f(16, 16), Vector2f(20, 10), 0, 0, Vector2f(3, 4));
    EXPECT_EQ(left.image.x, 3.0f);
    EXPECT_EQ(left.text.x, 3.0f + 16.0f + 1.0f) << "one pixel between image and text";
    // The offset contributes 4, and half of the height difference between 16 and 10 contributes 3.
    EXPECT_EQ(left.text.y, 4.0f + 3.0f) << "centred on the taller image";
    // The stacked block is 20 wide and 26 high, so centred it starts at (40, 12). The image is 4
    // narrower than the text and moves in by 2 to 42, and the text begins 16 below it at 28.
    const StyleContentLayout above = LayoutStyleContent(c, Vector2f(16, 16), Vector2f(20, 10), 1, 4, Vector2f(0, 0));
    EXPECT_EQ(above.image.x, std::floor(2.0f + 40.0f + 0.5f));
    EXPECT_EQ(above.text.y, above.image.y + 16.0f);
    // An image too big for the rectangle shrinks; one with a zero side takes no room.
    EXPECT_EQ(LayoutStyleContent(c, Vector2f(200, 100), Vector2f(0, 0), 2, 0, Vector2f(0, 0)).image.width, 100.0f);
    // Since the image is dropped entirely, the pixel between image and text disappears too and the
    // text starts at 0.
    EXPECT_EQ(LayoutStyleContent(c, Vector2f(0, 16), Vector2f(20, 10), 0, 0, Vector2f(0, 0)).text.x, 0.0f);
}

TEST_F(GUIStyleDrawTest, TextIsDrawnWithTheClipTextMaterialAndClippedOnlyWhenItDoesNotFit)
{
    // Clipping is switched on, yet the first text fits its rectangle, so the clip must remain the
    // full visible area.
    m_Style.m_TextClipping = 1;
    const GUIContent content = Content("Hello");
    Draw(Rectf(10.0f, 10.0f, 200.0f, 40.0f), content);
    ASSERT_EQ(MeshDraws(), 1u);
    const SeenDraw text = m_Draws.back();
    EXPECT_EQ(text.clip.x, 0.0f) << "text that fits is cut by the visible rectangle only";
    EXPECT_EQ(text.clip.width, 400.0f);
    TextMeshGenerator* g = Generator(Rectf(10.0f, 10.0f, 200.0f, 40.0f), content);
    ASSERT_NE(g, nullptr);
    // There is no padding, offset or alignment shift here, so the text rectangle is the
    // generator's size placed at the control's corner.
    const Vector2f offset = g->GetRawTextOffset(Rectf(10.0f, 10.0f, g->rect.width, g->rect.height));
    EXPECT_EQ(text.view.x, offset.x);
    EXPECT_EQ(text.view.y, offset.y);
    Material* textMaterial = GetGUIClipTextMaterial();
    ASSERT_NE(textMaterial, nullptr);
    const ColorRGBAf color = textMaterial->GetColor(Name("_Color"));
    // A sum of 4 means all four components are 1: the material stays white and the text colour
    // comes through the generator.
    EXPECT_EQ(color.r + color.g + color.b + color.a, 4.0f);
    EXPECT_EQ(textMaterial->GetTexture(Name("_MainTex")), static_cast<Texture*>(m_Font->GetTexture()));

    // Wider than its 20-pixel content rectangle, which reaches past the visible one's right edge.
    m_Style.m_ContentOffset = Vector2f(2.0f, 0.0f);
    // The content rectangle from 385 to 405 moves by the offset to 387 to 407. Cut at the visible
    // edge of 400, it leaves 13 pixels.
    Draw(Rectf(385.0f, 10.0f, 20.0f, 40.0f), Content("Hello, wide world"));
    ASSERT_EQ(MeshDraws(), 2u);
    const SeenDraw cut = m_Draws.back();
    EXPECT_EQ(cut.clip.x, 387.0f);
    EXPECT_EQ(cut.clip.width, 13.0f);
    EXPECT_EQ(cut.clip.height, 40.0f);
    EXPECT_EQ(GetLastGUIClipRect().width, 400.0f) << "the visible rectangle is set back";
    // Wholly outside the visible rectangle once clipped: nothing of the text is drawn.
    Draw(Rectf(420.0f, 10.0f, 20.0f, 40.0f), Content("Hello, wide world"));
    // The moved rectangle starts at 422, past the visible edge, so the intersection has no width
    // and the content step returns early. The count covers text meshes; the background quad is
    // still drawn because horizontal misses are not culled.
    EXPECT_EQ(MeshDraws(), 2u);
}

TEST_F(GUIStyleDrawTest, LineHeightCapsTheFontSizeAndAWrappedImageWithAZeroSideTakesNoWidth)
{
    const float spacing = m_Font->GetLineSpacing();
    EXPECT_EQ(GetLineHeight(m_Style), spacing);
    m_Style.m_FontSize = 600;
    // The requested 600 is cut to 500, then divided by the font's own size of 16.
    EXPECT_FLOAT_EQ(GetLineHeight(m_Style), spacing * 500.0f / 16.0f);
    m_Style.m_FontSize = 0;

    m_Style.m_WordWrap = true;
    m_Style.m_Padding = RectOffset{5, 5, 0, 0};
    StyleTexture* flat = MakeTexture(0, 16);
    TextMeshGenerator* g = Generator(Rectf(0.0f, 0.0f, 110.0f, 40.0f), Content("a b c", flat->GetInstanceID()));
    ASSERT_NE(g, nullptr);
    // The width of 110 loses 10 to the padding and nothing to the image, whose width is 0.
    EXPECT_EQ(g->wrapWidth, 100.0f);
    StyleTexture* square = MakeTexture(16, 16);
    g = Generator(Rectf(0.0f, 0.0f, 110.0f, 40.0f), Content("a b c", square->GetInstanceID()));
    ASSERT_NE(g, nullptr);
    // The scale would be min(100/16, 40/16) = 2.5 but is held at 1, so the image takes 16 from the
    // 100.
    EXPECT_EQ(g->wrapWidth, 84.0f);
    m_Style.m_ImagePosition = 2;
    // Word wrap is still on, and with image position 2 there is no text to wrap, so no generator
    // is returned.
    EXPECT_EQ(Generator(Rectf(0.0f, 0.0f, 110.0f, 40.0f), Content("a b c")), nullptr);
}

TEST_F(GUIStyleDrawTest, AMissingBuiltInFontIsLoggedOnceAndDrawingGoesOnWithoutText)
{
    m_Resources.font = nullptr;
    // Clears the remembered built-in font and the logged flag, so the lookup really runs again and
    // finds nothing.
    ForgetGUIMaterials();
    FlushTextMeshGenerators();
    LogCapture log;
    Draw(Rectf(10.0f, 10.0f, 100.0f, 20.0f), Content("Hello"));
    // The second draw repeats the failed lookup and must not add a second message.
    Draw(Rectf(10.0f, 40.0f, 100.0f, 20.0f), Content("Hello"));
    EXPECT_EQ(log.CountContaining("Couldn't load default font or font material!"), 1u);
    EXPECT_EQ(Quads().size(), 2u) << "backgrounds are still drawn";
    EXPECT_EQ(MeshDraws(), 0u);
    EXPECT_EQ(GetLineHeight(m_Style), 0.0f);
    EXPECT_EQ(CalcSize(m_Style, *m_State, Content("Hello")).x, 0.0f);
    EXPECT_EQ(GetCursorStringIndex(m_Style, *m_State, Rectf(0, 0, 100, 20), Content("Hello"), Vector2f(50, 5)), 0);
    m_Resources.font = m_Font;
}

TEST_F(GUIStyleDrawTest, CalcSizeAddsPaddingKeepsImageAspectAndFixedSizesWin)
{
    const float lineHeight = GetLineHeight(m_Style);
    m_Style.m_Padding = RectOffset{2, 2, 2, 2};
    const Vector2f empty = CalcSize(m_Style, *m_State, Content(""));
    EXPECT_EQ(empty.x, 4.0f);
    // Empty content still measures one line high, plus 2 of padding above and below.
    EXPECT_EQ(empty.y, lineHeight + 4.0f);

    // Word wrap is off, so the zero rectangle does not influence the request.
    TextMeshGenerator* g = Generator(Rectf(0, 0, 0, 0), Content("Hello"));
    ASSERT_NE(g, nullptr);
    const Vector2f hello = CalcSize(m_Style, *m_State, Content("Hello"));
    EXPECT_EQ(hello.x, g->rect.width + 4.0f);
    EXPECT_EQ(hello.y, g->rect.height + 4.0f);

    StyleTexture* image = MakeTexture(64, 32);
    m_Style.m_Padding = RectOffset{};
    const Vector2f fitted =
        CalcSizeWithConstraints(m_Style, *m_State, Content("", image->GetInstanceID()), Vector2f(0.0f, 16.0f));
    // The height limit of 16 halves the 64 by 32 image. The 0 on the width axis sets no limit.
    EXPECT_EQ(fitted.x, 32.0f);
    EXPECT_EQ(fitted.y, 16.0f) << "the image keeps its 2:1 aspect";
    const Vector2f byWidth =
        CalcSizeWithConstraints(m_Style, *m_State, Content("", image->GetInstanceID()), Vector2f(16.0f, 16.0f));
    // The width allows a scale of 16/64 = 0.25 and the height 16/32 = 0.5; the smaller one gives
    // 16 by 8.
    EXPECT_EQ(byWidth.x, 16.0f) << "the width limit is the tighter one";
    EXPECT_EQ(byWidth.y, 8.0f);
    const Vector2f unlimited =
        CalcSizeWithConstraints(m_Style, *m_State, Content("", image->GetInstanceID()), Vector2f(NAN, NAN));
    // Limits that are not numbers act like no limit at all.
    EXPECT_EQ(unlimited.x, 64.0f);

    m_Style.m_FixedWidth = 70.0f;
    m_Style.m_FixedHeight = 9.0f;
    const Vector2f fixed = CalcSize(m_Style, *m_State, Content("Hello"));
    EXPECT_EQ(fixed.x, 70.0f);
    EXPECT_EQ(fixed.y, 9.0f);
}

TEST_F(GUIStyleDrawTest, CalcHeightAndMinMaxWidthWrapTheTextAndAddThePadding)
{
    // Adds 7 to widths and 11 to heights in the checks below.
    m_Style.m_Padding = RectOffset{3, 4, 5, 6};
    m_Style.m_WordWrap = true;
    const GUIContent long_ = Content("A long label whose words wrap onto several lines when narrow");
    // The wrap width comes out as 80 less the 7 of horizontal padding, so CalcHeight has to wrap
    // at 73 to match this generator's height.
    TextMeshGenerator* narrow = Generator(Rectf(0.0f, 0.0f, 80.0f, 1000.0f), long_);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(CalcHeight(m_Style, *m_State, long_, 80.0f), narrow->rect.height + 11.0f);
    EXPECT_GT(CalcHeight(m_Style, *m_State, long_, 80.0f), CalcHeight(m_Style, *m_State, long_, 2000.0f));
    EXPECT_EQ(CalcHeight(m_Style, *m_State, long_, NAN), 11.0f) << "a width that is no number measures no text";

    float minWidth = 0.0f, maxWidth = 0.0f;
    CalcMinMaxWidth(m_Style, *m_State, long_, minWidth, maxWidth);
    EXPECT_LE(minWidth, 32.0f + 7.0f);
    EXPECT_GT(maxWidth, 200.0f);
    m_Style.m_WordWrap = false;
    CalcMinMaxWidth(m_Style, *m_State, long_, minWidth, maxWidth);
    // Text that cannot wrap has a single width, so both limits agree.
    EXPECT_EQ(minWidth, maxWidth);
    m_Style.m_FixedWidth = 12.0f;
    m_Style.m_FixedHeight = 13.0f;
    CalcMinMaxWidth(m_Style, *m_State, long_, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 12.0f);
    EXPECT_EQ(maxWidth, 12.0f);
    // A fixed height replaces the wrapped text's height whatever width is passed.
    EXPECT_EQ(CalcHeight(m_Style, *m_State, long_, 80.0f), 13.0f);
}

TEST_F(GUIStyleDrawTest, CursorQueriesFollowTheGeneratorWithOffsetsAndClampIndices)
{
    m_Style.m_Padding = RectOffset{4, 0, 2, 0};
    m_Style.m_ContentOffset = Vector2f(3.0f, 1.0f);
    m_Style.m_ClipOffsetX = 10.0f;
    const Rectf rect(20.0f, 30.0f, 200.0f, 40.0f);
    const GUIContent content = Content("Hello");
    TextMeshGenerator* g = Generator(rect, content);
    ASSERT_NE(g, nullptr);
    // The rectangle less its padding of 4 on the left and 2 on top, which is what the generator's
    // own cursor query expects.
    const Rectf c(24.0f, 32.0f, 196.0f, 38.0f);
    for (int32_t index = 0; index <= 5; ++index)
    {
        const Vector2f expected = g->GetCursorPosition(c, index);
        const Vector2f p = GetCursorPixelPosition(m_Style, *m_State, rect, content, index);
        // The content offset of 3 and the clip offset of 10 are both added across; down, the
        // content offset of 1 is all there is.
        EXPECT_EQ(p.x, expected.x + 13.0f);
        EXPECT_EQ(p.y, expected.y + 1.0f);
        // Goes back from pixels to an index: a point slightly right of and below a cursor position
        // must give the same index again.
        EXPECT_EQ(GetCursorStringIndex(m_Style, *m_State, rect, content, p + Vector2f(0.5f, 2.0f)), index);
    }
    EXPECT_EQ(GetCursorPixelPosition(m_Style, *m_State, rect, content, -5).x,
              GetCursorPixelPosition(m_Style, *m_State, rect, content, 0).x);
    // The text has five characters, so the last valid cursor index is 5, after the final one.
    EXPECT_EQ(GetCursorPixelPosition(m_Style, *m_State, rect, content, INT32_MAX).x,
              GetCursorPixelPosition(m_Style, *m_State, rect, content, 5).x);
    EXPECT_EQ(GetCursorStringIndex(m_Style, *m_State, rect, content, Vector2f(NAN, 0.0f)), 0);

    const int32_t all = GetNumCharactersThatFitWithinWidth(m_Style, U16("Hello"), 1000.0f);
    EXPECT_EQ(all, 5);
    // The 4 pixels of left padding are taken off first, leaving 15 for the text.
    EXPECT_LT(GetNumCharactersThatFitWithinWidth(m_Style, U16("Hello"), 4.0f + 15.0f), 5) << "padding counts";
    EXPECT_EQ(GetNumCharactersThatFitWithinWidth(m_Style, U16("Hello"), NAN), 0);
}

TEST_F(GUIStyleDrawTest, CursorAndSelectionQuadsFollowThePartAndTheDisabledGUIDrawsNone)
{
    // With no normal background, a background quad can come only from the hover texture.
    m_Style.m_Normal.background = PPtr<Object>();
    const ColorRGBAf cursor(1.0f, 0.0f, 0.0f, 1.0f), selection(0.0f, 0.0f, 1.0f, 1.0f);
    const float lineHeight = GetLineHeight(m_Style);
    const GUIContent hello = Content("Hello");
    StyleTexture* hover = MakeTexture(4, 4);
    m_Style.m_Hover.background = PPtr<Object>(hover);

    // A cursor at the end of a text that reaches the right edge moves one pixel left.
    const Vector2f end = GetCursorPixelPosition(m_Style, *m_State, Rectf(0.0f, 0.0f, 1000.0f, 30.0f), hello, 5);
    // The rectangle ends where the text does, so a cursor at index 5 would fall on or past the
    // right edge.
    const Rectf tight(0.0f, 0.0f, std::floor(end.x), 30.0f);
    ASSERT_GT(end.x, 10.0f);
    DrawWithTextSelection(m_Style, *m_State, tight, hello, false, false, false, true, false, 5, 5, cursor, selection);
    ASSERT_EQ(Quads().size(), 2u) << "the focused state falls back to hover, then the cursor";
    // The cursor is the last quad drawn and uses the white texture, coloured by its tint.
    EXPECT_EQ(GetGUIClipMaterial()->GetTexture(Name("_MainTex")), GetWhiteTexture());
    EXPECT_EQ(Quads()[1].rect.x, std::floor(end.x - 1.0f + 0.5f));
    EXPECT_EQ(Quads()[1].rect.height, std::floor(lineHeight + 0.5f));
    EXPECT_EQ(Quads()[1].color.r, 255);
    DrawCursor(m_Style, *m_State, tight, hello, 5, cursor);
    EXPECT_EQ(Quads().back().rect.x, std::floor(end.x + 0.5f)) << "DrawCursor makes no such correction";

    // Three lines: to the right edge, a block across the content width, and from the left.
    m_Style.m_WordWrap = true;
    m_Style.m_Padding = RectOffset{5, 5, 0, 0};
    const GUIContent lines = Content("aaaa bbbb cccc");
    const Rectf rect(0.0f, 0.0f, 60.0f, 100.0f);
    // Index 2 lies in the first word and index 12 in the third, so the selection starts and ends
    // inside different lines.
    const Vector2f p0 = GetCursorPixelPosition(m_Style, *m_State, rect, lines, 2);
    const Vector2f p1 = GetCursorPixelPosition(m_Style, *m_State, rect, lines, 12);
    ASSERT_GT(p1.y, p0.y + lineHeight) << "the text must take three lines";
    const size_t before = Quads().size();
    // The ends are passed in reverse, 12 before 2, and must give the same three blocks.
    DrawWithTextSelection(m_Style, *m_State, rect, lines, false, false, false, true, false, 12, 2, cursor, selection);
    std::vector<SeenDraw> quads = Quads();
    quads.erase(quads.begin(), quads.begin() + long(before));
    ASSERT_EQ(quads.size(), 4u);
    quads.erase(quads.begin()); // the hover background
    EXPECT_EQ(quads[0].rect.x, std::floor(p0.x + 0.5f));
    // The width of 60 less the right padding of 5.
    EXPECT_EQ(quads[0].rect.x + quads[0].rect.width, 55.0f) << "the first line reaches the content's right edge";
    EXPECT_EQ(quads[1].rect.x, 5.0f);
    EXPECT_EQ(quads[1].rect.width, 50.0f) << "the middle block spans the content width";
    EXPECT_EQ(quads[2].rect.x, 5.0f);
    // The last block starts at the left padding and ends one pixel past the cursor position, with
    // that edge rounded.
    EXPECT_EQ(quads[2].rect.width, std::floor(p1.x + 1.0f + 0.5f) - 5.0f);
    EXPECT_EQ(quads[2].color.b, 255);
    EXPECT_EQ(MeshDraws(), 2u) << "the content is drawn after the selection";

    // The composition underline: max(line height x 0.03, 1) thick, then the cursor at the end.
    m_Style.m_FontSize = 100;
    const float bigLine = GetLineHeight(m_Style);
    const size_t start = Quads().size();
    DrawWithTextSelection(m_Style, *m_State, Rectf(0.0f, 0.0f, 2000.0f, 200.0f), hello, false, false, false, true,
                          true, 0, 3, cursor, selection);
    std::vector<SeenDraw> under = Quads();
    under.erase(under.begin(), under.begin() + long(start));
    ASSERT_EQ(under.size(), 3u) << "background, underline, cursor";
    const float thickness = std::max(bigLine * 0.03f, 1.0f);
    // Guards the test itself: the font must be large enough for 3 percent of the line height to
    // exceed the minimum of 1, or the checks below would say nothing about the factor.
    ASSERT_GT(thickness, 1.0f);
    const Vector2f top = GetCursorPixelPosition(m_Style, *m_State, Rectf(0, 0, 2000, 200), hello, 0);
    // The underline's lower edge sits at 95 percent of the line height and its upper edge one
    // thickness above. Both edges are rounded separately, so the expected height is a difference
    // of rounded values.
    EXPECT_EQ(under[1].rect.y, std::floor(top.y + bigLine * 0.95f - thickness + 0.5f));
    EXPECT_EQ(under[1].rect.height,
              std::floor(top.y + bigLine * 0.95f + 0.5f) - std::floor(top.y + bigLine * 0.95f - thickness + 0.5f));
    EXPECT_EQ(under[2].rect.width, 1.0f) << "the cursor at the composition's end";
    m_Style.m_FontSize = 0;

    m_State->enabled = 0;
    const size_t disabled = Quads().size();
    DrawCursor(m_Style, *m_State, tight, hello, 2, cursor);
    DrawWithTextSelection(m_Style, *m_State, rect, lines, false, false, false, true, true, 2, 12, cursor, selection);
    // The disabled GUI chooses the normal state, which has no background here, so even the
    // background adds no quad.
    EXPECT_EQ(Quads().size(), disabled);
    m_State->enabled = 1;
}
