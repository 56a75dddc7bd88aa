/*
 * Turns channel weights into frame deltas added to vertices. Both entry points share
 * ForEachWeightedFrame, which reduces a channel's weight to one or two frames with a share each
 * and hands them to a callback. The stream path then picks the channel set once per frame and runs
 * one loop over its records, wide or scalar by stride; the four-vertex path searches the frame for
 * its indices instead. Deltas accumulate, so the target must hold the base values before the first
 * frame is applied.
 */
#include "Runtime/Meshes/BlendShapeApplication.h"

#include "Runtime/Meshes/MeshSkinning.h"

#include <algorithm>
#include <cstring>

#if !defined(SKINNING_SCALAR_ONLY)
#include <emmintrin.h>
#endif

namespace
{
// A template argument, so the per-record loops carry no channel branches. Each value extends the
// one before: no set has tangents without normals.
enum class DeltaChannels
{
    kPosition,
    kPositionNormal,
    kPositionNormalTangent,
};

// Goes through memcpy because the target is a byte stream of any stride, so no float alignment is
// assumed. Exactly 12 bytes are written, which fits even a stream of bare positions.
inline void AddScaled(uint8_t* target, const Vector3f& delta, float weight)
{
    float v[3];
    std::memcpy(v, target, sizeof(v));
    v[0] += delta.x * weight;
    v[1] += delta.y * weight;
    v[2] += delta.z * weight;
    std::memcpy(target, v, sizeof(v));
}

// The deltas of one frame times weight, added with the buffer's stride and offsets. Records go
// four at a time; their order does not matter, and records past the vertex count are skipped.
template <DeltaChannels kChannels>
void AddBlendShapeDeltas(const BlendShapeVertex* records, uint32_t count, float weight, uint8_t* output,
                         uint32_t vertexCount, size_t stride, size_t normalOffset, size_t tangentOffset)
{
    // By value, and each record read whole before the stores: byte stores may alias anything, so
    // nothing else is read back between them.
    auto add = [=](const BlendShapeVertex& in) {
        const BlendShapeVertex record = in;
        if (record.index >= vertexCount)
            return;
        uint8_t* vertex = output + size_t(record.index) * stride;
        AddScaled(vertex, record.vertex, weight);
        if constexpr (kChannels != DeltaChannels::kPosition)
            AddScaled(vertex + normalOffset, record.normal, weight);
        if constexpr (kChannels == DeltaChannels::kPositionNormalTangent)
            AddScaled(vertex + tangentOffset, record.tangent, weight);
    };
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        add(records[k]);
        add(records[k + 1]);
        add(records[k + 2]);
        add(records[k + 3]);
    }
    for (; k < count; ++k)
        add(records[k]);
}

#if !defined(SKINNING_SCALAR_ONLY)
// The 40-byte layout (every channel followed by at least 4 bytes of the same vertex): each
// channel is one 16-byte load, add and store, its lane 3 kept from the target.
template <DeltaChannels kChannels>
void AddBlendShapeDeltasWide(const BlendShapeVertex* records, uint32_t count, float weight, uint8_t* output,
                             uint32_t vertexCount, size_t stride, size_t normalOffset, size_t tangentOffset)
{
    const __m128 w = _mm_set1_ps(weight);
    // _mm_set_epi32 lists lane 3 first, so this keeps x, y and z and clears the last lane.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    auto load = [](const uint8_t* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); };
    // Lane 3 of a delta is the next field (after the tangent, the index): masked off.
    auto sum = [&](__m128 t, const uint8_t* delta) {
        const __m128 s = _mm_add_ps(t, _mm_mul_ps(_mm_and_ps(load(delta), xyz), w));
        // Lane 3 is merged back as bits rather than summed, so whatever the stream holds there
        // survives exactly, such as a tangent's w.
        return _mm_or_ps(_mm_and_ps(xyz, s), _mm_andnot_ps(xyz, t));
    };
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint8_t* record = reinterpret_cast<const uint8_t*>(records + k);
        uint32_t index;
        std::memcpy(&index, record + offsetof(BlendShapeVertex, index), sizeof(index));
        if (index >= vertexCount)
            continue;
        uint8_t* vertex = output + size_t(index) * stride;
        // Every load before any store: a load over part of a store just made would wait for it.
        const __m128 p = load(vertex);
        __m128 n = p, t = p;
        if constexpr (kChannels != DeltaChannels::kPosition)
            n = load(vertex + normalOffset);
        if constexpr (kChannels == DeltaChannels::kPositionNormalTangent)
            t = load(vertex + tangentOffset);
        // The order of the stores matters, as lane 3 of each writes back an old value. With
        // normals at 12, the position store covers bytes 0 to 15 and restores the old normal.x;
        // the normal store then writes the new one. The same holds for tangent.x at 24.
        _mm_storeu_ps(reinterpret_cast<float*>(vertex), sum(p, record + offsetof(BlendShapeVertex, vertex)));
        if constexpr (kChannels != DeltaChannels::kPosition)
            _mm_storeu_ps(reinterpret_cast<float*>(vertex + normalOffset),
                          sum(n, record + offsetof(BlendShapeVertex, normal)));
        if constexpr (kChannels == DeltaChannels::kPositionNormalTangent)
            _mm_storeu_ps(reinterpret_cast<float*>(vertex + tangentOffset),
                          sum(t, record + offsetof(BlendShapeVertex, tangent)));
    }
}
#endif

