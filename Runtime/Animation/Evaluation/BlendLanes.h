#pragma once
// Lane helpers of the motion output and human pose blends: a float3 or float4 slot seen as its
// four floats, the gain of the three leading lanes, the lerp of all four, and the sign alignment
// of a quaternion to the running sum.
#include "Runtime/Animation/Human/HumanMath.h"

template <typename V>
float* SlotLanes(V& v)
{
    static_assert(sizeof(V) == 4 * sizeof(float));
    return reinterpret_cast<float*>(&v);
}
template <typename V>
const float* SlotLanes(const V& v)
{
    static_assert(sizeof(V) == 4 * sizeof(float));
    return reinterpret_cast<const float*>(&v);
}

// a.xyz += w * v.xyz; the fourth lane keeps its value.
inline void AddWeightedXYZ(float3& a, const float3& v, float w)
{
    a.x += w * v.x;
    a.y += w * v.y;
    a.z += w * v.z;
}

// a + (b - a) * w over all four lanes.
template <typename V>
V LerpSlot(const V& a, const V& b, float w)
{
    V r = a;
    for (int lane = 0; lane < 4; ++lane)
        SlotLanes(r)[lane] = SlotLanes(a)[lane] + (SlotLanes(b)[lane] - SlotLanes(a)[lane]) * w;
    return r;
}

// q, negated when its dot product with reference is negative.
inline float4 SignAlignedTo(const float4& q, const float4& reference)
{
    return Dot(q, reference) < 0.0f ? q * -1.0f : q;
}
