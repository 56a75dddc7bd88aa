// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with an Animator without controller and the AnimatorCallsPlayerProbe
// script, which in its first Update sets and reads the parameter "Speed", plays "Idle", reads the
// current state's full path hash, hashes "Speed", asks for the hips bone, logs the answers and quits.
#include "Tools/DataFolderBuilder/AnimatorBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

void DescribeAnimatorCallsPlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(ANIMATOR_PLAYER_PROBE_ASSEMBLY_PATH, "AnimatorCallsPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    description.components = {MakeBuilderAnimator(BuilderAnimatorOptions{})};
}

TEST(AnimatorCallsPlayer, TheScriptsAnimatorCallsWithoutAControllerAnswerZerosAndTheNameHash)
{
    char pattern[] = "/tmp/nimbo-animator-player-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string player = folder + "/Probe";
    const std::string data = folder + "/Probe_Data";
    fs::copy_file(PLAYER_EXECUTABLE, player);
    ASSERT_TRUE(WriteDataFolderInChildProcess(data, &DescribeAnimatorCallsPlayer));

    const std::string log = folder + "/player.log";
    const int exitCode = RunPlayerExecutable(folder, player, {"-batchmode", "-logfile", log}, 60);
    const std::string text = ReadWholeFile(log);
    EXPECT_EQ(exitCode, 0) << ReadWholeFile(folder + "/stdout.txt") << text;

    std::vector<std::string> logged;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("animator ", 0) == 0)
            logged.push_back(line);
    EXPECT_EQ(logged, (std::vector<std::string>{"animator GetFloat 0", "animator fullPathHash 0",
                                                "animator StringToHash 3471299058",
                                                "animator GetBoneTransform null"}))
        << text;
    std::error_code error;
    fs::remove_all(folder, error);
}
} // namespace