template <DeltaChannels kChannels>
void AddDeltas(const BlendShapeVertex* records, uint32_t count, float weight, uint8_t* output, uint32_t vertexCount,
               size_t stride, size_t normalOffset, size_t tangentOffset)
{
#if !defined(SKINNING_SCALAR_ONLY)
    // A 16-byte store at each channel in use must end inside its own vertex. Stride 40 with
    // offsets 12 and 24 passes, as 24 + 16 = 40; stride 24 with a normal at 12 gives 28 and goes
    // scalar. Offsets of unused channels do not count.
    const bool wide = 16 <= stride && (kChannels == DeltaChannels::kPosition || normalOffset + 16 <= stride) &&
                      (kChannels != DeltaChannels::kPositionNormalTangent || tangentOffset + 16 <= stride);
    if (wide)
    {
        AddBlendShapeDeltasWide<kChannels>(records, count, weight, output, vertexCount, stride, normalOffset,
                                           tangentOffset);
        return;
    }
#endif
    AddBlendShapeDeltas<kChannels>(records, count, weight, output, vertexCount, stride, normalOffset, tangentOffset);
}

// A frame's weight at or below the threshold applies nothing; above 1 it applies fully. Returns
// the records to apply (none when skipped) with the weight clamped.
uint32_t RecordsToApply(const BlendShapeData& data, const MeshBlendShape& frame, float& weight,
                        const BlendShapeVertex*& records)
{
    // Negated so that a NaN weight is skipped too.
    if (!(weight > kBlendShapeWeightEpsilon))
        return 0;
    weight = std::min(weight, 1.0f);
    return GetFrameRecords(data, frame, records);
}

// Adds one frame to the whole stream. Tangents move only together with normals: if the buffer or
// the frame lacks normals, positions alone change.
void ApplyBlendShapeFrame(const SkinMeshInfo& info, const BlendShapeData& data, size_t frameIndex, float weight,
                          uint8_t* output)
{
    const MeshBlendShape& frame = data.shapes[frameIndex];
    const BlendShapeVertex* records = nullptr;
    const uint32_t count = RecordsToApply(data, frame, weight, records);
    if (count == 0)
        return;
    const uint32_t vertexCount = uint32_t(std::max(info.vertexCount, 0));
    const size_t stride = size_t(info.inputStride);
    // A negative offset becomes a huge value here, but fits tests the signed original, and the
    // narrower channel set chosen then ignores it.
    const size_t normalOffset = size_t(info.normalOffset), tangentOffset = size_t(info.tangentOffset);
    // A channel written past its vertex would reach into the next one, or past the buffer.
    auto fits = [&](int32_t offset) { return offset >= 0 && size_t(offset) + sizeof(Vector3f) <= stride; };
    const bool normals = info.hasNormals && fits(info.normalOffset);
    const bool tangents = info.hasTangents && fits(info.tangentOffset);
    if (normals && tangents && frame.hasNormals && frame.hasTangents)
        AddDeltas<DeltaChannels::kPositionNormalTangent>(records, count, weight, output, vertexCount, stride,
                                                         normalOffset, tangentOffset);
    else if (normals && frame.hasNormals)
        AddDeltas<DeltaChannels::kPositionNormal>(records, count, weight, output, vertexCount, stride, normalOffset,
                                                  tangentOffset);
    else
        AddDeltas<DeltaChannels::kPosition>(records, count, weight, output, vertexCount, stride, normalOffset,
                                            tangentOffset);
}

// Adds one frame to four picked vertices, which may repeat. The binary search depends on records
// in ascending vertex index, the order in which AddFrameVertices appends them.
void ApplyFrameToFourVertices(const SkinMeshInfo& info, const BlendShapeData& data, size_t frameIndex, float weight,
                              const uint32_t vertexIndices[4], float positions[12], float normals[12])
{
    const MeshBlendShape& frame = data.shapes[frameIndex];
    const BlendShapeVertex* records = nullptr;
    const uint32_t count = RecordsToApply(data, frame, weight, records);
    const bool withNormals = normals != nullptr && info.hasNormals && frame.hasNormals;
    for (int lane = 0; lane < 4; ++lane)
    {
        const BlendShapeVertex* found =
            std::lower_bound(records, records + count, vertexIndices[lane],
                             [](const BlendShapeVertex& record, uint32_t index) { return record.index < index; });
        // lower_bound gives the first record not below the index, so equality still has to be
        // confirmed. A vertex without a record keeps its values, as do all four when the count is
        // 0.
        if (found == records + count || found->index != vertexIndices[lane])
            continue;
        for (int axis = 0; axis < 3; ++axis)
        {
            positions[axis * 4 + lane] += found->vertex[axis] * weight;
            if (withNormals)
                normals[axis * 4 + lane] += found->normal[axis] * weight;
        }
    }
}

