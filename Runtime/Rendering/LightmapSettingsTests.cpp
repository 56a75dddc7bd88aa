// The lightmap settings: their stored form with the older versions' conversions, the render data
// the draws read (black for a missing texture, copied on write), the decode values, the draw-time
// binding of a node's lightmaps, and the merging and cutting out of scenes' lightmaps with the
// renderers' indices shifted.
#include "Runtime/Rendering/LightmapSettings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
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
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/StoredFormTestSupport.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Initialising this constant adds the class lists, and the last operand makes its value true.
// SetUp asserts it before it touches the object model.
const bool s_LightmapSettingsClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses),
                                             AddClassListRegistrar(&RegisterShaderClasses),
                                             AddClassListRegistrar(&RegisterMeshClasses),
                                             AddClassListRegistrar(&RegisterRendererClasses),
                                             AddClassListRegistrar(&RegisterMeshRendererClasses),
                                             AddClassListRegistrar(&RegisterRenderingClasses), true);

// GI settings as version 1 stored them: a bool in place of the environment mode.
struct FormerGISettings
{
    // The version and the flags are plain members so that a test can write several older forms
    // with one struct. Version 2 is written without the dynamic environment bool.
    int version = 1;
    bool writeDynamicEnvironment = true;
    bool dynamicEnvironment = false;
    bool baked = true;
    bool realtime = true;

    // The name equals the type that the current form gives its m_GISettings field, so the nested
    // struct is stored under the same type name.
    static const char* GetTypeString() { return "GISettings"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        float one = 1.0f;
        transfer.Transfer(one, "m_BounceScale");
        // Leaving the field out altogether differs from storing false: false converts to the baked
        // environment, while a missing bool ends as the realtime one.
        if (writeDynamicEnvironment)
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        transfer.Transfer(baked, "m_EnableBakedLightmaps");
        transfer.Transfer(realtime, "m_EnableRealtimeLightmaps");
        transfer.Align();
    }
};

// Only the fields that the conversions look at are written. The mapping, the probes, the lightmaps
// and the CPU usage are absent from the stored form, so it has to be read by a path that accepts
// missing fields.
struct FormerLightmapSettings
{
    int version = 7;
    int32_t mode = 0;
    FormerGISettings gi;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Transfer(gi, "m_GISettings");
    }
};

// The terrain module's two shifts, recorded as text.
class ShiftRecordingTerrainModule final : public TerrainModuleInterface
{
public:
    AABB GetTerrainWorldBounds(const Object&) override { return AABB(); }
    // The text holds the arguments in order, so "all 1 -1 2 -2" means static indices from 1 on
    // moved by -1 and realtime indices from 2 on by -2.
    void ShiftLightmapIndices(int staticStart, int staticShift, int realtimeStart, int realtimeShift) override
    {
        std::ostringstream text;
        text << "all " << staticStart << " " << staticShift << " " << realtimeStart << " " << realtimeShift;
        calls.push_back(text.str());
    }
    // The object array itself is not recorded, only its count: "scene 2 1 2" is two loaded objects
    // with a static shift of 1 and a realtime shift of 2.
    void ShiftSceneLightmapIndices(Object* const*, int count, int staticShift, int realtimeShift) override
    {
        std::ostringstream text;
        text << "scene " << count << " " << staticShift << " " << realtimeShift;
        calls.push_back(text.str());
    }
    // The remaining overrides do nothing or return empty values, as these tests look at the index
    // shifts alone.
    void PreCull(Camera&, CullingParameters&) override {}
    void CollectRenderers(Camera*, dynamic_array<SceneNode>&, dynamic_array<AABB>&) override {}
    void AddLODData(Camera*, dynamic_array<LODDataArray>&) override {}
    PxHeightField* GetHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetTerrainSize(const Heightmap&) override { return Vector3f(0, 0, 0); }

    // The calls are kept in the order in which they came, so one comparison covers their number,
    // order and arguments.
    std::vector<std::string> calls;
};

