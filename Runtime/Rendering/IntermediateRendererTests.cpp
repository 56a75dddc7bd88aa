// The mesh kind of intermediate renderer: the layer and sub-mesh clamps, the node it makes (mesh
// payload, one material, batching flags), no node once its mesh is gone, its own copy of a
// property block, and the lists it joins with or without a camera; then the lists culled and
// prepared by the cameras of a frame: a camera's draws in that camera only, the frame's in every
// camera until the frame's end.
#include "Runtime/Rendering/IntermediateRenderer.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedMeshIntermediateRenderer.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/RenderingTestSupport.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The registrars are added while this constant is initialized, ahead of the
// EnsureObjectModelInitialized call in SetUp.
const bool s_IntermediateClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses),
                                         AddClassListRegistrar(&RegisterShaderClasses),
                                         AddClassListRegistrar(&RegisterRenderingClasses), true);

// Gives each test a mesh with two sub-meshes, so 0 and 1 are the valid indices, and a matrix that
// moves it to x = 3.
struct MeshIntermediateRendererTest : testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(s_IntermediateClassesAdded);
        EnsureObjectModelInitialized();
        // Runs the registered runtime statics still waiting, such as the creation of the renderer
        // pools.
        ExecutePendingRuntimeStaticInitializers();
        InstallMeshHooks();
        mesh = std::make_unique<Mesh>();
        mesh->SetSubMeshCount(2, false);
        // The bounds are centred on the origin, so a world centre at x = 3 in a test can come only
        // from the matrix.
        mesh->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        matrix.SetTranslate(Vector3f(3, 0, 0));
    }
    // The scene-wide list outlives each test. Renderers left in it would upset the counts that
    // later tests expect.
    void TearDown() override { GetGlobalIntermediateRenderers().Clear(); }
    MeshIntermediateRenderer& Last(IntermediateRenderers& list)
    {
        return *static_cast<MeshIntermediateRenderer*>(list.Get(list.GetCount() - 1));
    }

    std::unique_ptr<Mesh> mesh;
    Matrix4x4f matrix;
};
} // namespace

TEST_F(MeshIntermediateRendererTest, LayerAndSubMeshOutOfRangeFallBackToZero)
{
    const struct
    {
        // Layers 40 and -1 are out of range and become 0, while 31 is kept. Of the two sub-meshes,
        // 1 is the last valid index, so 2, 7 and -2 become 0. The last case shows that the clamps
        // are independent: layer 5 stays although its sub-mesh falls back.
        int layer, subMesh, expectLayer, expectSubMesh;
    } cases[] = {{40, 7, 0, 0}, {-1, -2, 0, 0}, {31, 1, 31, 1}, {5, 2, 5, 0}};
    for (const auto& c : cases)
    {
        MeshIntermediateRenderer* renderer =
            CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, c.layer, 1, true, c.subMesh, nullptr);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetLayer(), uint32_t(c.expectLayer)) << c.layer;
        EXPECT_EQ(renderer->GetSubsetIndex(0), c.expectSubMesh) << c.subMesh;
    }
    // Without a camera each of the four cases lands in the scene-wide list.
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 4);
}

TEST_F(MeshIntermediateRendererTest, NodeCarriesTheMeshOneMaterialSlotAndTheBatchingFlags)
{
    // Layer 3, shadow mode 2 and sub-mesh 1 all differ from zero, so a field that was never copied
    // would show up below.
    MeshIntermediateRenderer& renderer =
        *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 3, 2, false, 1, nullptr);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.layer, 3);
    EXPECT_EQ(node.subMeshIndex, 1);
    // The node identifies its mesh by the mesh's index, not by its address.
    EXPECT_EQ(node.meshKey, uintptr_t(mesh->GetMeshIndex()));
    // The mergeable and instanced flags together.
    EXPECT_EQ(node.batchingFlags, 3u);
    EXPECT_EQ(node.rendererData.rendererFlags & kRendererTypeMask, uint32_t(kRendererIntermediate));
    // The shadow mode shares a word with the renderer type, so it is masked and shifted down
    // before it is compared with the 2 passed in.
    EXPECT_EQ((node.rendererData.rendererFlags & kRendererShadowCastingMask) >> kRendererShadowCastingShift, 2u);
    EXPECT_EQ(node.drawCallback, &DrawMeshNode);
    EXPECT_EQ(node.cleanupCallback, &ReleaseMeshNode);
    ASSERT_EQ(node.materialCount, 1);
    // The default material fills the slot, but the custom queue was read before that and stays at
    // -1.
    EXPECT_EQ(node.materials[0].customRenderQueue, -1); // no material
    // The local centre 0 moved by the matrix's x = 3.
    EXPECT_FLOAT_EQ(node.GetWorldAABB().m_Center.x, 3.0f);
}

