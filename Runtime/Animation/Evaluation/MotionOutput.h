#pragma once
// The root motion of one evaluated animation node: how far and how fast the animated object
// moved over the interval, the motion frame now, at the clip's first and last frame and at the
// match-target time, the clip root within the motion frame, and for humanoids the feet's own
// motion. Mixers combine outputs with Clear, AddWeighted per input and FinishBlend; offsets and
// override layers use Copy and Lerp.
//
// Copy, blend and finish act on field groups picked by the evaluation's rootMotion and humanoid
// flags and the layer's HumanPoseMask: the root group (velocities, the four motion transforms,
// the gravity weight) with rootMotion, or humanoid and mask bit 0; the pivot weight with humanoid;
// the target transform with humanoid and bit 0; each foot with humanoid and bit 53 (left) or 54
// (right). m_DeltaTime belongs to no group: only Reset and the caller change it. A plain value
// record (no pointers, copied by value); nothing allocates.
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"

// A new output is in the state of MotionOutputReset.
struct alignas(16) MotionOutput
{
    float m_DeltaTime = 0.0f;
    float3 m_Velocity;
    float3 m_AngularVelocity;
    xform m_RootInMotionX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_LeftFootDeltaX;
    xform m_RightFootDeltaX;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
    float m_GravityWeight = 0.0f;
    float m_FeetPivotWeight = 0.0f;
    xform m_TargetX;
};

// Identity transforms; velocities, speeds, weights and m_DeltaTime 0.
void MotionOutputReset(MotionOutput& output);
// The start of a weighted sum: rotations (0, 0, 0, 0), the rest as Reset but m_DeltaTime kept.
void MotionOutputClear(MotionOutput& output);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool humanoid,
                      const HumanPoseMask& mask);
// Adds weight × source (rotations sign-aligned to the sum); foot speeds keep the larger.
void MotionOutputAddWeighted(MotionOutput& accumulator, const MotionOutput& source, float weight, bool rootMotion,
                             bool humanoid, const HumanPoseMask& mask);
// Moves destination toward source by weight; a weight from 1 (or not a number) copies.
void MotionOutputLerp(MotionOutput& destination, const MotionOutput& source, float weight, bool rootMotion,
                      bool humanoid, const HumanPoseMask& mask);
// Fills the weight missing below 1 of each rotation with the identity and divides the gravity and
// pivot weights by the sum; translations, scales and velocities stay weighted sums.
void MotionOutputFinishBlend(MotionOutput& accumulator, bool rootMotion, bool humanoid, const HumanPoseMask& mask,
                             float weightSum);

float3 MotionOutputDeltaPosition(const MotionOutput& output);
float4 MotionOutputDeltaRotation(const MotionOutput& output);
xform MotionOutputDeltaX(const MotionOutput& output);
// Velocities from a movement over m_DeltaTime; 0 when m_DeltaTime is 0.
void MotionOutputSetVelocity(MotionOutput& output, const float3& deltaPosition);
void MotionOutputSetAngularVelocity(MotionOutput& output, const float4& deltaRotation);
void MotionOutputSetDeltaX(MotionOutput& output, const xform& deltaX);