// Calls apply(frame index, weight) for the frames a channel weight selects.
template <typename Apply>
void ForEachWeightedFrame(const SkinMeshInfo& info, const BlendShapeData& data, Apply&& apply)
{
    // Weights and channels may differ in number: only pairs present on both sides are read, and a
    // negative count means none.
    const size_t channels = std::min(data.channels.size(), size_t(std::max(info.blendCount, 0)));
    for (size_t c = 0; c < channels; ++c)
    {
        const float w = info.blendWeights[c];
        if (!(w > kBlendShapeWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[c];
        const int frames = GetChannelFrameCount(data, channel);
        if (frames == 0)
            continue;
        const size_t first = size_t(channel.frameIndex);
        const float* fullWeights = data.fullWeights.data() + first;
        if (w < fullWeights[0] || frames == 1)
        {
            // Below the first frame the shape grows from nothing: weight 25 of 50 gives 0.5. A
            // single frame can exceed 1 here, as 150 of 100 does, and RecordsToApply clamps it.
            apply(first, w / fullWeights[0]);
            continue;
        }
        const int g = FindBlendShapeFrame(frames, fullWeights, w);
        if (g == frames - 1)
        {
            // Past the last frame's full weight: the last frame, fully, and nothing beyond it.
            apply(first + size_t(g), 1.0f);
            continue;
        }
        // Blends two neighbours with shares that add up to 1. For full weights 50 and 100, weight
        // 75 gives t = 0.5. Weight 100 still has g = 0 but t = 1, so the first frame's share is 0
        // and is skipped.
        const float t = (w - fullWeights[g]) / (fullWeights[g + 1] - fullWeights[g]);
        apply(first + size_t(g), 1.0f - t);
        apply(first + size_t(g) + 1, t);
    }
}
} // namespace

// A frame needs both a shape and a full weight, so the shorter array sets the limit. With 4
// entries, a channel claiming 10 frames from index 2 has 2. A start outside the arrays gives 0.
int GetChannelFrameCount(const BlendShapeData& data, const MeshBlendShapeChannel& channel)
{
    const size_t limit = std::min(data.shapes.size(), data.fullWeights.size());
    if (channel.frameIndex < 0 || channel.frameCount <= 0 || size_t(channel.frameIndex) >= limit)
        return 0;
    return int(std::min<size_t>(size_t(channel.frameCount), limit - size_t(channel.frameIndex)));
}

// Clips the frame's range: firstVertex 90 and vertexCount 20 in 100 records give 10. Testing the
// start first keeps the subtraction from wrapping.
uint32_t GetFrameRecords(const BlendShapeData& data, const MeshBlendShape& frame, const BlendShapeVertex*& records)
{
    const size_t size = data.vertices.size();
    records = data.vertices.data();
    if (frame.firstVertex >= size)
        return 0;
    records += frame.firstVertex;
    return uint32_t(std::min<size_t>(frame.vertexCount, size - frame.firstVertex));
}

// Expects ascending full weights. Frame 0's own weight is never compared, so ForEachWeightedFrame
// handles weights below it beforehand. A single frame skips the loop and returns 0.
int FindBlendShapeFrame(int frameCount, const float* fullWeights, float weight)
{
    for (int g = 0; g + 1 < frameCount; ++g)
        if (weight <= fullWeights[g + 1])
            return g;
    return frameCount - 1;
}

// Output needs room for vertexCount x inputStride bytes and must not overlap the input, as memcpy
// requires.
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* output)
{
    if (info.vertexCount <= 0 || info.inputStride < int32_t(sizeof(Vector3f)))
        return;
    // Copied before the blend data is looked at, so a mesh without shapes or weights still yields
    // its plain vertices.
    std::memcpy(output, info.inputVertices, size_t(info.vertexCount) * size_t(info.inputStride));
    if (info.blendShapes == nullptr || info.blendWeights == nullptr)
        return;
    const BlendShapeData& data = *info.blendShapes;
    ForEachWeightedFrame(info, data,
                         [&](size_t frame, float weight) { ApplyBlendShapeFrame(info, data, frame, weight, output); });
}

// Adds in place: the caller fills positions and normals with the unblended values, as the vertex
// stream is not read here.
void ApplyBlendShapesToFourVertices(const SkinMeshInfo& info, const uint32_t vertexIndices[4], float positions[12],
                                    float normals[12])
{
    if (info.blendShapes == nullptr || info.blendWeights == nullptr)
        return;
    const BlendShapeData& data = *info.blendShapes;
    ForEachWeightedFrame(info, data, [&](size_t frame, float weight) {
        ApplyFrameToFourVertices(info, data, frame, weight, vertexIndices, positions, normals);
    });
}
