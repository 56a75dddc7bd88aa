#pragma once
// The animation set: one clip record per clip id (the clip first, null when it could not be had;
// blend trees read a leaf's clip length from it) with the value mapping of its curves: per value
// of each kind of the set's value array, the index of the value's first curve among the clip's
// curves, or 0xFFFF when the clip does not drive it (Euler curves of a rotation have their own
// array and rotation order). The set bindings fill it, with the set's value constant, the map
// from controller values to float values, one value mask per layer, the float index of the
// gravity weight and whether some clip has root motion curves.
#include "Runtime/Animation/Evaluation/ValueArray.h"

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
        uint32_t m_IntMappingCount = 0;
        const uint16_t* m_EulerIndex = nullptr;         // one per rotation value
        const uint16_t* m_EulerRotationOrder = nullptr; // one per rotation value, 0 where none
    };
    Clip* m_ClipConstant = nullptr;
    uint32_t m_ClipCount = 0;

    uint32_t m_LayerCount = 0;
    ValueArrayMask** m_LayerMasks = nullptr;
    uint32_t m_ControllerValueCount = 0;
    int32_t* m_ControllerValueToFloat = nullptr; // -1 where no float curve drives the value
    ValueArrayConstant* m_ValueConstant = nullptr;
    ValueArrayCounts m_ValueCounts{};
    int32_t m_GravityWeightIndex = -1;
    bool m_HasRootMotion = false;
};

// Zeroed clip records, the map at -1; no value constant or masks yet. Null when refused.
AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t controllerValueCount,
                                 RuntimeAllocator& allocator);
// Frees the clips' index arrays, the masks, the value constant, the map and the set.
void DestroyAnimationSet(AnimationSet* set, RuntimeAllocator& allocator);
