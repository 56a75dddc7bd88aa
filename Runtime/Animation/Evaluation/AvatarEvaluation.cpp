/*
 * Takes one animator from evaluated values to finished skeleton poses, and makes and frees the
 * records this work runs on. The humanoid steps pass data only through the workspace, memory and
 * output: RetargetHumanPose fills the human skeleton pose, SolveHumanGoals changes it towards its
 * goals, and FinishHumanSkeleton twists a copy and writes that into the avatar pose.
 * PrepareSkeletonPoseWrite comes last, because it leaves the nodes written by the humanoid steps
 * alone and fills in the others before building matrices. A step whose poses were not created
 * returns without doing anything, so the choices made at creation decide which steps run.
 */
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"

#include "Runtime/Animation/Evaluation/RootMotion.h"
#include "Runtime/Animation/Human/HumanIK.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/Human/HumanTrait.h"

#include <bit>
#include <initializer_list>
#include <new>

namespace
{
// The trailing parentheses value-initialise the record, so default member values hold from the
// start. The destroy functions hand the memory back without running a destructor, so T must not
// own anything that needs one.
template <typename T>
T* NewAvatarRecord(RuntimeAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), alignof(T))) T();
}


HumanPose* NewHumanPoseRecord(RuntimeAllocator& allocator)
{
    HumanPose* pose = NewAvatarRecord<HumanPose>(allocator);
    HumanPoseInit(*pose);
    return pose;
}

// A null skeleton counts as zero nodes, so callers can test for both cases with one number.
uint32_t AvatarNodeCount(const AvatarConstant& constant)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

// Shared guard of the humanoid steps. It does not cover m_BaseHumanPose or m_AvatarPose; a step
// that uses one of those has to test it as well.
bool HasHumanPoses(const AvatarConstant& constant, const AvatarWorkspace& workspace, const AvatarOutput& output)
{
    return IsHumanoid(constant) && workspace.m_HumanPose != nullptr && output.m_HumanSkeletonPose != nullptr &&
           output.m_HumanSkeletonPoseA != nullptr && output.m_HumanSkeletonPoseB != nullptr;
}

// The evaluated pose's IK request is never used: only what the foot goals and the script IK pass
// set is solved.
void ClearHumanIKRequest(HumanPose& pose)
{
    // Only weights are zeroed; goal transforms and hint positions stay in the pose. These are the
    // same weights HumanIKRequested reads, so a new kind of request has to be added to both
    // functions.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_WeightT = 0.0f;
        pose.m_GoalArray[g].m_WeightR = 0.0f;
        pose.m_GoalArray[g].m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// A weight counts only when strictly above zero. One positive look-at component or one positive
// goal weight is enough to request the solve.
bool HumanIKRequested(const HumanPose& pose)
{
    const float4& look = pose.m_LookAtWeight;
    if (look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f)
        return true;
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
            return true;
    }
    return false;
}

int32_t NodeOfBone(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone];
}

// Each component is chosen on its own. With a binding of position 4, rotation -1 and scale -1, the
// translation is m_PositionValues[4] while rotation and scale come from the fallback.
void FillBoundNode(xform& x, const xform& fallback, const ValueArray& values, const SkeletonNodeBinding& binding)
{
    x.t = binding.m_PositionIndex != -1 ? values.m_PositionValues[binding.m_PositionIndex] : fallback.t;
    x.q = binding.m_RotationIndex != -1 ? values.m_QuaternionValues[binding.m_RotationIndex] : fallback.q;
    x.s = binding.m_ScaleIndex != -1 ? values.m_ScaleValues[binding.m_ScaleIndex] : fallback.s;
}