// systems GI systems of one renderer and one atlas each.
void FillLightmapTestMapping(EnlightenSceneMapping& mapping, int systems, InstanceID firstRenderer)
{
    // With two systems from renderer 500, system 0 gets renderer 500 and atlas 0, and system 1
    // gets renderer 501 and atlas 1. The instance IDs are only numbers here; no renderer has to
    // exist for them.
    for (int s = 0; s < systems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(s);
        system.rendererSize = 1;
        system.atlasIndex = s;
        // Only the low eight bits fit: 500 and 501 become 244 and 245, and 600 becomes 88, so the
        // mappings used below have distinct hashes.
        system.inputSystemHash.bytes[0] = uint8_t(firstRenderer + s);
        mapping.GetSystems().push_back(system);
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>::FromInstanceID(firstRenderer + s);
        renderer.systemId = s;
        mapping.GetRenderers().push_back(renderer);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 32;
        atlas.firstSystemId = s;
        mapping.GetSystemAtlases().push_back(atlas);
    }
    // This comes after the loop because the lookup has to cover every renderer record pushed
    // there.
    mapping.BuildRendererLookup();
}

// The fixture supplies a recording device, player settings and factories for settings, textures
// and renderers. What the factories make is entered in m_Made and destroyed by TearDown, so a test
// that destroys such an object itself must first take it out of the list.
class LightmapSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LightmapSettingsClassesAdded);
        EnsureObjectModelInitialized();
        SetPlayerSettingsForTests(&m_PlayerSettings);
        // Tests replace the current lightmap settings, so the former ones are remembered and put
        // back afterwards.
        m_Previous = GetManagerFromContext(kManagerLightmapSettings);
        if (!GetBlackTextureID().IsValid())
        {
            CreateBuiltinTextures();
            m_MadeBuiltins = true;
        }
    }
    void TearDown() override
    {
        // This has to precede the loop: the slot may hold settings from m_Made, which are about to
        // be destroyed.
        GetManagerContext().SetManager(kManagerLightmapSettings, m_Previous);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        // The textures go after the objects, and only if this fixture made them, since others may
        // still use a set that was there before.
        if (m_MadeBuiltins)
            DestroyBuiltinTextures();
        SetPlayerSettingsForTests(nullptr);
    }

    LightmapSettings& Make()
    {
        auto* settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Reset gives the object its default state, which several tests rely on: the combined
        // directional mode and a CPU usage of 25 are never set by them.
        settings->Reset();
        m_Made.push_back(settings);
        return *settings;
    }
    Texture2D* MakeTexture()
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->Reset();
        m_Made.push_back(texture);
        return texture;
    }
    // count lightmaps whose textures are null: they bind black.
    static dynamic_array<LightmapData> Lightmaps(int count)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        // The initialising resize matters, because the entries must start as null references and
        // not as whatever the memory held.
        lightmaps.resize_initialized(size_t(count));
        return lightmaps;
    }
    // By default the renderer has no realtime lightmap, so a test of the static indices is not
    // disturbed by the realtime shift.
    Renderer* MakeRenderer(uint16_t staticIndex, uint16_t realtimeIndex = kNoLightmapIndex)
    {
        GameObject* object = CreateGameObject("Lit", true, 0, "Transform", "MeshRenderer", nullptr);
        m_Made.push_back(object);
        auto* renderer = static_cast<Renderer*>(object->QueryComponentByType(*TypeOf<MeshRenderer>()));
        renderer->GetRendererDataWritable().lightmapIndex[0] = staticIndex;
        renderer->GetRendererDataWritable().lightmapIndex[1] = realtimeIndex;
        return renderer;
    }

    RecordingGfxDevice m_Device;
    // The scope object holds on to m_Device, so it has to be declared after it: it is then built
    // later and destroyed earlier.
    ScopedCurrentGfxDevice m_Current{m_Device};
    CorePlayerSettings m_PlayerSettings;
    std::vector<Object*> m_Made;
    Object* m_Previous = nullptr;
    bool m_MadeBuiltins = false;
};