TEST_F(MeshIntermediateRendererTest, AMeshDestroyedBeforeRenderingGivesNoNode)
{
    MeshIntermediateRenderer& renderer =
        *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    // Destroying the mesh notifies its listeners, which reaches the renderer's OnMeshDestroyed and
    // nulls its pointer. The renderer itself stays in the scene-wide list.
    mesh.reset();
    EXPECT_EQ(renderer.GetMesh(), nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    // The mesh test comes before any allocation or flattening, so the queue did not gain even an
    // empty node.
    EXPECT_EQ(queue.GetNodeCount(), 0);
}

TEST_F(MeshIntermediateRendererTest, BlocksOfEqualHashAreCopiedIntoEachRenderersOwnSheet)
{
    FastPropertyName colour;
    colour.Init("_Color");
    // Two separate sheets with the same content: their equal hashes must not make the renderers
    // share one copy.
    ShaderPropertySheet first(kMemShader), second(kMemShader);
    first.SetVector(colour, Vector4f(1, 0, 0, 1));
    second.SetVector(colour, Vector4f(1, 0, 0, 1));
    // The hashes are computed explicitly before they are compared and before the blocks are handed
    // to the renderers.
    first.ComputeHash();
    second.ComputeHash();
    ASSERT_EQ(first.GetHash(), second.GetHash());
    MeshIntermediateRenderer& a = *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    MeshIntermediateRenderer& b = *CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    a.SetPropertyBlock(first);
    b.SetPropertyBlock(second);
    ASSERT_NE(a.GetCustomProperties(), nullptr);
    ASSERT_NE(b.GetCustomProperties(), nullptr);
    EXPECT_NE(a.GetCustomProperties(), b.GetCustomProperties());
    // The renderer holds a copy and not the caller's sheet, which here is a local of the test.
    EXPECT_NE(a.GetCustomProperties(), &first);
    EXPECT_EQ(a.GetCustomProperties()->GetHash(), first.GetHash());
    RenderNodeQueue queue;
    ASSERT_EQ(a.AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
    // The node points at the renderer's sheet instead of copying it again, so that sheet must last
    // as long as the node is in use.
    EXPECT_EQ(queue.GetNode(0).rendererData.customProperties, a.GetCustomProperties());
}

TEST_F(MeshIntermediateRendererTest, ACameraKeepsItsOwnDrawsUntilItHasRendered)
{
    TestCamera camera;
    // The same mesh is queued once for the camera and once scene-wide, to show that the two lists
    // are separate.
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, &camera);
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 1);
    // A script render keeps what was queued before it and drops what it added itself.
    IntermediateRenderer* kept = camera.GetIntermediateRenderers().Get(0);
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, &camera);
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, &camera);
    ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 3);
    // The argument is the number of entries to keep from the front: of three, the first stays and
    // the two added later go.
    camera.ClearIntermediateRenderers(1);
    ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);
    EXPECT_EQ(camera.GetIntermediateRenderers().Get(0), kept);
    // A start beyond the end removes nothing: 5 is past the single entry left.
    camera.ClearIntermediateRenderers(5);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);
    // Without an argument the camera's whole list is emptied; the scene-wide one keeps its entry,
    // as checked below.
    camera.ClearIntermediateRenderers();
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 1);
}

