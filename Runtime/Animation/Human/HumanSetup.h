#pragma once
// The humanoid setup at avatar build: from the human skeleton and the global reference pose of its
// nodes (the character in its bind pose, in avatar space, standing on y = 0) it derives the body
// transform and scale of the reference pose, the reference local pose, one joint axes record per
// mapped body and finger bone (frame, muscle-zero offset, limits, signs, length) and the ragdoll
// colliders. The per-bone defaults are the BoneAxesDefaults records of HumanTrait.
//
// Callers pass a human whose bone index, masses, skeleton with its axes array and reference pose
// (sized like the skeleton) are in place, and a global pose sized like the skeleton.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Human/HumanTrait.h"

// m_RootX, m_Scale, m_SkeletonPose and the body bones' axes.
void SetupHuman(Human& human, const SkeletonPose& globalPose);
// The finger bones' axes of one hand; notMirrored is true for the left hand.
void SetupFingerAxes(const Hand& hand, Skeleton& skeleton, const SkeletonPose& globalPose, bool notMirrored);
// One axes record from its defaults; child is -1 for none, d the factor on the child direction and
// the length. A node without an axes record is skipped.
void SetupBoneAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const BoneAxesDefaults& record, int32_t node,
                   int32_t child, bool notMirrored, float d);
// m_ColliderIndex and the records of m_ColliderArray, which holds one allocated record per mapped
// body bone (records past its count are not written).
void BuildHumanColliders(Human& human, const SkeletonPose& globalPose);
// A copy of a human bone's axes, or the default axes when the bone is unmapped or has none.
Axes GetBoneAxes(const Human& human, int bone);
