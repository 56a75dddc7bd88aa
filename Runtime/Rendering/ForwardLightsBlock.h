#pragma once
// The per-object light block of the forward loop and the lighting snapshot it is built from.
// Until per-object forward lights exist, every object gets an empty block (no main light, no
// vertex lights, no additional pixel lights) carrying the ambient SH of the environment, and the
// environment holds the ambient probe with no light probes. Plain data: render jobs read the
// blocks from the loop's byte buffer.
#include <cstdint>
#include <cstring>

struct LightingEnvironment
{
    enum Flags : uint8_t
    {
        kLightProbesPresent = 1 << 0,
        kLightProbesWithTetrahedra = 1 << 1,
    };
    // 27 SH coefficients, red 0-8, green 9-17, blue 18-26.
    float ambientProbe[27] = {};
    int lightmapsMode = 0;
    const void* tetrahedra = nullptr;
    const void* coefficients = nullptr;
    const void* occlusion = nullptr;
    int probeCount = 0;
    uint8_t flags = 0;

    // The ambient probe and light probes come with the render settings and light probes; until
    // then the ambient is black and there are no probes.
    void Set() { *this = LightingEnvironment(); }
};

struct ForwardLightsBlock
{
    float sh[27];
    // Index of the main (brightest directional) light in the culled lights, -1 none.
    int32_t mainLight;
    int32_t vertexLightCount;
    int32_t additionalLightCount;
    float lastAddLightFade;
    float lastVertexLightFade;
    // additionalLightCount light indices follow in the byte buffer.

    const int32_t* AdditionalLights() const { return reinterpret_cast<const int32_t*>(this + 1); }
    size_t Size() const { return sizeof(ForwardLightsBlock) + sizeof(int32_t) * size_t(additionalLightCount); }
};

inline void SetupForwardLightsBlock(ForwardLightsBlock& block, const LightingEnvironment& environment)
{
    std::memcpy(block.sh, environment.ambientProbe, sizeof block.sh);
    block.mainLight = -1;
    block.vertexLightCount = 0;
    block.additionalLightCount = 0;
    block.lastAddLightFade = 1.0f;
    block.lastVertexLightFade = 1.0f;
}

inline bool LightsBlockEquals(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    return a.Size() == b.Size() && std::memcmp(&a, &b, a.Size()) == 0;
}