TEST_F(MeshIntermediateRendererTest, CulledListsBecomeNodesAtTheirSlotsAndADestroyedMeshGivesNone)
{
    TestCamera camera;
    Mesh doomed;
    doomed.SetSubMeshCount(1, false);
    doomed.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    // Frame-wide: sub-mesh 7 of two falls back to 0; the camera's own: sub-mesh 1, then one whose
    // mesh goes before the render.
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 7, nullptr);
    // The camera's list receives three entries: this draw at slot 0, one whose mesh dies at the
    // end of its block at slot 1, and the instanced draw at slot 2.
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 1, &camera);
    { Mesh gone; CreateMeshIntermediateRenderer(matrix, &gone, nullptr, 0, 1, true, 0, &camera); }
    // The device layer's instanced kind, made below the materials: preparation gives it its one.
    const Matrix4x4f instances[2] = {matrix, matrix};
    // Two instances go into one renderer, so they take a single slot of the camera's list.
    DrawMeshInstanced(*mesh, 1, nullptr, 0, false, 0, &camera, instances, 2, nullptr);

    // Culling is run directly on the two lists, with no render manager involved.
    CullingResults results;
    SceneCullRequest request;
    request.sceneIntermediateRenderers = &GetGlobalIntermediateRenderers();
    request.cameraIntermediateRenderers = &camera.GetIntermediateRenderers();
    CullScene(request, results);
    const RendererList* lists = results.parameters.renderers;
    ASSERT_EQ(lists[kSceneIntermediateRenderers].count, 1);
    // The entry whose mesh is gone still takes a slot here; it is dropped only when nodes are
    // made.
    ASSERT_EQ(lists[kCameraIntermediateRenderers].count, 3);
    EXPECT_EQ(lists[kCameraIntermediateRenderers].nodes[0].renderer, camera.GetIntermediateRenderers().Get(0));
    EXPECT_FLOAT_EQ(lists[kCameraIntermediateRenderers].bounds[0].m_Center.x, 3.0f);
    // Marks every listed renderer as visible by writing the indices 0, 1, 2 and so on, so that
    // preparation sees all of them, including the one without a mesh.
    for (int l : {int(kSceneIntermediateRenderers), int(kCameraIntermediateRenderers)})
    {
        results.visibleLists[l].count = lists[l].count;
        for (int i = 0; i < lists[l].count; ++i)
            results.visibleLists[l].indices[i] = i;
    }
    // A draw made by a culling callback may move the list; preparation reads it again.
    CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, &camera);

    // The draw just added came after the lists were culled, so it has no visible index and gets no
    // node. Four renderers were visible, one scene-wide and three of the camera, and the one
    // without a mesh gives none, which leaves three.
    RenderNodeQueue queue;
    EXPECT_EQ(PrepareRenderNodeQueue(results, 0, queue, 0), 3);
    ASSERT_EQ(queue.GetNodeCount(), 3);
    // Nodes of the scene-wide list come before those of the camera's list.
    const RenderNode& frameWide = queue.GetNode(0);
    const RenderNode& own = queue.GetNode(1);
    EXPECT_EQ(frameWide.renderer, GetGlobalIntermediateRenderers().Get(0));
    EXPECT_EQ(own.renderer, camera.GetIntermediateRenderers().Get(0));
    // The render loops draw a node's range: sub-mesh 0 has none, sub-mesh 1 a range of one.
    EXPECT_EQ(frameWide.rendererData.staticBatchInfo.subMeshCount, 0);
    // The range starts at sub-mesh 1 and covers just that one.
    EXPECT_EQ(own.rendererData.staticBatchInfo.firstSubMesh, 1);
    EXPECT_EQ(own.rendererData.staticBatchInfo.subMeshCount, 1);
    // These renderers are not registered objects, so their nodes carry the instance ID 0.
    EXPECT_EQ(own.rendererInstanceID, 0);
    // Without a material the slot takes the default one, at the shader's queue.
    ASSERT_EQ(own.materialCount, 1);
    EXPECT_EQ(own.materials[0].customRenderQueue, -1);
    EXPECT_EQ(own.payloadKind, int32_t(kRenderNodePayloadMesh));
    const RenderNode& instanced = queue.GetNode(2);
    // Slot 1 of the camera's list gave no node, so slot 2 follows slot 0 directly: the scene-wide
    // draw is node 0, slot 0 is node 1 and slot 2 is node 2.
    EXPECT_EQ(instanced.renderer, camera.GetIntermediateRenderers().Get(2));
    ASSERT_EQ(instanced.materialCount, 1);
    EXPECT_EQ(instanced.materials[0].customRenderQueue, -1);
    EXPECT_EQ(instanced.rendererData.staticBatchInfo.firstSubMesh, 1);
    camera.ClearIntermediateRenderers();
}

