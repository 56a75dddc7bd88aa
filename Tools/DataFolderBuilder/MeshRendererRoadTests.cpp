// The first drawn scene: the builder writes a quad mesh and a material over a shader of the shader
// writer into "sharedassets0.assets", and in "level0" a game object with a MeshFilter and a
// MeshRenderer naming them. Loaded through the persistent manager and stepped one frame through
// the player loop, the renderer is in the scene with the quad's world bounds; its node is drawn on
// the OpenGL core device (llvmpipe through EGL) with the material's pass, and the same node on
// the recording device issues one DrawBuffers with the mesh's streams.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
constexpr int kSize = 32;
const ColorRGBAf kMaterialColor(0.0f, 1.0f, 0.0f, 1.0f);

// The object-to-world matrix alone places the quad in clip space, coloured by the material.
ShaderBuilder::BuiltShader BuildQuadShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_ObjectToWorld;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=vec4((nimbo_ObjectToWorld*in_POSITION0).xy,0.0,1.0);}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/Quad", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

// The scene the test loads: one root at (0.25, 0, 0) with the quad and its material.
DataFolderDescription QuadSceneDescription(Mesh& quad)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Quad.nimbo"};
    description.assets = {&quad};
    description.rootPositions = {Vector3f(0.25f, 0.0f, 0.0f)};
    description.shaders.push_back(BuildQuadShader());
    description.materials.push_back(Format(R"({"name": "Green", "shader": "Test/Quad", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
           double(kMaterialColor.r), double(kMaterialColor.g), double(kMaterialColor.b), double(kMaterialColor.a)));
    description.describedComponents = {{0, R"({"class": "MeshFilter", "m_Mesh": "Quad"})"},
                                       {0, R"({"class": "MeshRenderer", "m_Materials": ["Green"]})"}};
    return description;
}

class MeshRendererRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ShaderGLESFixture::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-meshrendererroad-XXXXXX"));
    }
    void TearDown() override
    {
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        if (m_SceneLoaded)
            UnloadQuadScene();
        TearDownLocalDisk();
        ShaderGLESFixture::TearDown();
    }
    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }

    // Writes the scene, loads it as the first scene and steps one frame; the loaded renderer.
    MeshRenderer* LoadQuadScene()
    {
        Mesh* quad = MakeBuilderMesh("Quad");
        const bool written = WriteDataFolder(m_Folder, QuadSceneDescription(*quad));
        DestroyObjectChecked(quad, true);
        EXPECT_TRUE(written);
        // As the player does: the data folder is the working folder and the scene's files are
        // named relative to it, as its references to each other are.
        CreateSceneManager();
        m_SceneLoaded = true;
        m_PreviousDirectory = GetCurrentDirectoryPath();
        SetCurrentDirectoryPath(m_Folder);
        testing::internal::CaptureStdout();
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Quad.nimbo", "level0", "sharedassets0.assets",
                                                                   0, kLoadSceneFirstScene);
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

        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(MeshRenderer::s_TypeRecord, renderers);
        EXPECT_EQ(renderers.size(), 1u);
        return renderers.empty() ? nullptr : static_cast<MeshRenderer*>(renderers[0]);
    }

    // What the load made: the scene's objects, the materials and mesh it read and its preload
    // data, with the loading thread and a fresh scene manager for the next test.
    void UnloadQuadScene()
    {
        StopPreloadManager();
        DestroyPreloadManager();
        dynamic_array<Object*> roots(kMemTempAlloc);
        Object::FindObjectsOfType(MeshFilter::s_TypeRecord, roots);
        for (Object* filter : roots)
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

// Keeps what each DrawBuffers was given.
class DrawCapturingDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* indexBuffer;
        std::vector<VertexStreamSource> streams;
        int rangeCount;
        VertexDeclaration* declaration;
        uint32_t channels;
    };
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        draws.push_back({indexBuffer, std::vector<VertexStreamSource>(streams, streams + streamCount), rangeCount,
                         declaration, channelMask});
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                        channelMask);
    }
    std::vector<Draw> draws;
};

std::vector<uint8_t> MeshRendererPixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    const size_t at = size_t(y * kSize + x) * 4;
    return std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
}
} // namespace