// The reverse of FillBoundNode, except that an unbound component has no slot and is dropped, so
// the values array keeps its other entries as they were.
void StoreBoundNode(const xform& x, ValueArray& values, const SkeletonNodeBinding& binding)
{
    if (binding.m_PositionIndex != -1)
        values.m_PositionValues[binding.m_PositionIndex] = x.t;
    if (binding.m_RotationIndex != -1)
        values.m_QuaternionValues[binding.m_RotationIndex] = x.q;
    if (binding.m_ScaleIndex != -1)
        values.m_ScaleValues[binding.m_ScaleIndex] = x.s;
}
// The chain from node up to (not including) stopNode, root-most first: kept on the stack, or for a
// deeper chain each node found again from node. Bounded by the node count.
template <typename Visit>
void VisitChainParentsFirst(const Skeleton& skeleton, int32_t node, int32_t stopNode, Visit visit)
{
    constexpr uint32_t kKept = 256;
    int32_t chain[kKept];
    uint32_t depth = 0;
    // If stopNode is not an ancestor, the walk runs on through the root and includes it. The depth
    // test also ends the walk should the parent links form a loop.
    for (int32_t n = node; n != -1 && n != stopNode && depth < skeleton.m_Count; n = skeleton.m_Node[n].m_ParentId)
    {
        if (depth < kKept)
            chain[depth] = n;
        ++depth;
    }
    // Testing before decrementing keeps the unsigned counter from wrapping: depth 3 visits 2, 1,
    // 0, and depth 0 visits nothing.
    for (uint32_t d = depth; d-- > 0;)
    {
        int32_t n = node;
        // A chain of 300 nodes overflows the array, so every node is then found by walking: the
        // first visit, d = 299, follows 299 parent links. That costs quadratic time but needs no
        // allocation.
        if (depth <= kKept)
            n = chain[d];
        else
            for (uint32_t k = 0; k < d; ++k)
                n = skeleton.m_Node[n].m_ParentId;
        visit(n);
    }
}
} // namespace

// Both feet share one rotation while the two hands differ. An index outside the four goals gives
// identity, so it adds no rotation.
float4 HumanGoalRotationOffset(int goal)
{
    const float h = std::bit_cast<float>(0x3F3504F7u);
    switch (goal)
    {
    case kLeftFootGoal:
    case kRightFootGoal:
        return float4(0.5f, -0.5f, 0.5f, 0.5f);
    case kLeftHandGoal:
        return float4(h, 0.0f, h, 0.0f);
    case kRightHandGoal:
        return float4(0.0f, h, 0.0f, h);
    default:
        return QuatIdentity();
    }
}

AvatarInput* CreateAvatarInput(RuntimeAllocator& allocator)
{
    return NewAvatarRecord<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, RuntimeAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant&, RuntimeAllocator& allocator)
{
    return NewAvatarRecord<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* memory, RuntimeAllocator& allocator)
{
    if (memory != nullptr)
        allocator.Deallocate(memory);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, bool hasTransformHierarchy,
                                       RuntimeAllocator& allocator)
{
    AvatarWorkspace* workspace = NewAvatarRecord<AvatarWorkspace>(allocator);
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const bool hasNodes = AvatarNodeCount(constant) != 0;
    const bool hasHuman = constant.m_Human.Get() != nullptr;
    // With a transform hierarchy the avatar pose is still needed for a human, because
    // FinishHumanSkeleton writes its result there.
    if (hasNodes && (hasHuman || !hasTransformHierarchy))
        workspace->m_AvatarPose = CreateSkeletonPose(*avatarSkeleton, allocator);
    // PrepareSkeletonPoseWrite returns false without this pose, so leaving it null turns that step
    // off for animators with a transform hierarchy.
    if (hasNodes && !hasTransformHierarchy)
        workspace->m_AvatarMatrixPose = CreateMatrixPose(*avatarSkeleton, allocator);
    if (hasHuman)
    {
        workspace->m_BaseHumanPose = NewHumanPoseRecord(allocator);
        workspace->m_HumanPose = NewHumanPoseRecord(allocator);
    }
    return workspace;
}

