// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with a child "Bone1" and an Animator whose controller moves the child
// from 0 to 2 along x over a second once "Speed" is above 0.5; the AnimatorRecorderProbe script
// records 20 of the player's frames, logs the Animator's statistics and plays the recording back
// one recorded time a frame. The played-back poses must be the recorded ones.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/LiveTests/AnimatorPlayerTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
void DescribeRecorderPlayer(DataFolderDescription& description)
{
    DescribeWalkingBone(description, ANIMATOR_RECORDER_PROBE_ASSEMBLY_PATH, "AnimatorRecorderProbe");
}

TEST(AnimatorRecorderPlayer, APlayedBackRecordingGivesTheRecordedPosesAndTheStatsAreLogged)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-animator-recorder-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeRecorderPlayer));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;

    std::vector<double> recorded, played;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("rec=", 0) == 0)
            recorded.push_back(std::strtod(line.c_str() + 4, nullptr));
        else if (line.rfind("play=", 0) == 0)
            played.push_back(std::strtod(line.c_str() + 5, nullptr));
    ASSERT_EQ(recorded.size(), 20u) << text;
    ASSERT_EQ(played.size(), 20u) << text;
    for (size_t k = 1; k < recorded.size(); ++k)
        EXPECT_GT(recorded[k], recorded[k - 1]) << "the bone moves while recorded, frame " << k;
    for (size_t k = 0; k < played.size(); ++k)
        EXPECT_NEAR(played[k], recorded[k], 1e-3) << "recorded frame " << k;

    // 20 frames of 1/30 s from 0; stopped, then playing back.
    EXPECT_NE(text.find("mode=Offline start=0.0000 stop=0.6333"), std::string::npos) << text;
    EXPECT_NE(text.find("mode=Playback playbackTime=0.6334"), std::string::npos) << text;
    EXPECT_NE(text.find("Clip Count: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Curves Pos: 2 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Curves Count: 6 Constant: 3 (50.0%) Dense: 3 (50.0%) Stream: 0 (0.0%)\n"), std::string::npos)
        << text;
}
} // namespace
