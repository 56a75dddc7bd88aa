// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with an Animator (a generic avatar of the root, root motion applied), an
// Animation holding the clip "Walk" that moves the root's motion frame along z at one unit per
// second, and the OffsetPlayableProbe script, which plays the clip under an offset playable
// (position (1, 0, 0), a quarter turn about y) and logs the clip's time and the root's position.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
void DescribeOffsetPlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(OFFSET_PROBE_ASSEMBLY_PATH, "OffsetPlayableProbe");
    description.graphicsAPIs = {4}; // the null device only
    AnimationClip* walk = MakeBuilderWalkClip("Walk", 1.0f, false);
    Avatar* avatar = MakeBuilderAvatar("Rig", BuilderAvatarNodesOf(description, 0));
    description.assets = {walk, avatar};
    description.describedComponents.push_back({0, R"({"class": "Animator", "m_Avatar": "Rig", "m_ApplyRootMotion": true})"});
    description.describedComponents.push_back(
        {0, R"({"class": "Animation", "m_Animation": "Walk", "m_Animations": ["Walk"], "m_PlayAutomatically": false})"});
}

TEST(OffsetPlayablePlayer, TheRootFollowsTheClipsMotionTurnedAndShiftedByTheOffset)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-offset-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeOffsetPlayer));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.log;
    const size_t at = run.log.find("offset ");
    ASSERT_NE(at, std::string::npos) << run.log;
    std::istringstream line(run.log.substr(at + 7));
    long time = 0, x = 0, y = 0, z = 0;
    line >> time >> x >> y >> z;
    ASSERT_GT(time, 0) << run.log;
    // The clip's own frame is (0, 0, t); turned a quarter about y it is (t, 0, 0), then shifted.
    EXPECT_NEAR(double(x), 1000000.0 + double(time), 2000.0) << run.log;
    EXPECT_NEAR(double(y), 0.0, 2000.0);
    EXPECT_NEAR(double(z), 0.0, 2000.0) << "not the clip's own path along z";
}
} // namespace
