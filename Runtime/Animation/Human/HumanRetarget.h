#pragma once
// The conversions between a human skeleton pose and the avatar-independent HumanPose, through the
// avatar's own axes, reference pose, bone masses and scale: HumanPoseToSkeleton writes a pose onto
// any humanoid, HumanPoseFromSkeleton reads one off (lossily: rotations no muscle expresses are
// moved into ones that do, keeping the limb ends, the hands', feet's and head's orientations and
// the body transform). Node 0 of the human skeleton is the root that carries the body transform
// and the hips hang directly under it.
//
// Callers pass humans that ValidateAvatarConstant accepted and poses sized like the human
// skeleton. Nothing allocates.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Human/HumanPose.h"

// Moves the muscles of unmapped Neck, Chest and shoulders onto the mapped bones they fold into.
void FoldMissingBoneMuscles(const Human& human, HumanPose& humanPose);

// Writes localPose (reference pose, muscles applied, hips and root placed) from firstPose, or the
// hips from firstPose and the rest from secondPose when one is given. Leaves in workPose the body
// and goal transforms in rootX's space; workPose keeps its own look-at, goal weights and hints.
void HumanPoseToSkeleton(const Human& human, const HumanPose& firstPose, const HumanPose* secondPose,
                         const xform& rootX, HumanPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose);

// Fills the body transform, the muscles and the goal transforms (and, for a human with translation
// degrees of freedom when tdofReference is given, its 7 values less those offsets). Look-at, goal
// weights and hints are not touched. globalScratch, workGlobal and workLocal are scratch poses.
void HumanPoseFromSkeleton(const Human& human, const SkeletonPose& localPose, HumanPose& humanPose,
                           const float3* tdofReference, SkeletonPose& globalScratch, SkeletonPose& workGlobal,
                           SkeletonPose& workLocal);

// The translation degrees of freedom of the bones that have them: read from the input global
// pose G into humanPose (L and W working local and global poses), and applied to L (W scratch).
void GetTranslationDoF(const Human& human, const SkeletonPose& G, const float3* reference, HumanPose& humanPose,
                       SkeletonPose& L, SkeletonPose& W);
void SetTranslationDoF(const Human& human, const HumanPose& humanPose, SkeletonPose& L, SkeletonPose& W);

// Moves the twist of an end bone (which has no twist muscle) into its lower bone while the end
// keeps its orientation and the lower bone its direction; S is a scratch pose. Bones are human
// body bone ids.
void MoveEndTwistToParent(const Human& human, int lowerBone, int endBone, float thresholdDegrees, int iterations,
                          SkeletonPose& L, SkeletonPose& S);

// The goal frame of a node in a global pose: its rotation times the node's m_PostQ, normalised.
float4 HumanGoalFrame(const Skeleton& skeleton, const SkeletonPose& globalPose, int32_t node);
// The axes of a node, or the default axes for a node without.
const Axes& NodeAxes(const Skeleton& skeleton, int32_t node);
