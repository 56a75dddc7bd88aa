#pragma once
// Muscle space: per bone, the map between a local rotation and its up to three muscle values,
// through the bone's joint axes (frame, limits, signs and how the three angles compose). Muscle
// value 0 is a lane's zero angle, -1 its minimum and +1 its maximum; values beyond +-1
// extrapolate and nothing clamps them. On top of it: the muscles of a whole human skeleton pose
// into a HumanPose and back, and the body position (centre of mass) and body rotation of a
// global human pose.
//
// Callers pass humans and skeletons that ValidateAvatarConstant accepted and poses sized like
// the human's skeleton. Pure functions of their arguments; nothing allocates.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Human/HumanPose.h"

// The frame changes between a bone's local rotation and its axes frame, inverse to each other.
float4 BoneToAxesRotation(const float4& q, const Axes& axes);
float4 AxesToBoneRotation(const float4& qa, const Axes& axes);

// The muscle values (lanes x, y, z; w 0) of a bone whose local rotation is q, and the local
// rotation of given values. An axes type outside 0..3 is read as 3, the type of default axes.
float4 ToAxes(const float4& q, const Axes& axes);
float4 FromAxes(const float4& values, const Axes& axes);

// A node with axes goes through ToAxes/FromAxes; one without keeps its rotation's tangents of half
// angles (no limits). Only the node's rotation is read or written.
float4 GetNodeMuscles(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);
void SetNodeMuscles(const Skeleton& skeleton, SkeletonPose& pose, const float4& values, int32_t node);

// Every mapped body bone 1 to 23, then the mapped finger bones of each hand the human has, between
// a local pose of the human skeleton and the muscles of humanPose. Nothing else of either changes.
void GetHumanMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& humanPose);
void SetHumanMuscles(const Human& human, const HumanPose& humanPose, SkeletonPose& localPose);

// The mass-weighted mean of the mapped body bones' centres in a global pose of the human skeleton
// (the zero vector when the mapped bones weigh nothing), and the body frame (x to the right side,
// y up, z forward) relative to the human's reference frame m_RootX.q.
float3 BodyPosition(const Human& human, const SkeletonPose& globalPose);
float4 BodyRotation(const Human& human, const SkeletonPose& globalPose);
