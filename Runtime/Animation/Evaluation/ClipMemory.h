#pragma once
// Sampling of a muscle clip's curves: the per-user memory that reads streamed curves forward
// through a cache, the output of one float per curve (streamed, dense, constant order), the
// clip time of a normalized time under the clip's loop settings, and the filling of a value
// array from a sample through a clip's value mapping in an animation set.
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Controller/AnimationSet.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"

struct StreamedCacheEntry
{
    float time = 0.0f;
    float coefficients[4] = {};
};

struct ClipMemory
{
    StreamedCacheEntry* m_Cache = nullptr;
    uint32_t m_CacheCount = 0;
    float m_LastTime = 0.0f; // negative infinity until the first decode
    uint32_t m_ReadPosition = 0; // bytes into the streamed data
    uint32_t m_ConstantCurveCount = 0;
};

struct ClipOutput
{
    float* m_Values = nullptr;
    uint32_t m_Count = 0;
};

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, RuntimeAllocator& allocator);
ClipMemory* CreateClipMemory(const Clip& clip, RuntimeAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, RuntimeAllocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, RuntimeAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, RuntimeAllocator& allocator);

// Every curve at time into out (streamed, then dense, then the memory's constant curves).
void EvaluateClip(const Clip& clip, ClipMemory& memory, float time, float* out);

// The clip time of normalized time a; n and cycle receive the normalized time within the loop
// and the whole loops. The offset applies only to looping clips; reverse speed mirrors n.
float ComputeClipTime(float a, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      bool negative, float& n, float& cycle);

// Every slot of the output: from the sample where the clip drives it (mask true), else from the
// default values with mask = defaultMaskFlag.
void ClipValuesToValueArray(const ValueArray& defaults, const float* sampled, const AnimationSet::Clip& binding,
                            ValueArray& output, ValueArrayMask& mask, bool defaultMaskFlag);
// The clip's reference values (the reference pose, or the first frame's values without one) for
// the slots the mask selects and the clip drives; other slots keep their values.
void ClipReferenceToValueArray(const ClipMuscleConstant& constant, const AnimationSet::Clip& binding,
                               const ValueArrayMask& mask, ValueArray& reference);