namespace
{
// One entry per renderer and camera, in the order reported. It lives outside the fixture because
// the callback is a plain function with no access to the test object.
std::vector<std::pair<Camera*, BaseRenderer*>> s_SeenByCameras;
void RecordIntermediateSeen(BaseRenderer* const* renderers, int count, Camera* camera, const Matrix4x4f&)
{
    for (int i = 0; i < count; ++i)
        s_SeenByCameras.emplace_back(camera, renderers[i]);
}

// Adds what a whole camera render needs: shader state, player settings, a recording device and
// real camera objects. Whatever SetUp replaces globally is saved or reset in TearDown, since other
// tests share it.
class IntermediateRendererFrameTest : public MeshIntermediateRendererTest
{
protected:
    void SetUp() override
    {
        MeshIntermediateRendererTest::SetUp();
        // The shader state may already exist from elsewhere. It is created only when absent, and
        // TearDown destroys it only if this fixture made it.
        m_OwnState = GetGlobalShaderState() == nullptr;
        if (m_OwnState)
            CreateGlobalShaderState();
        m_SavedManagerHooks = GetRenderManagerHooks();
        // Default hooks keep anything installed earlier from taking part in these renders.
        GetRenderManagerHooks() = RenderManagerHooks();
        SetPlayerSettingsForTests(&m_Settings);
        SetCurrentGfxDeviceForThread(&m_Device);
        // Registered for the intermediate type alone, so other kinds of renderer are not recorded.
        GetEngineEventCallbacks().willRender[kRendererIntermediate].Register(&RecordIntermediateSeen);
        s_SeenByCameras.clear();
    }
    void TearDown() override
    {
        GetEngineEventCallbacks().willRender[kRendererIntermediate].Unregister(&RecordIntermediateSeen);
        // The cameras are destroyed while the device, settings and shader state are still set;
        // those are taken away afterwards.
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        ReleaseCameraCullingResults();
        // m_Device is a member of the fixture, so the thread's pointer must be dropped before the
        // fixture is destroyed.
        SetCurrentGfxDeviceForThread(nullptr);
        SetPlayerSettingsForTests(nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        GetRenderManagerHooks() = m_SavedManagerHooks;
        if (m_OwnState)
            DestroyGlobalShaderState();
        // The base goes last, mirroring SetUp, and empties the scene-wide list.
        MeshIntermediateRendererTest::TearDown();
    }
    // The fixture keeps the camera's object in m_Objects and destroys it in TearDown; the caller
    // gets just a reference.
    Camera& MakeCamera(float depth, uint32_t cullingMask)
    {
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        Camera& camera = *FindCameraOfGameObject(object);
        camera.SetClearFlags(Camera::kSolidColor);
        camera.SetDepth(depth);
        camera.SetCullingMask(cullingMask);
        return camera;
    }
    // Picks out one camera's entries and keeps their order, so a test can check the sequence as
    // well as the set.
    std::vector<BaseRenderer*> SeenBy(Camera& camera) const
    {
        std::vector<BaseRenderer*> seen;
        for (const auto& [who, renderer] : s_SeenByCameras)
            if (who == &camera)
                seen.push_back(renderer);
        return seen;
    }

    ScopedCameraTestScreen m_Screen{64, 64};
    MatrixRecordingDevice m_Device;
    CorePlayerSettings m_Settings;
    RenderManagerHooks m_SavedManagerHooks;
    std::vector<GameObject*> m_Objects;
    bool m_OwnState = false;
};
} // namespace

TEST_F(IntermediateRendererFrameTest, ACamerasDrawsAreItsOwnForOneRenderAndTheFramesReachEveryCameraUntilItsEnd)
{
    // Both cameras see layer 0 only: the draw asked on layer 40 lands there.
    Camera& first = MakeCamera(0.0f, 1u);
    // Differs from the first camera in depth alone, so both would see the same renderers if the
    // lists did not separate them.
    Camera& second = MakeCamera(1.0f, 1u);
    matrix.SetTranslate(Vector3f(0, 0, 5));
    // Layer 40 is out of range and becomes 0. Bit 0 is the one bit set in the mask 1, so the
    // camera still sees the draw.
    BaseRenderer* own = CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 40, 1, true, 0, &first);
    BaseRenderer* frameWide = CreateMeshIntermediateRenderer(matrix, mesh.get(), nullptr, 0, 1, true, 0, nullptr);
    // Behind the cameras: culled away.
    Matrix4x4f behind;
    // The cameras look down +z, so z = -5 is behind them while the other two draws at z = 5 are in
    // front.
    behind.SetTranslate(Vector3f(0, 0, -5));
    CreateMeshIntermediateRenderer(behind, mesh.get(), nullptr, 0, 1, true, 0, nullptr);

