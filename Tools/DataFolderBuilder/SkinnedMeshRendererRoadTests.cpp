// The skinned scene: the builder writes a quad of two bones (4-bone weights) with a material into
// "sharedassets0.assets", and in "level0" a camera, and a SkinnedMeshRenderer whose bones are two
// child transforms of its game object. Loaded through the persistent manager, the scene runs two
// player-loop frames on the OpenGL core device (llvmpipe through EGL), bone 1 turned by 90 degrees
// between them: the frame's cull makes the renderer visible, the second frame's hook skins it on
// the job workers, and the skin buffer holds the CPU reference. Its node, drawn into a render
// texture, covers the skinned quad's pixels, the same ones the device's own skinning gives.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESDraw.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int kSkinnedTargetSize = 32;
// Each channel is 0 or 1, so it reads back as exactly 0 or 255, and green cannot be mistaken for
// the red the target is cleared to.
const ColorRGBAf kSkinnedMaterialColor(0.0f, 1.0f, 0.0f, 1.0f);

// The object-to-world matrix alone places the quad in clip space, coloured by the material.
ShaderBuilder::BuiltShader BuildSkinnedQuadShader()
{
    // No view or projection matrix is applied, so the scene's camera decides only whether the
    // renderer is culled, not where its pixels land.
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nuniform mat4 nimbo_ObjectToWorld;\nin vec4 in_POSITION0;\n"
        "void main(){gl_Position=vec4((nimbo_ObjectToWorld*in_POSITION0).xy,0.0,1.0);}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 o;\nvoid main(){o=_Color;}\n#endif\n";
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader("Test/SkinnedQuad", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
    // The property's values are white while the material stores green. If the stored colour did
    // not reach the shader, the red channel would not be 0 and the check of the inside pixels
    // would fail.
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)};
    return built;
}

// Root 0 holds the renderer at (-0.5, 0, 0), its bones at the bind poses' rest (x = 0 and 1);
// root 1 the camera looking down +z at it.
DataFolderDescription SkinnedSceneDescription(Mesh& quad)
{
    DataFolderDescription description;
    description.scenes = {"Assets/Skinned.nimbo"};
    description.rootCount = 2;
    description.assets = {&quad};
    description.rootPositions = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -5.0f)};
    description.shaders.push_back(BuildSkinnedQuadShader());
    // Nine significant digits are enough for a 32-bit float to survive the trip through text
    // unchanged.
    description.materials.push_back(Format(R"({"name": "Green", "shader": "Test/SkinnedQuad", "properties": {"_Color": [%.9g, %.9g, %.9g, %.9g]}})",
           double(kSkinnedMaterialColor.r), double(kSkinnedMaterialColor.g), double(kSkinnedMaterialColor.b), double(kSkinnedMaterialColor.a)));
    description.gameObjects = {R"({"name": "Bone0"})", R"({"name": "Bone1", "position": [1, 0, 0]})"};
    // The leading number is the index of the root that gets the component: the camera goes on root
    // 1, the renderer on root 0. Mesh, material and bones are referred to by name, so these
    // strings must match the names given above. The camera has to see the quad, because the
    // skinning hook depends on the renderer having been found visible.
    description.describedComponents = {
        {1, R"({"class": "Camera", "orthographic": true, "orthographic size": 3})"},
        {0, Format(R"({"class": "SkinnedMeshRenderer", "m_Mesh": "%s", "m_Materials": ["Green"],
                      "m_Bones": ["Bone0", "Bone1"]})",
                   quad.GetName())}};
    return description;
}

