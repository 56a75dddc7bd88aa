// A style's text on the real OpenGL device (llvmpipe through EGL), drawn with the built-in GUI
// shaders as the shader builder writes them: text running past the visible rectangle of its
// group is cut by the GUI clip texture, so no pixel of it lands outside.
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/UI/DrawGUITexture.h"
#include "Runtime/UI/CanvasTestSupport.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextModuleTestSupport.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
// The target's size in pixels. DrawLabel's projection maps one GUI unit to one pixel, so a column
// index in the checks equals a GUI x coordinate.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Sets up what a styled text draw needs: a script mapper with the GUI shaders, the text module, a
// default font and the GUI states. Without a device SetUp stops early, and TearDown then skips its
// own part too.
class GUIStyleClipGLESTest : public ShaderGLESFixture
{
protected:
    void SetUp() override
    {
        // The engine's start registers the font and texture classes and starts the font engine.
        ASSERT_TRUE(StartCanvasEngineOnce());
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        // Done before this test's mapper exists, so that GUI materials remembered from an earlier
        // test are not used with its shaders.
        IMGUI::ForgetGUIMaterials();
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        m_Mapper->AddShader(Load(ShaderBuilder::BuildGUITextureClipShader(), ShaderBuilder::kGUITextureClipShaderName),
                            ShaderBuilder::kGUITextureClipShaderName);
        m_Mapper->AddShader(
            Load(ShaderBuilder::BuildGUITextureClipTextShader(), ShaderBuilder::kGUITextureClipTextShaderName),
            ShaderBuilder::kGUITextureClipTextShaderName);
        m_TextModule = std::make_unique<ScopedTextModule>();
        m_Font = MakeFont();
        IMGUI::SetDefaultFont(m_Font);
        // The states may already exist when the test starts. The flag records whether this fixture
        // made them, so TearDown destroys only its own.
        m_OwnGUIStates = !GUIStatesExist();
        if (m_OwnGUIStates)
            CreateGUIStates();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_OwnGUIStates)
                DestroyGUIStates();
            FlushTextMeshGenerators();
            m_TextModule.reset();
            IMGUI::ForgetGUIMaterials();
            // Newest first: the font's texture, produced inside MakeFont after the font, goes
            // before the font itself.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                DeleteObjectImmediate(*it);
            // The slot is cleared before the mapper is deleted, so the manager context does not
            // keep a pointer to a dead object. The mapper was not made through Produce, so the
            // loop above does not cover it.
            GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
            DeleteObjectImmediate(m_Mapper);
            dynamic_array<Object*> materials(kMemTempAlloc);
            // No material passes through m_Objects, so those still alive are found by type. This
            // takes in every material found, not just ones tied to this test.
            Object::FindObjectsOfType(*TypeOf<Material>(), materials);
            for (Object* material : materials)
                DeleteObjectImmediate(material);
        }
        ShaderGLESFixture::TearDown();
    }
    // Makes a reset object and records it for deletion in TearDown; callers must not delete it
    // themselves.
    template <typename T>
    T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    Font* MakeFont()
    {
        Font* font = Produce<Font>();
        font->SetName("GUIClipTest");
        font->SetFontSize(16);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontNames = {core::string("GUIClipTest")};
        // A file that cannot be opened raises no error here: the vector is then empty and the font
        // gets no data.
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        font->SetTexture(PPtr<Texture>(Produce<Texture2D>()));
        // Comes last because the font data, names and texture must be in place when the font
        // awakes.
        font->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
        return font;
    }
    // Columns holding at least one lit pixel.
    static std::vector<bool> LitColumns(const std::vector<uint8_t>& pixels)
    {
        std::vector<bool> lit(kWidth, false);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // Four bytes per pixel, row after row: x 3 in row 2 starts at byte (2 * 64 + 3) *
                // 4 = 524.
                const uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
                // Values up to 8 of 255 still count as dark. Alpha is left out because the target
                // is cleared to alpha 1, which would make every column lit.
                if (p[0] > 8 || p[1] > 8 || p[2] > 8)
                    lit[size_t(x)] = true;
            }
        return lit;
    }
    // Draws the label into a cleared target with the group's visible rectangle 0 to visibleWidth.
    std::vector<uint8_t> DrawLabel(float visibleWidth)
    {
        RenderTexture* target = MakeRenderTexture(kWidth, kHeight);
        // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(target->Create());
        EXPECT_TRUE(RenderTexture::SetActive(target));
        m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        DisplayGUIState& state = *GetGUIState(0);
        InputEvent event;
        event.type = InputEvent::kMouseMove;
        // The state only borrows this local event, so it has to be detached again before the
        // function returns.
        SetCurrentEvent(state, &event);
        state.clip.BeginOnGUI(event, 1.0f);
        state.clip.Push(event, Rectf(0.0f, 0.0f, visibleWidth, float(kHeight)), Vector2f(0.0f, 0.0f),
                        Vector2f(0.0f, 0.0f), false, 1.0f);
        // GUI pixels, y down, over the whole target: only the clip texture can cut the text.
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, float(kWidth), float(kHeight), 0.0f, -1.0f, 100.0f);
        m_Device->SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        GUIStyle style;
        // The default text colour is black and would not show on the black target.
        style.m_Normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        GUIContent content;
        content.text = UTF16String("WWWWWWWWWW", kMemUTF16String);
        // The label spans x 2 to 302, far past the 64-pixel target, and word wrap is off by
        // default. Neither the label's own rectangle nor a line break therefore keeps the text
        // short of the group's edge.
        IMGUI::Draw(style, state, Rectf(2.0f, 4.0f, 300.0f, 24.0f), content, false, false, false, false);
        std::vector<uint8_t> pixels = ReadCurrent(kWidth, kHeight);
        state.clip.Clear();
        // Drops the pointer to the local event. The next DrawLabel call sets its own.
        SetCurrentEvent(state, nullptr);
        return pixels;
    }

    ScriptMapper* m_Mapper = nullptr;
    std::unique_ptr<ScopedTextModule> m_TextModule;
    Font* m_Font = nullptr;
    bool m_OwnGUIStates = false;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(GUIStyleClipGLESTest, TextPastTheVisibleRectangleIsCutByTheClipTexture)
{
    // Returning early from SetUp does not skip the test body, so the missing device is checked
    // again here.
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    // The whole target visible: the ten glyphs run past its right edge.
    const std::vector<bool> open = LitColumns(DrawLabel(float(kWidth)));
    // The control case: it shows that the text reaches columns the narrow group must leave dark,
    // so the second draw's dark columns come from the clip.
    EXPECT_TRUE(open[40]) << "the text crosses column 40 when nothing cuts it";
    EXPECT_TRUE(open[kWidth - 2]);

    // A group 24 pixels wide: lit pixels inside it, none at or beyond its right edge.
    const std::vector<bool> cut = LitColumns(DrawLabel(24.0f));
    int inside = 0;
    for (int x = 0; x < 24; ++x)
        inside += cut[size_t(x)] ? 1 : 0;
    // Keeps an empty draw from passing the check below. The label starts at x 2, which leaves
    // about 22 columns inside the group for the text to light.
    EXPECT_GT(inside, 10);
    // Column 24 is the first one outside, as the group covers columns 0 to 23.
    for (int x = 24; x < kWidth; ++x)
        EXPECT_FALSE(cut[size_t(x)]) << "a text pixel at column " << x;
}
