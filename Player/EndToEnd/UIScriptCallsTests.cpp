// The player executable in batch mode on a builder-written folder with an overlay canvas (and its
// canvas group), a panel under it with a canvas renderer, a text mesh and a GUI text: the script
// drives the canvas and text calls as a game does and logs what it reads back.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// Root 0 the camera with the probe, root 1 "Overlay" (pixel-perfect overlay canvas with a group),
// its child "Panel" (canvas renderer), root 2 "Label" (text mesh), root 3 "Hud" (GUI text).
void DescribeUIScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "UIScriptCallsProbe");
    description.rootCount = 4;
    description.rootNames = {"Main Camera", "Overlay", "Label", "Hud"};
    description.rootPositions = {Vector3f(0.0f, 1.0f, -10.0f)};
    description.describedComponents.push_back({0, R"({"class": "Camera", "field of view": 60})"});
    description.describedComponents.push_back({2, R"({"class": "TextMesh"})"});
    description.describedComponents.push_back({3, R"({"class": "GUIText"})"});
    description.gameObjects = {R"({"name": "Panel", "parent": "Overlay"})"};
    description.describedComponents.push_back({0, R"({"class": "CanvasRenderer"})", 0});
    description.describedComponents.push_back({1, R"({"class": "RectTransform"})"});
    description.describedComponents.push_back({1, R"({"class": "Canvas", "m_RenderMode": 0, "m_PixelPerfect": true})"});
    description.describedComponents.push_back({1, R"({"class": "CanvasGroup"})"});
}

size_t UICallsCountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

class UIScriptCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RunBatchPlayer(m_Run, TemporaryPath("nimbo-ui-script-calls-XXXXXX"), PLAYER_EXECUTABLE,
                                   &DescribeUIScene));
    }
    BatchPlayerRun m_Run;
};
} // namespace

TEST_F(UIScriptCalls, AScriptSetsAndReadsCanvasGroupRendererAndTextValuesThroughThePlayer)
{
    ASSERT_EQ(m_Run.exitCode, 0) << m_Run.output << m_Run.log;
    const std::string& text = m_Run.log;
    // The group's alpha is clamped to 1; the index past the list is the script's own error.
    EXPECT_NE(text.find("\norder 5 alpha 1.0000 color 0.5000 0.2500 1.0000 1.0000 materials 2\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nadjusted 10.5000\n"), std::string::npos) << text;
    // "Score 42" laid out unwrapped, as the generator's own tests count it (the empty text gives
    // one quad and one record): a quad and a cursor record for each of its 8 characters (the
    // space's quad flat) and for the end of the text.
    EXPECT_NE(text.find("\nvertices 36 characters 9\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntexts hello world\n"), std::string::npos) << text;
    EXPECT_EQ(UICallsCountOf(text, "Failed setting material. Index is out of bounds."), 1u) << text;
    EXPECT_EQ(UICallsCountOf(text, "Error"), 0u) << text;
    EXPECT_EQ(text.find("Unable to find method"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
}