Quaternionf QuarterTurnAboutZ()
{
    // A quaternion holds the sine and cosine of half the angle: a turn of 90 degrees uses 45,
    // giving about (0, 0, 0.7071, 0.7071), which takes (1, 0, 0) to (0, 1, 0).
    const float half = float(M_PI) * 0.25f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Takes the place of the camera's render callback in Frame(), so that culling still runs while no
// camera draws.
void IgnoreRender(Camera&, int) {}

// The position of a vertex as the bones put it, in the renderer's frame, by hand.
Vector3f ReferencePosition(SkinnedMeshRenderer& renderer, int vertex)
{
    // Reads the bones' transforms as they are at the time of the call, so it matches a skin buffer
    // only while the bones still have the pose that buffer was skinned with.
    Mesh& mesh = *renderer.GetCachedMesh();
    const BoneInfluence& influence = mesh.GetSharedMeshData()->m_BoneWeights[size_t(vertex)];
    const Matrix4x4f root = renderer.GetActualRootBone().GetWorldToLocalMatrixNoScale();
    const VertexData& data = mesh.GetVertexData();
    Vector3f source;
    // Takes the position as the first three floats of each vertex in stream 0. A layout that put
    // another channel first would break this.
    std::memcpy(&source, data.GetDataPtr() + size_t(vertex) * data.GetStream(0).stride, sizeof(source));
    Vector3f out(0, 0, 0);
    for (int k = 0; k < 4; ++k)
    {
        // An influence without weight adds nothing, and skipping it means its bone index is never
        // used to look up a bone.
        if (influence.weight[k] == 0.0f)
            continue;
        const int bone = influence.boneIndex[k];
        Matrix4x4f a, b;
        // Read from right to left, the product takes the vertex by the bind pose into the bone's
        // rest space, by the bone into the world, then into the root's frame. With bone 1 resting
        // at x = 1 and turned by 90 degrees, a vertex at (1, 1, 0) bound wholly to it becomes (0,
        // 1, 0), turns to (-1, 0, 0) and ends at (0, 0, 0).
        MultiplyMatrices4x4(root, renderer.GetBones()[size_t(bone)]->GetLocalToWorldMatrix(), a);
        MultiplyMatrices4x4(a, mesh.GetBindposes()[size_t(bone)], b);
        out = out + b.MultiplyPoint3(source) * influence.weight[k];
    }
    return out;
}

// The cross product of a->b and a->point: positive to the left of the edge, negative to the right,
// and zero on its line. Divided by the edge's length it is a distance: for a = (0, 0), b = (1, 0)
// and the point (0, 2) it gives 2. With the triangle's third corner as the point it gives twice
// the signed area.
float Edge(const Vector3f& a, const Vector3f& b, float x, float y)
{
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Joins the OpenGL device fixture with a temporary folder on disk. LoadScene() writes and loads
// the scene, Frame() runs one isolated player-loop frame, and SkinBuffer() and DrawNode() read
// back what that frame left on the device. TearDown() also has to cope with tests that never
// loaded a scene or got no device.
class SkinnedMeshRendererRoadTest : public ShaderGLESFixture, protected LocalDiskFolder
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ShaderGLESFixture::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-skinnedroad-XXXXXX"));
        InitializeJobSystem(2);
    }
    void TearDown() override
    {
        // Geometry jobs may still be using the renderer's buffers, so they must finish before the
        // scene's objects go and before the job system shuts down. The device is null where no
        // OpenGL context could be made; the skipped test still passes through here.
        if (m_Device != nullptr)
            m_Device->WaitOnAllGeometryJobs();
        // The process leaves the temporary folder before that folder is torn down.
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        if (m_SceneLoaded)
            UnloadScene();
        ShutdownJobSystem();
        TearDownLocalDisk();
        ShaderGLESFixture::TearDown();
    }

    SkinnedMeshRenderer* LoadScene()
    {
        BuilderMeshOptions options;
        // Must agree with the two bones the scene description gives the renderer.
        options.boneCount = 2;
        Mesh* quad = MakeBuilderMesh("Skinned Quad", options);
        // Laid out as skinned meshes are: position and normal alone in stream 0.
        quad->ResizeVertices(quad->GetVertexCount(), quad->GetAvailableChannels(), quad->GetAvailableChannels(),
                             kDefaultVertexChannelFormats, kSkinnedStreamLayout);
        // The result is kept and checked only after the source mesh is destroyed, so the mesh goes
        // even if writing failed. With it gone, the mesh the renderer refers to later can only be
        // the one read from the file.
        const bool written = WriteDataFolder(m_Folder, SkinnedSceneDescription(*quad));
        DestroyObjectChecked(quad, true);
        EXPECT_TRUE(written);
        CreateSceneManager();
        // Set before the load is tried, so that TearDown() cleans up after a load that fails
        // halfway too.
        m_SceneLoaded = true;
        m_PreviousDirectory = GetCurrentDirectoryPath();
        // The scene is loaded by bare file names such as "level0", which are looked up relative to
        // the working directory.
        SetCurrentDirectoryPath(m_Folder);
        // Keeps what the load prints out of the test's output. The capture has to be ended by the
        // matching call below before another can begin.
        testing::internal::CaptureStdout();
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Skinned.nimbo", "level0",
                                                                   "sharedassets0.assets", 0, kLoadSceneFirstScene);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(scene, nullptr);
        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(SkinnedMeshRenderer::s_TypeRecord, renderers);
        EXPECT_EQ(renderers.size(), 1u);
        // A function that returns a value cannot use the ASSERT macros, so failure is reported as
        // null and the caller has to check it.
        return renderers.empty() ? nullptr : static_cast<SkinnedMeshRenderer*>(renderers[0]);
    }

    // One frame of the player loop as the player's start-up sets it up; cameras cull but draw
    // nothing of their own.
    void Frame()
    {
        // The hook, service and render tables are shared by the whole process. They are saved,
        // emptied and filled with just what this frame needs, so nothing installed elsewhere runs
        // in it, and put back afterwards. The test overrides are not saved but reset to their
        // defaults.
        const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
        const PlayerLoopServices savedServices = GetPlayerLoopServices();
        const RenderManagerHooks savedRenderHooks = GetRenderManagerHooks();
        GetPlayerLoopHooks() = PlayerLoopHookTable();
        GetPlayerLoopServices() = PlayerLoopServices();
        GetRenderManagerHooks() = RenderManagerHooks();
        RegisterPlayerLoopHooks();
        InstallRenderManagerPlayerLoopServices();
        InstallSkinnedMeshPlayerLoopServices();
        InstallRenderManagerPreRender();
        GetRenderManagerOverridesForTests().render = IgnoreRender;
        PlayerLoop();
        GetRenderManagerHooks() = savedRenderHooks;
        GetRenderManagerOverridesForTests() = RenderManagerTestOverrides();
        GetPlayerLoopServices() = savedServices;
        GetPlayerLoopHooks() = savedHooks;
    }

    // The skin buffer's vertices read back from the device.
    std::vector<float> SkinBuffer(SkinnedMeshRenderer& renderer)
    {
        // The skinning jobs write this buffer, so reading it before they finish could give a mix
        // of old and new vertices.
        m_Device->WaitOnAllGeometryJobs();
        GfxBuffer* buffer = renderer.GetSkinBuffer() != nullptr ? renderer.GetSkinBuffer()->GetBuffer() : nullptr;
        if (buffer == nullptr)
            return {};
        // The filler is far from any position or normal of the small quad, so a read that does not
        // happen shows up as a mismatch instead of passing as plausible zeros.
        std::vector<float> values(buffer->m_Size / sizeof(float), -12345.0f);
        const GLuint name = GetGLBufferName(buffer);
        // The named form of the call reads the buffer without binding it, which leaves the
        // context's buffer bindings as the device set them.
        if (name != 0)
            Driver<void(GLuint, intptr_t, intptr_t, void*)>("glGetNamedBufferSubData")(
                name, 0, intptr_t(values.size() * sizeof(float)), values.data());
        return values;
    }

    // The node drawn as the render loop does, into a cleared red target; its pixels.
    std::vector<uint8_t> DrawNode(SkinnedMeshRenderer& renderer)
    {
        // The index returned below is valid only within this queue, so the same queue is passed on
        // to the draw callback.
        RenderNodeQueue queue;
        const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
        EXPECT_GE(index, 0);
        if (index < 0)
            return {};
        RenderTexture* target = MakeRenderTexture(kSkinnedTargetSize, kSkinnedTargetSize);
        EXPECT_TRUE(target->Create());
        EXPECT_TRUE(RenderTexture::SetActive(target));
        // Red marks the pixels the node leaves alone. The target has to be active first, or the
        // clear would go to another one.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        Material* material = renderer.GetMaterial(0);
        const uint32_t* channels = material->SetPass(0, *GetGlobalShaderState(), 0, false);
        EXPECT_NE(channels, nullptr);
        const RenderNode& node = queue.GetNode(index);
        // The shader places vertices by this matrix alone, so it has to be set before the callback
        // draws.
        SetDeviceWorldMatrix(*m_Device, node);
        node.drawCallback(queue, index, channels, 0);
        EXPECT_TRUE(CheckGLError("skinned node draw", "", 0));
        return ReadCurrent(kSkinnedTargetSize, kSkinnedTargetSize);
    }

    void UnloadScene()
    {
        // Loading is stopped first, so that no preload work is under way while the objects are
        // being destroyed.
        StopPreloadManager();
        DestroyPreloadManager();
        dynamic_array<Object*> renderers(kMemTempAlloc);
        Object::FindObjectsOfType(SkinnedMeshRenderer::s_TypeRecord, renderers);
        // Destroying the whole hierarchy also removes the bones, which are children of the
        // renderer's game object.
        for (Object* renderer : renderers)
            DestroyGameObjectHierarchy(static_cast<SkinnedMeshRenderer*>(renderer)->GetGameObject());
        dynamic_array<Object*> cameras(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Camera>(), cameras);
        for (Object* camera : cameras)
            DestroyGameObjectHierarchy(static_cast<Component*>(camera)->GetGameObject());
        for (const TypeRecord* type : {TypeOf<Material>(), TypeOf<Shader>(), TypeOf<Mesh>(), TypeOf<PreloadData>()})
        {
            // The objects are gathered into a list before any is deleted, so the search is not
            // running while objects disappear. Only persistent ones, those tied to a file, are
            // deleted; materials or shaders made in memory are left to their owners.
            dynamic_array<Object*> objects(kMemTempAlloc);
            Object::FindObjectsOfType(*type, objects);
            for (Object* object : objects)
                if (object->IsPersistent())
                    DeleteObjectLocked(object);
        }
        // A fresh manager takes the old one's place, so code that runs later in the process still
        // finds one, without this scene in it.
        DestroySceneManager();
        CreateSceneManager();
    }

    // Stays empty until LoadScene() changes the working directory, which tells TearDown() whether
    // there is one to restore.
    core::string m_PreviousDirectory;
    bool m_SceneLoaded = false;
};
} // namespace

