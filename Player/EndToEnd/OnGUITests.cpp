// A game folder with a camera and three objects carrying the OnGUI probe ("Back" at GUI depth 1,
// "Front" at depth -1 with a window, "NoLayout" without GUI layout), built with --game and run by the player
// executable windowed offscreen, where each frame ends with one repaint of display 0: the deeper
// behaviour draws first, every layout behaviour gets one Layout per repaint, and the one without
// GUI layout gets none.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace
{
constexpr const char* kOnGUIScene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10],
     "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.5, 0.5, 0.5, 1]}]},
    {"name": "Back", "components": [{"class": "OnGUIProbe", "role": "Back"}]},
    {"name": "Front", "components": [{"class": "OnGUIProbe", "role": "Front"}]},
    {"name": "NoLayout", "components": [{"class": "OnGUIProbe", "role": "NoLayout"}]}
]})";
} // namespace

TEST(OnGUIRun, BehavioursRepaintDeepestFirstAndOnlyLayoutBehavioursGetLayoutEvents)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/OnGUIProbe.cs", ReadGameText(ON_GUI_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kOnGUIScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("repaint order Back Front\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Back layout 5 repaint 5\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Front layout 5 repaint 5\n"), std::string::npos) << log;
    EXPECT_NE(log.find("NoLayout layout 0 repaint 5\n"), std::string::npos) << log;
    // Front's window: its function runs once in each layout and each repaint.
    EXPECT_NE(log.find("window 1 layout 5 repaint 5\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" pressed\n"), std::string::npos) << log;
    EXPECT_TRUE(FrameCapture::ErrorLines(log).empty()) << log;

    // The labels' text lies in the band from the top the probes draw it in, the window's label at
    // the window's corner plus its own offset; at the bottom the clear colour alone.
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame3.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 320u);
    auto differs = [&](unsigned x, unsigned y) { return std::abs(int(frame.At(x, y)[0]) - 128) > 24; };
    int inLabel = 0, inWindow = 0, below = 0;
    for (unsigned y = 10; y < 30; ++y)
        for (unsigned x = 10; x < 210; ++x)
            inLabel += differs(x, y);
    for (unsigned y = 45; y < 65; ++y)
        for (unsigned x = 225; x < 305; ++x)
            inWindow += differs(x, y);
    for (unsigned y = 200; y < 240; ++y)
        for (unsigned x = 0; x < 320; ++x)
            below += differs(x, y);
    EXPECT_GT(inLabel, 20) << log;
    EXPECT_GT(inWindow, 20) << log;
    EXPECT_EQ(below, 0) << log;
    // Front's Graphics.DrawTexture of its red texture over (20, 140) to (60, 180), and not beside it.
    for (const auto& [x, y] : {std::pair{21u, 141u}, std::pair{40u, 160u}, std::pair{58u, 178u}})
    {
        EXPECT_NEAR(frame.At(x, y)[0], 255, 3) << x << "," << y;
        EXPECT_NEAR(frame.At(x, y)[1], 0, 3) << x << "," << y;
    }
    EXPECT_NEAR(frame.At(70, 160)[0], 128, 3);
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
