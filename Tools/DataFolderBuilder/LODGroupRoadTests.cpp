// LOD groups on the player's path: the builder writes a LODGroup over three mesh renderers
// (levels 0.6, 0.3 and 0.1, one quad each) and a camera; loaded through the persistent manager
// and stepped one frame through the player loop, the group is registered and the renderers'
// scene nodes carry its index and their levels' masks, the camera's culling at three distances
// keeps exactly the renderer of the level its LOD data selects, and the camera's LOD state
// outlives a cross-fade duration shorter than its reuse interval until the camera is destroyed;
// levels whose renderers resolve to nothing recalculate to bounds of size 1 at the origin.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
void IgnoreLODRender(Camera&, int) {}

class LODGroupRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-lodgrouproad-XXXXXX"));
    }
    void TearDown() override
    {
        UnloadScenes();
        DeletePersistentObjectsOf(
            {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<Mesh>(), TypeOf<PreloadData>()});
        TearDownLocalDisk();
    }
};

LODGroup* FindLoadedGroup()
{
    dynamic_array<Object*> groups(kMemTempAlloc);
    Object::FindObjectsOfType(LODGroup::s_TypeRecord, groups);
    return groups.size() == 1 ? static_cast<LODGroup*>(groups[0]) : nullptr;
}
} // namespace