void BindAvatarWorkspace(AvatarWorkspace& workspace, bool withMotionOutput, const ValueArrayConstant& constant,
                         RuntimeAllocator& allocator)
{
    // The pointers are overwritten without freeing what they held, so a bound workspace must go
    // through UnbindAvatarWorkspace before it is bound again. Without a motion output the pointer
    // keeps its value, which is null after an unbind.
    if (withMotionOutput)
    {
        workspace.m_MotionOutput = NewAvatarRecord<MotionOutput>(allocator);
        MotionOutputReset(*workspace.m_MotionOutput);
    }
    workspace.m_EvaluatedValues = CreateValueArray(constant, allocator);
    workspace.m_ValuesMask = CreateValueArrayMask(constant, allocator);
}

void UnbindAvatarWorkspace(AvatarWorkspace& workspace, RuntimeAllocator& allocator)
{
    if (workspace.m_MotionOutput != nullptr)
        allocator.Deallocate(workspace.m_MotionOutput);
    DestroyValueRecord(workspace.m_EvaluatedValues, allocator);
    DestroyValueRecord(workspace.m_ValuesMask, allocator);
    // DestroyAvatarWorkspace unbinds again, so pointers left set here would be freed twice.
    workspace.m_MotionOutput = nullptr;
    workspace.m_EvaluatedValues = nullptr;
    workspace.m_ValuesMask = nullptr;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    UnbindAvatarWorkspace(*workspace, allocator);
    DestroySkeletonPose(workspace->m_AvatarPose, allocator);
    DestroyMatrixPose(workspace->m_AvatarMatrixPose, allocator);
    if (workspace->m_HumanPose != nullptr)
        allocator.Deallocate(workspace->m_HumanPose);
    if (workspace->m_BaseHumanPose != nullptr)
        allocator.Deallocate(workspace->m_BaseHumanPose);
    // The workspace goes last because its pointers are read up to this point.
    allocator.Deallocate(workspace);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    AvatarOutput* output = NewAvatarRecord<AvatarOutput>(allocator);
    // The three poses are made together and sized by the human skeleton, not the avatar skeleton,
    // so they are indexed by human node.
    if (IsHumanoid(constant) && !constant.m_AvatarSkeleton.IsNull())
    {
        const Skeleton& humanSkeleton = *constant.m_Human->m_Skeleton;
        output->m_HumanSkeletonPose = CreateSkeletonPose(humanSkeleton, allocator);
        output->m_HumanSkeletonPoseA = CreateSkeletonPose(humanSkeleton, allocator);
        output->m_HumanSkeletonPoseB = CreateSkeletonPose(humanSkeleton, allocator);
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroySkeletonPose(output->m_HumanSkeletonPose, allocator);
    DestroySkeletonPose(output->m_HumanSkeletonPoseA, allocator);
    DestroySkeletonPose(output->m_HumanSkeletonPoseB, allocator);
    allocator.Deallocate(output);
}

void DestroyAvatarConstant(AvatarConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The list holds addresses, so the arrays are read in place inside the constant. They are
    // freed before it because it holds the only references used here to reach them.
    for (BlobArray<int32_t>* array : {&constant->m_HumanSkeletonIndexArray, &constant->m_HumanSkeletonReverseIndexArray,
                                      &constant->m_RootMotionSkeletonIndexArray})
        if (!array->data.IsNull())
            allocator.Deallocate(array->begin());
    allocator.Deallocate(constant);
}

// The view copies pointers and owns nothing. One taken before a bind or unbind no longer matches
// the workspace and has to be made again.
EvaluationOutput AvatarWorkspaceEvaluationView(AvatarWorkspace& workspace, const AvatarInput& input)
{
    EvaluationOutput view;
    view.m_Values = workspace.m_EvaluatedValues;
    view.m_Mask = workspace.m_ValuesMask;
    view.m_MotionOutput = workspace.m_MotionOutput;
    view.m_HumanPose = workspace.m_HumanPose;
    view.m_BaseHumanPose = input.m_LayersAffectMassCenter ? nullptr : workspace.m_BaseHumanPose;
    return view;
}

void ClearFirstEval(AvatarMemory& memory, float deltaTime)
{
    // A zero-length step leaves the flag set, so the next frame that advances time is still
    // treated as the first.
    if (deltaTime != 0.0f)
        memory.m_FirstEval = false;
}

void RetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace,
                       AvatarMemory& memory, AvatarOutput& output, bool baseIsFull)
{
    if (!HasHumanPoses(constant, workspace, output) || workspace.m_BaseHumanPose == nullptr)
        return;
    const Human& human = *constant.m_Human;
    const xform avatarX = memory.m_AvatarX;
    HumanPose extraPose;
    const HumanPose* secondPose = nullptr;
    // Whichever branch runs, HumanPoseToSkeleton gets m_HumanPose and a separate copy of its
    // content: in the base pose when baseIsFull, otherwise in extraPose as the second pose. The
    // copy has to come first, and in the full case it replaces the evaluated base pose.
    if (baseIsFull)
        HumanPoseCopy(*workspace.m_BaseHumanPose, *workspace.m_HumanPose, false);
    else
    {
        HumanPoseInit(extraPose);
        HumanPoseCopy(extraPose, *workspace.m_HumanPose, false);
        secondPose = &extraPose;
    }
    HumanPoseToSkeleton(human, *workspace.m_BaseHumanPose, secondPose, avatarX, *workspace.m_HumanPose,
                        *output.m_HumanSkeletonPose, *output.m_HumanSkeletonPoseA);
    // Must come before the foot goals; clearing afterwards would wipe the weights of goals just
    // made.
    ClearHumanIKRequest(*workspace.m_HumanPose);
    if (input.m_FootIKActive)
    {
        ComputeFootGoal(true, constant, input, memory, output, workspace);
        ComputeFootGoal(false, constant, input, memory, output, workspace);
    }
}