    GetRenderManager().RenderCameras(0, nullptr);
    // The scene-wide draw comes before the camera's own, as in the order of the nodes.
    EXPECT_EQ(SeenBy(first), (std::vector<BaseRenderer*>{frameWide, own}));
    EXPECT_EQ(SeenBy(second), (std::vector<BaseRenderer*>{frameWide}));
    // The camera's own are gone once it rendered; the frame's stay until the frame's end.
    EXPECT_EQ(first.GetIntermediateRenderers().GetCount(), 0);
    // Both scene-wide renderers are still there, including the one behind the cameras: being
    // culled does not take a renderer out of its list.
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 2);
    // The test ends the frame itself; RenderCameras leaves the scene-wide list alone.
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 0);

    // The record is emptied first, so anything found after the second render would come from that
    // render.
    s_SeenByCameras.clear();
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_TRUE(s_SeenByCameras.empty());
}

namespace
{
// Keeps the instance count of every draw the camera's loop hands the device.
class InstancedFrameDevice : public MatrixRecordingDevice
{
public:
    bool IsValidState() override { return true; }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        MatrixRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                           channelMask);
        // One entry per range, so the vector shows both how many draws were made and how many
        // instances each had.
        for (int i = 0; i < rangeCount; ++i)
            instanceCounts.push_back(ranges[i].instanceCount);
    }
    std::vector<uint32_t> instanceCounts;
};
} // namespace

