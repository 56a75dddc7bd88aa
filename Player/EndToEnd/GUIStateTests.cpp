// The player executable in batch mode on a builder-written folder whose camera script reaches the
// GUI's control ids, events and clip stack outside any GUI pass, as a game's Update can.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
void DescribeGUIStateScene(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(SCRIPTS_ASSEMBLY_PATH, "GUIStateProbe");
    description.rootCount = 1;
    description.rootNames = {"Main Camera"};
    description.describedComponents.push_back({0, R"({"class": "Camera"})"});
}

size_t GUIStateCountOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(GUIStateRun, AScriptTakesControlIdsFiltersAndUsesAnEventAndIsRefusedAPushOutsideAPass)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-gui-state-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeGUIStateScene));
    ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
    const std::string& text = run.log;
    // The first ids the counter gives; a mouse press outside every clip area reads as ignored.
    EXPECT_NE(text.find("\nids 1 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nevent key 4 mouse 11 used 12\n"), std::string::npos) << text;
    EXPECT_EQ(GUIStateCountOf(text, "GUIClip pushing empty stack not allowed."), 1u) << text;
    EXPECT_EQ(GUIStateCountOf(text, "Error"), 0u) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unable to find method"), std::string::npos) << text;
}