float3 GoalHintPosition(const Human& human, const SkeletonPose& globalPose, int goal)
{
    // Rows follow the goal indices, feet before hands; each holds the end bone, then the middle
    // bone. The goal is not range-checked, so it must be below kGoalCount.
    static constexpr int kGoalBones[HumanPose::kGoalCount][2] = {
        {kHumanBoneLeftFoot, kHumanBoneLeftLowerLeg},
        {kHumanBoneRightFoot, kHumanBoneRightLowerLeg},
        {kHumanBoneLeftHand, kHumanBoneLeftLowerArm},
        {kHumanBoneRightHand, kHumanBoneRightLowerArm},
    };
    // A human read from a file may leave a limb's bones unmapped: no hint then.
    const int32_t middle = NodeOfBone(human, kGoalBones[goal][1]);
    if (middle < 0)
        return float3(0.0f, 0.0f, 0.0f);
    const float3 middleT = globalPose.m_X[middle].t;
    // Relies on both hand goals being numbered after the foot goals.
    if (goal >= kLeftHandGoal)
        return middleT;
    const int32_t end = NodeOfBone(human, kGoalBones[goal][0]);
    // With the foot unmapped there is no frame to offset along, so the plain knee position is
    // used.
    if (end < 0)
        return middleT;
    const float4 frame = HumanGoalFrame(*human.m_Skeleton, globalPose, end);
    // With a scale of 0.8 the offset is 0.2, so under an identity frame a knee at (0, 0.5, 0)
    // gives a hint at (0, 0.3, 0).
    return middleT - QuatMulVec(frame, float3(0.0f, 1.0f, 0.0f)) * (human.m_Scale * 0.25f);
}

