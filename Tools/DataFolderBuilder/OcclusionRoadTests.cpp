// Baked occlusion through the player's path: the builder writes two rooms (A with the camera, B
// behind a wall), their baked occlusion data in the runtime's layout and a closed portal in the
// wall; loaded through the persistent manager and stepped through the player loop, the frame's cull
// leaves room B's static and dynamic renderers out (and a culling group's sphere there), and once
// the test opens the portal the next frame sees them. A baked object whose renderer is missing keeps a placeholder node. With a
// shadowed sun, room B's casters throw no shadow into view and are left out of the light's
// casters while a caster out of view whose shadow falls on room A's floor stays; a camera outside
// the baked cells fails the query and the planes cull the casters again.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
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
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct OcclusionFrameSeen
{
    int cameras = 0;
    bool usedOcclusion = false;
    std::set<const BaseRenderer*> visible;
};
OcclusionFrameSeen g_OcclusionSeen;

void RecordOcclusionRender(Camera&, int)
{
    ++g_OcclusionSeen.cameras;
    const CullingResults* results = GetLastCameraCullingResults();
    if (results == nullptr)
        return;
    g_OcclusionSeen.usedOcclusion = results->useOcclusion != 0;
    for (int list : {int(kStaticRenderers), int(kDynamicRenderers)})
    {
        const VisibleIndexList& visible = results->visibleLists[list];
        for (int i = 0; i < visible.count; ++i)
            g_OcclusionSeen.visible.insert(results->parameters.renderers[list].nodes[visible.indices[i]].renderer);
    }
}

struct OcclusionCastersSeen
{
    int records = -1;
    bool usedOcclusion = false;
    bool hadQuery = false;
    bool queryFailed = false;
    std::set<int> staticCasters;
};
OcclusionCastersSeen g_OcclusionCastersSeen;

void RecordOcclusionCasters(Camera&, int)
{
    CullingResults* results = GetLastCameraCullingResults();
    if (results == nullptr)
        return;
    g_OcclusionCastersSeen.records = int(results->shadowCullRecords.size());
    if (results->shadowCullRecords.size() != 1)
        return;
    LightShadowCullRecord& record = *results->shadowCullRecords[0];
    WaitForFence(record.fences.fence);
    g_OcclusionCastersSeen.usedOcclusion = results->useOcclusion != 0;
    g_OcclusionCastersSeen.hadQuery = record.occlusionQuery != nullptr;
    g_OcclusionCastersSeen.queryFailed = record.occlusionFailed != 0;
    const VisibleIndexList& casters = record.lists[kStaticRenderers];
    for (int i = 0; i < casters.count; ++i)
        g_OcclusionCastersSeen.staticCasters.insert(casters.indices[i]);
}

// The scene entry of the bake and the settings' scene GUID, which must match.
constexpr OcclusionGUID kSceneGUID{{0x0CC1u, 0x5CE7u, 0x1u, 0x2u}};
constexpr const char* kSceneGUIDText = "[3265, 23783, 1, 2]";

OcclusionBox BakedBox(const Vector3f& p)
{
    return {p - Vector3f(1, 1, 1), p + Vector3f(1, 1, 1)};
}

class OcclusionRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        GetManagerContext().InitializeTypes(); // as start-up does before loading managers
        if (GetOcclusionCullingInterface() == nullptr)
        {
            CreateOcclusionInterface();
            m_CreatedInterface = true;
        }
        SetUpLocalDisk(TemporaryPath("nimbo-occlusionroad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        DeletePersistentObjectsOf(
            {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<Mesh>(), TypeOf<PreloadData>()});
        // The scene's settings are gone: the next camera rebuilds an empty static part.
        GetRendererScene().InvalidateStaticNodes();
        GetRendererScene().BeginCameraRender();
        TearDownLocalDisk();
        if (m_CreatedInterface)
            DestroyOcclusionInterface();
    }

    // One player-loop frame with the camera cull of the player's start-up.
    void Frame(void (*render)(Camera&, int) = RecordOcclusionRender)
    {
        g_OcclusionSeen = OcclusionFrameSeen();
        g_OcclusionCastersSeen = OcclusionCastersSeen();
        ReadyDeviceOnlyTestDevice device;
        RunCameraCullFrame(render, &device);
    }

    bool m_CreatedInterface = false;
};
} // namespace