TEST_F(LightmapSettingsTest, TheStoredFormReadsBackInFieldOrder)
{
    LightmapSettings& written = Make();
    Texture2D* texture = MakeTexture();
    dynamic_array<LightmapData> lightmaps = Lightmaps(2);
    // Only the second entry gets a texture, so a lost or swapped entry would show when the list is
    // read back.
    lightmaps[1].m_Lightmap = PPtr<Texture2D>(texture);
    written.SetLightmaps(lightmaps);
    written.SetLightmapsMode(kLightmapsModeSeparateDirectional);
    written.GetGISettings().m_AlbedoBoost = 2.5f;

    TypeTree tree;
    GenerateTypeTree(written, tree, 0);
    std::vector<std::string> fields;
    // Name and type are joined into one string per child, so a single comparison fixes the names,
    // the types and the order of the stored fields.
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_EnlightenSceneMapping:EnlightenSceneMapping",
                                                "m_LightProbes:PPtr<LightProbes>", "m_Lightmaps:vector",
                                                "m_LightmapsMode:int", "m_GISettings:GISettings",
                                                "m_RuntimeCPUUsage:int"}));
    // Raising either version means that the conversion cases below, which write 7 and 2 for the
    // current form, have to be looked at again.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 7);
    EXPECT_EQ(tree.Root().FindChildByPath("m_GISettings").GetNode().m_Version, 2);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, written, 0);
    LightmapSettings& read = Make();
    ReadObjectFromBuffer(read, bytes, 0);
    ASSERT_EQ(read.GetLightmaps().size(), 2u);
    EXPECT_EQ(read.GetLightmaps()[1].m_Lightmap.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(read.GetLightmapsMode(), kLightmapsModeSeparateDirectional);
    EXPECT_EQ(read.GetGISettings().m_AlbedoBoost, 2.5f);
    // Nothing in this test sets the CPU usage, so 25 is the default from Make.
    EXPECT_EQ(read.GetRuntimeCPUUsage(), 25);
}

