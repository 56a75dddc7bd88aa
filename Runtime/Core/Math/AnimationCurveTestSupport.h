/*
 * Builds keys and whole curves in one expression; MakeCurve inserts through AddKey, so keys may
 * come in any order but need distinct times.
 */
#pragma once
// Small builders shared by the curve tests.
#include "Runtime/Core/Math/AnimationCurve.h"

#include <initializer_list>

inline Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

inline AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& k : keys)
        curve.AddKey(k);
    return curve;
}
