// A static batch on the player's road: the builder combines two quads on roots at x = -0.6 and
// x = 0.6 into one not-readable mesh in "sharedassets0.assets", and writes in "level0" the two
// roots' MeshFilter and MeshRenderer naming it with one sub-mesh each. Loaded as the first scene
// through the persistent manager and stepped one frame, both renderers draw from the combined
// mesh at its world bounds; their nodes paint both quads on the OpenGL core device (llvmpipe
// through EGL), and their batched draw on the recording device merges the two ranges into one.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"
#include "Tools/DataFolderBuilder/StaticBatchBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int kBatchSize = 32;

// The object-to-world matrix alone places the geometry in clip space, coloured by the material.
ShaderBuilder::BuiltShader BuildBatchShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_ObjectToWorld;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=vec4((nimbo_ObjectToWorld*in_POSITION0).xy,0.0,1.0);}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/Batch", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

// Records each DrawBuffers' ranges and world matrix.
class BatchRecordingDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        std::vector<DrawBuffersRange> ranges;
        Matrix4x4f world;
    };
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        draws.push_back({std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), world});
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                        channelMask);
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType) override
    {
        world = matrix;
        RecordingGfxDevice::SetWorldMatrixAndType(matrix, transformType);
    }
    std::vector<Draw> draws;
    Matrix4x4f world{};
};

class StaticBatchRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // The player's start-up runs the classes' post-initialization: the renderers' internal
        // identity transform, which batched renderers draw with.
        Renderer::PostInitializeClass();
        ShaderGLESFixture::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-staticbatchroad-XXXXXX"));
    }
    void TearDown() override
    {
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        if (m_SceneLoaded)
            UnloadScene();
        TearDownLocalDisk();
        ShaderGLESFixture::TearDown();
    }

    // Writes the batched scene, loads it as the first scene and steps one frame; the renderers
    // in root order.
    std::vector<MeshRenderer*> LoadBatchedScene()
    {
        // Positions and colours: a layout no other road test draws. Formats keep the declarations
        // of the device they first met, and each test makes its own device.
        BuilderMeshOptions options;
        options.channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        Mesh* left = MakeBuilderMesh("Left Quad", options);
        Mesh* right = MakeBuilderMesh("Right Quad", options);
        DataFolderDescription description;
        description.scenes = {"Assets/Batched.nimbo"};
        description.rootCount = 2;
        description.rootPositions = {Vector3f(-0.6f, 0, 0), Vector3f(0.6f, 0, 0)};
        description.assets = {left, right};
        description.shaders.push_back(BuildBatchShader());
        description.materials.push_back(R"({"name": "Green", "shader": "Test/Batch", "properties": {"_Color": [0, 1, 0, 1]}})");
        Mesh* combined = AddStaticBatch(description, {{left, description.rootPositions[0]}, {right, description.rootPositions[1]}},
                                        "Combined Mesh (root: scene)");
        EXPECT_NE(combined, nullptr);
        for (int root = 0; root < 2; ++root)
        {
            description.describedComponents.push_back({root, R"text({"class": "MeshFilter", "m_Mesh": "Combined Mesh (root: scene)"})text"});
            description.describedComponents.push_back(
                {root, Format(R"({"class": "MeshRenderer", "m_Materials": ["Green"],
                                 "m_StaticBatchInfo": {"firstSubMesh": %d, "subMeshCount": 1}})", root)});
        }
        const bool written = WriteDataFolder(m_Folder, description);
        for (Object* asset : description.assets)
            DestroyObjectChecked(asset, true);
        EXPECT_TRUE(written);

        CreateSceneManager();
        m_SceneLoaded = true;
        m_PreviousDirectory = GetCurrentDirectoryPath();
        SetCurrentDirectoryPath(m_Folder);
        testing::internal::CaptureStdout();
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Batched.nimbo", "level0",
                                                                   "sharedassets0.assets", 0, kLoadSceneFirstScene);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(scene, nullptr);

        const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
        const PlayerLoopServices savedServices = GetPlayerLoopServices();
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        RegisterPlayerLoopHooks();
        InstallRenderManagerPreRender();
        PlayerLoop();
        GetPlayerLoopServices() = savedServices;
        GetPlayerLoopHooks() = savedHooks;

        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(MeshRenderer::s_TypeRecord, found);
        std::vector<MeshRenderer*> renderers;
        for (Object* object : found)
            renderers.push_back(static_cast<MeshRenderer*>(object));
        std::sort(renderers.begin(), renderers.end(), [](MeshRenderer* a, MeshRenderer* b) {
            return a->GetStaticBatchInfo().firstSubMesh < b->GetStaticBatchInfo().firstSubMesh;
        });
        return renderers;
    }

    void UnloadScene()
    {
        StopPreloadManager();
        DestroyPreloadManager();
        dynamic_array<Object*> filters(kMemTempAlloc);
        Object::FindObjectsOfType(MeshFilter::s_TypeRecord, filters);
        for (Object* filter : filters)
            DestroyGameObjectHierarchy(static_cast<MeshFilter*>(filter)->GetGameObject());
        for (const TypeRecord* type : {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<Mesh>(), TypeOf<PreloadData>()})
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            Object::FindObjectsOfType(*type, objects);
            for (Object* object : objects)
                if (object->IsPersistent())
                    DeleteObjectLocked(object);
        }
        DestroySceneManager();
        CreateSceneManager();
    }

    core::string m_PreviousDirectory;
    bool m_SceneLoaded = false;
};