TEST_F(LightmapSettingsTest, OlderVersionsAreConverted)
{
    // Each row stores one older form and names what must come out of reading it. The two version
    // columns are independent, so a row can exercise the conversion of the outer settings or of
    // the nested GI settings by itself.
    const struct
    {
        const char* name;
        int version, giVersion;
        bool writeDynamicEnvironment, dynamicEnvironment;
        int32_t storedMode;
        uint32_t expectedEnvironment;
        int expectedMode;
        bool expectedBaked, expectedRealtime;
    } cases[] = {
        {"GI v1, dynamic off: baked environment", 7, 1, true, false, 0, 1, 0, false, true},
        {"GI v1, dynamic on: realtime environment", 7, 1, true, true, 0, 0, 0, false, true},
        {"GI v1 without the bool: realtime environment", 7, 1, false, false, 0, 0, 0, false, true},
        {"settings v3: the mode becomes directional", 3, 2, false, false, 0, 0, 1, false, true},
        {"settings v1: baked on, realtime off", 1, 2, false, false, 2, 0, 1, true, false},
        {"v7 as stored", 7, 2, false, false, 2, 0, 2, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FormerLightmapSettings former;
        former.version = c.version;
        former.mode = c.storedMode;
        former.gi.version = c.giVersion;
        former.gi.writeDynamicEnvironment = c.writeDynamicEnvironment;
        former.gi.dynamicEnvironment = c.dynamicEnvironment;
        // Baked is stored off while realtime keeps its default of on. A row that expects false and
        // true therefore shows the flags as stored, and the settings version 1 row, which expects
        // true and false, shows that both were overridden.
        former.gi.baked = false;
        // The lambda is generic so that the helper can run the same Transfer with whichever
        // transfer type it needs.
        RenderingStoredForm old = WriteRenderingStoredForm(
            [&](auto& transfer) { TransferObjectRoot(transfer, former, "LightmapSettings"); });
        LightmapSettings& read = Make();
        SafeReadRenderingStoredForm(old, read);
        // Mode 1 is the baked environment and 0 the realtime one. The rows with GI version 2 store
        // no environment field at all, so their 0 is the value the settings already had.
        EXPECT_EQ(read.GetGISettings().m_EnvironmentLightingMode, c.expectedEnvironment);
        // Version 3 turns a stored 0 into 1 and version 1 turns a stored 2 into 1, while version 7
        // keeps its 2. The stored number is thus replaced for the old versions, whatever it was.
        EXPECT_EQ(read.GetLightmapsMode(), c.expectedMode);
        EXPECT_EQ(read.GetGISettings().m_EnableBakedLightmaps, c.expectedBaked);
        EXPECT_EQ(read.GetGISettings().m_EnableRealtimeLightmaps, c.expectedRealtime);
    }
}

TEST_F(LightmapSettingsTest, WithoutBakedLightmapsABakedEnvironmentIsWrittenAsRealtime)
{
    // Both values are tried because the baked environment may be replaced only when baked
    // lightmaps are off; with them on it has to survive the round trip.
    for (bool baked : {false, true})
    {
        SCOPED_TRACE(baked);
        LightmapSettings& written = Make();
        written.GetGISettings().m_EnvironmentLightingMode = 1;
        written.GetGISettings().m_EnableBakedLightmaps = baked;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBuffer(bytes, written, 0);
        // The replacement applies to the written bytes alone. Saving must not change the live
        // object, or switching baked lightmaps on again would find the user's choice gone.
        EXPECT_EQ(written.GetGISettings().m_EnvironmentLightingMode, 1u) << "memory keeps the choice";
        LightmapSettings& read = Make();
        ReadObjectFromBuffer(read, bytes, 0);
        EXPECT_EQ(read.GetGISettings().m_EnvironmentLightingMode, baked ? 1u : 0u);
    }
}

TEST_F(LightmapSettingsTest, DecodeValuesFollowTheColourSpace)
{
    // The first component is 5 in both colour spaces. The second is 1 for colour space 1 and 1 /
    // 2.2, about 0.4545, for colour space 0.
    const struct
    {
        int colorSpace;
        Vector4f expected;
    } cases[] = {{1, Vector4f(5.0f, 1.0f, 0.0f, 0.0f)}, {0, Vector4f(5.0f, 1.0f / 2.2f, 0.0f, 0.0f)}};
    for (const auto& c : cases)
    {
        m_PlayerSettings.m_ActiveColorSpace = c.colorSpace;
        const Vector4f value = LightmapSettings::GetRealtimeLightmapDecodeValues();
        EXPECT_FLOAT_EQ(value.x, c.expected.x) << c.colorSpace;
        EXPECT_FLOAT_EQ(value.y, c.expected.y) << c.colorSpace;
        EXPECT_EQ(value.z, 0.0f);
        EXPECT_EQ(value.w, 0.0f);
    }
    // The decode values are read from the current player settings through a static method, so it
    // has to cope with there being none.
    SetPlayerSettingsForTests(nullptr);
    EXPECT_FLOAT_EQ(LightmapSettings::GetRealtimeLightmapDecodeValues().y, 1.0f) << "no colour space set: linear";
    // The fixture's settings are put back because the rest of the test needs player settings
    // again.
    SetPlayerSettingsForTests(&m_PlayerSettings);

    // Without a lightmap the static decode vector is neutral.
    LightmapSettings& settings = Make();
    const Vector4f neutral = settings.GetLightmapDecodeValues();
    EXPECT_EQ(neutral.x, 1.0f);
    EXPECT_EQ(neutral.y, 1.0f);
}

TEST_F(LightmapSettingsTest, AMissingLightmapBindsTheBuiltinBlackTexture)
{
    // Without this check the comparisons below could pass by comparing one invalid ID with
    // another.
    ASSERT_TRUE(GetBlackTextureID().IsValid());
    LightmapSettings& settings = Make();
    Texture2D* texture = MakeTexture();
    // The three entries cover a texture that exists, a reference whose object does not, and a null
    // reference; the last two have to end the same way.
    dynamic_array<LightmapData> lightmaps = Lightmaps(3);
    lightmaps[0].m_Lightmap = PPtr<Texture2D>(texture);
    lightmaps[1].m_Lightmap = PPtr<Texture2D>::FromInstanceID(987654); // resolves to nothing
    settings.SetLightmaps(lightmaps);
    const LightmapRenderData& data = settings.GetRenderData();
    ASSERT_EQ(data.lightmaps.size(), 3u);
    EXPECT_EQ(data.lightmaps[0].lightmap, texture->GetTextureID());
    // The missing texture is replaced one by one and not per entry: lightmap 0 keeps its real
    // colour texture while its unset indirect texture becomes black.
    EXPECT_EQ(data.lightmaps[0].indirect, GetBlackTextureID());
    EXPECT_EQ(data.lightmaps[1].lightmap, GetBlackTextureID());
    EXPECT_EQ(data.lightmaps[2].lightmap, GetBlackTextureID());

    // Drawn: the node of lightmap 1 gets "LIGHTMAP_ON", the directional keyword of the mode and
    // the black texture in "nimbo_Lightmap".
    RenderNode node{};
    node.rendererData.lightmapIndex[0] = 1;
    node.rendererData.lightmapIndex[1] = kNoLightmapIndex;
    ShaderStateContext context;
    SetupNodeLightmaps(&data, node, context, m_Device);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLightmapOn));
    // The mode was never set, so the directional keyword follows from the combined directional
    // default.
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordDirLightmapCombined));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordDynamicLightmapOn));
    const BuiltinShaderTextureValue& bound = m_Device.GetBuiltinParamValues().GetTextureParam(kShaderTexLightmap);
    EXPECT_EQ(bound.textureID, GetBlackTextureID().m_ID);
    EXPECT_EQ(bound.dimension, 2);

    // An index past the lightmaps binds an empty pair; no lightmap at all clears the keywords.
    node.rendererData.lightmapIndex[0] = 7;
    SetupNodeLightmaps(&data, node, context, m_Device);
    // Only a missing texture inside the list is replaced by black. Index 7 lies past the three
    // entries, so there is no entry to read and ID 0 is bound.
    EXPECT_EQ(m_Device.GetBuiltinParamValues().GetTextureParam(kShaderTexLightmap).textureID, 0u);
    // The reserved index is also larger than the list but means that the node has no static
    // lightmap. The context still carries the keywords of the earlier draws, so the setter has to
    // switch them off and cannot just skip the node.
    node.rendererData.lightmapIndex[0] = kLightmapIndexDynamicReserved;
    SetupNodeLightmaps(&data, node, context, m_Device);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLightmapOn));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordDirLightmapCombined));
}

