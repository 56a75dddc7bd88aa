// The frame's camera cull: the builder writes a camera and three quads with MeshFilter and
// MeshRenderer, one of them behind the camera; loaded through the persistent manager and stepped
// through the player loop on a device that records nothing, the camera's cull sees exactly the two
// quads in front, and its render can make nodes for those two only.
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct RenderSeen
{
    int cameras = 0;
    std::set<int> visibleHandles;
    int nodes = -1;
};
RenderSeen g_Seen;

// The camera's render reads the cull it follows and makes the nodes of what is visible.
void RecordRender(Camera&, int)
{
    ++g_Seen.cameras;
    CullingResults* results = GetLastCameraCullingResults();
    if (results == nullptr)
        return;
    const VisibleIndexList& dynamic = results->visibleLists[kDynamicRenderers];
    const int offset = int(results->parameters.renderers[kDynamicRenderers].nodes - &GetRendererScene().GetRendererNode(0));
    for (int i = 0; i < dynamic.count; ++i)
        g_Seen.visibleHandles.insert(dynamic.indices[i] + offset);
    g_Seen.nodes = PrepareRenderNodeQueue(*results, 3, results->GetSharedSceneRenderData().nodeQueue);
}

class CameraCullingRoadTest : public SceneRoadTest
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        SetUpLocalDisk(TemporaryPath("nimbo-cameracullingroad-XXXXXX"));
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

TEST_F(CameraCullingRoadTest, OneCullOfTheFramesCameraSeesTheTwoQuadsInFrontAndNodesAreMadeForThoseTwo)
{
    ScopedCameraTestScreen screen(640, 480);
    Mesh* quad = MakeBuilderMesh("Quad");
    DataFolderDescription description;
    description.rootCount = 4;
    // The camera at the origin looks down +z; the third quad is behind it.
    description.rootPositions = {Vector3f(0, 0, 0), Vector3f(0, 0, 5), Vector3f(1, 0, 8), Vector3f(0, 0, -5)};
    description.assets = {quad};
    description.shaders.push_back(BuildPlainRoadShader());
    description.materials.push_back(R"({"name": "Plain", "shader": "Test/Plain"})");
    description.describedComponents = {
        {0, R"({"class": "Camera"})"}};
    for (int root = 1; root <= 3; ++root)
    {
        description.describedComponents.push_back({root, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"});
        description.describedComponents.push_back({root, R"({"class": "MeshRenderer", "m_Materials": ["Plain"]})"});
    }
    const bool written = WriteDataFolder(m_Folder, description);
    DestroyObjectChecked(quad, true);
    ASSERT_TRUE(written);
    Scene* scene = LoadFirstScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(GetRenderManager().GetOnscreenCameras().size(), 1u);

    // One frame with the camera cull the player's start-up installs.
    g_Seen = RenderSeen();
    ReadyDeviceOnlyTestDevice device;
    RunCameraCullFrame(RecordRender, &device);

    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(MeshRenderer::s_TypeRecord, renderers);
    ASSERT_EQ(renderers.size(), 3u);
    std::set<int> inFront;
    for (Object* object : renderers)
    {
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
        // The frame put the loaded renderers into the scene before its camera was culled.
        ASSERT_TRUE(renderer.IsInScene());
        ASSERT_NE(renderer.GetCachedMesh(), nullptr);
        if (GetRendererScene().GetRendererAABB(renderer.GetSceneHandle()).m_Center.z > 0.0f)
            inFront.insert(renderer.GetSceneHandle());
    }
    ASSERT_EQ(inFront.size(), 2u);


    EXPECT_EQ(g_Seen.cameras, 1);
    EXPECT_EQ(g_Seen.visibleHandles, inFront);
    EXPECT_EQ(g_Seen.nodes, 2);
    // The frame released the cull once the camera was rendered.
    EXPECT_EQ(GetLastCameraCullingResults(), nullptr);
}
