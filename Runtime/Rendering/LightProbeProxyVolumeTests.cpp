// Light probe proxy volumes: grid resolution from the box and density, the bounds by mode, the
// first switch to a custom box, the refresh modes, the device gate and the texture the manager's
// frame update fills, cell by cell in items of 64.
#include "Runtime/Rendering/LightProbeProxyVolume.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightProbesTestSupport.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureArrays.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
const bool s_ProxyVolumeClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// The interpolation double: red's constant term is the cell's x, green's the y, blue's the z, and
// every other coefficient its index; it records the start tetrahedron each call was handed and
// answers a new one per call.
std::mutex s_ProxySamplerMutex;
std::vector<std::pair<Vector3f, int>> s_ProxySamplerCalls;
int s_ProxySamplerNext = 1000;

void ProxyVolumeSamplerDouble(const Vector3f& position, int& tetrahedron, SphericalHarmonicsL2& out)
{
    {
        std::lock_guard<std::mutex> lock(s_ProxySamplerMutex);
        s_ProxySamplerCalls.emplace_back(position, tetrahedron);
        tetrahedron = s_ProxySamplerNext++;
    }
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < kSHCoefficientCount; ++i)
            out.GetCoefficient(channel, i) = float(i);
    out.GetCoefficient(0, 0) = position.x;
    out.GetCoefficient(1, 0) = position.y;
    out.GetCoefficient(2, 0) = position.z;
}

class ProxyVolumeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ProxyVolumeClassesAdded);
        EnsureObjectModelInitialized();
        CreateLightProbeProxyVolumeManager();
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supports3DTextures = true;
        caps.supportsTextureFormat[kTexFormatARGBFloat] = true;
        caps.shaderCaps = 50;
        GetLightProbeProxyVolumeSampler() = &ProxyVolumeSamplerDouble;
        s_ProxySamplerCalls.clear();
    }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
        EXPECT_EQ(GetLightProbeProxyVolumeManager().GetVolumeCount(), 0);
        GetGraphicsCaps() = m_SavedCaps;
        GetLightProbeProxyVolumeSampler() = nullptr;
    }

    LightProbeProxyVolume& MakeVolume()
    {
        GameObject* object = CreateGameObject("Volume", true, 0, "Transform", "LightProbeProxyVolume", nullptr);
        m_Made.push_back(object);
        return *static_cast<LightProbeProxyVolume*>(object->QueryComponentByType(*TypeOf<LightProbeProxyVolume>()));
    }
    static Transform& TransformOf(Component& component)
    {
        return *static_cast<Transform*>(component.GetGameObject().FindTransform());
    }
    // A mesh renderer using the proxy volume on the volume's own object, over a box mesh.
    MeshRenderer& AddRenderer(LightProbeProxyVolume& volume, const Vector3f& minimum, const Vector3f& maximum)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Made.push_back(mesh);
        const Vector3f positions[] = {minimum, Vector3f(maximum.x, minimum.y, minimum.z), maximum};
        FillTestMesh(*mesh, 3, 1u << kShaderChannelVertex, {{{0, 1, 2}}});
        mesh->SetVertices(positions, 3);
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        GameObject& object = volume.GetGameObject();
        AddComponentsByName(object, "MeshFilter", "MeshRenderer", nullptr);
        static_cast<MeshFilter*>(object.QueryComponentByType(MeshFilter::s_TypeRecord))->SetSharedMesh(mesh->GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(object.QueryComponentByType(MeshRenderer::s_TypeRecord));
        renderer->SetLightProbeUsage(2);
        return *renderer;
    }
    // Probes of one tetrahedron over corners, made the scene's through new lightmap settings in
    // the manager context; the test puts back the manager they replaced.
    struct SceneProbes
    {
        LightProbes* probes;
        LightmapSettings* settings;
        Object* previous;
    };
    SceneProbes InstallSceneProbes(const Vector3f (&corners)[4],
                                   const dynamic_array<SphericalHarmonicsL2>& coefficients)
    {
        auto* probes = static_cast<LightProbes*>(
            Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Made.push_back(probes);
        probes->SetData(MakeOneTetrahedronProbeData(corners), coefficients,
                        dynamic_array<LightProbeOcclusion>(kMemTempAlloc));
        auto* settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        m_Made.push_back(settings);
        settings->SetLightProbes(probes);
        Object* previous = GetManagerFromContext(kManagerLightmapSettings);
        GetManagerContext().SetManager(kManagerLightmapSettings, settings);
        return {probes, settings, previous};
    }

    GraphicsCaps m_SavedCaps;
    std::vector<Object*> m_Made;
};

