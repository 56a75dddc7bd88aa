// The realtime half of merging scenes' lightmap settings: an added scene's GI scene mapping is
// appended with its renderers' realtime indices moved past the current system atlases, unloading
// cuts it out and moves the later scenes' realtime indices down, and the cluster-rendering module
// hears of both.
#include "Runtime/Rendering/LightmapSettings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/ClusterInterfaceTestSupport.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The registrar calls run for their side effect while this constant is initialised; the trailing
// true only gives the comma expression a value that SetUp can assert. The class lists must be
// added before a test produces settings or a MeshRenderer.
const bool s_RealtimeMergeClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterRenderingClasses),
     true);

// Each test puts its own settings in the manager slot and lets MakeSettings and MakeLitRenderer
// enter what they create in m_Made. TearDown destroys exactly that list, so an object created any
// other way has to be added to it.
class LightmapRealtimeMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_RealtimeMergeClassesAdded);
        EnsureObjectModelInitialized();
        SetPlayerSettingsForTests(&m_PlayerSettings);
        // The manager slot outlives the test, so its present occupant is kept for TearDown to put
        // back.
        m_Previous = GetManagerFromContext(kManagerLightmapSettings);
        // The builtin textures may already exist from elsewhere. The flag remembers that this
        // fixture created them, so TearDown does not destroy textures it does not own.
        if (!GetBlackTextureID().IsValid())
        {
            CreateBuiltinTextures();
            m_MadeBuiltins = true;
        }
    }
    void TearDown() override
    {
        // The slot is restored before the objects go, because the settings a test installed are in
        // m_Made too and the slot would otherwise point at a destroyed object.
        GetManagerContext().SetManager(kManagerLightmapSettings, m_Previous);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        if (m_MadeBuiltins)
            DestroyBuiltinTextures();
        SetPlayerSettingsForTests(nullptr);
    }

    LightmapSettings& MakeSettings()
    {
        auto* settings = static_cast<LightmapSettings*>(Object::Produce(
            TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        m_Made.push_back(settings);
        return *settings;
    }
    Renderer* MakeLitRenderer(uint16_t realtimeIndex)
    {
        GameObject* object = CreateGameObject("RealtimeLit", true, 0, "Transform", "MeshRenderer", nullptr);
        // The game object is entered rather than the renderer, which is a component of it and goes
        // with it.
        m_Made.push_back(object);
        auto* renderer = static_cast<Renderer*>(object->QueryComponentByType(*TypeOf<MeshRenderer>()));
        // Slot 0 is the static index and slot 1 the realtime one. With no static lightmap, only
        // the realtime index can move in these tests.
        renderer->GetRendererDataWritable().lightmapIndex[0] = kNoLightmapIndex;
        renderer->GetRendererDataWritable().lightmapIndex[1] = realtimeIndex;
        return renderer;
    }
    // A scene's settings whose mapping gives each renderer a system with its own atlas; the
    // renderer's realtime index is that atlas, as the baking stores it.
    LightmapSettings& MakeSceneWithSystems(const std::vector<Renderer*>& renderers)
    {
        LightmapSettings& settings = MakeSettings();
        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        for (Renderer* renderer : renderers)
        {
            // The count before the push is the new system's index. As each system has one renderer
            // and one atlas, the same number serves for all three: a second renderer gets system
            // 1, renderer entry 1, atlas 1 and realtime index 1.
            const int32_t system = mapping.GetSystemCount();
            EnlightenRendererInformation record;
            record.renderer = PPtr<Object>::FromInstanceID(renderer->GetInstanceID());
            record.systemId = system;
            mapping.GetRenderers().push_back(record);
            EnlightenSystemInformation info;
            info.rendererIndex = static_cast<uint32_t>(system);
            info.rendererSize = 1;
            info.atlasIndex = system;
            // The first byte keeps the low eight bits of the instance ID and the second the system
            // number plus one, so the systems within one scene have different hashes.
            info.inputSystemHash.bytes[0] = static_cast<uint8_t>(renderer->GetInstanceID());
            info.inputSystemHash.bytes[1] = static_cast<uint8_t>(system + 1);
            mapping.GetSystems().push_back(info);
            mapping.GetSystemAtlases().push_back({256, info.inputSystemHash, system});
            renderer->GetRendererDataWritable().lightmapIndex[1] = static_cast<uint16_t>(system);
        }
        // The lookup is built once every record is in, so that a search by instance ID finds them
        // all.
        mapping.BuildRendererLookup();
        return settings;
    }
    static std::vector<uint16_t> RealtimeIndices(const std::vector<Renderer*>& renderers)
    {
        std::vector<uint16_t> indices;
        for (const Renderer* renderer : renderers)
            indices.push_back(renderer->GetLightmapIndex(1));
        return indices;
    }

    RecordingGfxDevice m_Device;
    // Members are initialised in declaration order and destroyed in reverse, so m_Device must stay
    // declared above the scope object that refers to it.
    ScopedCurrentGfxDevice m_Current{m_Device};
    CorePlayerSettings m_PlayerSettings;
    std::vector<Object*> m_Made;
    Object* m_Previous = nullptr;
    bool m_MadeBuiltins = false;
};
} // namespace

