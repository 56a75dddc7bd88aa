#pragma once
// The animation set: one clip record per clip id (the clip first, null when it could not be had;
// blend trees read a leaf's clip length from it) with, once the set bindings built it, the curve
// that feeds each value of the set's value array, plus the set's value constant, the map from
// controller values to float values, one value mask per layer, the float index of the gravity
// weight and whether some clip has root motion curves.
#include "Runtime/Animation/Evaluation/ValueArray.h"

#include <cstdint>

class AnimationClip;
class Object;
template <typename T>
class PPtr;
template <typename T>
class dynamic_array;

inline constexpr uint16_t kNoCurveIndex = 0xFFFF;

struct AnimationSet
{
    struct Clip
    {
        AnimationClip* m_Clip = nullptr;
        uint32_t curveCountToEvaluate = 0;
        // Per value of each kind the clip's curve index (kNoCurveIndex when the clip does not
        // animate it); the Euler arrays index rotations, the order array starts at 0.
        uint16_t* positionIndices = nullptr;
        uint16_t* rotationIndices = nullptr;
        uint16_t* eulerIndices = nullptr;
        uint16_t* eulerRotationOrders = nullptr;
        uint16_t* scaleIndices = nullptr;
        uint16_t* floatIndices = nullptr;
        uint16_t* integerIndices = nullptr;
        const dynamic_array<PPtr<Object>>* pptrCurveMapping = nullptr;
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