void SolveHumanGoals(const AvatarConstant& constant, const AvatarInput&, AvatarWorkspace& workspace,
                     AvatarMemory& memory, AvatarOutput& output, bool computeHints)
{
    if (!HasHumanPoses(constant, workspace, output))
        return;
    const Human& human = *constant.m_Human;
    HumanPose& pose = *workspace.m_HumanPose;
    const bool ikNeeded = HumanIKRequested(pose);
    // Node 0 must hold the root before the global pose is computed, since hints and solve both
    // work from that pose.
    output.m_HumanSkeletonPose->m_X[0] = pose.m_RootX;
    // Skipped when neither hints nor IK are wanted, in which case pose A keeps its earlier
    // content.
    if (computeHints || ikNeeded)
        ComputeGlobalPose(*human.m_Skeleton, *output.m_HumanSkeletonPose, *output.m_HumanSkeletonPoseA);
    if (computeHints)
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
            pose.m_GoalArray[g].m_HintT = GoalHintPosition(human, *output.m_HumanSkeletonPoseA, g);
    if (ikNeeded)
        SolveHumanIK(human, pose, *output.m_HumanSkeletonPose, *output.m_HumanSkeletonPoseA,
                     *output.m_HumanSkeletonPoseB);
    // The foot transforms are stored even when nothing was solved, so the memory follows the pose
    // on every call that passes the guard.
    memory.m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;
    // A request left standing would be solved a second time on top of a pose it has already
    // changed.
    ClearHumanIKRequest(pose);
}

void FinishHumanSkeleton(const AvatarConstant& constant, const AvatarInput&, AvatarWorkspace& workspace,
                         AvatarMemory& memory, AvatarOutput& output)
{
    if (!HasHumanPoses(constant, workspace, output) || workspace.m_AvatarPose == nullptr ||
        constant.m_AvatarSkeletonPose.IsNull() || constant.m_HumanSkeletonIndexArray.empty())
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    SkeletonPose& humanPose = *output.m_HumanSkeletonPoseA;
    SkeletonPose& avatarPose = *workspace.m_AvatarPose;

    // Twist and root changes go to the copy in pose A, so m_HumanSkeletonPose stays untwisted and
    // this step can start from it again.
    CopyPose(*output.m_HumanSkeletonPose, humanPose);
    TwistSolve(human, humanPose, *output.m_HumanSkeletonPoseB);

    // The human root takes the avatar's own local X of its node, and the hips are re-expressed
    // under it so their global placement does not change.
    CopyPose(*constant.m_AvatarSkeletonPose, avatarPose);
    avatarPose.m_X[0] = memory.m_AvatarX;
    // The avatar node that human node 0 maps to. A negative index means it has none, and the human
    // root then stays as retargeted.
    const int32_t r = constant.m_HumanSkeletonIndexArray[0];
    const bool hasHips = humanSkeleton.m_Count > 1;
    // The hips' global transform has to be taken while the old root is still in node 0.
    if (hasHips)
        ComputeGlobalChain(humanSkeleton, humanPose, humanPose, 1, 1);
    if (r >= 0)
    {
        ComputeGlobalChain(avatarSkeleton, avatarPose, avatarPose, r, 0);
        // The root is global for now because the hips' new local transform is measured against it.
        // The avatar chain is turned back to local right after, as the avatar pose must end up
        // local.
        humanPose.m_X[0] = avatarPose.m_X[r];
        ComputeLocalChain(avatarSkeleton, avatarPose, avatarPose, r, 0);
    }
    // By heights alone: an old root at 1.0 with hips 0.2 above puts them at 1.2. If the avatar
    // node sits at 0.9, the new local offset is 0.3, and the hips stay at 1.2.
    if (hasHips)
        ComputeLocalChain(humanSkeleton, humanPose, humanPose, 1, 1);
    // Now that the hips are local again, the root changes from the global transform to the local
    // one of its avatar node, which is what the copy below must write.
    if (r >= 0)
        humanPose.m_X[0] = avatarPose.m_X[r];
    CopyPoseByIndexMap(humanPose, avatarPose, constant.m_HumanSkeletonIndexArray.count,
                       constant.m_HumanSkeletonIndexArray.begin());
}

