#include "Runtime/Rendering/DeferredShading.h"

#include "Runtime/Rendering/VisibleLights.h"

#include <gtest/gtest.h>

namespace
{
// Lights with a mask of 0 take no part; a mask of every layer excludes none.
TEST(DeferredLayerStencil, OnlyTheFourLowestExcludedLayersGetStencilBits)
{
    VisibleLightList lights(kMemTempAlloc);
    for (int layer : {30, 9, 3, 20, 7})
    {
        VisibleLight light;
        light.cullingMask = ~(1u << layer);
        lights.lights.push_back(light);
    }
    VisibleLight ignored;
    ignored.cullingMask = 0;
    lights.lights.push_back(ignored);

    const uint32_t excluded = GetLightsExcludedLayers(lights);
    EXPECT_EQ(excluded, (1u << 3) | (1u << 7) | (1u << 9) | (1u << 20) | (1u << 30));
    const LayerStencilMap map = BuildLayerStencilMap(excluded);
    EXPECT_EQ(map.count, 5);
    for (int layer = 0; layer < 32; ++layer)
    {
        const int expected = layer == 3 ? 3 : layer == 7 ? 2 : layer == 9 ? 1 : layer == 20 ? 0 : -1;
        EXPECT_EQ(map.stencilBit[layer], expected) << "layer " << layer;
    }

    struct Case
    {
        uint32_t cullingMask;
        uint32_t stencilMask;
    };
    const Case cases[] = {
        {~0u, 0u},                          // every layer
        {~(1u << 7), 1u << 2},              // one mapped layer
        {~(1u << 30), 0u},                  // excluded, but past the four bits
        {~((1u << 3) | (1u << 20)), 0x9u},  // two mapped layers
        {~(1u << 5), 0u},                   // a layer no light excludes
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLightStencilMask(c.cullingMask, map), c.stencilMask) << std::hex << c.cullingMask;
}
} // namespace
