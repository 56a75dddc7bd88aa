#pragma once
// A clip's sampled floats (one per curve, in the clip's curve order) into the slots of the
// controller's value array through the clip's value binding in the animation set: positions,
// quaternions (or Euler curves in degrees turned into one by the slot's rotation order), scales,
// floats and ints (a discrete key index into the clip's table of object references). Also the
// clip's start, stop and reference values for loop blending and additive layers. No state, no
// allocation; any thread.
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Controller/AnimationSet.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"

// Euler angles (x, y, z) in degrees in a rotation order 0..5 (any other code is order 0), with
// the half angles' sines and cosines from the humanoid polynomials.
float4 ClipEulerToQuaternion(float x, float y, float z, int32_t order);

// Every slot of the output: from the sample where the clip drives it (mask true), else from the
// default values with mask = defaultMaskFlag. intMappingStride is the byte distance between the
// entries of the binding's int mapping table; a key index outside the table gives the default.
void ClipValuesToValueArray(const ValueArray& defaults, const float* sampled, const AnimationSet::Clip& binding,
                            uint32_t intMappingStride, ValueArray& output, ValueArrayMask& mask, bool defaultMaskFlag);

// The clip's first-frame, last-frame and reference values (the reference pose, or the first
// frame without one) of the position, quaternion, scale and float slots that the mask selects
// and the clip drives; other slots keep their values. Ints are not filled.
void ClipDeltaToValueArrays(const ClipMuscleConstant& constant, const AnimationSet::Clip& binding,
                            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
