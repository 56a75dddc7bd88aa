// A game folder with a camera carrying a GUI layer over a black clear and a textured GUI element
// at the centre of the screen (scale 0, a 64-pixel inset around its position, colour half grey),
// whose script gives it a red texture; built with --game and run by the player executable
// windowed offscreen. The shader doubles the half colour, so the square is full red and the
// pixels one beyond each edge keep the clear colour.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kGUITextureScene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10],
     "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1]},
                    {"class": "GUILayer"}, {"class": "GUITextureProbe"}]},
    {"name": "Square", "position": [0.5, 0.5, 0], "scale": [0, 0, 0],
     "components": [{"class": "GUITexture", "m_Color": [0.5, 0.5, 0.5, 0.5],
                     "m_PixelInset": {"x": -32, "y": -32, "width": 64, "height": 64}}]}
]})";

// (x, y) counted from the bottom left, as the element places its rectangle.
void ExpectGUIPixel(const GameFrame& frame, unsigned x, unsigned y, int r, int g, int b, const char* what)
{
    const unsigned char* pixel = frame.At(x, frame.height - 1 - y);
    EXPECT_NEAR(pixel[0], r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel[1], g, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel[2], b, 2) << what << " at " << x << "," << y;
}
} // namespace

TEST(GUITextureDraw, TheElementCoversTheSixtyFourPixelsAroundTheCentreInRed)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 400, "screenHeight": 400, "scenes": ["Main"]})");
    scratch.Write("Scripts/GUITextureProbe.cs", ReadGameText(GUI_TEXTURE_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kGUITextureScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame3.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 400u);
    ASSERT_EQ(frame.height, 400u);
    // The square covers pixels 168 to 231 on both axes.
    for (unsigned y = 168; y < 232; y += 9)
        for (unsigned x = 168; x < 232; x += 9)
            ExpectGUIPixel(frame, x, y, 255, 0, 0, "inside");
    for (unsigned corner : {168u, 231u})
    {
        ExpectGUIPixel(frame, corner, corner, 255, 0, 0, "corner");
        ExpectGUIPixel(frame, 200, corner, 255, 0, 0, "edge row");
        ExpectGUIPixel(frame, corner, 200, 255, 0, 0, "edge column");
    }
    ExpectGUIPixel(frame, 167, 200, 0, 0, 0, "left of the square");
    ExpectGUIPixel(frame, 232, 200, 0, 0, 0, "right of the square");
    ExpectGUIPixel(frame, 200, 167, 0, 0, 0, "below the square");
    ExpectGUIPixel(frame, 200, 232, 0, 0, 0, "above the square");
    EXPECT_TRUE(FrameCapture::ErrorLines(log).empty()) << log;
}
