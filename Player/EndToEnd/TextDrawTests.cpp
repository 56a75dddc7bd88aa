// A game folder with a camera carrying a GUI layer, a pixel-correct GUI text "HI" in the upper half
// of the screen and a text mesh "T" with its mesh renderer in front of the camera, below the centre,
// both on the built-in font, built with --game and run by the player executable windowed offscreen:
// the GUI text is drawn over the scene at its place on the screen and the text mesh in the scene.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kTextDrawScene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10],
     "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]}, {"class": "GUILayer"},
                    {"class": "TextDrawProbe"}]},
    {"name": "Label", "position": [0.5, 0.75, 0],
     "components": [{"class": "GUIText", "m_Text": "HI", "m_Anchor": 4, "m_FontSize": 32, "m_PixelCorrect": true}]},
    {"name": "Sign", "position": [0, -1, -5],
     "components": [{"class": "TextMesh", "m_Text": "T", "m_Anchor": 4, "m_CharacterSize": 0.5}, {"class": "MeshRenderer"}]}
]})";

// Screen boxes (from the bottom left) the two texts must fall in: "HI", 32 pixels high, centred on
// (200, 300); "T", about 0.8 units high at 5 units from a 60-degree camera (70 pixels a unit on a
// 400-pixel screen), centred one unit below the centre.
struct TextBox
{
    int left, bottom, right, top;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= bottom && y < top; }
};
constexpr TextBox kLabelBox{140, 270, 260, 330};
constexpr TextBox kSignBox{140, 70, 260, 200};

bool BrightTextPixel(const unsigned char* pixel)
{
    return pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128;
}
} // namespace

TEST(TextDraw, TheGUITextAndTheTextMeshShowWhereTheirPlacementsPutThem)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 400, "screenHeight": 400, "scenes": ["Main"]})");
    scratch.Write("Scripts/TextDrawProbe.cs", ReadGameText(TEXT_DRAW_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kTextDrawScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame3.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 400u);
    ASSERT_EQ(frame.height, 400u);
    int label = 0, sign = 0, outside = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
        {
            if (!BrightTextPixel(frame.At(unsigned(x), frame.height - 1 - unsigned(y))))
                continue;
            if (kLabelBox.Holds(x, y))
                ++label;
            else if (kSignBox.Holds(x, y))
                ++sign;
            else
                ++outside;
        }
    EXPECT_GT(label, 100) << log;
    EXPECT_GT(sign, 100) << log;
    EXPECT_EQ(outside, 0) << log;
    EXPECT_TRUE(FrameCapture::ErrorLines(log).empty()) << log;
}