TEST_F(LODGroupRoadTest, ALoadedGroupTagsItsRenderersAndTheCamerasCullKeepsTheLevelForItsDistance)
{
    ScopedCameraTestScreen screen(640, 480);
    Mesh* quad = MakeBuilderMesh("Quad");
    DataFolderDescription description;
    // Root 0 holds the group, roots 1 to 3 its renderers, root 4 the camera.
    description.rootCount = 5;
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0),
                                 Vector3f(0, 0, -1)};
    description.assets = {quad};
    description.shaders.push_back(BuildPlainRoadShader());
    description.materials.push_back(R"({"name": "Plain", "shader": "Test/Plain"})");
    description.describedComponents = {
        {4, R"({"class": "Camera", "field of view": 60})"},
        {1, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"},
        {1, R"({"class": "MeshRenderer", "m_Materials": ["Plain"]})"},
        {2, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"},
        {2, R"({"class": "MeshRenderer", "m_Materials": ["Plain"]})"},
        {3, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"},
        {3, R"({"class": "MeshRenderer", "m_Materials": ["Plain"]})"},
        {0,
         R"({"class": "LODGroup", "m_LODs": [{"screenRelativeHeight": 0.6, "renderers": [{"renderer": "Root 1"}]},
                                            {"screenRelativeHeight": 0.3, "renderers": [{"renderer": "Root 2"}]},
                                            {"screenRelativeHeight": 0.1, "renderers": [{"renderer": "Root 3"}]}]})",
         -1, true}};
    const bool written = WriteDataFolder(m_Folder, description);
    DestroyObjectChecked(quad, true);
    ASSERT_TRUE(written);
    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);
    // The distances below are for a bias of 1 from the first level on, whatever quality level
    // earlier tests left.
    LODGroupManager& manager = *GetLODGroupManager();
    const float bias = manager.GetLODBias();
    const uint32_t maximumLOD = manager.GetMaximumLOD();
    manager.SetLODBias(1.0f);
    manager.SetMaximumLOD(0);

    // The device stays current for the culls below.
    ReadyDeviceOnlyTestDevice device;
    SetCurrentGfxDeviceForThread(&device);
    RunCameraCullFrame(IgnoreLODRender);

    LODGroup* loaded = FindLoadedGroup();
    ASSERT_NE(loaded, nullptr);
    const int index = loaded->GetLODGroupIndex();
    ASSERT_GT(index, 0) << "registered with an entry";
    ASSERT_EQ(loaded->GetLODCount(), 3);
    ASSERT_EQ(loaded->GetCachedRenderers().size(), 3u);
    int handles[3];
    for (int level = 0; level < 3; ++level)
    {
        Renderer* renderer = loaded->GetLODs()[size_t(level)].renderers[0].renderer;
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->IsInScene()) << level;
        EXPECT_EQ(renderer->GetLODGroup(), loaded);
        const SceneNode& node = GetRendererScene().GetRendererNode(renderer->GetSceneHandle());
        EXPECT_EQ(node.lodSystemIndex, 0);
        EXPECT_EQ(node.lodGroupIndex, index) << level;
        EXPECT_EQ(node.lodMask, 1u << level) << level;
        handles[level] = renderer->GetSceneHandle();
    }

    Camera* culling = GetRenderManager().GetOnscreenCameras().front();
    Transform& cameraTransform = *static_cast<Transform*>(culling->GetGameObject().FindTransform());
    const struct
    {
        float distance;
        uint8_t mask;
        int visibleLevel;
    } cases[] = {{1.0f, 0x1, 0}, {2.5f, 0x2, 1}, {8.0f, 0x4, 2}};
    for (const auto& c : cases)
    {
        // Passes of one camera within 1 ms of real time share their LOD result.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        cameraTransform.SetPosition(Vector3f(0, 0, -c.distance));
        CullingResults results;
        culling->CullWithDefaults(results);
        results.SyncCullingJobs();
        ASSERT_EQ(results.culled, 1);
        ASSERT_GE(results.lodData.size(), 1u);
        ASSERT_LT(index, results.lodData[0].count);
        EXPECT_EQ(results.lodData[0].masks[index], c.mask) << c.distance;
        const VisibleIndexList& visible = results.visibleLists[kDynamicRenderers];
        const int offset =
            int(results.parameters.renderers[kDynamicRenderers].nodes - &GetRendererScene().GetRendererNode(0));
        std::vector<int> levelsSeen;
        for (int i = 0; i < visible.count; ++i)
            for (int level = 0; level < 3; ++level)
                if (visible.indices[i] + offset == handles[level])
                    levelsSeen.push_back(level);
        EXPECT_EQ(levelsSeen, std::vector<int>{c.visibleLevel}) << c.distance;
    }
    // The state of the camera being culled stays even when it is older than a very short
    // cross-fade duration; destroying the camera drops it.
    const float duration = manager.GetCrossFadeAnimationDuration();
    manager.SetCrossFadeAnimationDuration(0.0001f);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    // The second pass follows at once, within the reuse interval: its state is older than the
    // duration while its culling reads it.
    for (int pass = 0; pass < 2; ++pass)
    {
        CullingResults results;
        culling->CullWithDefaults(results);
        results.SyncCullingJobs();
        ASSERT_GE(results.lodData.size(), 1u);
        EXPECT_EQ(results.lodData[0].masks[index], 0x4) << pass;
    }
    manager.SetCrossFadeAnimationDuration(duration);
    const int withCamera = manager.GetCameraDataCount();
    EXPECT_GE(withCamera, 1);
    DestroyObjectChecked(culling->GetGameObjectPtr(), false);
    EXPECT_EQ(manager.GetCameraDataCount(), withCamera - 1);
    SetCurrentGfxDeviceForThread(nullptr);

    // Levels whose renderers resolve to nothing give bounds of size 1 at the group's origin.
    std::vector<LOD> unresolved = loaded->GetLODs();
    for (LOD& level : unresolved)
    {
        level.renderers.clear();
        level.renderers.push_back({PPtr<Renderer>::FromInstanceID(0x7FFFFFF0)});
    }
    loaded->SetLODs(unresolved);
    loaded->SetLocalReferencePoint(Vector3f(1, 1, 1));
    loaded->SetSize(3.0f);
    loaded->RecalculateBounds();
    EXPECT_EQ(loaded->GetSize(), 1.0f);
    EXPECT_EQ(loaded->GetLocalReferencePoint(), Vector3f(0, 0, 0));
    EXPECT_TRUE(loaded->GetCachedRenderers().empty());
    manager.SetLODBias(bias);
    manager.SetMaximumLOD(int(maximumLOD));
}
