/*
 * Turns the lights' culling masks into a union of excluded layers, gives those layers stencil
 * bits, then translates one light's mask into these bits.
 */
#include "Runtime/Rendering/DeferredShading.h"

#include "Runtime/Rendering/VisibleLights.h"

LayerStencilMap BuildLayerStencilMap(uint32_t excludedLayers)
{
    LayerStencilMap map;
    map.excludedLayers = excludedLayers;
    // The array has no initializer, and GetLightStencilMask reads negative as no bit.
    for (int8_t& bit : map.stencilBit)
        bit = -1;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((excludedLayers & (1u << layer)) == 0)
            continue;
        // For 0x120, layer 5 gets bit 3 and layer 8 bit 2.
        if (map.count < 4)
            map.stencilBit[layer] = int8_t(3 - map.count);
        ++map.count;
    }
    return map;
}

uint32_t GetLightsExcludedLayers(const VisibleLightList& lights)
{
    uint32_t included = ~0u;
    // A zero mask would mark all 32 layers excluded.
    for (const VisibleLight& light : lights.lights)
        if (light.cullingMask != 0)
            included &= light.cullingMask;
    return ~included;
}

uint32_t GetLightStencilMask(uint32_t cullingMask, const LayerStencilMap& map)
{
    if (cullingMask == ~0u)
        return 0;
    uint32_t mask = 0;
    // Excluded layers without a bit add nothing.
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && map.stencilBit[layer] >= 0)
            mask |= 1u << map.stencilBit[layer];
    return mask;
}
