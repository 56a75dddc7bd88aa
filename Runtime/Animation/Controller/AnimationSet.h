#pragma once
// The least of the animation set a controller's state machines read until the clip-set module
// builds it: one clip record per clip id, the clip first (null when it could not be had). Blend
// trees read a leaf's clip length from it.
#include <cstdint>

class AnimationClip;

struct AnimationSet
{
    struct Clip
    {
        AnimationClip* m_Clip = nullptr;
    };
    Clip* m_ClipConstant = nullptr;
    uint32_t m_ClipCount = 0;
};