TEST_F(LightmapSettingsTest, ARealtimeLightmapBindsItsTexturesByModeAndTheLegacyWordDropsDirectionality)
{
    // Mode and legacy word act on different things. The mode decides which textures are bound, and
    // a legacy word of 2 removes the directional keywords while textures 8 and 9 stay bound, as
    // the last two rows show for one mode.
    const struct
    {
        int mode, legacy;
        bool combined, separate;
        uint32_t directionality, normal;
    } cases[] = {
        {kLightmapsModeNonDirectional, 1, false, false, 0, 0},
        {kLightmapsModeCombinedDirectional, 1, true, false, 8, 0},
        {kLightmapsModeSeparateDirectional, 1, false, true, 8, 9},
        {kLightmapsModeSeparateDirectional, 2, false, false, 8, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " legacy " << c.legacy);
        LightmapRenderData data;
        data.lightmapsMode = c.mode;
        data.legacyMode = c.legacy;
        // The three IDs differ so that each binding below can be traced to its member: 7 is the
        // lightmap, 8 the directionality and 9 the normal texture.
        data.realtimeLightmaps.push_back({TextureID(7), TextureID(8), TextureID(9)});
        // Each row gets its own device, which hides nothing of an earlier row: the expected 0 for
        // an unbound texture would fail on a leftover 8 or 9.
        RecordingGfxDevice device;
        RenderNode node{};
        node.rendererData.lightmapIndex[0] = kNoLightmapIndex;
        node.rendererData.lightmapIndex[1] = 0;
        ShaderStateContext context;
        // The static keyword is switched on beforehand, as a previous node could have left it, so
        // the check below proves that it is cleared and not merely never set.
        context.keywords.Enable(kKeywordLightmapOn);
        SetupNodeLightmaps(&data, node, context, device);
        EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLightmapOn));
        EXPECT_TRUE(context.keywords.IsEnabled(kKeywordDynamicLightmapOn));
        EXPECT_EQ(context.keywords.IsEnabled(kKeywordDirLightmapCombined), c.combined);
        EXPECT_EQ(context.keywords.IsEnabled(kKeywordDirLightmapSeparate), c.separate);
        const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        EXPECT_EQ(values.GetTextureParam(kShaderTexDynamicLightmap).textureID, 7u);
        EXPECT_EQ(values.GetTextureParam(kShaderTexDynamicDirectionality).textureID, c.directionality);
        EXPECT_EQ(values.GetTextureParam(kShaderTexDynamicNormal).textureID, c.normal);
    }
}

