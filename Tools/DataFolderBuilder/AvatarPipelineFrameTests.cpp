// A controller the builder wrote, loaded through the persistent manager and played by a
// controller playable at the root of a director graph, evaluated each real frame of the player
// loop into an avatar workspace over a 20-bone generic hierarchy, which the pipeline then turns
// into the optimized skeleton pose.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluationTestSupport.h"
#include "Runtime/Animation/Evaluation/RootMotion.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Joins two fixtures: the director one steps player-loop frames, the disk one gives each test its
// own folder to write the data files into.
class AvatarPipelineFrameTest : public DirectorFrameTest, public LocalDiskFolder
{
protected:
    // The director fixture comes up before the folder exists, and TearDown undoes the two in
    // reverse order.
    void SetUp() override
    {
        DirectorFrameTest::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-avatarpipeline-XXXXXX"));
    }
    void TearDown() override
    {
        TearDownLocalDisk();
        DirectorFrameTest::TearDown();
    }
};

// The root, "Root", and "Root/Bone1" … "Root/Bone18" under it: the paths the builder's curves use.
AvatarConstant* BuildPipelineHierarchy(RuntimeAllocator& arena)
{
    constexpr uint32_t kNodes = 20;
    Skeleton* skeleton = CreateSkeleton(kNodes, 0, arena);
    for (uint32_t n = 0; n < kNodes; ++n)
    {
        // Node 2 becomes "Root/Bone1" and node 19 "Root/Bone18". Node 0 takes the hash of the
        // empty path.
        const std::string path = n == 0 ? std::string() : n == 1 ? std::string("Root") : "Root/Bone" + std::to_string(n - 1);
        skeleton->m_ID[n] = ComputeCRC32OfString(path.c_str());
        // Parents run -1, 0, 1, 1, …: each bone hangs directly under "Root", and a parent's index
        // stays below its children's.
        skeleton->m_Node[n].m_ParentId = n == 0 ? -1 : n == 1 ? 0 : 1;
    }
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    // Each node rests at its own height, 0.1 times its index (node 2 at about 0.2), so a pose
    // value landing on the wrong node is noticeable.
    for (uint32_t n = 0; n < kNodes; ++n)
        pose->m_X[n].t = float3(0.0f, 0.1f * float(n), 0.0f);
    // One pose serves as both pose arguments, and the -1 leaves the avatar without a root-motion
    // bone.
    return CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, xform(), arena);
}

// Each node's transform values found by identifier, as the controller binding gives them.
std::vector<SkeletonNodeBinding> BindNodes(const Skeleton& skeleton, const ValueArrayConstant& values)
{
    // A channel that no value matches keeps the binding's default, so a caller must check an index
    // before subscripting with it.
    std::vector<SkeletonNodeBinding> bindings(skeleton.m_Count);
    for (uint32_t n = 0; n < skeleton.m_Count; ++n)
        for (uint32_t v = 0; v < values.m_ValueArray.size(); ++v)
        {
            const ValueConstant& value = values.m_ValueArray[v];
            // A value belongs to a node when its identifier equals the node's path hash. Values
            // for paths outside the hierarchy are passed over.
            if (value.m_ID != skeleton.m_ID[n])
                continue;
            // m_Index counts within the values of one type: a position index subscripts
            // m_PositionValues, not the mixed m_ValueArray. Values of types other than these three
            // bind nothing.
            if (value.m_Type == kValueTypePosition)
                bindings[n].m_PositionIndex = int32_t(value.m_Index);
            else if (value.m_Type == kValueTypeQuaternion)
                bindings[n].m_RotationIndex = int32_t(value.m_Index);
            else if (value.m_Type == kValueTypeScale)
                bindings[n].m_ScaleIndex = int32_t(value.m_Index);
        }
    return bindings;
}

