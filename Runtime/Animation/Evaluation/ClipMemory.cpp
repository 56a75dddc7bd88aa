/*
 * Samples a clip at one time into a flat float array and spreads that array over typed value
 * slots. EvaluateClip writes the curves and ClipValuesToValueArray picks them up again through
 * index tables, so both rely on the same curve order. Of the curve kinds, only streamed ones carry
 * state between calls: ClipMemory holds each curve's current cubic and how far the key data has
 * been read. Forward playback thus reads just the new keys, while a step back in time decodes
 * again from the start.
 */
#include "Runtime/Animation/Evaluation/ClipMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Curves that are neither streamed nor dense are constant: 3 in all with 1 streamed and 1 dense
// leaves 1. The subtraction is unsigned, so a total below the sampled count must give 0 rather
// than wrap.
ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, RuntimeAllocator& allocator)
{
    ClipMemory* memory = new (allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory))) ClipMemory();
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    const uint32_t sampled = streamed + clip.m_DenseClip.m_CurveCount;
    memory->m_ConstantCurveCount = totalCurveCount > sampled ? totalCurveCount - sampled : 0;
    // EvaluateClip copies this many floats straight from the constant data, so the count may not
    // exceed what the data holds.
    memory->m_ConstantCurveCount = std::min(memory->m_ConstantCurveCount, clip.m_ConstantClip.data.size());
    memory->m_CacheCount = streamed;
    if (streamed != 0)
    {
        memory->m_Cache = static_cast<StreamedCacheEntry*>(
            allocator.Allocate(sizeof(StreamedCacheEntry) * streamed, alignof(StreamedCacheEntry)));
        for (uint32_t i = 0; i < streamed; ++i)
            new (memory->m_Cache + i) StreamedCacheEntry();
    }
    // Zero would equal a first sample at time 0, and SampleStreamed would then skip its decode;
    // negative infinity differs from every finite time.
    memory->m_LastTime = -std::numeric_limits<float>::infinity();
    return memory;
}

ClipMemory* CreateClipMemory(const Clip& clip, RuntimeAllocator& allocator)
{
    return CreateClipMemory(clip, clip.GetCurveCount(), allocator);
}

void DestroyClipMemory(ClipMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    allocator.Deallocate(memory->m_Cache);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, RuntimeAllocator& allocator)
{
    ClipOutput* output = new (allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput))) ClipOutput();
    output->m_Count = clip.GetCurveCount();
    if (output->m_Count != 0)
    {
        output->m_Values = static_cast<float*>(allocator.Allocate(sizeof(float) * output->m_Count, alignof(float)));
        // EvaluateClip writes fewer than m_Count floats when the constant data is short; the slots
        // after them then read 0.
        std::memset(output->m_Values, 0, sizeof(float) * output->m_Count);
    }
    return output;
}

void DestroyClipOutput(ClipOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Values);
    allocator.Deallocate(output);
}