TEST_F(LightmapSettingsTest, AReaderKeepsTheRenderDataItStartedWith)
{
    LightmapSettings& settings = Make();
    settings.SetLightmaps(Lightmaps(2));
    // Acquiring takes a reference on the current data, which the reader has to give back with
    // Release.
    LightmapRenderData* held = settings.AcquireRenderData();
    // The data is shared at this point, so the settings must write to a copy. Changing it in place
    // would resize the list under a reader that is still drawing from it.
    settings.SetLightmaps(Lightmaps(5));
    settings.SetLightmapsMode(kLightmapsModeNonDirectional);
    EXPECT_EQ(held->lightmaps.size(), 2u);
    EXPECT_EQ(held->lightmapsMode, kLightmapsModeCombinedDirectional);
    EXPECT_NE(&settings.GetRenderData(), held);
    EXPECT_EQ(settings.GetRenderData().lightmaps.size(), 5u);
    // A count of 1 shows that the settings let go of the old data when they made their copy. The
    // reader's is the last reference, so the Release below ends the data's life.
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

TEST_F(LightmapSettingsTest, AnAddedSceneIsMergedWithItsIndicesShiftedAndCutOutAgain)
{
    constexpr int32_t kSceneA = 11, kSceneB = 12, kSceneC = 13;
    LightmapSettings& a = Make();
    a.SetLightmaps(Lightmaps(5));
    GetManagerContext().SetManager(kManagerLightmapSettings, &a);
    // Index 4 is the last of A's five lightmaps, the value closest to the ranges that are moved
    // later.
    Renderer* ofA = MakeRenderer(4);
    LightmapSettingsOnSceneLoaded(kSceneA, nullptr, 0, 0);

    LightmapSettings& b = Make();
    b.SetLightmaps(Lightmaps(3));
    std::vector<Object*> loadedB{&b};
    // Besides three real indices the list has the two reserved values. Shifted by 5 in sixteen
    // bits, 0xFFFF would wrap to 4 and 0xFFFE to 3, both of them valid lightmaps of A.
    for (uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(2), kNoLightmapIndex, kLightmapIndexDynamicReserved})
        loadedB.push_back(MakeRenderer(index));
    LightmapSettingsOnSceneLoaded(kSceneB, loadedB.data(), int(loadedB.size()), 1);
    std::vector<uint16_t> indices;
    // The first entry is the settings object, so the cast to Renderer is only right from index 1
    // on.
    for (size_t i = 1; i < loadedB.size(); ++i)
        indices.push_back(static_cast<Renderer*>(loadedB[i])->GetLightmapIndex(0));
    EXPECT_EQ(indices, (std::vector<uint16_t>{5, 6, 7, 0xFFFF, 0xFFFE}));
    EXPECT_EQ(a.GetLightmaps().size(), 8u);
    ASSERT_EQ(a.GetSceneRanges().size(), 2u);
    EXPECT_EQ(a.GetSceneRanges()[0], (LightmapSceneRange{kSceneA, 0, 5}));
    EXPECT_EQ(a.GetSceneRanges()[1], (LightmapSceneRange{kSceneB, 5, 3}));
    // The draws read the render data and not the stored list, so the merge has to bring both to
    // eight entries.
    EXPECT_EQ(a.GetRenderData().lightmaps.size(), 8u);

    LightmapSettings& c = Make();
    c.SetLightmaps(Lightmaps(2));
    Renderer* ofC = MakeRenderer(1);
    std::vector<Object*> loadedC{ofC, &c};
    LightmapSettingsOnSceneLoaded(kSceneC, loadedC.data(), int(loadedC.size()), 5);
    // C's index 1 comes to lie behind A's five and B's three lightmaps: 1 + 8 = 9.
    EXPECT_EQ(ofC->GetLightmapIndex(0), 9);

    // Cutting out B moves C's renderers down by B's count; A's stay.
    LightmapSettingsOnSceneUnloaded(kSceneB);
    // B's range covers 5 to 7, so indices from 8 on drop by 3: 9 becomes 6, and A's 4 lies below
    // the range and is untouched.
    EXPECT_EQ(ofC->GetLightmapIndex(0), 6);
    EXPECT_EQ(ofA->GetLightmapIndex(0), 4);
    ASSERT_EQ(a.GetSceneRanges().size(), 2u);
    EXPECT_EQ(a.GetSceneRanges()[1], (LightmapSceneRange{kSceneC, 5, 2}));
    EXPECT_EQ(a.GetLightmaps().size(), 7u);
    // Cutting out the last range shifts nothing.
    LightmapSettingsOnSceneUnloaded(kSceneC);
    // C's range was 5 and 6, so only indices from 7 on would move. Its renderer keeps 6 even
    // though five lightmaps remain, because the renderers of the unloaded scene itself are not
    // adjusted.
    EXPECT_EQ(ofC->GetLightmapIndex(0), 6);
    EXPECT_EQ(ofA->GetLightmapIndex(0), 4);
    EXPECT_EQ(a.GetLightmaps().size(), 5u);
}