TEST_F(AvatarPipelineFrameTest, AGenericAvatarRunsAControllerThroughThePipelineEachFrame)
{
    BuilderClipOptions options;
    options.muscleClip = false;
    options.positionCurves = 3;
    options.pptrCurves = 0;
    options.events = 0;
    AnimationClip* idle = MakeBuilderClip("idle", options);
    AnimationClip* walk = MakeBuilderClip("walk", options);
    AddBuilderClipBindings(*idle);
    AddBuilderClipBindings(*walk);
    AnimatorController* written =
        MakeBuilderAnimatorController("Locomotion", {idle->GetInstanceID(), walk->GetInstanceID()});
    DataFolderDescription description;
    // The controller goes first because the load below asks for kFirstAssetLocalIdentifier, the
    // identifier of the first asset in this list.
    description.assets = {written, idle, walk};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // The live originals go away before loading, so what plays below comes from the written file.
    for (Object* object : std::vector<Object*>{written, idle, walk})
        DeleteObjectImmediate(object);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const std::string assets = std::string(m_Folder.c_str()) + "/sharedassets0.assets";
    auto* controller = dynamic_cast<AnimatorController*>(manager.LoadObject(
        manager.GetInstanceIDFromPathAndFileID(assets.c_str(), kFirstAssetLocalIdentifier)));
    ASSERT_NE(controller, nullptr);
    const AnimationSetBindings* setBindings = controller->GetAnimationSetBindings();
    ASSERT_NE(setBindings, nullptr);
    const AnimationSet& set = *setBindings->animationSet;
    ASSERT_NE(set.m_ValueConstant, nullptr);

    BlobAllocator arena;
    const AvatarConstant* avatar = BuildPipelineHierarchy(arena);
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    const std::vector<SkeletonNodeBinding> nodes = BindNodes(skeleton, *set.m_ValueConstant);
    const int32_t boneNode = 2; // "Root/Bone1" carries the second position curve
    // Guards the subscript into m_PositionValues made in each frame below.
    ASSERT_NE(nodes[boneNode].m_PositionIndex, -1);

    AvatarRecords records(*avatar, false, set.m_ValueConstant, true);
    // Allocated from the records' allocator, so it has to be destroyed while records is still
    // alive, as the end of the test does.
    ValueArray* defaults = CreateValueArray(*set.m_ValueConstant, records.allocator);
    PlayableEvaluationConstant evaluation{set.m_ValueConstant, defaults, &set, true, false, false};
    AnimationEvaluationInput input{&evaluation, defaults, true, false, false};

    auto* playable = new AnimatorControllerPlayable;
    playable->SetAnimatorController(controller);
    ASSERT_TRUE(playable->IsInitialized());
    TestPlayer player;
    player.PlayRoot(playable);

    std::vector<float> boneHeights;
    for (int frame = 0; frame < 60; ++frame)
    {
        // Frames 0 to 19 play the first state alone. The speed is set before Frame(), so the state
        // machine can already react in frame 20.
        if (frame == 20)
        {
            ASSERT_EQ(playable->SetFloat(GetBuilderControllerIds().speed, 1.0f), kParameterDone);
        }
        Frame();
        // The graph binds once its first states placed their clips, and again whenever the state
        // machines placed others.
        if (frame == 0 || playable->GetRebindNeeded())
        {
            AnimationPlayable::BindGraph(*playable, evaluation);
            // Lowered by hand after binding. Left raised, it would make the graph bind again in
            // every later frame.
            playable->SetRebindNeeded(false);
        }
        const float delta = 1.0f / 60.0f;
        records.input->m_DeltaTime = delta;
        // Cleared each frame so that the check after the pose write proves this frame's write
        // raised it, not an earlier one.
        records.memory->m_SkeletonPoseOutputReady = false;
        EvaluationOutput view = AvatarWorkspaceEvaluationView(*records.workspace, *records.input);
        // The output is reset before the playable writes into it and finished only after. The
        // root-motion and pose steps then read the finished values.
        ResetAnimationOutput(input, view);
        playable->Evaluate(input, {}, view);
        FinishAnimationOutput(input, {}, view);
        EvaluateRootMotionPivot(*avatar, *records.input, *records.memory, *records.output, *records.workspace);
        IntegrateRootMotion(*avatar, *records.input, *records.workspace, *records.memory);
        records.output->m_WritePending = true;
        // Turns the flat value arrays into the skeleton pose, using the node bindings to find each
        // bone's values.
        ASSERT_TRUE(PrepareSkeletonPoseWrite(*avatar, *records.workspace, *records.memory, *records.output,
                                             nodes.data()));
        ClearFirstEval(*records.memory, delta);
        EXPECT_TRUE(records.memory->m_SkeletonPoseOutputReady);
        const SkeletonPose& pose = *records.workspace->m_AvatarPose;
        // An animated bone must hold exactly the evaluated value, while node 0 takes the avatar's
        // own transform from memory.
        EXPECT_EQ(pose.m_X[boneNode].t,
                  records.workspace->m_EvaluatedValues->m_PositionValues[nodes[boneNode].m_PositionIndex]);
        EXPECT_EQ(pose.m_X[0], records.memory->m_AvatarX);
        EXPECT_EQ(pose.m_X[19], avatar->m_AvatarSkeletonPose->m_X[19]) << "an unanimated bone keeps its pose";
        // Taken from the matrix pose, so the height comparisons after the loop also cover the
        // conversion from the local pose to matrices.
        boneHeights.push_back(records.workspace->m_AvatarMatrixPose->m_X[boneNode].m3.y);
    }
    EXPECT_FALSE(records.memory->m_FirstEval);
    // Either outcome counts: the transition is still running after 60 frames, or it has ended with
    // the move state as layer 0's current state.
    EXPECT_TRUE(playable->IsInTransition(0) || [&] {
        AnimatorStateInfo state;
        return playable->GetAnimatorStateInfo(0, 0, state) && uint32_t(state.m_FullPath) == GetBuilderControllerIds().movePath;
    }()) << "the second state plays";
    ASSERT_EQ(boneHeights.size(), 60u);
    // Frames 0 and 10 both precede the speed change, so only the first state's clip can make them
    // differ. Frames 19 and 21 straddle it.
    EXPECT_NE(boneHeights[0], boneHeights[10]) << "the first state's clip moves the bone";
    EXPECT_NE(boneHeights[19], boneHeights[21]) << "the second state's clips reach the bone in the transition";

    DestroyValueRecord(defaults, records.allocator);
    // The playable is destroyed through the director, and one more frame then runs while the
    // player and the records still exist.
    GetDirectorManager().DestroyPlayable(playable);
    Frame();
}
} // namespace
