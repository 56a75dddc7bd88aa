#pragma once
// Sampling of a muscle clip's curves at a time: one float per curve, streamed curves first, then
// dense, then constant. Streamed keys are read forward through a per-user cache, so sampling
// forward only decodes the frames crossed since the last time; a time earlier than the last one
// decodes again from the start of the stream. Dense rows are read in place. Nothing allocates
// while sampling; a memory belongs to one user and is not shared between threads.
//
// The streamed words come from clip files: the decode never reads past the data (a frame cut
// short ends it, and the cache holds the last whole frame) and ignores keys of curves the clip
// does not have. The cache and output are sized from the clip's curve counts, which a read
// checks against the clip's data before keeping it (FindClipCurveCountFault).
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"

// The cubic of one streamed curve from its key's time on: ((c0 t + c1) t + c2) t + c3.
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

// totalCurveCount less the dense and streamed curves is the number of constant curves copied
// (never more than the constant clip holds).
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, RuntimeAllocator& allocator);
ClipMemory* CreateClipMemory(const Clip& clip, RuntimeAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, RuntimeAllocator& allocator);
// Zeroed, one float per curve of the clip.
ClipOutput* CreateClipOutput(const Clip& clip, RuntimeAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, RuntimeAllocator& allocator);

// Every curve at time into out, which holds at least the clip's curve count.
void EvaluateClip(const Clip& clip, ClipMemory& memory, float time, float* out);
