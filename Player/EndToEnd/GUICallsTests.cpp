// A game folder with a camera and one object carrying the GUI calls probe, built with --game and
// run by the player executable windowed offscreen: the script's control ids stay the same from
// the layout pass to the repaint, its toggle draws with the id it took, its event reads and
// writes go to the native record, and the clip, hot-control and colour calls answer as the GUI
// state holds them. The copy buffer round-trips through the system clipboard, and a window
// whose style has a background covers its rectangle with it.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kGUICallsScene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10],
     "components": [{"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.5, 0.5, 0.5, 1]}]},
    {"name": "Probe", "components": [{"class": "GUICallsProbe"}]}
]})";
} // namespace

TEST(GUICallsRun, ScriptControlIdsEventFieldsClipAndStateCallsReachTheNativeGUI)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 320, "screenHeight": 240, "scenes": ["Main"]})");
    scratch.Write("Scripts/GUICallsProbe.cs", ReadGameText(GUI_CALLS_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kGUICallsScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    for (const char* line : {
             "fresh command []\n",
             "command h\u00e9llo raw 4 mouse 3 4 key True char a shift True alt False\n",
             "cleared command []\n",
             "used raw 12\n",
             // The caret blinks every 530 ms without a system setting.
             "queue 0 flash 1.8868\n",
             "style name []\n",
             // A negative font size is refused; the stretch default stays.
             "style probe size 12 wrap True align MiddleCenter offset 2 3 stretch True\n",
             "copy hello\n",
             "window 10 10 200 100\n",
             "skin True GameSkin label same True\n",
             // "Hello Hello" is wider than "Hello" on the same line height.
             "measured True\n",
             "window 170 150 120 40\n",
             "types 7 7\n",
             "permanent distinct True\n",
             // The pushed clip's origin is (50, 60): its (5, 7) is the screen's (55, 67); the
             // offscreen mouse at the screen's corner lies outside it.
             "unclip 55 67 clip 5 7 top 100 80 enabled False\n",
             "hot True 0\n",
             "disabled key 11 raw 4 enabled 4\n",
             "color 0.25 0.5 0.75 enabled True pages True\n",
             // Five repaints, each with the ids of its layout pass; the toggle was not clicked.
             "ids same 5 of 5 on True window calls 10\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(FrameCapture::ErrorLines(log).empty()) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    // The toggle's text lies in its band; at the bottom the clear colour alone.
    GameFrame frame;
    ASSERT_TRUE(ReadGameFrame(scratch.Data() + "/Frame3.png", frame) && !frame.rgb.empty()) << log;
    ASSERT_EQ(frame.width, 320u);
    auto differs = [&](unsigned x, unsigned y) { return std::abs(int(frame.At(x, y)[0]) - 128) > 24; };
    int inToggle = 0, below = 0;
    for (unsigned y = 130; y < 150; ++y)
        for (unsigned x = 10; x < 160; ++x)
            inToggle += differs(x, y);
    for (unsigned y = 200; y < 240; ++y)
        for (unsigned x = 0; x < 320; ++x)
            below += differs(x, y);
    EXPECT_GT(inToggle, 20) << log;
    EXPECT_EQ(below, 0) << log;

    // The framed window's background covers (10, 10, 200, 100) and stops at its edges.
    int inside = 0, insideSamples = 0, edge = 0;
    for (unsigned y = 11; y < 109; y += 7)
        for (unsigned x = 11; x < 209; x += 7, ++insideSamples)
            inside += differs(x, y);
    for (unsigned x = 11; x < 209; x += 7)
        edge += differs(x, 8) + differs(x, 111);
    for (unsigned y = 11; y < 109; y += 7)
        edge += differs(8, y) + differs(211, y);
    EXPECT_EQ(inside, insideSamples) << log;
    EXPECT_EQ(edge, 0) << log;
}
