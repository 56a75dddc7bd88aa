// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with a child "Bone1", an Animator over a generic avatar of the two and a
// controller whose "Idle" holds the child at x 0 and goes at once to "Move" (which moves it from 0
// to 2 over a second) when "Speed" is above 0.5, and the AnimatorProbe script, which logs the
// child's x each frame, sets "Speed" to 1 at frame 3, logs "state=Move" once there and quits after
// frame 30. The Animator is evaluated by the player's own frames only.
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
void DescribeAnimatorPlayer(DataFolderDescription& description)
{
    DescribeWalkingBone(description, ANIMATOR_PROBE_ASSEMBLY_PATH, "AnimatorProbe");
}

TEST(AnimatorPlayer, ThePlayersFramesAnimateTheBoneAndTakeTheTransitionTheScriptAsksFor)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-animator-probe-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeAnimatorPlayer));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;

    // The x of each frame, and the frame in which the probe first saw "Move".
    std::vector<double> xs;
    size_t moveFrame = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("x=", 0) == 0)
            xs.push_back(std::strtod(line.c_str() + 2, nullptr));
        else if (line == "state=Move" && moveFrame == 0)
            moveFrame = xs.size();
    ASSERT_EQ(xs.size(), 30u) << "one line a frame until the probe quits after frame 30\n" << text;
    for (size_t frame = 0; frame < 3; ++frame)
        EXPECT_EQ(xs[frame], 0.0) << "frame " << frame + 1 << " in Idle";
    // Set in frame 3, taken by that frame's evaluation (no length), seen by the script in frame 4.
    EXPECT_EQ(moveFrame, 4u) << text;
    // Once in "Move", every frame of 1/30 s takes the bone about 2/30 further.
    for (size_t frame = moveFrame + 1; frame < xs.size(); ++frame)
    {
        EXPECT_GT(xs[frame], xs[frame - 1]) << "frame " << frame + 1;
        EXPECT_NEAR(xs[frame] - xs[frame - 1], 2.0 / 30.0, 0.011) << "frame " << frame + 1;
    }
    EXPECT_GT(xs.back(), 1.5) << text;
}
} // namespace
