// A game folder with a camera carrying a GUI layer, a pixel-correct GUI text "HI" at the centre of
// the screen and a text mesh "T" with its mesh renderer 5 units in front of the camera, below the
// centre, both on the built-in font, built with --game and run by the player executable windowed
// offscreen: the GUI text is drawn over the scene where its screen rectangle says and the text
// mesh inside its projected bounds. Both boxes are computed by this test from the same face
// (DejaVu Sans, as the builder's built-in font carries it) through the engine's own font and
// layout code, in a child process so that this one keeps no engine state.
#include "Player/EndToEnd/GameFolderRunSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/UI/GUIText.h"
#include "Runtime/UI/TextMesh.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The face the builder embeds in the built-in font.
constexpr const char* kTextDrawFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kScreen = 400;
constexpr float kLabelX = 0.5f, kLabelY = 0.5f;
constexpr int kLabelSize = 32;
constexpr float kSignY = -1.0f, kSignZ = -5.0f, kSignCharacterSize = 0.5f;
// The camera's default field of view.
constexpr float kCameraZ = -10.0f, kCameraFieldOfView = 60.0f;

std::string TextDrawScene()
{
    char scene[1024];
    std::snprintf(scene, sizeof(scene), R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, %g],
     "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]},
                    {"class": "GUILayer"}, {"class": "TextDrawProbe"}]},
    {"name": "Label", "position": [%g, %g, 0],
     "components": [{"class": "GUIText", "m_Text": "HI", "m_Anchor": 4, "m_FontSize": %d, "m_PixelCorrect": true}]},
    {"name": "Sign", "position": [0, %g, %g],
     "components": [{"class": "TextMesh", "m_Text": "T", "m_Anchor": 4, "m_CharacterSize": %g}, {"class": "MeshRenderer"}]}
]})",
                  kCameraZ, kLabelX, kLabelY, kLabelSize, kSignY, kSignZ, kSignCharacterSize);
    return scene;
}

// A screen box in pixels from the bottom left.
struct TextBox
{
    float left = 0, bottom = 0, right = 0, top = 0;
    bool Holds(int x, int y) const
    {
        return float(x) + 0.5f > left && float(x) + 0.5f < right && float(y) + 0.5f > bottom &&
               float(y) + 0.5f < top;
    }
    int PixelCount() const { return int(std::lround((right - left) * (top - bottom))); }
};

struct ExpectedBoxes
{
    TextBox label; // GUIText::GetScreenRect of "HI"
    TextBox sign;  // the text mesh's bounds through the camera
};

// The built-in font as the builder writes it, loaded as the player loads it.
Font* BuiltinFont()
{
    Texture2D* texture = nullptr;
    Font* font = MakeBuiltinDynamicFont(texture);
    if (font != nullptr)
        font->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
    return font;
}

// In the child: the GUI text's screen rectangle on a kScreen-square screen, and the text mesh's
// local bounds moved to its place and projected by a camera at (0, 0, kCameraZ) looking along +z.
ExpectedBoxes ComputeBoxes()
{
    InitializeEngine();
    GetMessageHandler().ResolveCallbacks();
    GetGraphicsCaps().maxTextureSize = 4096;
    SetOSFontFoldersForTests({"/nonexistent/text-draw-font-folder"});
    auto* time = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    time->Reset();
    GetManagerContext().SetManager(kManagerTimeManager, time);
    ScopedCameraTestScreen screen(kScreen, kScreen);
    Font* font = BuiltinFont();
    if (font == nullptr)
        _exit(2);

    ExpectedBoxes boxes;
    GameObject* label = CreateGameObjectWithComponents("Label", "Transform", "GUIText", nullptr);
    auto* text = static_cast<GUIText*>(label->QueryComponentByType(GUIText::s_TypeRecord));
    text->GetTransformPtr()->SetPosition(Vector3f(kLabelX, kLabelY, 0.0f));
    text->SetFont(font->GetInstanceID());
    text->SetText("HI");
    text->SetAnchor(4);
    text->SetFontSize(kLabelSize);
    text->SetPixelCorrect(true);
    const Rectf r = text->GetScreenRect(Rectf(0.0f, 0.0f, float(kScreen), float(kScreen)));
    boxes.label = {r.x, r.y, r.x + r.width, r.y + r.height};

    GameObject* sign = CreateGameObjectWithComponents("Sign", "Transform", "TextMesh", nullptr);
    auto* mesh = static_cast<TextMesh*>(sign->QueryComponentByType(TextMesh::s_TypeRecord));
    mesh->SetFont(font->GetInstanceID());
    mesh->SetText("T");
    mesh->SetAnchor(4);
    mesh->SetCharacterSize(kSignCharacterSize);
    const AABB bounds = mesh->GetMesh()->GetLocalAABB();
    const double focal =
        (kScreen / 2.0) / std::tan(kCameraFieldOfView / 2.0 * 3.14159265358979323846 / 180.0);
    const double depth = double(kSignZ) - double(kCameraZ) + double(bounds.m_Center.z);
    const auto toScreen = [&](double v) { return float(kScreen / 2.0 + v * focal / depth); };
    boxes.sign = {toScreen(bounds.GetMin().x), toScreen(bounds.GetMin().y + kSignY),
                  toScreen(bounds.GetMax().x), toScreen(bounds.GetMax().y + kSignY)};
    return boxes;
}