std::vector<uint8_t> PixelAt(const std::vector<uint8_t>& pixels, int x, int y)
{
    const size_t at = size_t(y * kBatchSize + x) * 4;
    return std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
}
} // namespace

TEST_F(StaticBatchRoadTest, BatchedRenderersDrawTheirRangesOfTheCombinedMeshAndTheirBatchedDrawMergesThem)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    const std::vector<MeshRenderer*> renderers = LoadBatchedScene();
    ASSERT_EQ(renderers.size(), 2u);
    Mesh* combined = renderers[0]->GetCachedMesh();
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(renderers[1]->GetCachedMesh(), combined);
    EXPECT_STREQ(combined->GetName(), "Combined Mesh (root: scene)");
    EXPECT_FALSE(combined->GetIsReadable());
    EXPECT_EQ(combined->GetVertexCount(), 8u);
    ASSERT_EQ(combined->GetSubMeshCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        MeshRenderer& renderer = *renderers[size_t(i)];
        EXPECT_TRUE(renderer.IsPartOfStaticBatch());
        EXPECT_EQ(renderer.GetStaticBatchInfo().firstSubMesh, i);
        EXPECT_EQ(renderer.GetStaticBatchIndex(), combined->GetInstanceID());
        EXPECT_EQ(renderer.GetSubsetIndex(0), i);
        // The combined vertices are in world space: the renderer's own sub-mesh is its world box.
        ASSERT_TRUE(renderer.IsInScene());
        const AABB& bounds = GetRendererScene().GetRendererAABB(renderer.GetSceneHandle());
        EXPECT_NEAR(bounds.m_Center.x, i == 0 ? -0.6f : 0.6f, 1e-5f);
        EXPECT_NEAR(bounds.m_Extent.x, 0.5f, 1e-5f);
    }

    RenderNodeQueue queue;
    const int first = renderers[0]->AddAsRenderNode(queue, RenderNodeAddRequest());
    const int second = renderers[1]->AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_TRUE(first >= 0 && second >= 0);
    for (int index : {first, second})
    {
        EXPECT_TRUE(queue.GetNode(index).GetWorldMatrix().IsIdentity(0.0f)) << "drawn with the identity transform";
        EXPECT_EQ(queue.GetNode(index).staticBatchIndex, combined->GetInstanceID());
    }

    // Each node's own sub-mesh, as the render loop draws a material slot.
    RenderTexture* target = MakeRenderTexture(kBatchSize, kBatchSize);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(RenderTexture::SetActive(target));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Material* material = renderers[0]->GetMaterial(0);
    ASSERT_NE(material, nullptr);
    const uint32_t* channels = material->SetPass(0, *GetGlobalShaderState(), 0, false);
    ASSERT_NE(channels, nullptr);
    for (size_t i = 0; i < 2; ++i)
    {
        const int index = i == 0 ? first : second;
        SetDeviceWorldMatrix(*m_Device, queue.GetNode(index));
        queue.GetNode(index).drawCallback(queue, index, channels, renderers[i]->GetSubsetIndex(0));
    }
    // The quads span x from -1.1 to -0.1 and from 0.1 to 1.1, y from -0.5 to 0.5.
    const std::vector<uint8_t> pixels = ReadCurrent(kBatchSize, kBatchSize);
    const std::vector<uint8_t> green = {0, 255, 0, 255}, red = {255, 0, 0, 255};
    EXPECT_EQ(PixelAt(pixels, 6, 16), green) << "the left quad";
    EXPECT_EQ(PixelAt(pixels, 25, 16), green) << "the right quad";
    EXPECT_EQ(PixelAt(pixels, 16, 16), red) << "the gap between them";
    EXPECT_EQ(PixelAt(pixels, 6, 28), red) << "above the left quad";
    EXPECT_TRUE(CheckGLError("static batch draw", "", 0));

    // The batched draw of both nodes: one DrawBuffers, one range over both sub-meshes.
    BatchRecordingDevice recording;
    ScopedCurrentGfxDevice current(recording);
    const RenderNodeBatchEntry entries[] = {{first, renderers[0]->GetSubsetIndex(0)},
                                            {second, renderers[1]->GetSubsetIndex(0)}};
    queue.GetNode(first).batchedDrawCallback(queue, entries, 2, channels);
    ASSERT_EQ(recording.draws.size(), 1u);
    ASSERT_EQ(recording.draws[0].ranges.size(), 1u);
    EXPECT_EQ(recording.draws[0].ranges[0].indexCount, 12u);
    EXPECT_EQ(recording.draws[0].ranges[0].firstVertex, 0u);
    EXPECT_EQ(recording.draws[0].ranges[0].vertexCount, 8u);
    EXPECT_TRUE(recording.draws[0].world.IsIdentity(0.0f));
}
