// A game folder whose camera carries TextGeneratorProbe.cs, built with --game and run by the
// player executable in batch mode: the script lays text out through the managed TextGenerator on
// the built-in font, and the sizes it logs are the ones the same populate gives here.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kTextScene = R"({"objects": [
    {"name": "Main Camera", "components": [{"class": "Camera"}, {"class": "TextGeneratorProbe"}]}
]})";
// TextLayoutTest.BestFitOnTheBuiltInFaceSettlesWhereThePlayerDoes lays the same text out at this size.
constexpr int kBestFitSize = 39;
} // namespace

TEST(TextScripts, AScriptLaysTextOutThroughTheTextGeneratorWithWrappingAndBestFit)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"screenWidth": 64, "screenHeight": 64, "scenes": ["Main"]})");
    scratch.Write("Scripts/TextGeneratorProbe.cs", ReadGameText(TEXT_GENERATOR_PROBE_SOURCE));
    scratch.Write("Scenes/Main.json", kTextScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_NE(log.find("populated True"), std::string::npos) << log;
    EXPECT_NE(log.find("lines 2 chars 8 line2 start 4"), std::string::npos) << log;
    EXPECT_NE(log.find("best fit " + std::to_string(kBestFitSize)), std::string::npos) << log;
    EXPECT_TRUE(FrameCapture::ErrorLines(log).empty()) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
