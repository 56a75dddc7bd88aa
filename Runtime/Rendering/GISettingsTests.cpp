/*
 * Checks GISettings in memory only, without any transfer: construction and Reset must give the
 * same defaults, and the real-time environment query must match a small truth table.
 */
#include "Runtime/Rendering/GISettings.h"

#include <gtest/gtest.h>

namespace
{
void ExpectDefaults(const GISettings& settings)
{
    EXPECT_EQ(settings.m_BounceScale, 1.0f);
    EXPECT_EQ(settings.m_IndirectOutputScale, 1.0f);
    EXPECT_EQ(settings.m_AlbedoBoost, 1.0f);
    EXPECT_EQ(settings.m_TemporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(settings.m_EnvironmentLightingMode, 0u);
    EXPECT_TRUE(settings.m_EnableBakedLightmaps);
    EXPECT_TRUE(settings.m_EnableRealtimeLightmaps);
}
} // namespace

TEST(GISettings, ConstructionAndResetGiveTheDefaults)
{
    GISettings settings;
    ExpectDefaults(settings);
    // Three fields leave their defaults first, so the final check fails if Reset skips one of
    // them.
    settings.m_BounceScale = 3.0f;
    settings.m_EnvironmentLightingMode = 1;
    settings.m_EnableRealtimeLightmaps = false;
    settings.Reset();
    ExpectDefaults(settings);
}

TEST(GISettings, RealtimeEnvironmentNeedsRealtimeLightmapsAndModeZeroOrNoBakedOnes)
{
    struct Case
    {
        bool realtime, baked;
        uint32_t mode;
        bool expected;
    };
    // With real-time lightmaps on, mode 1 gives false beside baked lightmaps but true without
    // them. With real-time lightmaps off, even mode 0 gives false.
    for (const Case& c :
         {Case{true, true, 1, false}, Case{true, true, 0, true}, Case{true, false, 1, true},
          Case{false, true, 0, false}, Case{false, false, 0, false}, Case{false, false, 1, false}})
    {
        GISettings settings;
        settings.m_EnableRealtimeLightmaps = c.realtime;
        settings.m_EnableBakedLightmaps = c.baked;
        settings.m_EnvironmentLightingMode = c.mode;
        EXPECT_EQ(settings.HasRealtimeEnvironment(), c.expected) << c.realtime << c.baked << c.mode;
    }
}
