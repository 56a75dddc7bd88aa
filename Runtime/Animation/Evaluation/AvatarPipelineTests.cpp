// A humanoid evaluated frame after frame as the animator's passes run it: a clip playable whose
// muscle clip moves the body forward evaluates into the avatar workspace, root motion moves the
// avatar, the retarget and IK steps write the human skeleton into the avatar pose.
#include "Runtime/Animation/Evaluation/AvatarEvaluationTestSupport.h"
#include "Runtime/Animation/Evaluation/ClipMotion.h"
#include "Runtime/Animation/Evaluation/RootMotion.h"
#include "Runtime/Animation/Playables/AnimationPlayableTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Runs 30 frames in the order the steps depend on, then checks two things: the avatar advances by
// the same step each frame, and the hips keep a fixed distance to it. Root motion applied twice,
// or left out of the retarget, would break the second check.
TEST(AvatarPipeline, AHumanoidsHipsFollowTheClipsRootMotionThroughRetargetAndIK)
{
    EnsureAnimationTestClasses();
    HumanoidAvatarFixture humanoid;
    PlayableValueFixture values(true);
    values.input.m_HumanPose = true;
    values.evaluation.m_Humanoid = true;
    AnimationClip* clip = NewLinearClip("Walk", true);
    ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
    // An index of -1 leaves a muscle without a curve, so the body's z set below is the only motion
    // in the clip.
    for (int i = 0; i < kClipMuscleIndexCount; ++i)
        muscle->m_IndexArray[i] = -1;
    muscle->m_IndexArray[kRootCurveGroup + 2] = 0; // the body's z: 100 per second
    values.entries[0].m_Clip = clip;
    AnimationClipPlayable playable;
    playable.SetClip(clip);
    playable.BindToAnimationSet(values.evaluation);

    AvatarRecords records(*humanoid.constant, false, values.constant, true);
    const Skeleton& skeleton = *humanoid.rig.skeleton;
    SkeletonPose& global = *humanoid.rig.global;
    const int32_t hips = humanoid.rig.Node(kHumanBoneHips);
    const float delta = 0.01f;
    records.input->m_FootIKActive = true;
    std::vector<float> hipsZ, avatarZ;
    // Counting from 1 puts the first sample at 0.01 seconds, so the first frame already has a full
    // step of motion behind it.
    for (int frame = 1; frame <= 30; ++frame)
    {
        playable.SetTime(delta * float(frame));
        records.input->m_DeltaTime = delta;
        EvaluationOutput view = AvatarWorkspaceEvaluationView(*records.workspace, *records.input);
        // The output is reset before each evaluation so that nothing from the previous frame
        // remains in the shared workspace.
        ResetAnimationOutput(values.input, view);
        playable.Evaluate(values.input, {}, view);
        FinishAnimationOutput(values.input, {}, view);
        EvaluateRootMotionPivot(*humanoid.constant, *records.input, *records.memory, *records.output, *records.workspace);
        // The avatar has to move before the retarget, which places the human skeleton relative to
        // it.
        IntegrateRootMotion(*humanoid.constant, *records.input, *records.workspace, *records.memory);
        RetargetHumanPose(*humanoid.constant, *records.input, *records.workspace, *records.memory, *records.output, true);
        SolveHumanGoals(*humanoid.constant, *records.input, *records.workspace, *records.memory, *records.output, true);
        FinishHumanSkeleton(*humanoid.constant, *records.input, *records.workspace, *records.memory, *records.output);
        // Comes after the steps of the frame, so all of them see the same first-evaluation flag.
        ClearFirstEval(*records.memory, delta);
        ComputeGlobalPose(skeleton, *records.workspace->m_AvatarPose, global);
        hipsZ.push_back(global.m_X[hips].t.z);
        avatarZ.push_back(records.memory->m_AvatarX.t.z);
        // The feet were made IK goals where the clip put them, and IK left them there.
        for (const auto& [bone, goal] : {std::pair{kHumanBoneLeftFoot, &records.memory->m_LeftFootX},
                                         std::pair{kHumanBoneRightFoot, &records.memory->m_RightFootX}})
            EXPECT_LT(Length(global.m_X[humanoid.rig.Node(bone)].t - goal->t), 1e-3f) << frame;
    }
    // 100 per second over 0.01 seconds is 1 per frame, multiplied by the human's scale.
    const float step = 100.0f * delta * humanoid.rig.human->m_Scale;
    EXPECT_NEAR(avatarZ[0], step, 1e-3f);
    for (size_t i = 1; i < hipsZ.size(); ++i)
    {
        EXPECT_NEAR(avatarZ[i] - avatarZ[i - 1], step, 1e-3f) << i;
        EXPECT_NEAR(hipsZ[i] - avatarZ[i], hipsZ[0] - avatarZ[0], 1e-3f) << "the hips ride on the avatar at " << i;
    }
    // Guards against hips that stand still: 30 frames must carry them more than 27 steps forward.
    EXPECT_GT(hipsZ.back(), 0.9f * 30.0f * step);
    // The playable still refers to the clip, so it is shut down first.
    playable.OnDestroy();
    DestroyObjectChecked(clip, true);
}
