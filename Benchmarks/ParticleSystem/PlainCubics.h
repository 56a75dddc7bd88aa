#pragma once
// The plain loops' curve: a curve's fast form as plain numbers, two cubic segments and where the
// second takes over, evaluated as a peer loop would write it.
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cstring>

struct PlainCubics
{
    float k[2][4];
    float split;

    explicit PlainCubics(const MinMaxCurve& curve)
    {
        const OptimizedPolynomialCurve& form = curve.GetPolyCurves().max;
        std::memcpy(k, form.segments, sizeof(k));
        split = form.timeValue;
    }
    float operator()(float t) const
    {
        const bool second = t > split;
        const float* c = k[second ? 1 : 0];
        const float x = second ? t - split : t;
        return ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
    }
};
