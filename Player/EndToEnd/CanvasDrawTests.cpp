// A game folder with an overlay canvas whose two renderers a script fills (CanvasDrawProbe.cs),
// built with --game and run by the player executable windowed offscreen: the canvas's batches are
// drawn over the camera's clear colour in hierarchy order, and a renderer made transparent
// disappears from the next frames.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kCanvasScene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10],
     "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 1, 1]}, {"class": "CanvasDrawProbe"}]},
    {"name": "Canvas", "components": [{"class": "RectTransform"}, {"class": "Canvas", "m_RenderMode": 0}]},
    {"name": "Red", "parent": "Canvas", "components": [{"class": "RectTransform"}, {"class": "CanvasRenderer"}]},
    {"name": "Green", "parent": "Canvas", "components": [{"class": "RectTransform"}, {"class": "CanvasRenderer"}]}
]})";

// (x, y) counted from the bottom left, as the canvas places its quads.
void ExpectPixel(const GameFrame& frame, unsigned x, unsigned y, int r, int g, int b, const char* what)
{
    const unsigned char* pixel = frame.At(x, frame.height - 1 - y);
    EXPECT_NEAR(pixel[0], r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel[1], g, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(pixel[2], b, 2) << what << " at " << x << "," << y;
}
} // namespace

TEST(CanvasDraw, TheOverlayCanvasDrawsItsRenderersInHierarchyOrderAndDropsATransparentOne)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 400, "screenHeight": 400, "scenes": ["Main"]})");
    scratch.Write("Scripts/CanvasDrawProbe.cs", ReadGameText(CANVAS_DRAW_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kCanvasScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    GameFrame first;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame3.png", first) && !first.rgb.empty()) << log;
    ASSERT_EQ(first.width, 400u);
    ASSERT_EQ(first.height, 400u);
    ExpectPixel(first, 50, 50, 255, 0, 0, "Red alone");
    ExpectPixel(first, 150, 150, 0, 255, 0, "Green over Red");
    ExpectPixel(first, 250, 250, 0, 255, 0, "Green alone");
    ExpectPixel(first, 350, 350, 0, 0, 255, "the clear colour");
    GameFrame second;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame6.png", second) && !second.rgb.empty()) << log;
    ExpectPixel(second, 50, 50, 0, 0, 255, "transparent Red");
    ExpectPixel(second, 150, 150, 0, 255, 0, "Green");
    EXPECT_TRUE(FrameCapture::ErrorLines(log).empty()) << log;
}