bool ExpectedFromTheFont(ExpectedBoxes& boxes)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        const ExpectedBoxes computed = ComputeBoxes();
        const bool written = write(pipeEnds[1], &computed, sizeof(computed)) == ssize_t(sizeof(computed));
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    const bool read = child > 0 && ::read(pipeEnds[0], &boxes, sizeof(boxes)) == ssize_t(sizeof(boxes));
    close(pipeEnds[0]);
    int status = 0;
    return read && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The pixels FreeType covers more than half for the text's glyphs at that size, rendered as the
// dynamic font renders them (unhinted): white text on black shows each as a bright pixel.
int InkPixels(const char* text, int pixelSize)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return -1;
    int ink = -1;
    if (FT_New_Face(library, kTextDrawFace, 0, &face) == 0)
    {
        ink = 0;
        FT_Set_Char_Size(face, 0, pixelSize * 64, 72, 72);
        for (const char* c = text; *c != 0; ++c)
        {
            if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(*c)), FT_LOAD_NO_HINTING) != 0 ||
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                return -1;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned column = 0; column < bitmap.width; ++column)
                    ink += bitmap.buffer[row * unsigned(bitmap.pitch) + column] > 128 ? 1 : 0;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ink;
}

bool BrightTextPixel(const unsigned char* pixel)
{
    return pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128;
}
} // namespace

TEST(TextDraw, TheGUITextAndTheTextMeshShowWhereTheirPlacementsPutThem)
{
    ExpectedBoxes boxes;
    ASSERT_TRUE(ExpectedFromTheFont(boxes));
    ASSERT_GT(boxes.label.PixelCount(), 0);
    ASSERT_GT(boxes.sign.PixelCount(), 0);
    // The label sits on the centre, the sign below it.
    EXPECT_LT(boxes.label.left, kScreen / 2.0f);
    EXPECT_GT(boxes.label.right, kScreen / 2.0f);
    EXPECT_LT(boxes.sign.top, boxes.label.bottom);

    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", "{\"screenWidth\": " + std::to_string(kScreen) + ", \"screenHeight\": " +
                                   std::to_string(kScreen) + ", \"scenes\": [\"Main\"]}");
    scratch.Write("Scripts/TextDrawProbe.cs", ReadGameText(TEXT_DRAW_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", TextDrawScene());
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame3.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, unsigned(kScreen));
    ASSERT_EQ(frame.height, unsigned(kScreen));
    int label = 0, sign = 0, outside = 0;
    for (int y = 0; y < kScreen; ++y)
        for (int x = 0; x < kScreen; ++x)
        {
            if (!BrightTextPixel(frame.At(unsigned(x), frame.height - 1 - unsigned(y))))
                continue;
            if (boxes.label.Holds(x, y))
                ++label;
            else if (boxes.sign.Holds(x, y))
                ++sign;
            else
                ++outside;
        }
    const std::string where =
        "label box " + std::to_string(boxes.label.left) + " " + std::to_string(boxes.label.bottom) + " " +
        std::to_string(boxes.label.right) + " " + std::to_string(boxes.label.top) + ", sign box " +
        std::to_string(boxes.sign.left) + " " + std::to_string(boxes.sign.bottom) + " " +
        std::to_string(boxes.sign.right) + " " + std::to_string(boxes.sign.top) + ", bright: label " +
        std::to_string(label) + " sign " + std::to_string(sign) + " outside " + std::to_string(outside);
    // Glyph ink covers about a quarter of the label's box: every pixel of it is drawn, give or
    // take an edge pixel's rounding.
    const int ink = InkPixels("HI", kLabelSize);
    ASSERT_GT(ink, 0);
    EXPECT_NEAR(label, ink, 0.1 * ink) << where << ", ink " << ink << "\n" << log;
    EXPECT_GT(sign, 0) << where << "\n" << log;
    EXPECT_EQ(outside, 0) << where << "\n" << log;
    EXPECT_TRUE(FrameCapture::ErrorLines(log).empty()) << log;
}
