#pragma once
// The 155 curves a humanoid clip animates instead of transform paths: the motion and root
// transforms, the four goals, the 52 body muscles, 20 finger muscles per hand and the translation
// degrees of freedom of seven bones. The name table and its lookup by name id (CRC-32 of the name)
// are built once on the main thread at start-up and only read afterwards, from any thread.
// Also the clip's human pose from its sampled values, with loop-pose blending, mirroring and the
// root and goals placed in the motion frame.
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Evaluation/ClipMotion.h"

inline constexpr int kMuscleCurveCount = 155;
inline constexpr int kMuscleCurveNameLength = 128; // with the terminator
inline constexpr int kBodyMuscleCurveFirst = 42;
inline constexpr int kLeftHandMuscleCurveFirst = 94;
inline constexpr int kRightHandMuscleCurveFirst = 114;
inline constexpr int kTDoFCurveFirst = 134;
static_assert(kMuscleCurveCount == kClipMuscleIndexCount);

// Fills both tables once; the queries build them on first use when start-up has not.
void BuildMuscleCurveTable();
const char* GetMuscleCurveName(int index); // "" outside 0..154
// The curve whose name has this id, or -1.
int GetMuscleCurveIndex(uint32_t id);

uint32_t GetClipCurveCount(const Clip& clip);

// The pose fields of the muscle curves from one float per clip slot (valueCount of them); a
// missing curve (or a slot past the values) reads 0, a missing rotation w 1. Goal scales, look-at,
// goal weights and hints, grab transforms and the hands' trailing floats are left as they are.
void ClipHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, uint32_t valueCount,
                             HumanPose& pose);
// The same from the clip's first-frame values.
void ClipHumanPoseFromStartValues(const ClipMuscleConstant& constant, const BlobArray<ValueDelta>& deltas,
                                  HumanPose& pose);

// The pose at the input's time from the current sample and the motion already evaluated for the
// interval (its root in the motion frame becomes the pose's root).
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipTimeInput& input, const float* values,
                           uint32_t valueCount, const MotionOutput& motion, HumanPose& pose);