TEST_F(LightmapSettingsTest, CuttingOutASceneMovesEveryLiveSceneRendererEvenOutsideTheRendererScene)
{
    constexpr int32_t kSceneA = 31, kSceneB = 32;
    LightmapSettings& a = Make();
    a.SetLightmaps(Lightmaps(2));
    GetManagerContext().SetManager(kManagerLightmapSettings, &a);
    LightmapSettingsOnSceneLoaded(kSceneA, nullptr, 0, 0);
    // An asset's renderer is persistent: its index belongs to no loaded scene.
    Renderer* asset = MakeRenderer(3);
    // Index 3 would fall into the range moved below, so only the persistent flag can be what keeps
    // it unchanged.
    asset->SetIsPersistent(true);

    LightmapSettings& b = Make();
    b.SetLightmaps(Lightmaps(2));
    Renderer* enabled = MakeRenderer(0);
    Renderer* disabled = MakeRenderer(1);
    // A disabled renderer and, below, one on an inactive object are still loaded and may be shown
    // later. Their indices must be moved now, or they would show the wrong lightmap once switched
    // on.
    disabled->SetEnabled(false);
    Renderer* inactive = MakeRenderer(1);
    inactive->GetGameObject().SetActive(false);
    Renderer* gone = MakeRenderer(0);
    std::vector<Object*> loadedB{&b, enabled, disabled, inactive, gone};
    LightmapSettingsOnSceneLoaded(kSceneB, loadedB.data(), int(loadedB.size()), 1);
    // Loading shifts by A's two lightmaps whether or not the renderer is shown: 1 + 2 = 3.
    EXPECT_EQ(disabled->GetLightmapIndex(0), 3);
    EXPECT_EQ(inactive->GetLightmapIndex(0), 3);
    // A renderer destroyed since leaves nothing behind for the shift to touch.
    GameObject* goneObject = &gone->GetGameObject();
    // The object has to leave m_Made before it is destroyed here, or TearDown would destroy it a
    // second time. The cast gives the search the list's element type.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), static_cast<Object*>(goneObject)));
    DestroyObjectChecked(goneObject, true);

    LightmapSettingsOnSceneUnloaded(kSceneA);
    // Removing A's range of 0 and 1 moves indices from 2 on down by 2, so 2 becomes 0 and 3
    // becomes 1. The persistent renderer keeps its 3.
    EXPECT_EQ(enabled->GetLightmapIndex(0), 0);
    EXPECT_EQ(disabled->GetLightmapIndex(0), 1);
    EXPECT_EQ(inactive->GetLightmapIndex(0), 1);
    EXPECT_EQ(asset->GetLightmapIndex(0), 3);
    // The flag is taken back so that TearDown destroys an ordinary scene object.
    asset->SetIsPersistent(false);
}

TEST_F(LightmapSettingsTest, AMergedSceneOfAnotherModeIsReportedAndTheCurrentModeStays)
{
    LightmapSettings& current = Make();
    current.SetLightmaps(Lightmaps(1));
    current.SetLightmapsMode(kLightmapsModeNonDirectional);
    GetManagerContext().SetManager(kManagerLightmapSettings, &current);
    LightmapSettings& loaded = Make();
    loaded.SetLightmaps(Lightmaps(1));
    loaded.SetLightmapsMode(kLightmapsModeCombinedDirectional);
    Object* objects[] = {&loaded};
    LogCapture log;
    LightmapSettingsOnSceneLoaded(3, objects, 1, 1);
    // The assertion stops the test when there is no entry, as the next lines index the first one.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "The loaded level has a different lightmaps mode than the current one. Current: "
                                     "Non-Directional. Loaded: Directional. Will use: Non-Directional.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(current.GetLightmapsMode(), kLightmapsModeNonDirectional);
    LightingEnvironment environment;
    // The value -1 is none of the modes used here, so the expected result can only have come from
    // Set.
    environment.lightmapsMode = -1;
    environment.Set();
    EXPECT_EQ(environment.lightmapsMode, kLightmapsModeNonDirectional) << "the renders take the active mode";
}

TEST_F(LightmapSettingsTest, LightmapsBeyondTheLimitAreRefusedAndNoRendererMoves)
{
    LightmapSettings& current = Make();
    // 600 and 65000 make 65600, above the limit of 65533. The limit keeps real indices below the
    // two reserved values 0xFFFE and 0xFFFF, which are 65534 and 65535.
    current.SetLightmaps(Lightmaps(600));
    GetManagerContext().SetManager(kManagerLightmapSettings, &current);
    LightmapSettings& loaded = Make();
    loaded.SetLightmaps(Lightmaps(65000));
    // Had the shift gone ahead, this renderer would have ended at 603 and pointed at a lightmap
    // that was never added.
    Renderer* renderer = MakeRenderer(3);
    Object* objects[] = {&loaded, renderer};
    LogCapture log;
    LightmapSettingsOnSceneLoaded(4, objects, 2, 1);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Can't append 65000 lightmaps, since that would exceed the 65533 lightmaps limit. ");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_EQ(current.GetLightmaps().size(), 600u);
    // The refusal leaves no trace in the current settings: the count stays at 600 and no scene
    // range is recorded.
    EXPECT_TRUE(current.GetSceneRanges().empty());
    EXPECT_EQ(renderer->GetLightmapIndex(0), 3) << "a refused scene's renderers keep their indices";
}

