// The LOD fade a scene node's render node gets: from its own LOD mask and its group's mask and
// fade in the camera's LOD data of its LOD system, and 0 outside a group or a known system.
#include "Runtime/Meshes/RenderNodePreparation.h"

#include <gtest/gtest.h>

TEST(RenderNodeLODFade, ANodeInACrossFadingGroupTakesItsLevelsShareAndOthersTakeZero)
{
    const uint8_t masks[] = {0, 0x3, 0x2, 0x3};
    const float fades[] = {0, 0.25f, 0.4f, 0.25f};
    const LODDataArray systems[] = {{masks, fades, 4}, {}};
    RenderNodePreparationContext context;
    context.lodData = systems;
    context.lodSystemCount = 2;
    const struct
    {
        uint16_t system;
        uint16_t group;
        uint32_t mask;
        float fade;
    } cases[] = {
        {0, 1, 0x1, 0.25f},  // the finer level of the cross-fade
        {0, 1, 0x2, 0.75f},  // the coarser one
        {0, 1, 0x3, 0.0f},   // in both levels: drawn whole
        {0, 2, 0x2, -0.4f},  // one level: its percentage as a non-positive value
        {0, 0, 0x1, 0.0f},   // in no group
        {0, 1, 0x0, 0.0f},   // in a group without a level
        {0, 4, 0x1, 0.0f},   // past the system's groups
        {1, 1, 0x1, 0.0f},   // a system without data
        {2, 1, 0x1, 0.0f},   // past the systems
    };
    for (const auto& c : cases)
    {
        SceneNode node;
        node.lodSystemIndex = c.system;
        node.lodGroupIndex = c.group;
        node.lodMask = c.mask;
        EXPECT_FLOAT_EQ(GetNodeLODFade(context, node), c.fade) << c.system << " " << c.group << " " << c.mask;
    }
    context.lodData = nullptr;
    SceneNode node;
    node.lodGroupIndex = 1;
    node.lodMask = 1;
    EXPECT_EQ(GetNodeLODFade(context, node), 0.0f);
}
