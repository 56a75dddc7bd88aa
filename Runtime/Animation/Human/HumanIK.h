#pragma once
// The humanoid inverse kinematics that run after a human pose is written onto the human skeleton:
// the look-at (spine, chest, neck, head and eyes turn toward a target, optionally clamped to a
// cone), the position goals of the feet and hands (limb stretch, an analytic two-bone solve and a
// hint that turns the knee or elbow toward a point), the rotation goals of the same end bones,
// and the twist solve that spreads the twist of the forearms and legs between their bones.
//
// L is the local pose of the human skeleton (changed in place), W its global pose (goals, hints
// and the look-at target are in its space) and B or S a scratch pose, all sized like the human
// skeleton. Iteration counts are fixed; nothing allocates.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Human/HumanPose.h"

void SolveHumanIK(const Human& human, const HumanPose& humanPose, SkeletonPose& L, SkeletonPose& W, SkeletonPose& B);
void TwistSolve(const Human& human, SkeletonPose& L, SkeletonPose& S);

// The partial rotation (vector part scaled by weight) that turns a bone at bonePos so a viewer at
// eyePos, looking along -R(frame) * axis, looks toward target.
float4 LookAtRotation(const float3& bonePos, const float3& eyePos, const float4& frame, const float3& axis,
                      const float3& target, float weight);

// The limb steps on nodes root, middle and end (W kept current along the limb by the caller).
void StretchLimb(SkeletonPose& L, const SkeletonPose& W, int32_t root, int32_t middle, int32_t end, const float3& t,
                 float h);
void SolveLimb(const Skeleton& skeleton, SkeletonPose& L, SkeletonPose& W, int32_t root, int32_t middle, int32_t end,
               const float3& goal, float weight);
void ApplyHint(const Skeleton& skeleton, SkeletonPose& L, SkeletonPose& W, int32_t root, int32_t middle, int32_t end,
               const float3& hint, float weight, float e);

// (1 - x)^4 by the polynomial log2 and exp2 (the exponent clamped at -127): the share of its old
// rotation a limb root keeps at goal weight x.
float LimbRootKeptShare(float x);
