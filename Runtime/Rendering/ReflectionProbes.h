#pragma once
// Stand-in of the reflection probes' per-node data, until the reflection probes are built: the
// record one renderer samples, the default record (the black cube seen through an unbounded
// box), and the per-frame context holding it. No probes exist yet, so every node gets the
// default record. Header-only; plain data, read by render jobs on any thread.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

struct ReflectionProbeSample
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    int32_t textureID;
    Vector4f decodeValues;
    Vector3f position;
    float boxProjection;
};

// Zeroed by its constructor; render state compares it word by word.
struct ReflectionProbeSampleData
{
    ReflectionProbeSample probes[2];
    float blendFactor;

    ReflectionProbeSampleData() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};
static_assert(std::is_trivially_copyable_v<ReflectionProbeSampleData>);
static_assert(sizeof(ReflectionProbeSampleData) == 31 * 4, "two samples of 15 words and the blend factor");

// The decode vector of a texture that needs no decoding.
inline constexpr Vector4f kNeutralReflectionDecodeValues(1.0f, 1.0f, 0.0f, 0.0f);

// The default record: twice the same unbounded box around texture cubeTextureID (the built-in
// black cube while there is no default reflection), blend factor 0.
inline ReflectionProbeSampleData BuildDefaultReflectionProbeSampleData(uint32_t cubeTextureID)
{
    ReflectionProbeSampleData data;
    const float infinity = std::numeric_limits<float>::infinity();
    for (ReflectionProbeSample& sample : data.probes)
    {
        sample.boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
        sample.boxExtents = Vector3f(infinity, infinity, infinity);
        sample.textureID = static_cast<int32_t>(cubeTextureID);
        sample.decodeValues = kNeutralReflectionDecodeValues;
    }
    return data;
}

// What a camera render keeps of the probes: only the default record so far.
struct ReflectionProbesContext
{
    ReflectionProbeSampleData defaultSampleData;
};

// The node's record: the default one (copied into out, 0 returned) for reflection probe usage 0,
// and, with no probes to blend, for any other usage as well.
inline int GetRenderNodeReflectionProbeData(const ReflectionProbesContext& context, const RenderNode& node,
                                            const ReflectionProbeSampleData& defaultData, ReflectionProbeSampleData& out)
{
    (void)context;
    (void)node;
    out = defaultData;
    return 0;
}
