#pragma once
// The least of the animation set a controller's state machines and the clip playables read until
// the clip-set module builds it: one clip record per clip id, the clip first (null when it could
// not be had), with the value mapping of its curves: per value of each kind of the set's value
// array, the index of the value's first curve among the clip's sampled curves, or 0xFFFF when the
// clip does not drive it. Blend trees read a leaf's clip length from it.
#include <cstdint>

class AnimationClip;

inline constexpr uint16_t kAnimationSetNoCurve = 0xFFFF;

struct AnimationSet
{
    struct Clip
    {
        AnimationClip* m_Clip = nullptr;
        uint32_t m_CurveCountToEvaluate = 0;
        const uint16_t* m_PositionIndex = nullptr; // one per position value, as many of each kind
        const uint16_t* m_RotationIndex = nullptr;
        const uint16_t* m_ScaleIndex = nullptr;
        const uint16_t* m_FloatIndex = nullptr;
        const uint16_t* m_IntIndex = nullptr;
        const int32_t* m_IntMapping = nullptr; // object reference of a discrete curve's value, or null
    };
    Clip* m_ClipConstant = nullptr;
    uint32_t m_ClipCount = 0;
};