namespace
{
float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Brings the cache up to time, then evaluates each curve's cubic. A frame is a time word, a key
// count and five words per key: the curve index, then four coefficients from the cubic term down
// to the constant. A repeated time reuses the cache without decoding.
void SampleStreamed(const StreamedClip& streamed, ClipMemory& memory, float time, float* out)
{
    if (time != memory.m_LastTime)
    {
        if (time < memory.m_LastTime)
        {
            memory.m_LastTime = -std::numeric_limits<float>::infinity();
            memory.m_ReadPosition = 0;
        }
        const uint32_t* words = streamed.data.begin();
        const uint32_t wordCount = streamed.data.size();
        // Frames are read only while whole: a damaged count stops the decode rather than the reads.
        for (;;)
        {
            const uint32_t at = memory.m_ReadPosition / 4;
            // The first frame later than time stays unread, and m_ReadPosition stays on it for the
            // next call.
            if (at + 2 > wordCount || WordAsFloat(words[at]) > time)
                break;
            const float frameTime = WordAsFloat(words[at]);
            const uint32_t keys = words[at + 1];
            // Dividing the words left avoids overflow in 5 * keys. With 10 words and a frame at
            // word 7, (10 - 7 - 2) / 5 is 0, so a count of 1000 stops the decode at byte 28.
            if (keys > (wordCount - at - 2) / 5)
                break;
            for (uint32_t k = 0; k < keys; ++k)
            {
                const uint32_t* key = words + at + 2 + 5 * k;
                if (key[0] >= memory.m_CacheCount)
                    continue;
                StreamedCacheEntry& entry = memory.m_Cache[key[0]];
                entry.time = frameTime;
                for (int c = 0; c < 4; ++c)
                    entry.coefficients[c] = WordAsFloat(key[1 + c]);
            }
            memory.m_ReadPosition += 8 + 20 * keys;
        }
        memory.m_LastTime = time;
    }
    for (uint32_t i = 0; i < memory.m_CacheCount; ++i)
    {
        const StreamedCacheEntry& e = memory.m_Cache[i];
        // Coefficients are relative to the key's own time: a key at 1 with only a linear
        // coefficient of 2 gives 1 at time 1.5. A curve with no key read yet has zero coefficients
        // and gives 0.
        const float t = time - e.time;
        out[i] = ((e.coefficients[0] * t + e.coefficients[1]) * t + e.coefficients[2]) * t + e.coefficients[3];
    }
}

void SampleDense(const DenseClip& dense, float time, float* out)
{
    const uint32_t curves = dense.m_CurveCount;
    // The product is taken in 64 bits so that a large frame count cannot wrap past the size check.
    // Too few samples give 0 for every dense curve.
    if (dense.m_FrameCount <= 0 || dense.m_SampleArray.size() < uint64_t(dense.m_FrameCount) * curves)
    {
        std::fill(out, out + curves, 0.0f);
        return;
    }
    // Position in frames: 0.05 s after the begin time at 30 per second is 1.5, which blends rows 1
    // and 2 half and half.
    const float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    const float whole = std::trunc(x);
    const float f = x - whole;
    const int32_t last = dense.m_FrameCount - 1;
    // Clamping before the cast keeps far-off times within int32_t. At -1 both rows are the first
    // one, and at last both are the last one, so f has no effect there.
    const float clampedWhole = std::clamp(whole, -1.0f, float(last));
    const int32_t i = int32_t(clampedWhole);
    const int32_t a = std::clamp(i, 0, last);
    const int32_t b = std::clamp(i + 1, 0, last);
    const float* rowA = dense.m_SampleArray.begin() + size_t(a) * curves;
    const float* rowB = dense.m_SampleArray.begin() + size_t(b) * curves;
    for (uint32_t k = 0; k < curves; ++k)
        out[k] = rowA[k] + (rowB[k] - rowA[k]) * f;
}
} // namespace

// memory must come from CreateClipMemory for this clip: SampleStreamed writes one float per cache
// entry, while out advances by the clip's own curve counts.
void EvaluateClip(const Clip& clip, ClipMemory& memory, float time, float* out)
{
    if (clip.m_StreamedClip.curveCount != 0)
    {
        SampleStreamed(clip.m_StreamedClip, memory, time, out);
        out += clip.m_StreamedClip.curveCount;
    }
    if (clip.m_DenseClip.m_CurveCount != 0)
    {
        SampleDense(clip.m_DenseClip, time, out);
        out += clip.m_DenseClip.m_CurveCount;
    }
    if (memory.m_ConstantCurveCount != 0)
        std::memcpy(out, clip.m_ConstantClip.data.begin(), sizeof(float) * memory.m_ConstantCurveCount);
}

float ComputeClipTime(float a, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      bool negative, float& n, float& cycle)
{
    if (loop)
    {
        const float x = a + cycleOffset;
        const float whole = std::trunc(x);
        n = x - whole;
        // Truncation is toward zero, so a negative x leaves a negative fraction: -0.25 becomes
        // 0.75. Exactly -1 becomes 1, the far end of the clip, not 0.
        if (negative)
            n += 1.0f;
        cycle = whole;
    }
    else
    {
        n = std::clamp(a, 0.0f, 1.0f);
        cycle = 0.0f;
    }
    // The sign bit decides, so a speed of -0.0 mirrors too; cycle is left as it is.
    if (std::signbit(speed))
        n = 1.0f - n;
    return startTime + n * (stopTime - startTime);
}

namespace
{
// True when the slot's curve and the ones after it up to width lie within the sample: index 5 with
// width 3 needs at least 8 curves. A null table drives nothing.
bool Drives(const uint16_t* indices, uint32_t slot, uint32_t curveCount, uint32_t width)
{
    return indices != nullptr && indices[slot] != kAnimationSetNoCurve && uint32_t(indices[slot]) + width <= curveCount;
}
} // namespace

