#include "Runtime/Rendering/GISettings.h"

#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

TEST(GISettings, TheLightmapSettingsStoreThemInFieldOrder)
{
    EnsureLoadingInitialized();
    Object* object =
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    auto& lightmaps = *static_cast<LightmapSettings*>(object);
    TypeTree tree;
    GenerateTypeTree(lightmaps, tree, 0);
    const TypeTreeIterator record = tree.Root().FindChildByPath("m_GISettings");
    ASSERT_TRUE(record);
    EXPECT_STREQ(record.Type(), "GISettings");
    std::vector<std::string> fields;
    for (TypeTreeIterator child = record.Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_BounceScale:float", "m_IndirectOutputScale:float", "m_AlbedoBoost:float",
                          "m_TemporalCoherenceThreshold:float", "m_EnvironmentLightingMode:unsigned int",
                          "m_EnableBakedLightmaps:bool", "m_EnableRealtimeLightmaps:bool"}));

    lightmaps.GetGISettings().m_AlbedoBoost = 2.5f;
    lightmaps.GetGISettings().m_EnvironmentLightingMode = 1;
    lightmaps.GetGISettings().m_EnableBakedLightmaps = false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, lightmaps, 0);
    ASSERT_EQ(bytes.size(), 24u); // four floats, the mode, two bools padded to four bytes
    float albedo = 0;
    uint32_t mode = 0;
    std::memcpy(&albedo, bytes.data() + 8, 4);
    std::memcpy(&mode, bytes.data() + 16, 4);
    EXPECT_EQ(albedo, 2.5f);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(bytes[20], 0);
    EXPECT_EQ(bytes[21], 1);

    GetManagerContext().SetManager(kManagerLightmapSettings, &lightmaps);
    ASSERT_EQ(GetGISettings(), &lightmaps.GetGISettings());
    EXPECT_TRUE(GetGISettings()->HasRealtimeEnvironment()); // real-time on, baked off
    GetManagerContext().SetManager(kManagerLightmapSettings, nullptr);
    DeleteObjectImmediate(object);
}