TEST_F(MeshRendererRoadTest, ABuilderWrittenQuadIsInTheSceneAndItsNodeDrawsTheMaterialColourAndTheMeshStreams)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    MeshRenderer* renderer = LoadQuadScene();
    ASSERT_NE(renderer, nullptr);
    Mesh* mesh = renderer->GetCachedMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->GetName(), "Quad");
    EXPECT_EQ(static_cast<MeshFilter*>(renderer->GetGameObject().QueryComponentByType(MeshFilter::s_TypeRecord))
                  ->GetSharedMesh(),
              mesh);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    Material* material = renderer->GetMaterial(0);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Green");

    // Registered with the quad's world bounds.
    ASSERT_TRUE(renderer->IsInScene());
    const AABB& bounds = GetRendererScene().GetRendererAABB(renderer->GetSceneHandle());
    EXPECT_FLOAT_EQ(bounds.m_Center.x, 0.25f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 0.5f);
    EXPECT_FLOAT_EQ(bounds.m_Extent.y, 0.5f);

    RenderNodeQueue queue;
    const int index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_EQ(index, 0);
    RenderTexture* target = MakeRenderTexture(kSize, kSize);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(RenderTexture::SetActive(target));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    const uint32_t* channels = material->SetPass(0, *GetGlobalShaderState(), 0, false);
    ASSERT_NE(channels, nullptr);
    const RenderNode& node = queue.GetNode(index);
    SetDeviceWorldMatrix(*m_Device, node);
    node.drawCallback(queue, index, channels, 0);

    // The quad spans x from -0.25 to 0.75 and y from -0.5 to 0.5 in clip space.
    const std::vector<uint8_t> pixels = ReadCurrent(kSize, kSize);
    const std::vector<uint8_t> green = {0, 255, 0, 255}, red = {255, 0, 0, 255};
    EXPECT_EQ(MeshRendererPixel(pixels, 20, 16), green) << "inside the quad";
    EXPECT_EQ(MeshRendererPixel(pixels, 13, 9), green) << "near its lower left corner";
    EXPECT_EQ(MeshRendererPixel(pixels, 10, 16), red) << "left of it";
    EXPECT_EQ(MeshRendererPixel(pixels, 29, 16), red) << "right of it";
    EXPECT_EQ(MeshRendererPixel(pixels, 20, 26), red) << "above it";
    EXPECT_TRUE(CheckGLError("mesh node draw", "", 0));

    // The same node on the recording device: one DrawBuffers with the mesh's streams and the
    // declaration of the pass's channels.
    DrawCapturingDevice recording;
    ScopedCurrentGfxDevice current(recording);
    queue.GetNode(index).drawCallback(queue, index, channels, 0);
    EXPECT_EQ(recording.CountOf("DrawBuffers"), 1u);
    ASSERT_EQ(recording.draws.size(), 1u);
    const DrawCapturingDevice::Draw& draw = recording.draws[0];
    const MeshDeviceBuffers& buffers = *mesh->GetDeviceBuffers();
    EXPECT_EQ(draw.indexBuffer, buffers.indexBuffer);
    ASSERT_EQ(draw.streams.size(), 1u);
    EXPECT_EQ(draw.streams[0].buffer, buffers.streams[0].buffer);
    EXPECT_EQ(draw.streams[0].stride, buffers.streams[0].stride);
    EXPECT_EQ(draw.rangeCount, 1);
    EXPECT_EQ(draw.declaration, buffers.vertexFormat->GetVertexDeclaration(*channels, nullptr));
    EXPECT_EQ(draw.channels, *channels);
}

TEST_F(MeshRendererRoadTest, AFilterStoredWithTheFormerFieldNameLoadsItsMesh)
{
    Mesh* quad = MakeBuilderMesh("Stored Quad");
    MeshFilter* filter = static_cast<MeshFilter*>(
        Object::Produce(TypeOf<MeshFilter>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    filter->SetSharedMesh(quad->GetInstanceID());
    SerializedFileBuilder file;
    file.AddObject(1, *quad);
    file.AddObject(2, *filter);
    file.SetTypeTreeEdit([](int32_t classID, TypeTree& tree) {
        if (classID != 33)
            return;
        const TypeTreeIterator mesh = tree.Root().FindChildByPath("m_Mesh");
        ASSERT_FALSE(mesh.IsNull());
        tree.GetNode(mesh.GetIndex()).m_NameOffset = tree.FindOrAddString("m_LodMesh");
    });
    ASSERT_TRUE(file.WriteToFile(PathIn("renamed.assets")));
    DestroyObjectChecked(filter, true);
    DestroyObjectChecked(quad, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const InstanceID meshID = manager.GetInstanceIDFromPathAndFileID(PathIn("renamed.assets").c_str(), 1);
    const InstanceID filterID = manager.GetInstanceIDFromPathAndFileID(PathIn("renamed.assets").c_str(), 2);
    auto* loaded = dynamic_cast<MeshFilter*>(manager.LoadObject(filterID));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetSharedMeshID(), meshID);
    ASSERT_NE(loaded->GetSharedMesh(), nullptr);
    EXPECT_STREQ(loaded->GetSharedMesh()->GetName(), "Stored Quad");
    DestroyObjectChecked(loaded->GetSharedMesh(), true);
    DestroyObjectChecked(loaded, true);
}