TEST_F(OcclusionRoadTest, TheWallHidesRoomBUntilThePortalIsOpenedAndAMissingRendererKeepsAPlaceholder)
{
    ScopedCameraTestScreen screen(640, 480);
    Mesh* quad = MakeBuilderMesh("Quad");
    DataFolderDescription description;
    // 0 camera (room A, looking down +z), 1 quad in A, 2 and 3 quads in B, 4 the wall, 5 the
    // portal in it, 6 a dynamic quad in B.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0),   Vector3f(0, 0, 5),  Vector3f(1, 0, 20),
                                             Vector3f(-1, 0, 22), Vector3f(0, 0, 10), Vector3f(0, 0, 10),
                                             Vector3f(2, 0, 25)};
    description.rootCount = int(positions.size());
    description.rootPositions = positions;
    description.assets = {quad};
    description.shaders.push_back(BuildPlainRoadShader());
    description.materials.push_back(R"({"name": "Plain", "shader": "Test/Plain"})");
    description.describedComponents = {
        {0, R"({"class": "Camera"})"},
        {5, R"({"class": "OcclusionPortal", "m_Open": false, "m_Center": [0, 0, 0], "m_Size": [1, 1, 1]})"},
        {0, R"({"class": "OcclusionArea", "m_Center": [0, 0, 10], "m_Size": [20, 10, 40], "m_IsViewVolume": true})"}};
    for (int root : {1, 2, 3, 4, 6})
    {
        description.describedComponents.push_back({root, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
        description.describedComponents.push_back({root, R"({"class": "MeshRenderer", "m_Materials": ["Plain"]})"});
    }

    OcclusionBakeDescription bake;
    // Baked objects: 0 quad A, 1 wall, 2 a renderer the scene no longer has, 3 and 4 room B's quads.
    bake.objects = {BakedBox(positions[1]), BakedBox(positions[4]), BakedBox(Vector3f(0, 0, 7)),
                              BakedBox(positions[2]), BakedBox(positions[3])};
    bake.userIds = {0, 1, 2, 3, 4};
    bake.cells = {{{-10, -5, -10}, {10, 5, 10}}, {{-10, -5, 10}, {10, 5, 30}}};
    bake.portals = {{0, {{-1, -1, 9.5f}, {1, 1, 10.5f}}}};
    bake.cellObjects = {{0, 1, 2}, {1, 3, 4}};
    bake.cellCells = {{}, {}};
    bake.portalObjects = {{{3, 4}, {0, 2}}};
    bake.portalCells = {{{1}, {0}}};
    OcclusionCullingData* bakedData = MakeBuilderOcclusionData(&bake, {0, 5, 0, 1, kSceneGUID});
    ASSERT_NE(bakedData, nullptr);
    description.levelObjects = {bakedData};
    description.occlusionSettings = Format(
        R"({"m_SceneGUID": %s, "m_OcclusionCullingData": "OcclusionCullingData",
            "m_StaticRenderers": ["Root 1", "Root 4", null, "Root 2", "Root 3"], "m_Portals": ["Root 5"]})",
        kSceneGUIDText);
    const bool written = WriteDataFolder(m_Folder, description);
    DestroyObjectChecked(quad, true);
    DestroyObjectChecked(bakedData, true);
    ASSERT_TRUE(written);
    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);
    const OcclusionCullingSettings* settings = GetOcclusionCullingSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->m_OcclusionCullingData.GetInstanceID(), 0);
    const OcclusionCullingData* data = settings->m_OcclusionCullingData;
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetBlob(), nullptr);
    // A culling group on the camera with a sphere in each room, as a script's array would hold them.
    ExecutePendingRuntimeStaticInitializers();
    ASSERT_NE(GetCullingGroupManager(), nullptr);
    dynamic_array<Object*> cameras(kMemTempAlloc);
    Object::FindObjectsOfType(Camera::s_TypeRecord, cameras);
    ASSERT_EQ(cameras.size(), 1u);
    std::vector<Sphere> spheres = {Sphere(positions[1], 0.5f), Sphere(positions[2], 0.5f)};
    CullingGroup group;
    group.SetBoundingSpheres(reinterpret_cast<ScriptingObjectPtr>(&spheres), spheres.data(), int(spheres.size()));
    group.SetTargetCamera(cameras[0]->GetInstanceID());

    Frame();
    RendererScene& rendererScene = GetRendererScene();
    ASSERT_EQ(rendererScene.GetStaticNodeCount(), 5);
    // Room A's quad and the wall; room B's renderers by their positions.
    std::set<const BaseRenderer*> roomA, roomB;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(MeshRenderer::s_TypeRecord, renderers);
    ASSERT_EQ(renderers.size(), 5u);
    for (Object* object : renderers)
    {
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
        ASSERT_TRUE(renderer.IsInScene());
        const SceneHandle handle = renderer.GetSceneHandle();
        const float z = rendererScene.GetRendererAABB(handle).m_Center.z;
        (z > 10.5f ? roomB : roomA).insert(&renderer);
        if (z > 24.0f)
            EXPECT_GE(handle, 5) << "the dynamic quad follows the static part";
        else
            EXPECT_EQ(rendererScene.GetRendererNode(handle).staticIndex, handle) << z;
    }
    ASSERT_EQ(roomB.size(), 3u);
    // The baked object whose renderer is missing sits at its static index, empty, with zero bounds.
    EXPECT_EQ(rendererScene.GetRendererNode(2).renderer, nullptr);
    EXPECT_EQ(rendererScene.GetRendererNode(2).staticIndex, 2);
    EXPECT_EQ(rendererScene.GetRendererAABB(2).m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(rendererScene.GetRendererAABB(2).m_Center, Vector3f(0, 0, 0));

    EXPECT_EQ(g_OcclusionSeen.cameras, 1);
    EXPECT_TRUE(g_OcclusionSeen.usedOcclusion);
    EXPECT_EQ(g_OcclusionSeen.visible, roomA);
    EXPECT_NE(group.GetState(0) & kCullingGroupVisibleBit, 0);
    EXPECT_EQ(group.GetState(1) & kCullingGroupVisibleBit, 0) << "the wall hides the group's sphere in room B";

    dynamic_array<Object*> portals(kMemTempAlloc);
    Object::FindObjectsOfType(OcclusionPortal::s_TypeRecord, portals);
    ASSERT_EQ(portals.size(), 1u);
    auto& loadedPortal = *static_cast<OcclusionPortal*>(portals[0]);
    EXPECT_EQ(loadedPortal.portalIndex, 0) << "the rebuild bound the portal";
    EXPECT_FALSE(loadedPortal.GetOpen());
    loadedPortal.SetOpen(true);

    Frame();
    std::set<const BaseRenderer*> everything = roomA;
    everything.insert(roomB.begin(), roomB.end());
    EXPECT_TRUE(g_OcclusionSeen.usedOcclusion);
    EXPECT_EQ(g_OcclusionSeen.visible, everything);
    EXPECT_NE(group.GetState(1) & kCullingGroupVisibleBit, 0) << "seen through the open portal";
    group.Dispose();
}