TEST(ProxyVolumeResolution, NearestPowerOfTwoOfTheDensityScaledSize)
{
    struct Case
    {
        float size;
        float density;
        uint32_t expected;
    };
    // n = int(size x density + 0.5): 3 lies between 2 and 4 (the larger), 5 is nearer 4, 6 again
    // between; the density is clamped to [0.01, 1].
    for (const Case& c : {Case{12, 0.25f, 4}, Case{20, 0.25f, 4}, Case{24, 0.25f, 8}, Case{0, 0.25f, 1},
                          Case{4, 0.25f, 1}, Case{12, 5.0f, 16}, Case{100, 0.0f, 1}, Case{7, 1.0f, 8}})
        EXPECT_EQ(LightProbeProxyVolume::ComputeAutomaticResolution(c.size, c.density), c.expected)
            << c.size << " at " << c.density;
}

TEST_F(ProxyVolumeTest, CustomBoxGivesAutomaticGridAndTheTextureItNeeds)
{
    LightProbeProxyVolume& volume = MakeVolume();
    volume.SetBoundingBoxSize(Vector3f(12, 20, 24));
    volume.SetBoundingBoxMode(LightProbeProxyVolume::kCustom);
    GetLightProbeProxyVolumeManager().Update(true);
    EXPECT_EQ(volume.GetGridResolution(0), 4u);
    EXPECT_EQ(volume.GetGridResolution(1), 4u);
    EXPECT_EQ(volume.GetGridResolution(2), 8u);

    Texture3D* texture = volume.GetTexture(volume.GetCurrentTextureIndex());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 4);
    EXPECT_EQ(texture->GetDepth(), 8);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGBFloat);
    EXPECT_STREQ(texture->GetName(), "LPPV_SHCoefficients");
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(volume.GetCurrentTextureIndex(), 1);

    const auto& records = GetLightProbeProxyVolumeManager().GetRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].textureID, int32_t(texture->GetTextureID().m_ID));
    EXPECT_FLOAT_EQ(records[0].texelWidth, 1.0f / 16.0f);
    EXPECT_TRUE(records[0].localSpace);
    // Cell-corner mode widens each axis by n / (n - 1).
    EXPECT_FLOAT_EQ(records[0].bounds.m_Extent.x, 6.0f * 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(records[0].bounds.m_Extent.z, 12.0f * 8.0f / 7.0f);

    // A huge box at full density is capped at 32 per axis.
    volume.SetBoundingBoxSize(Vector3f(400, 1, 1));
    volume.SetProbeDensity(1.0f);
    GetLightProbeProxyVolumeManager().Update(true);
    EXPECT_EQ(volume.GetGridResolution(0), 32u);
    EXPECT_EQ(volume.GetTexture(volume.GetCurrentTextureIndex())->GetDataWidth(), 128);
}

