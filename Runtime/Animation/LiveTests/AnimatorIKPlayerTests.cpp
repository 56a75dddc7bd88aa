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
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/PlayerRunTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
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
        // N1 under the root, each further one under the one before.
        description.gameObjects.push_back(i == 1 ? core::string(R"({"name": "N1"})")
                                                 : Format(R"({"name": "N%d", "parent": "N%d"})", i, i - 1));
    }
    static BlobAllocator arena;
    Avatar* avatar = NewTestHumanoidChainAvatar(arena, "HumanRig");
    AnimationClip* idle = MakeBuilderClip("Idle");
    AnimatorController* controller = MakeBuilderAnimatorController("Reacher", {idle->GetInstanceID()});
    description.assets = {idle, controller, avatar};
    description.describedComponents.push_back({0, R"({"class": "Animator", "m_Avatar": "HumanRig", "m_Controller": "Reacher"})"});
}

TEST(AnimatorIKPlayer, EachFrameOfTheHumanoidCallsOnAnimatorIKOnceForItsLayerAndItsSolveClearsTheWeight)
{
    BatchPlayerRun run;
    ASSERT_TRUE(RunBatchPlayer(run, TemporaryPath("nimbo-animator-ik-player-XXXXXX"), PLAYER_EXECUTABLE,
                               &DescribeIKPlayer));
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

    // The avatar's and the human trait tables' internal calls are bound: what the script read at
    // Start is what the native queries answer for the same avatar.
    EnsurePlayerClassesInitialized();
    BlobAllocator arena;
    Avatar* same = NewTestHumanoidChainAvatar(arena, "HumanRig");
    const auto milli = [](float value) { return std::to_string(std::llround(double(value) * 1000.0)); };
    EXPECT_NE(text.find("\navatar valid=True human=True\n"), std::string::npos) << text;
    const std::string traits =
        "traits muscles=92 bones=54 required=15 names=92/54 bone0=" + std::string(GetHumanBoneName(0).c_str()) +
        " muscle0=" + GetHumanMuscleName(0).c_str() + " parent1=" + std::to_string(HumanTrait::GetParentBone(1)) +
        " muscle(1,0)=" + std::to_string(HumanTrait::MuscleFromBone(1, 0)) +
        " bone(0)=" + std::to_string(HumanTrait::BoneFromMuscle(0)) + " required0=True min0=" +
        milli(HumanTrait::GetMuscleDefaultMin(0)) + " max0=" + milli(HumanTrait::GetMuscleDefaultMax(0));
    EXPECT_NE(text.find("\n" + traits + "\n"), std::string::npos) << traits << "\n" << text;
    const float3 sign = same->GetLimitSign(1);
    const float4 pre = same->GetPreRotation(1);
    const std::string axes = "axes length=" + milli(same->GetAxisLength(1)) + " sign=" + milli(sign.x) + "," +
                             milli(sign.y) + "," + milli(sign.z) + " pre=" + milli(pre.x) + "," + milli(pre.y) + "," +
                             milli(pre.z) + "," + milli(pre.w) + " collider=" + (same->HasCollider(1) ? "True" : "False");
    EXPECT_NE(text.find("\n" + axes + "\n"), std::string::npos) << axes << "\n" << text;
    DestroyObjectChecked(same, true);
}
} // namespace
