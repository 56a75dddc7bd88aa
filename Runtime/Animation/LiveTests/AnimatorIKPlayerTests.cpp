// The player executable in batch mode on the null device, over a data folder our builder writes:
// "level0" holds "Root" with the chain N1..N5 under it, an Animator over a humanoid avatar whose
// skeleton nodes carry the chain's path hashes and a one-layer controller (its layer flagged for
// an IK pass), and the AnimatorIKPlayerProbe script, which logs each frame and each IK callback.
// The Animator is evaluated by the player's own frames only.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Tools/DataFolderBuilder/AnimatorBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
void DescribeIKPlayer(DataFolderDescription& description)
{
    description = ScriptedFolderDescription(ANIMATOR_IK_PLAYER_PROBE_ASSEMBLY_PATH, "AnimatorIKPlayerProbe");
    description.graphicsAPIs = {4}; // the null device only
    for (int i = 1; i <= 5; ++i)
    {
        DataFolderGameObject node;
        node.name = ("N" + std::to_string(i)).c_str();
        node.parent = i - 2; // N1 under the root, each further one under the one before
        description.gameObjects.push_back(node);
    }
    static BlobAllocator arena;
    Avatar* avatar = NewTestHumanoidChainAvatar(arena, "HumanRig");
    AnimationClip* idle = MakeBuilderClip("Idle");
    AnimatorController* controller = MakeBuilderAnimatorController("Reacher", {idle->GetInstanceID()});
    description.assets = {idle, controller, avatar};
    BuilderAnimatorOptions animator;
    animator.avatar = avatar;
    animator.controller = controller;
    description.components = {MakeBuilderAnimator(animator)};
}

TEST(AnimatorIKPlayer, EachFrameOfTheHumanoidCallsOnAnimatorIKOnceForItsLayerAndItsSolveClearsTheWeight)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, "/tmp/nimbo-animator-ik-player-XXXXXX",
                               PLAYER_EXECUTABLE, &DescribeIKPlayer));
    const std::string& text = run.log;
    EXPECT_EQ(run.exitCode, 0) << run.output << text;

    // The probe's lines in order: each frame's Update, then its IK callback (frame 5's too: the
    // player quits at the end of the frame).
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frame=", 0) == 0 || line.rfind("ik=", 0) == 0)
            lines += line + ";";
    std::string expected;
    for (int frame = 1; frame <= 5; ++frame)
        expected += "frame=" + std::to_string(frame) + ";ik=0 weight=0;";
    EXPECT_EQ(lines, expected) << text;
}
} // namespace