TEST_F(SkinnedMeshRendererRoadTest, TwoFramesSkinTheBuilderWrittenQuadOnTheWorkersAndItsNodeCoversTheSkinnedPixels)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    SkinnedMeshRenderer* renderer = LoadScene();
    ASSERT_NE(renderer, nullptr);
    Mesh* mesh = renderer->GetCachedMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(renderer->GetBones().size(), 2u);
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    Transform* bone1 = renderer->GetBones()[1];
    ASSERT_NE(bone1, nullptr);
    EXPECT_EQ(bone1->GetParent(), &renderer->GetRenderingTransform());
    // The scene comes without the player's settings: the test says whether GPU skinning is on.
    static bool s_GpuSkinning = false;
    // Static storage lets the lambda below read the flag without capturing it, so the test can
    // switch the setting later without installing the hook again.
    const SkinnedMeshSettingsHooks savedSettings = GetSkinnedMeshSettingsHooks();
    GetSkinnedMeshSettingsHooks().gpuSkinning = [] { return s_GpuSkinning; };
    // An ASSERT or GTEST_SKIP returns from the middle of the test. A destructor puts the hook back
    // on those paths as well.
    struct Restore
    {
        SkinnedMeshSettingsHooks saved;
        ~Restore() { GetSkinnedMeshSettingsHooks() = saved; }
    } restore{savedSettings};

    // Two frames are needed: this one's cull marks the renderer visible, and the next one's
    // skinning hook acts on that mark. The bone is turned in between, so the buffer must show the
    // turned pose.
    Frame();
    ASSERT_TRUE(renderer->IsVisibleForSkinning()) << "the frame's cull saw it";
    ASSERT_TRUE(renderer->IsInSkinList());
    bone1->SetLocalRotation(QuarterTurnAboutZ());
    Frame();
    ASSERT_NE(renderer->GetSkinBuffer(), nullptr) << "the second frame's hook skinned it";
    const std::vector<float> skinned = SkinBuffer(*renderer);
    const uint32_t stride = mesh->GetVertexData().GetStream(0).stride;
    // Guards the indexing below as well: a missing buffer comes back as an empty vector and stops
    // the test here.
    ASSERT_EQ(skinned.size() * sizeof(float), size_t(stride) * mesh->GetVertexCount());
    std::vector<Vector3f> positions;
    for (int v = 0; v < int(mesh->GetVertexCount()); ++v)
    {
        const Vector3f want = ReferencePosition(*renderer, v);
        // The stride is in bytes and the vector holds floats: with a stride of 24, vertex 2 starts
        // at float 12.
        const float* got = &skinned[size_t(v) * stride / sizeof(float)];
        EXPECT_NEAR(got[0], want.x, 1e-5f) << v;
        EXPECT_NEAR(got[1], want.y, 1e-5f) << v;
        EXPECT_NEAR(got[2], want.z, 1e-5f) << v;
        // The reference is kept rather than the value read back, so the pixel check further down
        // does not rest on the buffer it helps to verify.
        positions.push_back(want);
    }

    // The hook skins nothing in a frame that does not render.
    bone1->SetLocalRotation(Quaternionf::identity());
    const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
    const PlayerLoopServices savedServices = GetPlayerLoopServices();
    RegisterPlayerLoopHooks();
    InstallSkinnedMeshPlayerLoopServices();
    // The hook is copied out of the table and called by itself, so no cull or other step of the
    // loop runs around it.
    const PlayerLoopHook updateSkinnedMeshes = GetPlayerLoopHooks()[75];
    const bool rendering = GetRenderThisFrame();
    SetRenderThisFrame(false);
    updateSkinnedMeshes();
    SetRenderThisFrame(rendering);
    GetPlayerLoopServices() = savedServices;
    GetPlayerLoopHooks() = savedHooks;
    // Bone 1 was set back to its rest rotation beforehand, so skinning by mistake would have
    // changed the vertices. Without that the comparison would prove nothing.
    EXPECT_EQ(SkinBuffer(*renderer), skinned);

    // The node covers the skinned quad: pixels well inside its triangles are green, those well
    // outside stay red. World positions are the renderer's frame moved to x = -0.5.
    bone1->SetLocalRotation(QuarterTurnAboutZ());
    // Kept until the end of the test, where the drawing from the device's own skinning is compared
    // with it.
    const std::vector<uint8_t> cpuPixels = DrawNode(*renderer);
    ASSERT_EQ(cpuPixels.size(), size_t(kSkinnedTargetSize * kSkinnedTargetSize * 4));
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    int inside = 0, outside = 0;
    for (int y = 0; y < kSkinnedTargetSize; ++y)
        for (int x = 0; x < kSkinnedTargetSize; ++x)
        {
            // Takes the pixel's centre to clip space, then adds 0.5 to undo the root's x = -0.5,
            // which gives a point in the same frame as the reference positions. Column 16 gives
            // 16.5 / 32 * 2 - 1 + 0.5 = 0.53125.
            const float cx = (x + 0.5f) / kSkinnedTargetSize * 2.0f - 1.0f + 0.5f, cy = (y + 0.5f) / kSkinnedTargetSize * 2.0f - 1.0f;
            // Signed distances to the edges, in pixels: within 1.5 of an edge is left alone.
            bool in = false, near = false;
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                const Vector3f& a = positions[triangles[t]];
                const Vector3f& b = positions[triangles[t + 1]];
                const Vector3f& c = positions[triangles[t + 2]];
                const float area = Edge(a, b, c.x, c.y);
                // A triangle wound the other way has negative edge values inside. Multiplying by
                // the sign makes inside positive for both windings.
                const float sign = area < 0 ? -1.0f : 1.0f;
                const float d[3] = {sign * Edge(a, b, cx, cy) / Magnitude(b - a),
                                    sign * Edge(b, c, cx, cy) / Magnitude(c - b),
                                    sign * Edge(c, a, cx, cy) / Magnitude(a - c)};
                // One and a half pixels in clip units: 1.5 * 2 / 32 = 0.09375.
                const float margin = 1.5f * 2.0f / kSkinnedTargetSize;
                // A pixel is inside when it clears all three edges by the margin. It is near when
                // it only lies in the triangle grown by that margin, where rasterization rules or
                // rounding could decide either way.
                if (d[0] > margin && d[1] > margin && d[2] > margin)
                    in = true;
                else if (d[0] > -margin && d[1] > -margin && d[2] > -margin)
                    near = true;
            }
            // Being well inside one triangle outweighs being near another. Pixels along the quad's
            // shared diagonal are near both and inside neither, so they are skipped.
            if (near && !in)
                continue;
            // Rows follow each other with four bytes a pixel: x = 3, y = 2 starts at byte (2 * 32
            // + 3) * 4 = 268.
            const uint8_t* pixel = &cpuPixels[size_t(y * kSkinnedTargetSize + x) * 4];
            if (in)
            {
                ++inside;
                EXPECT_TRUE(pixel[0] == 0 && pixel[1] == 255) << "inside at " << x << ", " << y;
            }
            else
            {
                ++outside;
                EXPECT_TRUE(pixel[0] == 255 && pixel[1] == 0) << "outside at " << x << ", " << y;
            }
        }
    // Without these minimums the loop could pass having judged hardly any pixels, for instance if
    // the quad lay outside the target.
    EXPECT_GT(inside, 20);
    EXPECT_GT(outside, 20);

    // The device's own skinning (transform feedback) draws the same pixels.
    if (!GetGraphicsCaps().hasGPUSkinning || renderer->GetGpuSkinningInfo() == nullptr)
        GTEST_SKIP() << "the context has no transform feedback";
    s_GpuSkinning = true;
    // Stops here if the device path is unavailable, as the checks below are meant for the device's
    // result and not for another run of the workers.
    ASSERT_TRUE(renderer->CanSkinOnGpu());
    Frame();
    // Matching vertices alone would not show which path produced them; the buffer's usage does.
    EXPECT_EQ(renderer->GetSkinBuffer()->GetBuffer()->m_Usage, 3) << "the stream-output buffer";
    const std::vector<float> gpuSkinned = SkinBuffer(*renderer);
    ASSERT_EQ(gpuSkinned.size(), skinned.size());
    // The tolerance is ten times wider than for the workers' result, since the device may round
    // its arithmetic differently. The pixels are still compared byte for byte.
    for (size_t i = 0; i < skinned.size(); ++i)
        EXPECT_NEAR(gpuSkinned[i], skinned[i], 1e-4f) << i;
    EXPECT_EQ(DrawNode(*renderer), cpuPixels);
    // A static keeps its value if the test runs again in the same process, so the flag goes back
    // to its starting value.
    s_GpuSkinning = false;
}

