#pragma once
// The humanoid root motion of one step: the feet pivot corrects the motion delta so the body
// turns and moves about the foot that stays on the ground, IntegrateRootMotion moves the avatar X
// by the delta, and ComputeFootGoal makes a foot's IK goal at its evaluated place, optionally
// limiting how fast it may slide or turn (feet stabilisation), spread by the feet spacing.
//
// They run inside one animator's jobs and touch only its records; nothing allocates or logs.
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"

// State step, humanoid only: corrects the motion output's velocity about the pivot of the last
// step (not on the first evaluation), updates m_Pivot and m_PivotWeight from this step's feet,
// and sets m_RootMotionX to the avatar X this step's root motion leads to.
void EvaluateRootMotionPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                             AvatarOutput& output, AvatarWorkspace& workspace);
// m_AvatarX moved by the motion output's delta (the translation scaled by a human's scale).
void IntegrateRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace,
                         AvatarMemory& memory);
// Goal 0 and m_LeftFootX for the left foot, goal 1 and m_RightFootX for the right. A zero delta
// time keeps the stabilised foot where it was (no speed can be measured over no time).
void ComputeFootGoal(bool isLeftFoot, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                     AvatarOutput& output, AvatarWorkspace& workspace);

// The rotation vector of a quaternion (2 atan of each lane over w; w of magnitude below 1e-6 is
// taken as 1e-6) and its inverse.
float3 QuaternionToRotationVector(const float4& q);
float4 RotationVectorToQuaternion(const float3& r);