TEST_F(ProxyVolumeTest, WithoutRenderersTheBoxIsAUnitBoxAroundTheVolume)
{
    LightProbeProxyVolume& volume = MakeVolume();
    TransformOf(volume).SetPosition(Vector3f(3, 4, 5));
    volume.UpdateBounds();
    EXPECT_EQ(volume.GetBounds().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(volume.GetBounds().m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(volume.GetWorldBounds().m_Center, Vector3f(3, 4, 5));

    volume.SetBoundingBoxMode(LightProbeProxyVolume::kAutomaticWorld);
    volume.UpdateBounds();
    EXPECT_EQ(volume.GetBounds().m_Center, Vector3f(3, 4, 5));
    EXPECT_EQ(volume.GetBounds().m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(volume.IsLocalSpace());
}

TEST_F(ProxyVolumeTest, FirstSwitchToCustomAdoptsTheAutomaticLocalBounds)
{
    LightProbeProxyVolume& volume = MakeVolume();
    TransformOf(volume).SetPosition(Vector3f(10, 0, 0));
    AddRenderer(volume, Vector3f(-1, 0, 2), Vector3f(3, 2, 4));
    volume.UpdateBounds();
    EXPECT_EQ(volume.GetBounds().m_Center, Vector3f(1, 1, 3));
    EXPECT_EQ(volume.GetBounds().m_Extent, Vector3f(2, 1, 1));

    volume.SetBoundingBoxMode(LightProbeProxyVolume::kCustom);
    volume.UpdateBounds();
    EXPECT_EQ(volume.GetBoundingBoxSize(), Vector3f(4, 2, 2));
    EXPECT_EQ(volume.GetBoundingBoxOrigin(), Vector3f(1, 1, 3));
    EXPECT_EQ(volume.GetBounds().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(volume.GetWorldBounds().m_Center, Vector3f(11, 1, 3));

    // Later switches keep the custom box.
    volume.SetBoundingBoxSize(Vector3f(8, 8, 8));
    volume.SetBoundingBoxMode(LightProbeProxyVolume::kAutomaticLocal);
    volume.SetBoundingBoxMode(LightProbeProxyVolume::kCustom);
    volume.UpdateBounds();
    EXPECT_EQ(volume.GetBoundingBoxSize(), Vector3f(8, 8, 8));
}

TEST_F(ProxyVolumeTest, OnRequestRefreshMovesTheRecordButNotTheTexture)
{
    LightProbeProxyVolume& volume = MakeVolume();
    volume.SetRefreshMode(LightProbeProxyVolume::kRefreshViaScripting);
    LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
    manager.Update(true); // new volumes start dirty
    ASSERT_EQ(s_ProxySamplerCalls.size(), 1u);
    const int textureIndex = volume.GetCurrentTextureIndex();

    TransformOf(volume).SetPosition(Vector3f(0, 7, 0));
    manager.Update(true);
    EXPECT_EQ(s_ProxySamplerCalls.size(), 1u);
    EXPECT_EQ(volume.GetCurrentTextureIndex(), textureIndex);
    EXPECT_EQ(volume.GetWorldBounds().m_Center, Vector3f(0, 7, 0));
    ASSERT_EQ(manager.GetRecords().size(), 1u);
    EXPECT_FLOAT_EQ(manager.GetRecords()[0].worldToVolume.MultiplyPoint3(Vector3f(0, 7, 0)).y, 0.0f);

    // Probes changing do not refill it either; the script's request does, into the other texture.
    GetEngineEventCallbacks().lightProbesChanged.Invoke();
    manager.Update(true);
    EXPECT_EQ(s_ProxySamplerCalls.size(), 1u);
    volume.RequestUpdate();
    manager.Update(true);
    ASSERT_EQ(s_ProxySamplerCalls.size(), 2u);
    EXPECT_EQ(s_ProxySamplerCalls[1].first, Vector3f(0, 7, 0));
    EXPECT_NE(volume.GetCurrentTextureIndex(), textureIndex);

    // In automatic refresh mode a move refills it, and so does a probe change.
    volume.SetRefreshMode(LightProbeProxyVolume::kRefreshAutomatic);
    manager.Update(true);
    const size_t before = s_ProxySamplerCalls.size();
    TransformOf(volume).SetPosition(Vector3f(0, 8, 0));
    manager.Update(true);
    EXPECT_EQ(s_ProxySamplerCalls.size(), before + 1);
    manager.Update(true);
    EXPECT_EQ(s_ProxySamplerCalls.size(), before + 1);
    GetEngineEventCallbacks().lightProbesChanged.Invoke();
    manager.Update(true);
    EXPECT_EQ(s_ProxySamplerCalls.size(), before + 2);
}

TEST_F(ProxyVolumeTest, NoTextureWithoutDeviceSupportOrSceneProbes)
{
    struct Case
    {
        const char* what;
        bool threeD;
        bool sceneProbes;
        int shaderCaps;
    };
    for (const Case& c : {Case{"no 3D textures", false, true, 50}, Case{"no probes in the scene", true, false, 50},
                          Case{"shader level below 4.0", true, true, 35}})
    {
        GetGraphicsCaps().supports3DTextures = c.threeD;
        GetGraphicsCaps().shaderCaps = c.shaderCaps;
        LightProbeProxyVolume& volume = MakeVolume();
        GetLightProbeProxyVolumeManager().Update(c.sceneProbes);
        EXPECT_FALSE(GetLightProbeProxyVolumeManager().AreUpdatesEnabled()) << c.what;
        EXPECT_EQ(volume.GetTexture(0), nullptr) << c.what;
        EXPECT_EQ(volume.GetTexture(1), nullptr) << c.what;
        for (const LightProbeProxyVolumeRecord& record : GetLightProbeProxyVolumeManager().GetRecords())
            EXPECT_EQ(record.textureID, 0) << c.what;
        EXPECT_TRUE(s_ProxySamplerCalls.empty()) << c.what;
        volume.SetEnabled(false);
    }
}

// 4 x 4 x 8 = 128 cells in two items of 64, on worker threads: each item's first search starts at the renderer's
// cached tetrahedron, every later one where the previous search ended; the texels hold the cell's
// red, green and blue coefficients in their blocks.
TEST_F(ProxyVolumeTest, CellsAreSampledInItemsOf64IntoTheirTexels)
{
    LightProbeProxyVolume& volume = MakeVolume();
    MeshRenderer& renderer = AddRenderer(volume, Vector3f(0, 0, 0), Vector3f(12, 12, 24));
    renderer.GetRendererDataWritable().lightProbeTetIndex = 7;
    volume.SetProbePositionMode(LightProbeProxyVolume::kCellCenter);
    // The items run on worker threads.
    InitializeJobSystem(3);
    GetLightProbeProxyVolumeManager().Update(true);
    ShutdownJobSystem();
    ASSERT_EQ(volume.GetGridResolution(0), 4u);
    ASSERT_EQ(volume.GetGridResolution(2), 8u);
    ASSERT_EQ(s_ProxySamplerCalls.size(), 128u);

    std::vector<std::pair<Vector3f, int>> calls = s_ProxySamplerCalls;
    int itemStarts = 0;
    for (const auto& call : calls)
        if (call.second == 7)
            ++itemStarts;
    EXPECT_EQ(itemStarts, 2);
    for (const auto& call : calls)
        EXPECT_TRUE(call.second == 7 || call.second >= 1000);

    Texture3D* texture = volume.GetTexture(volume.GetCurrentTextureIndex());
    ASSERT_NE(texture, nullptr);
    const auto* texels = reinterpret_cast<const float*>(texture->GetImageData());
    // Cell (1, 2, 3): centre of the cell in a 12 x 12 x 24 box from the origin, 3 units a cell.
    const int x = 1, y = 2, z = 3;
    const Vector3f centre(3.0f * 1.5f, 3.0f * 2.5f, 3.0f * 3.5f);
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* texel = texels + ((size_t(z) * 4 + y) * 16 + x + channel * 4) * 4;
        EXPECT_FLOAT_EQ(texel[0], 3.0f) << channel;
        EXPECT_FLOAT_EQ(texel[1], 1.0f) << channel;
        EXPECT_FLOAT_EQ(texel[2], 2.0f) << channel;
        EXPECT_FLOAT_EQ(texel[3], centre[channel] - 6.0f) << channel;
    }
}

TEST_F(ProxyVolumeTest, LoadedValuesAreClampedAndScriptSettersAreNot)
{
    LightProbeProxyVolume& volume = MakeVolume();
    volume.SetRefreshMode(2);
    volume.SetResolutionX(64);
    volume.SetProbeDensity(3.0f);
    volume.CheckConsistency();
    EXPECT_EQ(volume.GetResolutionX(), 32u);
    EXPECT_FLOAT_EQ(volume.GetProbeDensity(), 1.0f);
    EXPECT_EQ(volume.GetRefreshMode(), 2);
}
} // namespace

namespace
{
// A renderer using a proxy volume on the volume's object gets the volume's index in its node and
// keeps its usage; once the volume is disabled it falls back to blended probes.
TEST_F(ProxyVolumeTest, NodesOfRenderersOnTheVolumeTakeItsIndex)
{
    LightProbeProxyVolume& first = MakeVolume();
    LightProbeProxyVolume& volume = MakeVolume();
    MeshRenderer& renderer = AddRenderer(volume, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    GetLightProbeProxyVolumeManager().Update(true);
    ASSERT_EQ(GetLightProbeProxyVolumeManager().GetRecords().size(), 2u);
    auto usageOf = [](const RenderNode& node) {
        return (node.rendererData.rendererFlags & kRendererLightProbeMask) >> kRendererLightProbeShift;
    };
    {
        RenderNode node;
        RenderNode::CopyRendererData(renderer, 0.0f, node);
        RenderNode::SetupLighting(renderer, node);
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, 1);
        EXPECT_EQ(usageOf(node), 2u);
    }
    volume.SetEnabled(false);
    {
        RenderNode node;
        RenderNode::CopyRendererData(renderer, 0.0f, node);
        RenderNode::SetupLighting(renderer, node);
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, -1);
        EXPECT_EQ(usageOf(node), 1u);
    }
    EXPECT_EQ(first.GetManagerIndex(), 0);
}
} // namespace

namespace
{
// The scene's own probes: red at x = -10, blue on the face at x = +10. A 4 x 1 x 1 volume along
// x samples them through the real search: red dominates the cells at one end, blue at the other,
// and the constant terms land in the fourth component of each channel's texel.
TEST_F(ProxyVolumeTest, CellsReadTheSceneProbesRedAtOneEndAndBlueAtTheOther)
{
    GetLightProbeProxyVolumeSampler() = nullptr;
    const Vector3f corners[4] = {{-10, 0, 0}, {10, -10, -10}, {10, 10, -10}, {10, 0, 10}};
    const SceneProbes installed = InstallSceneProbes(corners, MakeRedToBlueProbeCoefficients());
    ASSERT_TRUE(installed.settings->HasLightProbes());

    LightProbeProxyVolume& volume = MakeVolume();
    volume.SetBoundingBoxSize(Vector3f(8, 1, 1));
    volume.SetBoundingBoxMode(LightProbeProxyVolume::kCustom);
    volume.SetResolutionMode(LightProbeProxyVolume::kResolutionCustom);
    volume.SetResolutionX(4);
    volume.SetResolutionY(1);
    volume.SetResolutionZ(1);
    volume.SetProbePositionMode(LightProbeProxyVolume::kCellCenter);
    GetLightProbeProxyVolumeManager().Update();
    GetManagerContext().SetManager(kManagerLightmapSettings, installed.previous);

    Texture3D* texture = volume.GetTexture(volume.GetCurrentTextureIndex());
    ASSERT_NE(texture, nullptr);
    const auto* texels = reinterpret_cast<const float*>(texture->GetImageData());
    // Cell x at x = -3, -1, 1, 3: red weight (10 - x) / 20. Texel of channel c: x + 4c.
    for (int x = 0; x < 4; ++x)
    {
        const float position = -3.0f + 2.0f * float(x);
        const float red = texels[(x + 0) * 4 + 3];
        const float blue = texels[(x + 8) * 4 + 3];
        EXPECT_NEAR(red, (10.0f - position) / 20.0f, 1e-4f) << x;
        EXPECT_NEAR(blue, (10.0f + position) / 20.0f, 1e-4f) << x;
        EXPECT_NEAR(texels[(x + 4) * 4 + 3], 0.0f, 1e-6f) << x;
    }
    EXPECT_GT(texels[0 * 4 + 3], texels[8 * 4 + 3]);
    EXPECT_LT(texels[3 * 4 + 3], texels[11 * 4 + 3]);
}
} // namespace

namespace
{
// Node preparation finds every probe-lit renderer's light-probe cell, on the preparation jobs for
// the nodes they make and on the main thread for the renderers handed back to it, and stores it
// back in the renderer, where its next search starts. Its own suite: the thread-sanitizer suite
// runs it.
class NodeProbeCellTest : public ProxyVolumeTest
{
protected:
    MeshRenderer& MakePlacedRenderer(Mesh& mesh, const Vector3f& position)
    {
        GameObject* object = CreateGameObject("Probe lit", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Made.push_back(object);
        static_cast<Transform*>(object->FindTransform())->SetPosition(position);
        static_cast<MeshFilter*>(object->QueryComponentByType(MeshFilter::s_TypeRecord))->SetSharedMesh(mesh.GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(object->QueryComponentByType(MeshRenderer::s_TypeRecord));
        renderer->SetLightProbeUsage(1);
        return *renderer;
    }
};

TEST_F(NodeProbeCellTest, PreparedNodesFindTheirCellAndStoreItInTheRenderer)
{
    const Vector3f corners[4] = {{-10, 0, 0}, {10, -10, -10}, {10, 10, -10}, {10, 0, 10}};
    const SceneProbes installed = InstallSceneProbes(corners, MakeConstantProbeCoefficients(4, 1, 1, 1));
    LightProbes* probes = installed.probes;

    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Made.push_back(mesh);
    const Vector3f triangle[] = {Vector3f(-0.1f, -0.1f, 0), Vector3f(0.1f, -0.1f, 0), Vector3f(0, 0.1f, 0)};
    FillTestMesh(*mesh, 3, 1u << kShaderChannelVertex, {{{0, 1, 2}}});
    mesh->SetVertices(triangle, 3);
    mesh->RecalculateBounds();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    mesh->UpdateDeviceBuffers();

    // Inside the tetrahedron (cell 0), and beyond the face at x = +10 (its outer cell); every
    // third renderer left dirty, so that the main thread makes its node.
    const int count = 600;
    std::vector<SceneNode> scene(count);
    std::vector<int> visible;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < count; ++i)
    {
        const bool outside = i % 2 == 1;
        MeshRenderer& renderer = MakePlacedRenderer(*mesh, outside ? Vector3f(14, 0, 0) : Vector3f(0, 0, 0));
        if (i % 3 != 0)
            renderer.GetWorldAABB();
        if (i == 4)
        {
            // A fixed probe keeps its index.
            renderer.GetRendererDataWritable().rendererFlags |= kRendererFixedLightProbeTet;
            renderer.GetRendererDataWritable().lightProbeTetIndex = 3;
        }
        scene[size_t(i)].renderer = &renderer;
        visible.push_back(i);
        renderers.push_back(&renderer);
    }
    int outerCell = -1;
    {
        float weights[4], t = 0.0f;
        int cell = -1;
        probes->GetTetrahedronWeights(Vector3f(14, 0, 0), cell, weights, t);
        outerCell = cell;
    }
    ASSERT_GT(outerCell, 0);

    InitializeJobSystem(3);
    // A shadow-caster queue does no lighting: nothing is searched or stored.
    RenderNodeQueue casters;
    ASSERT_EQ(PrepareNodesOfList(casters, scene.data(), visible.data(), count, 0, 3), count);
    EXPECT_EQ(renderers[0]->GetRendererData().lightProbeTetIndex, -1);
    RenderNodeQueue queue;
    ASSERT_EQ(PrepareNodesOfList(queue, scene.data(), visible.data(), count, kRenderNodePrepareLighting, 3), count);
    ShutdownJobSystem();
    GetManagerContext().SetManager(kManagerLightmapSettings, installed.previous);

    for (int n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        const auto* renderer = static_cast<const MeshRenderer*>(node.renderer);
        const int i = int(std::find(renderers.begin(), renderers.end(), renderer) - renderers.begin());
        ASSERT_LT(i, count);
        const int stored = renderer->GetRendererData().lightProbeTetIndex;
        if (i == 4)
        {
            EXPECT_EQ(stored, 3) << "fixed probe";
            continue;
        }
        const int expected = i % 2 == 1 ? outerCell : 0;
        EXPECT_EQ(node.lightProbeSample.tetrahedronIndex, expected) << i;
        EXPECT_EQ(stored, expected) << i;
        const float* w = node.lightProbeSample.weights;
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-5f) << i;
        if (i % 2 == 0)
            EXPECT_NEAR(w[0], 0.5f, 1e-5f) << "halfway from the apex at x = -10 to the face at x = +10";
        else
            EXPECT_EQ(w[3], 0.0f) << "an outer cell weighs three probes";
    }
}
} // namespace
