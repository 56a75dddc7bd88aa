#pragma once
// The root motion of a muscle clip over one evaluated interval: the clip's motion curves (or,
// without them, the heading and position of its root curves, with the clip's baking of
// orientation, height and position, its orientation offset and level, and the height taken from
// the feet) give the motion frame at both ends of the interval and at the clip's first and last
// frame; the output holds the delta as velocities, the frames, the root in the motion frame and,
// for humanoids, each foot's own delta and speeds. Looping clips add one loop factor per loop
// crossed and may spread the loop pose over the cycle. No state, no allocation; any thread.
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/MotionOutput.h"

// What the clip node asks of one evaluation.
struct ClipTimeInput
{
    float m_NormalizedTime = 0.0f;
    float m_PreviousNormalizedTime = 0.0f;
    float m_PlaybackSpeed = 1.0f; // its sign bit plays backwards
    bool m_MirrorFlag = false;    // exclusive or with the clip's own mirror
    float m_ExtraCycleOffset = 0.0f;
    bool m_AccumulateCycles = false;
    bool m_RelativeToStart = false;
};

// First curve of each seven-curve group (translation x, y, z, rotation x, y, z, w).
inline constexpr int kMotionCurveGroup = 0;
inline constexpr int kRootCurveGroup = 7;
inline constexpr int kLeftFootCurveGroup = 14;
inline constexpr int kRightFootCurveGroup = 21;

// The clip time of normalized time a; n and cycle receive the normalized time within the loop
// and the whole loops. The offset applies only to looping clips (whose fraction gains 1 when
// negative is set); the sign bit of speed mirrors n.
float ComputeClipTime(float a, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      bool negative, float& n, float& cycle);

bool HasMotionCurves(const ClipMuscleConstant& constant);

// k loop factors composed before x: E * S^-1 (one loop forward) when k < 0 and sign < 0 agree,
// else S * E^-1.
xform AccumulateCycles(const xform& x, const xform& start, const xform& stop, float k, float sign);

// The curve transform of the group starting at curve index group from sampled values (valueCount
// floats; a slot the clip lacks, or one past the values, reads 0 and w 1).
xform ClipValuesX(const ClipMuscleConstant& constant, const float* values, uint32_t valueCount, int group);

// values and previousValues hold valueCount floats each, one per curve slot of the clip.
void EvaluateClipMotion(const ClipMuscleConstant& constant, const ClipTimeInput& input, const float* previousValues,
                        const float* values, uint32_t valueCount, MotionOutput& output, bool humanoid);