// The instanced kind through a camera's whole render: culled from the camera's list, drawn once
// with all its instances by a pass that has an instancing variant, and gone after the render.
TEST_F(IntermediateRendererFrameTest, InstancedDrawsOfACameraAreOneInstancedDrawOfItsRender)
{
    InitBuiltinShaderParamNames();
    // The tags and keywords are process-wide and may have been registered by another test, so they
    // are added only when absent.
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    if (GetShaderKeywordMap() == nullptr)
        RegisterBuiltinKeywords();
    // The caps are global. They are copied here and put back at the end, and PostInitialize runs
    // after both changes.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().supportsInstancing = true;
    GetGraphicsCaps().PostInitialize();
    InstallInstancedMeshDraw();
    InstancedFrameDevice device;
    // Replaces the fixture's device for this test, so the draws reach the object that counts
    // instances.
    SetCurrentGfxDeviceForThread(&device);

    SerializedPass pass = ShaderBuilder::MakeTestPass("Always", "Always");
    // Marks the pass as having an instancing variant, which the draw needs to cover all instances
    // at once.
    pass.m_HasInstancingVariant = true;
    SerializedSubProgram vertex;
    vertex.m_GpuProgramType = 0;
    // Two arrays of 16 matrices at 64 bytes each: 64 * 2 * 16 = 2048 bytes. The second array
    // starts at 64 * 16 = 1024, where the first ends, and the three instances below fit well
    // within 16.
    vertex.AddConstantBuffer("NimboInstancingProps", 64 * 2 * 16);
    vertex.AddMatrixParam("nimbo_ObjectToWorldArray", 0, 16, 0, 4);
    vertex.AddMatrixParam("nimbo_WorldToObjectArray", 64 * 16, 16, 0, 4);
    pass.m_Programs[kShaderProgramSlotVertex] = SerializedProgram();
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotVertex, vertex);
    std::vector<SerializedPass> passes;
    passes.push_back(std::move(pass));
    Shader* shader = MakeParsedShader("Test/Instanced", std::move(passes));
    shader->PostLoadThreaded();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    Material* material = Material::CreateMaterial(shader, 0);
    Mesh* quad = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    FillTestMesh(*quad, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
    quad->SetVertices(positions, 4);
    // The bounds are recomputed after the positions are set, since culling works from them.
    quad->RecalculateBounds();
    quad->AwakeFromLoad(kDefaultAwakeFromLoad);

    // A mask with all bits set, so the layer plays no part in this test.
    Camera& camera = MakeCamera(0.0f, ~0u);
    Matrix4x4f instances[3];
    // The instances stand at x = -1, 0 and 1, all at z = 5 in front of the camera.
    for (int i = 0; i < 3; ++i)
        instances[i].SetTranslate(Vector3f(float(i) - 1.0f, 0, 5));
    DrawMeshInstanced(*quad, 0, material, 0, false, 0, &camera, instances, 3, nullptr);
    ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 1);

    GetRenderManager().RenderCameras(0, nullptr);
    // A single entry of 3 means one draw with all the instances; separate draws would have given
    // three entries of 1.
    EXPECT_EQ(device.instanceCounts, (std::vector<uint32_t>{3u}));
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0);
    device.instanceCounts.clear();
    GetRenderManager().RenderCameras(0, nullptr);
    // The camera's list was emptied by the first render, so the second has nothing to draw.
    EXPECT_TRUE(device.instanceCounts.empty());

    // The local device is about to go out of scope, so the fixture's one is made current again
    // first.
    SetCurrentGfxDeviceForThread(&m_Device);
    GetGraphicsCaps() = savedCaps;
    GetGraphicsCaps().PostInitialize();
    // The material goes before the shader it was created from.
    DestroyObjectChecked(material, true);
    DestroyObjectChecked(quad, true);
    DestroyObjectChecked(shader, true);
}

namespace
{
// Keeps the order of sheet applications and draws with each draw's index count.
class CanvasRecordingDevice : public RecordingGfxDevice
{
public:
    void ApplyShaderPrograms(const ShaderPropertySheet&) override { order.push_back("sheet"); }
    // The checks sit in the device because only it sees the arguments. Stride 20 is what the test
    // gives its vertex buffer, the index buffer wraps a null device buffer, and 5 is the mask
    // passed through the channels pointer.
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, uint32_t channelMask) override
    {
        EXPECT_EQ(streamCount, 1);
        EXPECT_EQ(rangeCount, 1);
        EXPECT_EQ(streams[0].stride, 20u);
        EXPECT_EQ(indexBuffer, nullptr);
        EXPECT_EQ(channelMask, 5u);
        order.push_back("draw " + std::to_string(ranges[0].indexCount));
    }
    std::vector<std::string> order;
};
} // namespace