TEST_F(OcclusionRoadTest, CastersWhoseShadowCannotReachTheVisibleRoomAreCulledAndAFailedQueryFallsBackToPlanes)
{
    ScopedCameraTestScreen screen(640, 480);
    BuilderMeshOptions cubeShape;
    cubeShape.shape = BuilderMeshShape::kCube;
    Mesh* cube = MakeBuilderMesh("Cube", cubeShape);
    DataFolderDescription description;
    // 0 camera (room A, looking down +z), 1 the sun shining down and a little forward; static cubes:
    // 2 a caster in A, 3 A's floor under it, 4 a caster above A out of view, 5 a caster in B behind
    // the wall, 6 B's floor under it.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0),  Vector3f(0, 20, 0),  Vector3f(0, 0, 5),
                                             Vector3f(0, -2, 6), Vector3f(0, 6, 5),   Vector3f(0, 0, 20),
                                             Vector3f(0, -2, 21)};
    description.rootCount = int(positions.size());
    description.rootPositions = positions;
    description.rootRotations.assign(positions.size(), Quaternionf::identity());
    description.rootRotations[1] = EulerToQuaternion(Vector3f(1.4f, 0.0f, 0.0f));
    description.assets = {cube};
    description.shaders.push_back(BuildPlainRoadShader());
    description.materials.push_back(R"({"name": "Plain", "shader": "Test/Plain"})");
    description.describedComponents = {
        {0, R"({"class": "Camera"})"},
        {1, Format(R"({"class": "Light", "m_Type": %d, "m_Shadows": {"m_Type": %d}})", int(kLightDirectional), int(kShadowHard))},
        {0, R"({"class": "OcclusionArea", "m_Center": [0, 0, 10], "m_Size": [20, 20, 40], "m_IsViewVolume": true})"}};
    for (int root = 2; root <= 6; ++root)
    {
        description.describedComponents.push_back({root, R"({"class": "MeshFilter", "m_Mesh": "Cube"})"});
        description.describedComponents.push_back({root, R"({"class": "MeshRenderer", "m_Materials": ["Plain"]})"});
    }

    OcclusionBakeDescription bake;
    for (int root = 2; root <= 6; ++root)
        bake.objects.push_back({positions[size_t(root)] - Vector3f(0.5f, 0.5f, 0.5f),
                                          positions[size_t(root)] + Vector3f(0.5f, 0.5f, 0.5f)});
    bake.userIds = {0, 1, 2, 3, 4};
    bake.cells = {{{-10, -10, -10}, {10, 10, 10}}, {{-10, -10, 10}, {10, 10, 30}}};
    bake.cellObjects = {{0, 1, 2}, {3, 4}};
    bake.cellCells = {{}, {}};
    OcclusionCullingData* bakedData = MakeBuilderOcclusionData(&bake, {0, 5, 0, 0, kSceneGUID});
    ASSERT_NE(bakedData, nullptr);
    description.levelObjects = {bakedData};
    description.occlusionSettings = Format(
        R"({"m_SceneGUID": %s, "m_OcclusionCullingData": "OcclusionCullingData",
            "m_StaticRenderers": ["Root 2", "Root 3", "Root 4", "Root 5", "Root 6"]})",
        kSceneGUIDText);
    const bool written = WriteDataFolder(m_Folder, description);
    DestroyObjectChecked(cube, true);
    DestroyObjectChecked(bakedData, true);
    ASSERT_TRUE(written);
    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(MeshRenderer::s_TypeRecord, renderers);
    ASSERT_EQ(renderers.size(), 5u);
    for (Object* renderer : renderers)
        static_cast<MeshRenderer*>(renderer)->SetShadowCastingMode(1);

    const ShadowQualityHooks savedQuality = GetShadowQualityHooks();
    GetShadowQualityHooks().shadowDistance = [] { return 60.0f; };
    GetShadowQualityHooks().shadows = [] { return 2; };
    Frame(RecordOcclusionCasters);
    ASSERT_EQ(GetRendererScene().GetStaticNodeCount(), 5);
    ASSERT_EQ(g_OcclusionCastersSeen.records, 1);
    EXPECT_TRUE(g_OcclusionCastersSeen.usedOcclusion);
    EXPECT_TRUE(g_OcclusionCastersSeen.hadQuery);
    EXPECT_FALSE(g_OcclusionCastersSeen.queryFailed);
    // The caster out of view shadows A's floor; room B's caster only shadows B's hidden floor.
    EXPECT_EQ(g_OcclusionCastersSeen.staticCasters, (std::set<int>{0, 1, 2}));

    // Outside every baked cell the camera query fails: no occlusion, the caster planes take B too.
    dynamic_array<Object*> cameras(kMemTempAlloc);
    Object::FindObjectsOfType(Camera::s_TypeRecord, cameras);
    ASSERT_EQ(cameras.size(), 1u);
    static_cast<Transform*>(GetTransformOfObject(cameras[0]))->SetPosition(Vector3f(0, 0, -20));
    Frame(RecordOcclusionCasters);
    GetShadowQualityHooks() = savedQuality;
    ASSERT_EQ(g_OcclusionCastersSeen.records, 1);
    EXPECT_FALSE(g_OcclusionCastersSeen.usedOcclusion);
    EXPECT_TRUE(g_OcclusionCastersSeen.queryFailed);
    EXPECT_EQ(g_OcclusionCastersSeen.staticCasters, (std::set<int>{0, 1, 2, 3, 4}));
}
