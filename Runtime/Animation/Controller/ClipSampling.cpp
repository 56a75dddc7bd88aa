#include "Runtime/Animation/Controller/ClipSampling.h"

#include "Runtime/Animation/Evaluation/OrderedLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCurveCount, RuntimeAllocator& allocator)
{
    ClipMemory* memory = new (allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory))) ClipMemory();
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    const uint32_t sampled = streamed + clip.m_DenseClip.m_CurveCount;
    memory->m_ConstantCurveCount = totalCurveCount > sampled ? totalCurveCount - sampled : 0;
    memory->m_ConstantCurveCount = std::min(memory->m_ConstantCurveCount, clip.m_ConstantClip.data.size());
    memory->m_CacheCount = streamed;
    if (streamed != 0)
    {
        memory->m_Cache = static_cast<StreamedCacheEntry*>(
            allocator.Allocate(sizeof(StreamedCacheEntry) * streamed, alignof(StreamedCacheEntry)));
        for (uint32_t i = 0; i < streamed; ++i)
            new (memory->m_Cache + i) StreamedCacheEntry();
    }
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
float StreamedWordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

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
        // Frames are read only while whole: data cut short, or a key count larger than the words
        // left, ends the decode there and the cache keeps the last whole frame.
        for (;;)
        {
            const uint32_t at = memory.m_ReadPosition / 4;
            // The first frame is taken even when it lies later than the time: a time before it
            // samples it (at its own time, below), never what an earlier decode left.
            if (at + 2 > wordCount || (memory.m_ReadPosition != 0 && StreamedWordAsFloat(words[at]) > time))
                break;
            const float frameTime = StreamedWordAsFloat(words[at]);
            const uint32_t keys = words[at + 1];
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
                    entry.coefficients[c] = StreamedWordAsFloat(key[1 + c]);
            }
            memory.m_ReadPosition += 8 + 20 * keys;
        }
        memory.m_LastTime = time;
    }
    for (uint32_t i = 0; i < memory.m_CacheCount; ++i)
    {
        const StreamedCacheEntry& e = memory.m_Cache[i];
        const float t = time > e.time ? time - e.time : 0.0f;
        out[i] = ((e.coefficients[0] * t + e.coefficients[1]) * t + e.coefficients[2]) * t + e.coefficients[3];
    }
}

void SampleDense(const DenseClip& dense, float time, float* out)
{
    const uint32_t curves = dense.m_CurveCount;
    if (dense.m_FrameCount <= 0 || dense.m_SampleArray.size() < uint64_t(dense.m_FrameCount) * curves)
    {
        std::fill(out, out + curves, 0.0f);
        return;
    }
    float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    if (std::isnan(x))
        x = 0.0f; // a rate or begin time read as not-a-number samples the first frame
    const float whole = std::trunc(x);
    // Before the first frame (x in (-1, 0) truncates to frame 0 with a negative fraction) the
    // first frame's values, not a blend away from the second.
    const float f = std::isfinite(x) && x > 0.0f ? x - whole : 0.0f;
    const int32_t last = dense.m_FrameCount - 1;
    const int64_t i = int64_t(std::clamp(double(whole), -1.0, double(last)));
    const int64_t a = std::clamp<int64_t>(i, 0, last);
    const int64_t b = std::clamp<int64_t>(i + 1, 0, last);
    const float* rowA = dense.m_SampleArray.begin() + size_t(a) * curves;
    const float* rowB = dense.m_SampleArray.begin() + size_t(b) * curves;
    // Four curves at a time; each curve takes the operations, in their operand order, of the
    // one-curve loop this replaced.
    uint32_t k = 0;
    const __m128 fraction = _mm_set1_ps(f);
    for (; k + 4 <= curves; k += 4)
    {
        const __m128 a = _mm_loadu_ps(rowA + k);
        _mm_storeu_ps(out + k, AddLanesInOrder(MulLanesInOrder(_mm_sub_ps(_mm_loadu_ps(rowB + k), a), fraction), a));
    }
    for (; k < curves; ++k)
        out[k] = AddInOrder(MulInOrder(rowB[k] - rowA[k], f), rowA[k]);
}
} // namespace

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
