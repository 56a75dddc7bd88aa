#pragma once
// The runtime records of one animator's avatar evaluation and the humanoid steps that run on
// them, in frame order: the state step evaluates the controller into the workspace (and moves the
// root, RootMotion.h), the retarget step writes the human pose onto the human skeleton, the IK
// step solves goals and writes the human skeleton into the avatar pose, and the write-back
// preparation turns the evaluated values into a skeleton pose and its matrices.
//
// Every record belongs to one animator and is touched by one job at a time; the passes are
// fenced, so nothing here locks. The records are made once per bind through the owner's
// allocator; no step allocates (the retarget's spare human pose lives on the stack). Every
// humanoid step returns at once for an avatar that is not humanoid (IsHumanoid) or whose
// records lack the poses it works on.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerMemory.h"
#include "Runtime/Animation/Evaluation/EvaluationOutput.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

// What the frame asks of the evaluation; the batched update writes it before the state step.
struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1; // 0 root, 1 body, 2 to 5 feet and hands, -1 no target match
    float m_TargetTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_BlendLinearVelocity = false;
    bool m_FootIKActive = false; // written by the state step from the evaluated states
};

// What the controller evaluates into. Values, mask and motion output exist while bound to a
// controller; the poses are made with the workspace (see CreateAvatarWorkspace).
struct AvatarWorkspace
{
    ValueArray* m_EvaluatedValues = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    SkeletonPose* m_AvatarPose = nullptr;
    SkeletonMatrixPose* m_AvatarMatrixPose = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_BaseHumanPose = nullptr;
    HumanPose* m_HumanPose = nullptr;
};

// What the humanoid steps produce. The three poses exist only for a humanoid avatar with an
// avatar skeleton.
struct alignas(16) AvatarOutput
{
    SkeletonPose* m_HumanSkeletonPose = nullptr;  // local; the retarget's result, changed by IK
    SkeletonPose* m_HumanSkeletonPoseA = nullptr; // global pose and working copy of IK
    SkeletonPose* m_HumanSkeletonPoseB = nullptr; // scratch of full-body IK and twist
    xform m_RootMotionX;
    bool m_ComputeHints = false;
    bool m_IKActive = false;
    bool m_WritePending = false;
};

// Per avatar skeleton node, the value slots of its position, rotation and scale (-1 = that
// component is not animated and comes from the default pose).
struct SkeletonNodeBinding
{
    int32_t m_PositionIndex = -1;
    int32_t m_RotationIndex = -1;
    int32_t m_ScaleIndex = -1;
};

// The rotation taking an IK goal's frame to its bone's frame, by goal index (left foot, right
// foot, left hand, right hand). The hand entries use the float 0x3F3504F7 the stored poses were
// made with, not the nearest float to sqrt(1/2).
float4 HumanGoalRotationOffset(int goal);

AvatarInput* CreateAvatarInput(RuntimeAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, RuntimeAllocator& allocator);
// The constant is not read; the owner sets m_AvatarX from its transform.
AvatarMemory* CreateAvatarMemory(const AvatarConstant& constant, RuntimeAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, RuntimeAllocator& allocator);

// With a transform hierarchy (or for clip sampling) m_AvatarPose exists only for a constant with
// a human and avatar skeleton nodes, and there is no matrix pose; without one, both exist
// whenever the avatar skeleton has nodes. The human poses exist whenever the constant has a human.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, bool hasTransformHierarchy,
                                       RuntimeAllocator& allocator);
// A motion output (in the reset state) when asked, then the values and mask of the constant.
void BindAvatarWorkspace(AvatarWorkspace& workspace, bool withMotionOutput, const ValueArrayConstant& constant,
                         RuntimeAllocator& allocator);
void UnbindAvatarWorkspace(AvatarWorkspace& workspace, RuntimeAllocator& allocator);
// Null accepted.
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeAllocator& allocator);

AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, RuntimeAllocator& allocator);
// Null accepted.
void DestroyAvatarOutput(AvatarOutput* output, RuntimeAllocator& allocator);

// Frees what CreateAvatarConstant allocated (its index arrays and the constant); the skeletons,
// poses and human belong to the caller. Null accepted.
void DestroyAvatarConstant(AvatarConstant* constant, RuntimeAllocator& allocator);

// The view the state step evaluates into: fields point into the workspace, the base human pose
// left out when the layers affect the mass centre.
EvaluationOutput AvatarWorkspaceEvaluationView(AvatarWorkspace& workspace, const AvatarInput& input);

// m_FirstEval ends with the first frame of non-zero delta time.
void ClearFirstEval(AvatarMemory& memory, float deltaTime);

// Retarget step: the human pose onto the human skeleton under the avatar X, the IK request of the
// evaluated pose dropped, and the feet goals made when m_FootIKActive. baseIsFull: the whole pose
// moves the body (layers affect the mass centre, or no controller has more than one layer).
void RetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace,
                       AvatarMemory& memory, AvatarOutput& output, bool baseIsFull);
// IK step, first half: the root into node 0, hints and the IK solve when asked for, the feet goal
// X kept in the memory, and the IK request cleared for a later IK step of the same frame.
void SolveHumanGoals(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace,
                     AvatarMemory& memory, AvatarOutput& output, bool computeHints);
// IK step, second half: twist, then the human skeleton written into m_AvatarPose.
void FinishHumanSkeleton(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace,
                         AvatarMemory& memory, AvatarOutput& output);
// The hint of a goal: the elbow for a hand; the knee moved back along the foot frame's Y by a
// quarter of the human's scale for a foot.
float3 GoalHintPosition(const Human& human, const SkeletonPose& globalPose, int goal);

// Per node (from 1 when skipRoot), unless skip[node] != -1: each bound component from the values,
// the others from the default pose.
void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                          const SkeletonNodeBinding* bindings, SkeletonPose& pose, const int32_t* skip, bool skipRoot);
// The chain from node up to (not including) stopNode, parents first. Nodes are the chain's
// skeleton's; nodeMap takes them to the binding and default-pose entries.
void ValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                       const SkeletonNodeBinding* bindings, const int32_t* nodeMap, SkeletonPose& pose, int32_t node,
                       int32_t stopNode);
void PoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeBinding* bindings,
                       const int32_t* nodeMap, ValueArray& values, int32_t node, int32_t stopNode);
void PoseToValues(uint32_t count, const SkeletonPose& pose, const SkeletonNodeBinding* bindings, ValueArray& values);

// Write-back preparation of an animator without a transform hierarchy: clears m_WritePending
// and, when the avatar skeleton has nodes, fills m_AvatarPose from the values (nodes the human
// skeleton drives keep what IK wrote; a generic avatar's node 0 is the avatar X), its matrices in
// global space, and sets m_SkeletonPoseOutputReady. False when nothing was written.
bool PrepareSkeletonPoseWrite(const AvatarConstant& constant, AvatarWorkspace& workspace, AvatarMemory& memory,
                              AvatarOutput& output, const SkeletonNodeBinding* bindings);
