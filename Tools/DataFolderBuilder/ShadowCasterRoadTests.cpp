// The frame's shadow casters: the builder writes a camera, a shadowed directional light and 100
// cubes; loaded as the player loads them and stepped through one frame of the player loop on a
// device that records nothing, the camera's cull holds one caster record for the light whose
// casters are exactly the casting cubes inside the light's caster volume, computed here from
// the same camera state, and the light's one shadow-map job takes those casters.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Rendering/ShadowMapSetup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
struct CasterRoadSeen
{
    int records = -1;
    int recordLight = -1;
    std::set<int> casters;
    std::set<int> expected;
    int planeCount = 0;
    int jobs = 0;
    std::set<int> jobCasters;
    std::set<int> nodes; // the renderers of the job's caster nodes
};
CasterRoadSeen g_CasterSeen;

bool CasterRoadBoxInside(const ShadowCasterCullingPlanes& planes, const AABB& box)
{
    for (int p = 0; p < planes.count; ++p)
    {
        const Vector3f& n = planes.planes[p].normal;
        const float reach =
            std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        if (planes.planes[p].GetDistanceToPoint(box.m_Center) + reach < 0.0f)
            return false;
    }
    return true;
}

void RecordCasterRender(Camera&, int)
{
    CullingResults* results = GetLastCameraCullingResults();
    if (results == nullptr || results->shadowCullData == nullptr)
        return;
    g_CasterSeen.records = int(results->shadowCullRecords.size());
    if (g_CasterSeen.records != 1)
        return;
    LightShadowCullRecord& record = *results->shadowCullRecords[0];
    WaitForFence(record.fences.fence);
    g_CasterSeen.recordLight = record.visibleLightIndex;
    const RendererList& list = results->parameters.renderers[kDynamicRenderers];
    const int offset = int(list.nodes - &GetRendererScene().GetRendererNode(0));
    const VisibleIndexList& kept = record.lists[kDynamicRenderers];
    for (int i = 0; i < kept.count; ++i)
        g_CasterSeen.casters.insert(kept.indices[i] + offset);

    ShadowCasterCullingPlanes planes;
    const VisibleLight& light = results->visibleLights.lights[size_t(record.visibleLightIndex)];
    CalculateLightShadowCasterPlanes(*results->shadowCullData, light, planes);
    g_CasterSeen.planeCount = planes.count;
    for (int i = 0; i < list.count; ++i)
    {
        const BaseRenderer* renderer = list.nodes[i].renderer;
        if (renderer != nullptr && renderer->GetShadowCastingMode() != 0 && CasterRoadBoxInside(planes, list.bounds[i]))
            g_CasterSeen.expected.insert(i + offset);
    }

    // The light's shadow-map job, as the render loop asks for it, on a device given here.
    MinMaxAABB casterBounds;
    for (int i = 0; i < kept.count; ++i)
    {
        const AABB& box = list.bounds[kept.indices[i]];
        const Vector3f lo = box.GetMin();
        const Vector3f hi = box.GetMax();
        MinMaxAABB& b = casterBounds;
        b.m_Min = Vector3f(std::min(b.m_Min.x, lo.x), std::min(b.m_Min.y, lo.y), std::min(b.m_Min.z, lo.z));
        b.m_Max = Vector3f(std::max(b.m_Max.x, hi.x), std::max(b.m_Max.y, hi.y), std::max(b.m_Max.z, hi.z));
    }
    ShadowMapDeviceCaps caps;
    caps.nativeShadowMaps = true;
    ShadowMapJob* job = PrepareShadowMap(*results, light, casterBounds, caps, ShadowMapQuality(), false);
    if (job == nullptr)
        return;
    ++g_CasterSeen.jobs;
    const VisibleIndexList& jobCasters = job->casterRecord->lists[kDynamicRenderers];
    for (int i = 0; i < jobCasters.count; ++i)
        g_CasterSeen.jobCasters.insert(jobCasters.indices[i] + offset);
    for (int n = 0; n < job->nodes.GetNodeCount(); ++n)
        for (int i = 0; i < list.count; ++i)
            if (list.nodes[i].renderer == job->nodes.GetNode(n).renderer)
                g_CasterSeen.nodes.insert(i + offset);
    ReleaseShadowMapJob(job);
}

class ShadowCasterRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-shadowcasterroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        DeletePersistentObjectsOf(
            {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<Mesh>(), TypeOf<PreloadData>()});
        TearDownLocalDisk();
    }
};
} // namespace

TEST_F(ShadowCasterRoadTest, OneFrameCullsExactlyTheCubesInsideTheLightsCasterVolume)
{
    ScopedCameraTestScreen screen(640, 480);
    BuilderMeshOptions cubeShape;
    cubeShape.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", cubeShape);
    DataFolderDescription description;
    constexpr int kCubes = 100;
    description.rootCount = 2 + kCubes;
    // The camera at the origin looks down +z; the light shines down and forward. The cubes lie
    // on a 10 x 10 grid from behind the camera to past the shadow distance, left to right.
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 10, 0)};
    description.rootRotations = {Quaternionf::identity(), EulerToQuaternion(Vector3f(1.1f, 0.3f, 0.0f))};
    for (int i = 0; i < kCubes; ++i)
    {
        description.rootPositions.push_back(Vector3f(float(i % 10) * 6.0f - 27.0f, float(i % 3) * 4.0f - 4.0f,
                                                     float(i / 10) * 9.0f - 20.0f));
        description.rootRotations.push_back(Quaternionf::identity());
    }
    description.assets = {cube};
    description.shaders.push_back(BuildPlainRoadShader());
    description.materials.push_back(R"({"name": "Plain", "shader": "Test/Plain"})");
    description.describedComponents = {
        {0, R"({"class": "Camera"})"},
        {1, Format(R"({"class": "Light", "m_Type": %d,
                      "m_Shadows": {"m_Type": %d}})", int(kLightDirectional), int(kShadowHard))}};
    for (int i = 0; i < kCubes; ++i)
    {
        description.describedComponents.push_back({2 + i, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
        description.describedComponents.push_back({2 + i, R"({"class": "MeshRenderer", "m_Materials": ["Plain"]})"});
    }
    const bool written = WriteDataFolder(m_Folder, description);
    DestroyObjectChecked(cube, true);
    ASSERT_TRUE(written);
    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);

    // Every seventh cube does not cast.
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(MeshRenderer::s_TypeRecord, renderers);
    ASSERT_EQ(renderers.size(), size_t(kCubes));
    for (size_t i = 0; i < renderers.size(); ++i)
        static_cast<MeshRenderer*>(renderers[i])->SetShadowCastingMode(i % 7 == 0 ? 0 : 1);

    const ShadowQualityHooks savedQuality = GetShadowQualityHooks();
    // The quality level's shadow distance: the cubes past it throw no shadow into view.
    GetShadowQualityHooks().shadowDistance = [] { return 40.0f; };
    GetShadowQualityHooks().shadows = [] { return 2; };
    g_CasterSeen = CasterRoadSeen();
    ReadyDeviceOnlyTestDevice device;
    RunCameraCullFrame(RecordCasterRender, &device);
    GetShadowQualityHooks() = savedQuality;

    EXPECT_EQ(g_CasterSeen.records, 1);
    EXPECT_EQ(g_CasterSeen.recordLight, 0);
    EXPECT_GT(g_CasterSeen.planeCount, 0);
    // Some cubes cast and some are culled: the volume decides.
    EXPECT_GT(g_CasterSeen.expected.size(), 5u);
    EXPECT_LT(g_CasterSeen.expected.size(), size_t(kCubes - kCubes / 7));
    EXPECT_EQ(g_CasterSeen.casters, g_CasterSeen.expected);
    EXPECT_EQ(g_CasterSeen.jobs, 1);
    EXPECT_EQ(g_CasterSeen.jobCasters, g_CasterSeen.expected);
    // The job's node queue holds exactly the culled cubes.
    EXPECT_EQ(g_CasterSeen.nodes, g_CasterSeen.expected);
}