TEST_F(LightmapSettingsTest, TheNewActiveSceneTakesTheMergedLightmapsButKeepsItsMode)
{
    LightmapSettings& previous = Make();
    previous.SetLightmaps(Lightmaps(4));
    const LightmapRenderData::RealtimeLightmap realtime[] = {{TextureID(7), TextureID(8), TextureID(9)}};
    // The realtime textures live in the render data and not in the stored lightmap list, so they
    // need a handover of their own.
    previous.SetRealtimeLightmaps(realtime, 1);
    LightmapSettings& next = Make();
    // This differs from the default mode that the previous settings have, so copying the mode
    // along with the lightmaps would be noticed.
    next.SetLightmapsMode(kLightmapsModeNonDirectional);
    LightmapSettingsOnActiveSceneChanged(&previous, &next);
    EXPECT_EQ(next.GetLightmaps().size(), 4u);
    EXPECT_EQ(next.GetRenderData().lightmaps.size(), 4u);
    ASSERT_EQ(next.GetRenderData().realtimeLightmaps.size(), 1u);
    // The last member is checked so that an entry copied only in part would not pass.
    EXPECT_EQ(next.GetRenderData().realtimeLightmaps[0].normal, TextureID(9));
    EXPECT_EQ(next.GetLightmapsMode(), kLightmapsModeNonDirectional);
}
TEST_F(LightmapSettingsTest, RealtimeIndicesFollowTheSystemAtlasesAndTerrainsAndClusterRenderingAreTold)
{
    constexpr int32_t kSceneA = 21, kSceneB = 22;
    ShiftRecordingTerrainModule terrain;
    // The terrain module is a process-wide pointer and the recorder is a local, so the former
    // module is saved here and must be set again before the recorder goes out of scope.
    TerrainModuleInterface* const previousTerrain = GetTerrainModule();
    SetTerrainModule(&terrain);
    RecordingClusterInterface cluster;

    LightmapSettings& a = Make();
    a.SetLightmaps(Lightmaps(1));
    // A has one static lightmap but two system atlases, so the static and realtime shifts differ
    // and a mix-up of the two would show.
    FillLightmapTestMapping(a.GetEnlightenSceneMapping(), 2, 500);
    GetManagerContext().SetManager(kManagerLightmapSettings, &a);
    LightmapSettingsOnSceneLoaded(kSceneA, nullptr, 0, 0);
    ASSERT_EQ(a.GetEnlightenSceneMapping().GetSceneRanges().size(), 1u);

    LightmapSettings& b = Make();
    b.SetLightmaps(Lightmaps(1));
    FillLightmapTestMapping(b.GetEnlightenSceneMapping(), 1, 600);
    // Both indices start at 0 to become 0 + 1 and 0 + 2. The renderer is not the one named in B's
    // mapping, so its shift follows from being in the loaded list and not from a mapping record.
    Renderer* ofB = MakeRenderer(0, 0);
    Object* loaded[] = {&b, ofB};
    LightmapSettingsOnSceneLoaded(kSceneB, loaded, 2, 1);
    EXPECT_EQ(ofB->GetLightmapIndex(0), 1);
    EXPECT_EQ(ofB->GetLightmapIndex(1), 2) << "past A's two system atlases";
    EXPECT_EQ(a.GetEnlightenSceneMapping().GetSystemCount(), 3);

    // Cutting out A, in front of B, moves B's static and realtime indices back down.
    LightmapSettingsOnSceneUnloaded(kSceneA);
    EXPECT_EQ(ofB->GetLightmapIndex(0), 0);
    EXPECT_EQ(ofB->GetLightmapIndex(1), 0);
    // Loading A leaves no terrain call, as nothing stood in front of it. The scene form is used
    // for B's loaded objects, the other for everything behind A once A is cut out.
    EXPECT_EQ(terrain.calls, (std::vector<std::string>{"scene 2 1 2", "all 1 -1 2 -2"}));
    EXPECT_EQ(cluster.loadedScenes, (std::vector<int32_t>{kSceneA, kSceneB}));
    EXPECT_EQ(cluster.removedMappings, (std::vector<int32_t>{kSceneA}));
    SetTerrainModule(previousTerrain);
}
} // namespace