void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                          const SkeletonNodeBinding* bindings, SkeletonPose& pose, const int32_t* skip, bool skipRoot)
{
    for (uint32_t n = skipRoot ? 1 : 0; n < skeleton.m_Count; ++n)
    {
        // A skipped node is left untouched, not reset to its default, which is how results already
        // in the pose survive.
        if (skip != nullptr && skip[n] != -1)
            continue;
        FillBoundNode(pose.m_X[n], defaultPose.m_X[n], values, bindings[n]);
    }
}

void ValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                       const SkeletonNodeBinding* bindings, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                       int32_t stopNode)
{
    VisitChainParentsFirst(skeleton, node, stopNode,
                           [&](int32_t n)
                           {
                               // If nodeMap[3] is 17, pose node 3 is filled from binding 17 and
                               // default node 17. Every node on the chain needs a valid entry, as
                               // the map is not checked.
                               const int32_t mapped = nodeMap[n];
                               FillBoundNode(pose.m_X[n], defaultPose.m_X[mapped], values, bindings[mapped]);
                           });
}

void PoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeBinding* bindings,
                       const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode)
{
    VisitChainParentsFirst(skeleton, node, stopNode,
                           [&](int32_t n) { StoreBoundNode(pose.m_X[n], values, bindings[nodeMap[n]]); });
}

void PoseToValues(uint32_t count, const SkeletonPose& pose, const SkeletonNodeBinding* bindings, ValueArray& values)
{
    // The count comes from the caller and must not exceed the entries in either the pose or the
    // bindings.
    for (uint32_t n = 0; n < count; ++n)
        StoreBoundNode(pose.m_X[n], values, bindings[n]);
}

bool PrepareSkeletonPoseWrite(const AvatarConstant& constant, AvatarWorkspace& workspace, AvatarMemory& memory,
                              AvatarOutput& output, const SkeletonNodeBinding* bindings)
{
    // Cleared ahead of the checks, so a pending write ends even when the function returns false.
    output.m_WritePending = false;
    if (AvatarNodeCount(constant) == 0 || workspace.m_AvatarPose == nullptr || workspace.m_AvatarMatrixPose == nullptr ||
        workspace.m_EvaluatedValues == nullptr || constant.m_AvatarSkeletonPose.IsNull())
        return false;
    const Skeleton& skeleton = *constant.m_AvatarSkeleton;
    const bool humanoid = IsHumanoid(constant);
    // The reverse map gives -1 for avatar nodes outside the human skeleton, and only those are
    // filled from values. A generic avatar passes no map, so all its nodes after the root are
    // filled.
    const int32_t* skip = humanoid && !constant.m_HumanSkeletonReverseIndexArray.empty()
                              ? constant.m_HumanSkeletonReverseIndexArray.begin()
                              : nullptr;
    ValuesToSkeletonPose(skeleton, *constant.m_AvatarSkeletonPose, *workspace.m_EvaluatedValues, bindings,
                         *workspace.m_AvatarPose, skip, true);
    // The fill skipped node 0 for both kinds of avatar. For a humanoid it keeps what
    // FinishHumanSkeleton put there; a generic avatar gets it here, before the matrices are built
    // from it.
    if (!humanoid)
        workspace.m_AvatarPose->m_X[0] = memory.m_AvatarX;
    PoseToMatrices(*workspace.m_AvatarPose, *workspace.m_AvatarMatrixPose);
    // Input and output are the same pose, so the local matrices are replaced by global ones and
    // are not kept.
    ComputeGlobalMatrices(skeleton, *workspace.m_AvatarMatrixPose, *workspace.m_AvatarMatrixPose);
    // Set only once the matrices are complete; an early return leaves the flag as it was.
    memory.m_SkeletonPoseOutputReady = true;
    return true;
}