TEST_F(LightmapRealtimeMergeTest, AnAddedScenesMappingIsAppendedAndCutOutWithRealtimeIndicesShifted)
{
    constexpr int32_t kSceneA = 21, kSceneB = 22, kSceneC = 23;
    // The recorder is handed to no call below; being alive during the loads and unloads is enough
    // for it to hear of them. It comes before the first load because scene A is expected in its
    // list.
    RecordingClusterInterface cluster;
    const std::vector<Renderer*> ofA{MakeLitRenderer(0), MakeLitRenderer(0)};
    LightmapSettings& a = MakeSceneWithSystems(ofA);
    GetManagerContext().SetManager(kManagerLightmapSettings, &a);
    // A's settings are already the manager's, so there is nothing to append and no objects are
    // passed. The call still records A's own range: first system 0, two systems.
    LightmapSettingsOnSceneLoaded(kSceneA, nullptr, 0, 0);
    ASSERT_EQ(a.GetEnlightenSceneMapping().GetSceneRanges().size(), 1u);
    EXPECT_EQ(a.GetEnlightenSceneMapping().GetSceneRanges()[0], (LightmapSceneRange{kSceneA, 0, 2}));

    // B: two systems, and a renderer without a realtime lightmap.
    const std::vector<Renderer*> ofB{MakeLitRenderer(0), MakeLitRenderer(0)};
    LightmapSettings& b = MakeSceneWithSystems(ofB);
    // This renderer has no record in B's mapping but is in the loaded list, so the shift meets it
    // and must leave the marker alone. Adding 2 to 0xFFFF would wrap to 1, one of A's atlases.
    Renderer* unlitOfB = MakeLitRenderer(kNoLightmapIndex);
    std::vector<Object*> loadedB{&b, ofB[0], ofB[1], unlitOfB};
    LightmapSettingsOnSceneLoaded(kSceneB, loadedB.data(), int(loadedB.size()), 1);
    EXPECT_EQ(RealtimeIndices(ofB), (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(unlitOfB->GetLightmapIndex(1), kNoLightmapIndex);

    const std::vector<Renderer*> ofC{MakeLitRenderer(0)};
    LightmapSettings& c = MakeSceneWithSystems(ofC);
    // The renderer stands ahead of the settings here, the reverse of B's list, so the merge may
    // not rely on the settings coming first.
    std::vector<Object*> loadedC{ofC[0], &c};
    LightmapSettingsOnSceneLoaded(kSceneC, loadedC.data(), int(loadedC.size()), 5);
    EXPECT_EQ(RealtimeIndices(ofC), (std::vector<uint16_t>{4}));

    // The reference stays valid through the unloads below, as A's settings remain the manager, and
    // so it shows the mapping after each of them.
    const EnlightenSceneMapping& merged = a.GetEnlightenSceneMapping();
    ASSERT_EQ(merged.GetSystemCount(), 5);
    ASSERT_EQ(merged.GetSceneRanges().size(), 3u);
    EXPECT_EQ(merged.GetSceneRanges()[1], (LightmapSceneRange{kSceneB, 2, 2}));
    EXPECT_EQ(merged.GetSceneRanges()[2], (LightmapSceneRange{kSceneC, 4, 1}));
    // The realtime index of each renderer is its system's atlas in the merged mapping.
    for (const std::vector<Renderer*>* scene : {&ofA, &ofB, &ofC})
        for (Renderer* renderer : *scene)
        {
            // The record's system and that system's atlas were moved by the merge, the renderer's
            // index by the shift. Comparing them shows that both used the same offset: C's
            // renderer has system 4, atlas 4 and index 4.
            const EnlightenRendererInformation* record =
                merged.GetRendererInformation(renderer->GetInstanceID());
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(merged.GetSystems()[size_t(record->systemId)].atlasIndex,
                      renderer->GetLightmapIndex(1));
        }
    EXPECT_EQ(cluster.loadedScenes, (std::vector<int32_t>{kSceneA, kSceneB, kSceneC}));

    // Cutting out B moves C's realtime index down by B's two atlases; A's stay.
    LightmapSettingsOnSceneUnloaded(kSceneB);
    EXPECT_EQ(RealtimeIndices(ofC), (std::vector<uint16_t>{2}));
    EXPECT_EQ(RealtimeIndices(ofA), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(unlitOfB->GetLightmapIndex(1), kNoLightmapIndex);
    EXPECT_EQ(merged.GetSystemCount(), 3);
    // C's range has taken B's place in the list, and its first system went from 4 to 2.
    EXPECT_EQ(merged.GetSceneRanges()[1], (LightmapSceneRange{kSceneC, 2, 1}));
    const EnlightenRendererInformation* ofCRecord = merged.GetRendererInformation(ofC[0]->GetInstanceID());
    ASSERT_NE(ofCRecord, nullptr);
    EXPECT_EQ(merged.GetSystems()[size_t(ofCRecord->systemId)].atlasIndex, 2);
    // Cutting out the last scene moves nothing.
    LightmapSettingsOnSceneUnloaded(kSceneC);
    // C's renderer keeps index 2 although its atlas is gone, since only indices behind the removed
    // range are moved.
    EXPECT_EQ(RealtimeIndices(ofC), (std::vector<uint16_t>{2}));
    EXPECT_EQ(RealtimeIndices(ofA), (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(merged.GetSystemCount(), 2);
    EXPECT_EQ(cluster.removedMappings, (std::vector<int32_t>{kSceneB, kSceneC}));
    // A scene without a mapping range of its own tells the module nothing.
    LightmapSettingsOnSceneUnloaded(99);
    EXPECT_EQ(cluster.removedMappings.size(), 2u);
}

TEST_F(LightmapRealtimeMergeTest, UnloadingAScenesMappingThatDoesNotFitMovesNoRealtimeIndex)
{
    constexpr int32_t kSceneA = 31, kSceneB = 32, kSceneC = 33;
    const std::vector<Renderer*> ofA{MakeLitRenderer(0)};
    LightmapSettings& a = MakeSceneWithSystems(ofA);
    GetManagerContext().SetManager(kManagerLightmapSettings, &a);
    LightmapSettingsOnSceneLoaded(kSceneA, nullptr, 0, 0);
    const std::vector<Renderer*> ofB{MakeLitRenderer(0)};
    // The settings' address can be taken from the returned reference because m_Made keeps the
    // object until TearDown.
    std::vector<Object*> loadedB{&MakeSceneWithSystems(ofB), ofB[0]};
    LightmapSettingsOnSceneLoaded(kSceneB, loadedB.data(), int(loadedB.size()), 1);
    const std::vector<Renderer*> ofC{MakeLitRenderer(0)};
    std::vector<Object*> loadedC{&MakeSceneWithSystems(ofC), ofC[0]};
    LightmapSettingsOnSceneLoaded(kSceneC, loadedC.data(), int(loadedC.size()), 1);
    // One system per scene puts A, B and C at 0, 1 and 2, so a wrongly applied removal of B would
    // show as C at 1.
    ASSERT_EQ(RealtimeIndices(ofC), (std::vector<uint16_t>{2}));

    // B's system claims more renderers than the mapping holds, as a damaged file could.
    a.GetEnlightenSceneMapping().GetSystems()[1].rendererSize = 50;
    LogCapture log;
    LightmapSettingsOnSceneUnloaded(kSceneB);
    // The numbers in the message are B's range, one system from system 1, and the three systems of
    // the whole mapping.
    EXPECT_EQ(
        log.CountContaining("The realtime GI data of scene 32 does not fit the scene mapping (1 systems from "
                            "system 1, of 3); it is left in place."),
        1u);
    // The mapping was left whole, so C's system is still at 2 and its renderer has to keep
    // pointing there. Moving the index without cutting the data would make it read B's atlas.
    EXPECT_EQ(RealtimeIndices(ofC), (std::vector<uint16_t>{2}));
    EXPECT_EQ(a.GetEnlightenSceneMapping().GetSystemCount(), 3);
}