TEST_F(SkinnedMeshRendererRoadTest, ARendererStoredWithTheFormerMeshFieldNameLoadsItsMesh)
{
    BuilderMeshOptions options;
    options.boneCount = 2;
    Mesh* quad = MakeBuilderMesh("Stored Skinned Quad", options);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(
        Object::Produce(TypeOf<SkinnedMeshRenderer>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    renderer->SetSharedMesh(quad);
    renderer->SetQuality(2);
    SerializedFileBuilder file;
    // The numbers 1 and 2 are the local identifiers under which the mesh and the renderer are
    // looked up again after writing.
    file.AddObject(1, *quad);
    file.AddObject(2, *renderer);
    // Only the field's name in the stored type tree changes; the object's bytes stay as they were
    // written. The loader therefore has to recognise the other name to find the mesh reference.
    // Trees of other classes, such as the mesh's own, pass through untouched.
    file.SetTypeTreeEdit([](int32_t classID, TypeTree& tree) {
        if (classID != 137)
            return;
        // The ASSERT on the next line returns from the lambda only. The test itself would go on,
        // and the checks after loading would still run.
        const TypeTreeIterator mesh = tree.Root().FindChildByPath("m_Mesh");
        ASSERT_FALSE(mesh.IsNull());
        tree.GetNode(mesh.GetIndex()).m_NameOffset = tree.FindOrAddString("m_LodMesh");
    });
    const core::string path = m_Folder + "/renamed.assets";
    ASSERT_TRUE(file.WriteToFile(path));
    // Both originals go before the load, so what is found afterwards must come from the file.
    DestroyObjectChecked(renderer, true);
    DestroyObjectChecked(quad, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const InstanceID meshID = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 1);
    const InstanceID rendererID = manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2);
    // Only the renderer is loaded by name. Its mesh has to arrive through the stored reference,
    // which the checks on its instance ID and name confirm.
    auto* loaded = dynamic_cast<SkinnedMeshRenderer*>(manager.LoadObject(rendererID));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetSharedMesh(), nullptr);
    EXPECT_EQ(loaded->GetSharedMesh()->GetInstanceID(), meshID);
    EXPECT_STREQ(loaded->GetSharedMesh()->GetName(), "Stored Skinned Quad");
    EXPECT_EQ(loaded->GetQuality(), 2) << "the fields after it read as stored";
    // The mesh pointer is fetched while the renderer still exists, because it can no longer be
    // asked once destroyed.
    Mesh* loadedMesh = loaded->GetSharedMesh();
    DestroyObjectChecked(loaded, true);
    DestroyObjectChecked(loadedMesh, true);
}