// A binding names a slot's first curve, and the next curves are its other components. v must hold
// m_CurveCountToEvaluate floats; defaults and mask need an entry for each position, rotation,
// scale and integer slot of output.
void ClipValuesToValueArray(const ValueArray& defaults, const float* v, const AnimationSet::Clip& binding,
                            ValueArray& output, ValueArrayMask& mask, bool defaultMaskFlag)
{
    const uint32_t curves = binding.m_CurveCountToEvaluate;
    for (uint32_t i = 0; i < output.m_PositionValues.size(); ++i)
    {
        const bool driven = Drives(binding.m_PositionIndex, i, curves, 3);
        const uint32_t c = driven ? binding.m_PositionIndex[i] : 0;
        output.m_PositionValues[i] = driven ? float3(v[c], v[c + 1], v[c + 2]) : defaults.m_PositionValues[i];
        mask.m_PositionMask[i] = driven || defaultMaskFlag;
    }
    for (uint32_t i = 0; i < output.m_QuaternionValues.size(); ++i)
    {
        const bool driven = Drives(binding.m_RotationIndex, i, curves, 4);
        const uint32_t c = driven ? binding.m_RotationIndex[i] : 0;
        output.m_QuaternionValues[i] =
            driven ? float4(v[c], v[c + 1], v[c + 2], v[c + 3]) : defaults.m_QuaternionValues[i];
        mask.m_QuaternionMask[i] = driven || defaultMaskFlag;
    }
    for (uint32_t i = 0; i < output.m_ScaleValues.size(); ++i)
    {
        const bool driven = Drives(binding.m_ScaleIndex, i, curves, 3);
        const uint32_t c = driven ? binding.m_ScaleIndex[i] : 0;
        output.m_ScaleValues[i] = driven ? float3(v[c], v[c + 1], v[c + 2]) : defaults.m_ScaleValues[i];
        mask.m_ScaleMask[i] = driven || defaultMaskFlag;
    }
    // Floats are most of the values: one select per slot over raw arrays.
    {
        // The loop below indexes raw pointers, so the shortest of the three arrays bounds it.
        const uint32_t n = std::min({output.m_FloatValues.size(), defaults.m_FloatValues.size(), mask.m_FloatMask.size()});
        float* out = output.m_FloatValues.begin();
        bool* flags = mask.m_FloatMask.begin();
        const float* fallback = defaults.m_FloatValues.begin();
        const uint16_t* index = binding.m_FloatIndex;
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t c = index != nullptr ? index[i] : kAnimationSetNoCurve;
            const bool driven = c != kAnimationSetNoCurve && c < curves;
            out[i] = driven ? v[c] : fallback[i];
            flags[i] = driven | defaultMaskFlag;
        }
    }
    for (uint32_t i = 0; i < output.m_IntValues.size(); ++i)
    {
        const bool driven = Drives(binding.m_IntIndex, i, curves, 1);
        if (driven)
        {
            // Truncated toward zero, never rounded: the value selects a discrete key.
            const int32_t n = static_cast<int32_t>(v[binding.m_IntIndex[i]]);
            // A sampled 2.9 becomes 2 and picks entry 2 of the mapping. A negative key picks entry
            // 0, but stays negative when there is no mapping.
            output.m_IntValues[i] = binding.m_IntMapping != nullptr ? binding.m_IntMapping[n < 0 ? 0 : n] : n;
        }
        else
            output.m_IntValues[i] = defaults.m_IntValues[i];
        mask.m_IntMask[i] = driven || defaultMaskFlag;
    }
}

void ClipReferenceToValueArray(const ClipMuscleConstant& constant, const AnimationSet::Clip& binding,
                               const ValueArrayMask& mask, ValueArray& reference)
{
    // Both sources are indexed by curve, so driven curves are held to the delta array's size, and
    // the pose is used only if it covers all of them.
    const uint32_t curves = std::min(binding.m_CurveCountToEvaluate, constant.m_ValueArrayDelta.size());
    const bool hasPose = constant.m_ValueArrayReferencePose.size() >= curves && constant.m_ValueArrayReferencePose.size() != 0;
    auto at = [&](uint32_t c) {
        return hasPose ? constant.m_ValueArrayReferencePose[c] : constant.m_ValueArrayDelta[c].m_Start;
    };
    for (uint32_t i = 0; i < reference.m_PositionValues.size(); ++i)
        if (mask.m_PositionMask[i] && Drives(binding.m_PositionIndex, i, curves, 3))
        {
            const uint32_t c = binding.m_PositionIndex[i];
            reference.m_PositionValues[i] = float3(at(c), at(c + 1), at(c + 2));
        }
    for (uint32_t i = 0; i < reference.m_QuaternionValues.size(); ++i)
        if (mask.m_QuaternionMask[i] && Drives(binding.m_RotationIndex, i, curves, 4))
        {
            const uint32_t c = binding.m_RotationIndex[i];
            reference.m_QuaternionValues[i] = float4(at(c), at(c + 1), at(c + 2), at(c + 3));
        }
    for (uint32_t i = 0; i < reference.m_ScaleValues.size(); ++i)
        if (mask.m_ScaleMask[i] && Drives(binding.m_ScaleIndex, i, curves, 3))
        {
            const uint32_t c = binding.m_ScaleIndex[i];
            reference.m_ScaleValues[i] = float3(at(c), at(c + 1), at(c + 2));
        }
    for (uint32_t i = 0; i < reference.m_FloatValues.size(); ++i)
        if (mask.m_FloatMask[i] && Drives(binding.m_FloatIndex, i, curves, 1))
            reference.m_FloatValues[i] = at(binding.m_FloatIndex[i]);
}