TEST_F(MeshIntermediateRendererTest, ACanvasBatchDrawsItsCallsInOrderAndNoneOnceEmptyOrItsCanvasIsGone)
{
    CanvasBatchOwner canvas;
    // The test holds the first reference on both buffers and on the sheet. Each count checked
    // below is that one plus those of the batches and the node.
    auto* vertices = NIMBO_NEW(CanvasGeometryBuffer, kMemGeometry, nullptr, 20u, nullptr);
    auto* indices = NIMBO_NEW(CanvasGeometryBuffer, kMemGeometry, nullptr, 2u, nullptr);
    auto* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    // Shares the canvas and buffers with the second batch but never gets a draw call.
    CanvasBatchIntermediateRenderer& empty = *CreateCanvasBatchIntermediateRenderer(
        &canvas, vertices, CanvasClipData(), nullptr, indices, matrix, 0, bounds, nullptr, 5, 0, false, nullptr);
    CanvasBatchIntermediateRenderer& batch = *CreateCanvasBatchIntermediateRenderer(
        &canvas, vertices, CanvasClipData(), nullptr, indices, matrix, 7, bounds, nullptr, 5, 0, false, nullptr);
    CanvasDrawParameters first, second;
    first.indexCount = 6;
    second.indexCount = 3;
    // Only the first call has a sheet, so the record can show that the second one applies none.
    batch.AddDrawCall(first, sheet);
    batch.AddDrawCall(second, nullptr);
    // One reference is the test's and one the draw call's.
    EXPECT_EQ(sheet->GetRefCount(), 2);
    // The test and the two batches hold one each; the batch without draw calls counts as well.
    EXPECT_EQ(vertices->GetRefCount(), 3);
    {
        // The queue lives in this inner block, so its destruction gives back the node's references
        // before the counts are checked again.
        RenderNodeQueue queue;
        EXPECT_EQ(empty.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
        const int index = batch.AddAsRenderNode(queue, RenderNodeAddRequest());
        // The batch without draw calls added no node, so this one is the first.
        ASSERT_EQ(index, 0);
        const RenderNode& node = queue.GetNode(index);
        EXPECT_EQ(node.subOrder, 7);
        EXPECT_EQ(node.layer, 5);
        EXPECT_EQ(node.materialCount, 1);
        EXPECT_EQ(node.cleanupCallback, &CanvasBatchNodeCleanup);
        // The node's copy of the draw call adds one reference to the sheet, from 2 to 3, and its
        // payload adds one to the vertex buffer, from 3 to 4.
        EXPECT_EQ(sheet->GetRefCount(), 3);
        EXPECT_EQ(vertices->GetRefCount(), 4);
        CanvasRecordingDevice device;
        ScopedCurrentGfxDevice current(device);
        const uint32_t channels = 5;
        // Invoked the way a render loop would, with the mask passed by address. The expected
        // record has "sheet" once, before the first draw, and nothing between the two draws.
        node.drawCallback(queue, index, &channels, 0);
        EXPECT_EQ(device.order, (std::vector<std::string>{"sheet", "draw 6", "draw 3"}));
    }
    // The queue gave back what its node held; the canvas going takes the batches' draw data.
    EXPECT_EQ(sheet->GetRefCount(), 2);
    EXPECT_EQ(vertices->GetRefCount(), 3);
    // Tells both batches that the geometry is gone. Each runs ReleaseDrawData, which drops its
    // buffers, its draw calls and their sheets.
    canvas.ReleaseUsers();
    EXPECT_EQ(batch.GetDrawCallCount(), 0);
    // Only the test's own references are left, although both batches still exist in the scene-wide
    // list.
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(vertices->GetRefCount(), 1);
    EXPECT_EQ(indices->GetRefCount(), 1);
    RenderNodeQueue queue;
    // With its draw calls gone the batch behaves like the one that never had any.
    EXPECT_EQ(batch.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    GetGlobalIntermediateRenderers().Clear();
    // The batches gave up their references earlier, so these calls drop the last ones.
    vertices->Release(kMemGeometry);
    indices->Release(kMemGeometry);
    sheet->Release(kMemShader);
}
