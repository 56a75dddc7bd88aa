#pragma once
// Key editing on animation curves: automatic tangents, loop closing keys, quaternion sign
// continuity, cutting a time range out of a curve and assembling vector curves from float
// curves. These change keys, so they belong to the thread that owns the curve. The member
// operations are declared with the curve (AnimationCurve.h) and defined here.
#include "Runtime/Core/Math/AnimationCurve.h"

// Derivative of HermiteInterpolate with respect to u.
inline float HermiteDerivative(float u, float p0, float m0, float m1, float p1)
{
    const float u2 = u * u;
    return (3.0f * u2 - 4.0f * u + 1.0f) * m0 + (6.0f * u2 - 6.0f * u) * p0 + (3.0f * u2 - 2.0f * u) * m1 +
           (6.0f * u - 6.0f * u2) * p1;
}

// The key at time t on the segment from k to k1 (consecutive keys).
template <typename T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& k, const KeyframeTpl<T>& k1, float t);

// Index of the key nearest to t (ties to the earlier key); -1 for a curve without keys.
template <typename T>
int FindClosestKeyIndex(const AnimationCurveTpl<T>& curve, float t);

// Cuts [begin, end] out of source into destination, with times relative to begin. False (and
// destination untouched) for a curve without a finite range or a range of at most 0.001.
template <typename T>
bool GetCurveSubRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float begin,
                      float end);
