// MeshFilter and MeshRenderer on live game objects, their nodes drawn on a recording device: the
// mesh pushed between the two, node lifetime against mesh changes, sub-mesh selection, node
// flags, the node-preparation pair over the job system, and the four-stream limit.
#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
// SetIdentity fills a matrix in place and returns none; returning a copy here lets the identity be
// used as a member's default value and as a call argument.
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// A component that counts "OnMeshFilterChanged".
class FilterWatcher : public Component
{
public:
    FilterWatcher(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static void InitializeClass()
    {
        // The callback is registered for this type's own record, which is what makes the downcast
        // of the receiver valid. It captures nothing, so the count is kept on the receiving
        // component and two watchers never share one.
        GetMessageHandler().RegisterMessageCallback(
            s_TypeRecord, kOnMeshFilterChanged,
            [](Object* receiver, int, MessageData&) { ++static_cast<FilterWatcher*>(receiver)->changes; }, nullptr);
    }
    // Runs for the component's whole life. Adding components sends the message too, so a test
    // compares against a value it read earlier and not against zero.
    int changes = 0;
    static TypeRecord s_TypeRecord;
};
TypeRecord FilterWatcher::s_TypeRecord;

void RegisterFilterWatcher()
{
    RegisterClassOfType<FilterWatcher>(&Component::s_TypeRecord, "", 5031, false, 0, "FilterWatcher");
}

// The comma expression runs every registrar call during static initialisation, before any test
// starts, and then yields true. SetUp reads the variable and has the object model initialised only
// after that, when the whole list is in place.
const bool s_ClassesAddedMeshRenderer =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), AddClassListRegistrar(&RegisterFilterWatcher), true);

// The mask for a mesh or a draw that uses positions and nothing else.
constexpr uint32_t kPositionMeshRenderer = 1u << kShaderChannelVertex;

// Records each draw's streams and ranges, and answers the tessellation stages it is told to.
class DrawRecordingDevice : public MeshRecordingDevice
{
public:
    // One recorded call. Streams and ranges are copied into vectors because the caller's arrays
    // need not outlive the call; the index buffer and declaration are plain pointers that the
    // record does not own.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        std::vector<VertexStreamSource> streams;
        std::vector<SubMeshDrawRange> ranges;
        VertexDeclaration* declaration;
        uint32_t channels;
        Matrix4x4f world;
    };
    using MeshRecordingDevice::MeshRecordingDevice;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        // The world matrix is stored by value at the time of the draw, so a later change or
        // restore of the matrix does not alter what was recorded.
        draws.push_back({indexBuffer, std::vector<VertexStreamSource>(streams, streams + streamCount),
                         std::vector<SubMeshDrawRange>(ranges, ranges + rangeCount), declaration, channelMask,
                         GetWorldMatrix()});
        MeshRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                         channelMask);
    }
    // Both matrix setters copy their argument into the same member. A draw therefore records the
    // last matrix set, whichever of the two calls set it.
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType) override
    {
        MeshRecordingDevice::SetWorldMatrixAndType(matrix, transformType);
        world = matrix;
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        MeshRecordingDevice::SetWorldMatrix(matrix);
        world = matrix;
    }
    const Matrix4x4f& GetWorldMatrix() override { return world; }
    bool IsShaderStageActive(ShaderType stage) override
    {
        // Hull and domain are answered together from one flag; every other stage is reported as
        // inactive, even with the flag on.
        return tessellation && (stage == kShaderHull || stage == kShaderDomain);
    }
    std::vector<Draw> draws;
    bool tessellation = false;
    // Starts as the identity, so that a draw made before any matrix was set still records a
    // defined one.
    Matrix4x4f world = Identity();
};

// Sets up the object model with a recording device and tracks what a test makes. Tests build
// objects through the Make functions, which note them for TearDown; a mesh or material obtained in
// another way has to be noted or destroyed by the test itself.
class MeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ClassesAddedMeshRenderer);
        InstallRendererSceneHooks();
        EnsureObjectModelInitialized();
        // The device is a member of the fixture, so TearDown has to take this pointer back before
        // the fixture goes.
        SetMainGfxDevice(&m_Device);
        ProcessPendingRenderers(true);
    }
    void TearDown() override
    {
        // Game objects go first, and their filters and renderers with them, so that no component
        // still refers to a mesh when the meshes are destroyed below. A test may destroy single
        // components, but not a whole object from this list, since the pointers are used
        // unchecked.
        for (GameObject* go : m_GameObjects)
            DestroyObjectChecked(go, false);
        // By id: a test may have destroyed its mesh, whose pointer is then freed.
        for (const auto& [mesh, id] : m_Meshes)
            if (Object::IDToPointer(id) == mesh)
                DestroyObjectChecked(mesh, false);
        // Runs while the recording device is still the main one; only then is the device removed.
        ProcessPendingRenderers(true);
        SetMainGfxDevice(nullptr);
    }

    // Four vertices on the unit square around the origin; sub-meshes as given.
    Mesh& MakeMesh(const std::vector<TestSubMesh>& subMeshes = {{{0, 1, 2, 0, 2, 3}}}, const char* name = "Quad")
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Pointer and id are noted as soon as the mesh exists, so that it is cleaned up even if
        // the test stops early.
        m_Meshes.emplace_back(mesh, mesh->GetInstanceID());
        mesh->SetName(name);
        // The corners run around the square from the lower left. The default indices 0, 1, 2 and
        // 0, 2, 3 split it along the diagonal from corner 0 to corner 2, and the box of the mesh
        // has an extent of 0.5 in x and y.
        const Vector3f positions[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        FillTestMesh(*mesh, 4, kPositionMeshRenderer, subMeshes);
        mesh->SetVertices(positions, 4);
        // SetVertices recalculates the box only when the vertex count changes. The mesh already
        // has its 4 vertices from the line before, so the box has to be asked for here.
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *mesh;
    }
    GameObject& MakeObject(const char* first, const char* second = nullptr, const char* third = nullptr)
    {
        // The component names end at the first null, so leaving out the second or third argument
        // just shortens the list. Each object gets a Transform.
        GameObject* go = CreateGameObject("Drawn", true, 0, "Transform", first, second, third, nullptr);
        m_GameObjects.push_back(go);
        return *go;
    }
    static MeshFilter& FilterOf(GameObject& go)
    {
        // The result of the query is dereferenced unchecked: the object must have been made with a
        // MeshFilter. RendererOf has the same condition for its component.
        return *static_cast<MeshFilter*>(go.QueryComponentByType(MeshFilter::s_TypeRecord));
    }
    static MeshRenderer& RendererOf(GameObject& go)
    {
        return *static_cast<MeshRenderer*>(go.QueryComponentByType(MeshRenderer::s_TypeRecord));
    }
    // The mesh is given to the filter alone. The renderer returned has it only because the filter
    // pushes it over, so every test built on this function depends on that path.
    MeshRenderer& MakeRenderer(Mesh& mesh)
    {
        GameObject& go = MakeObject("MeshFilter", "MeshRenderer");
        FilterOf(go).SetSharedMesh(mesh.GetInstanceID());
        return RendererOf(go);
    }
    // Draws the node's sub-mesh as the render loop does.
    void DrawNode(RenderNodeQueue& queue, int index, int subMesh)
    {
        // The callback draws on the current device, so the recording device is made current for
        // just this call.
        ScopedCurrentGfxDevice current(m_Device);
        const uint32_t channels = kPositionMeshRenderer;
        queue.GetNode(index).drawCallback(queue, index, &channels, subMesh);
    }

    DrawRecordingDevice m_Device;
    std::vector<GameObject*> m_GameObjects;
    std::vector<std::pair<Mesh*, InstanceID>> m_Meshes;
};
} // namespace

TEST_F(MeshRendererTest, ARendererAddedAfterTheFilterGetsItsMeshAndTheOtherComponentsHearOfIt)
{
    Mesh& mesh = MakeMesh();
    GameObject& go = MakeObject("MeshFilter", "FilterWatcher");
    FilterOf(go).SetSharedMesh(mesh.GetInstanceID());
    FilterWatcher& watcher = *static_cast<FilterWatcher*>(go.QueryComponentByType(FilterWatcher::s_TypeRecord));
    // The earlier SetSharedMesh may already have been counted, so the checks below are relative to
    // this value.
    const int before = watcher.changes;
    FilterOf(go).SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(watcher.changes, before + 1) << "told even when the mesh is the same";

    // The renderer did not exist when the mesh was set, so it can have its mesh only from the
    // filter sending it again after the component was added.
    ASSERT_NE(AddComponentByName(go, "MeshRenderer", nullptr), nullptr);
    MeshRenderer& renderer = RendererOf(go);
    EXPECT_EQ(renderer.GetSharedMesh(), mesh.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
    EXPECT_EQ(watcher.changes, before + 2) << "every added component makes the filter tell the others again";
    // The extent is half the size: the quad runs from -0.5 to 0.5 in x, and the object's transform
    // was never moved or scaled.
    EXPECT_EQ(GetRendererWorldAABB(go).m_Extent.x, 0.5f);

    // Destroying the filter leaves the renderer without a mesh: no node, the zero box.
    DestroyObjectChecked(&FilterOf(go), false);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    RenderNodeQueue queue;
    RenderNodeAddRequest info;
    // -1 stands for no node, and the queue has to stay empty as well: a renderer without a mesh
    // must not leave a reserved slot behind.
    EXPECT_EQ(renderer.AddAsRenderNode(queue, info), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
    AABB bounds;
    EXPECT_FALSE(GetRendererWorldAABB(go, bounds));
    EXPECT_EQ(renderer.GetRendererData().localAABB.m_Extent.x, 0.0f);
}

TEST_F(MeshRendererTest, CreatePrimitiveGivesTheRendererItsMeshThroughTheInstalledHook)
{
    Mesh& mesh = MakeMesh();
    GameObject& go = MakeObject("MeshFilter", "MeshRenderer");
    // Checked before the call, which relies on this hook being installed to reach the filter.
    ASSERT_NE(GetMeshFilterAndRendererRuntime().setSharedMesh, nullptr);
    // This route takes the mesh by pointer where the filter's own setter takes an id; both must
    // end with the renderer holding the mesh.
    MeshFilterSetSharedMesh(FilterOf(go), &mesh);
    EXPECT_EQ(RendererOf(go).GetCachedMesh(), &mesh);
}

TEST_F(MeshRendererTest, MeshFilterMeshCopiesOnFirstReadAndKeepsItsInstance)
{
    Mesh& shared = MakeMesh();
    MeshRenderer& renderer = MakeRenderer(shared);
    MeshFilter& filter = FilterOf(renderer.GetGameObject());
    Mesh* instance = filter.GetInstantiatedMesh();
    ASSERT_NE(instance, nullptr);
    // Noted by hand, as the copy did not come from MakeMesh. If it is already gone by TearDown,
    // its id no longer leads to this pointer and it is skipped.
    m_Meshes.emplace_back(instance, instance->GetInstanceID());
    EXPECT_NE(instance, &shared);
    EXPECT_STREQ(instance->GetName(), "Quad Instance");
    // The owner is the filter and not the game object. The same instance is returned again to this
    // filter, but copied when it is read through another one further down.
    EXPECT_EQ(instance->GetOwner(), filter.GetInstanceID());
    EXPECT_EQ(instance->GetVertexCount(), 4u);
    EXPECT_EQ(renderer.GetCachedMesh(), instance) << "the renderer draws the copy";
    EXPECT_EQ(filter.GetInstantiatedMesh(), instance);

    // Another filter's instance is stored as it is, then copied on the next read.
    MeshRenderer& other = MakeRenderer(shared);
    MeshFilter& otherFilter = FilterOf(other.GetGameObject());
    otherFilter.SetInstantiatedMesh(instance);
    EXPECT_EQ(otherFilter.GetSharedMesh(), instance);
    // The stored mesh belongs to the first filter, so this read makes a copy of the copy. The
    // suffix is added to the name each time: "Quad", "Quad Instance", "Quad Instance Instance".
    Mesh* copied = otherFilter.GetInstantiatedMesh();
    m_Meshes.emplace_back(copied, copied->GetInstanceID());
    EXPECT_NE(copied, instance);
    EXPECT_STREQ(copied->GetName(), "Quad Instance Instance");

    // Without a mesh, an empty one named after the game object.
    GameObject& empty = MakeObject("MeshFilter");
    // The name has to be set before the first read, because the new mesh takes it at that moment.
    empty.SetName("Empty One");
    Mesh* made = FilterOf(empty).GetInstantiatedMesh();
    ASSERT_NE(made, nullptr);
    m_Meshes.emplace_back(made, made->GetInstanceID());
    EXPECT_STREQ(made->GetName(), "Empty One");
    EXPECT_EQ(made->GetVertexCount(), 0u);
    // The empty mesh is also stored in the filter, so it is not made anew by the next read.
    EXPECT_EQ(FilterOf(empty).GetSharedMesh(), made);
}

TEST_F(MeshRendererTest, ASharedMeshWithoutVertexDataIsClaimedByTheFilterInsteadOfCopied)
{
    // As intended: every other user of that asset loses its mesh.
    Mesh& shared = MakeMesh();
    // Only the vertex data is dropped. The mesh object stays alive and assignable, which is the
    // state that leads to claiming instead of copying.
    shared.GetVertexData().Deallocate();
    MeshRenderer& renderer = MakeRenderer(shared);
    MeshFilter& filter = FilterOf(renderer.GetGameObject());
    renderer.GetGameObject().SetName("Claimer");
    // The same pointer comes back, so there is no new mesh to note for TearDown. The claimed mesh
    // is renamed after the game object and gets the filter as its owner.
    EXPECT_EQ(filter.GetInstantiatedMesh(), &shared);
    EXPECT_STREQ(shared.GetName(), "Claimer");
    EXPECT_EQ(shared.GetOwner(), filter.GetInstanceID());
}

TEST_F(MeshRendererTest, ANodeKeepsDrawingTheOldGeometryAfterItsMeshChangesOrDies)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeRenderer(mesh);
    // Held by pointer so that the test can end the queue's life at a chosen point, after the mesh
    // is gone but with the renderer and the device still there.
    auto queue = std::make_unique<RenderNodeQueue>();
    RenderNodeAddRequest info;
    const int index = renderer.AddAsRenderNode(*queue, info);
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue->GetNode(index);
    // A node added this way has no flags at all, whereas nodes built by PrepareNodesOfList carry
    // the bits for no tree wind and not statically batched.
    EXPECT_EQ(node.nodeFlags, 0u);
    EXPECT_EQ(node.meshKey, mesh.GetMeshIndex());
    const auto& payload = *static_cast<const MeshRenderingData*>(node.payload);
    // A plain pointer that holds no reference. It stays usable after the mesh moves on to other
    // data only because the node's payload keeps that data alive.
    SharedMeshData* old = mesh.GetSharedMeshData();
    EXPECT_EQ(payload.sharedMeshData, old);
    EXPECT_EQ(payload.deviceBuffers, mesh.GetDeviceBuffers());
    EXPECT_EQ(payload.additionalSharedMeshData, nullptr);
    EXPECT_EQ(payload.producerInstanceID, renderer.GetInstanceID());
    EXPECT_EQ(payload.replacementStream, nullptr);
    EXPECT_EQ(payload.extraStream, nullptr);
    EXPECT_EQ(node.drawCallback, &DrawMeshNode);
    EXPECT_EQ(node.cleanupCallback, &ReleaseMeshNode);

    // Five vertices instead of four, so the edit has to resize the vertex data and not just
    // overwrite it. Without the copy made first, the node would see its geometry change under it.
    const Vector3f moved[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}};
    mesh.SetVertices(moved, 5);
    EXPECT_NE(mesh.GetSharedMeshData(), old) << "the node's holding made the edit copy";
    EXPECT_EQ(old->m_VertexData.GetVertexCount(), 4u);
    // From here on the node's own references are all that keeps the old geometry and its buffers
    // available for the draw.
    DestroyObjectChecked(&mesh, false);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);

    DrawNode(*queue, index, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    // Six indices are the two triangles of the original quad, drawn after the mesh object itself
    // was destroyed.
    EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, 6u);
    queue.reset(); // releases the node's references without error
}

TEST_F(MeshRendererTest, PayloadsComeFromTheQueuesPagesWithoutAnAllocationPerNode)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeRenderer(mesh);
    RenderNodeQueue queue;
    const int nodes = 300;
    for (int i = 0; i < nodes; ++i)
        ASSERT_EQ(renderer.AddAsRenderNode(queue, RenderNodeAddRequest()), i);
    // The allowance for one node: the payload rounded up to a multiple of 16, plus 16 more. A
    // payload of 72 bytes would count as (72 + 15) / 16 * 16 = 80, and 96 with the extra.
    const size_t perNode = (sizeof(MeshRenderingData) + 15) / 16 * 16 + 16;
    // The integer division drops a partly filled page, which the added one makes up for. One page
    // per node would need 300 and break the bound.
    EXPECT_LE(queue.GetPageCount(), nodes * perNode / RenderNodeQueue::kPageSize + 1);
}

TEST_F(MeshRendererTest, SubMeshIndicesAreClampedAndTopologiesFollowTessellation)
{
    // The indices are 16 bits wide and lie one sub-mesh after the other: the triangle takes bytes
    // 0 to 5, the quad's four indices bytes 6 to 13, and the strip starts at byte 14. The expected
    // offsets below come from this.
    Mesh& mesh = MakeMesh({{{0, 1, 2}}, {{0, 1, 2, 3}, kPrimitiveQuads}, {{0, 1, 3, 2}, kPrimitiveTriangleStrip}});
    MeshRenderer& renderer = MakeRenderer(mesh);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
    struct Case
    {
        // The number is passed to the draw as it stands, including values outside the range of 0
        // to 2.
        int subMesh;
        bool tessellation;
        GfxPrimitiveType topology;
        uint32_t firstIndexByte;
    };
    // Without tessellation quads are drawn from their triangulated copy and strips as they are;
    // with it quads are drawn directly and strips need the copy. A node's draw takes -1 as out of
    // range and uses the last sub-mesh.
    const Case cases[] = {
        {0, false, kPrimitiveTriangles, 0},
        {1, false, kPrimitiveTriangles, mesh.GetSubMesh(1).triangulatedFirstByte}, // quads from their copy
        {1, true, kPrimitiveQuads, 6},
        {2, false, kPrimitiveTriangleStrip, 14},
        {2, true, kPrimitiveTriangles, mesh.GetSubMesh(2).triangulatedFirstByte},
        {5, false, kPrimitiveTriangleStrip, 14}, // past the end: the last
        {-1, false, kPrimitiveTriangleStrip, 14},
    };
    for (const Case& c : cases)
    {
        m_Device.draws.clear();
        // One node serves all cases, so the choice between original and triangulated indices has
        // to be made when drawing, not when the node is built.
        m_Device.tessellation = c.tessellation;
        DrawNode(queue, index, c.subMesh);
        ASSERT_EQ(m_Device.draws.size(), 1u) << c.subMesh;
        EXPECT_EQ(m_Device.draws[0].ranges[0].topology, c.topology) << c.subMesh << " " << c.tessellation;
        EXPECT_EQ(m_Device.draws[0].ranges[0].firstIndexByte, c.firstIndexByte) << c.subMesh;
    }
    // Guards the quad cases above: if the copy also started at byte 6, the offsets could not show
    // which of the two was drawn.
    EXPECT_NE(mesh.GetSubMesh(1).triangulatedFirstByte, 6u);
}

TEST_F(MeshRendererTest, ImmediateDrawsRestoreTheWorldMatrixAndMinusOneDrawsEverySubMesh)
{
    Mesh& mesh = MakeMesh({{{0, 1, 2}}, {{0, 2, 3}}});
    // The immediate functions are called directly and not through DrawNode, so the device is made
    // current for the whole test.
    ScopedCurrentGfxDevice current(m_Device);
    Matrix4x4f before;
    // The translations use different axes, x for the matrix set before and y for the draw. A
    // mix-up of the two then shows in the element that is read.
    before.SetTranslate(Vector3f(7, 0, 0));
    m_Device.SetWorldMatrix(before);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0, 3, 0));
    const uint32_t channels = kPositionMeshRenderer;

    // For an immediate draw -1 means every sub-mesh, one draw each. In a node's draw the same
    // value is clamped to the last sub-mesh.
    DrawMeshNowMatrix(&channels, mesh, moved, -1);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    // The second sub-mesh starts after three indices of two bytes each.
    EXPECT_EQ(m_Device.draws[1].ranges[0].firstIndexByte, 6u);
    // Column 3 holds the translation and row 1 is y, so this is the 3 from the matrix passed in.
    EXPECT_EQ(m_Device.draws[0].world.Get(1, 3), 3.0f);
    EXPECT_EQ(m_Device.GetWorldMatrix().Get(0, 3), 7.0f) << "the previous matrix is back";

    m_Device.draws.clear();
    // 9 is past the two sub-meshes and becomes 1, whose indices start at byte 6.
    DrawMeshWithMatrix(&channels, mesh, moved, 9, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].firstIndexByte, 6u) << "clamped to the last";

    m_Device.draws.clear();
    // This form builds its matrix from a position and a rotation; the z of 4 has to arrive in row
    // 2.
    DrawMeshNow(&channels, mesh, Vector3f(0, 0, 4), Quaternionf::identity(), 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].world.Get(2, 3), 4.0f);
}

TEST_F(MeshRendererTest, AMeshWithoutSubMeshesDrawsNothingOnAnyPath)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeRenderer(mesh);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
    // The first node still holds the mesh's data, so this edit works on a copy and the node keeps
    // the old list of sub-meshes.
    mesh.SetSubMeshCount(0, true);
    const int emptied = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
    ScopedCurrentGfxDevice current(m_Device);
    const uint32_t channels = kPositionMeshRenderer;
    DrawNode(queue, emptied, 0);
    // With no sub-mesh there is no last one to clamp to, so neither 0 nor -1 may reach the device.
    DrawNode(queue, emptied, -1);
    DrawMeshWithMatrix(&channels, mesh, Identity(), -1, 0);
    DrawMeshWithMatrix(&channels, mesh, Identity(), 0, 0);
    MeshBuffers buffers;
    mesh.GetMeshBuffers(buffers, kPositionMeshRenderer);
    // The buffers are fetched by hand to reach the lowest of the draw functions used here without
    // the checks of those above it.
    DrawMeshSubset(buffers, mesh, &channels, 0);
    // Checked once for all five calls, as none of them may add a draw.
    EXPECT_EQ(m_Device.draws.size(), 0u);
    DrawNode(queue, index, 0);
    EXPECT_EQ(m_Device.draws.size(), 1u) << "the node made before still has its sub-mesh";
}

TEST_F(MeshRendererTest, FourMeshStreamsAndAnAdditionalStreamsMeshBindNoFifthStream)
{
    Mesh& mesh = MakeMesh();
    // Four streams: one channel in each.
    const uint32_t channels = kPositionMeshRenderer | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                              (1u << kShaderChannelTexCoord0);
    // One mask per stream, each with a single bit, so the mesh alone uses up all four streams.
    const VertexStreamsLayout layout = {{kPositionMeshRenderer, 1u << kShaderChannelNormal, 1u << kShaderChannelColor,
                                         1u << kShaderChannelTexCoord0}};
    mesh.ResizeVertices(4, channels, 0, kDefaultVertexChannelFormats, layout);
    // The layout changed after the mesh was set up, so its device buffers are brought in line
    // before a node refers to them.
    mesh.UpdateDeviceBuffers();
    Mesh& extra = MakeMesh({{{0, 1, 2}}}, "Extra");
    MeshRenderer& renderer = MakeRenderer(mesh);
    renderer.SetAdditionalVertexStreams(&extra);
    EXPECT_EQ(renderer.GetAdditionalVertexStreams(), &extra);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
    const auto& payload = *static_cast<const MeshRenderingData*>(queue.GetNode(index).payload);
    EXPECT_EQ(payload.additionalSharedMeshData, extra.GetSharedMeshData());
    MeshBuffers buffers;
    // The request also names a texture coordinate set that neither mesh has, as the extra mesh was
    // made with positions only. The count must still stop at four.
    ASSERT_TRUE(payload.GetMeshBuffers(channels | (1u << kShaderChannelTexCoord1), buffers, false, false));
    EXPECT_EQ(buffers.streamCount, 4);
    DrawNode(queue, index, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    // DrawNode asks for positions only, so the draw may bind fewer streams than the request above;
    // the limit is what counts.
    EXPECT_LE(m_Device.draws[0].streams.size(), 4u);
}

TEST_F(MeshRendererTest, ChangingAStaticallyBatchedRenderersMeshClearsItsRangeButTheFirstMeshKeepsIt)
{
    Mesh& first = MakeMesh();
    Mesh& second = MakeMesh();
    GameObject& go = MakeObject("MeshFilter", "MeshRenderer");
    MeshRenderer& renderer = RendererOf(go);
    // Set while the renderer has no mesh yet. Going from no mesh to the first one must leave this
    // alone; only a change from one mesh to another clears it.
    renderer.SetStaticBatchInfo(0, 1);
    FilterOf(go).SetSharedMesh(first.GetInstanceID());
    EXPECT_TRUE(renderer.IsPartOfStaticBatch());
    // The batch index is the id of the mesh, so renderers that share a batched mesh get the same
    // index.
    EXPECT_EQ(renderer.GetStaticBatchIndex(), first.GetInstanceID());
    FilterOf(go).SetSharedMesh(second.GetInstanceID());
    EXPECT_FALSE(renderer.IsPartOfStaticBatch());
    // Clearing resets the index as well, so the renderer no longer counts with those of the first
    // mesh.
    EXPECT_EQ(renderer.GetStaticBatchIndex(), 0);
}

TEST_F(MeshRendererTest, AJobLeavesNoPartialNodeForARendererWhoseMaterialIsNotLoadedAndDefersIt)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeRenderer(mesh);
    // Brings the world box up to date first. A renderer whose box is out of date would be deferred
    // for that reason, and the test would say nothing about the material.
    renderer.GetWorldAABB();
    renderer.SetMaterialCount(1);
    // An id no loaded object has: the job may not load it.
    renderer.SetMaterial(PPtr<Material>::FromInstanceID(987654321), 0);
    SceneNode sceneNode;
    sceneNode.renderer = &renderer;
    const int visible[1] = {0};
    // Cleared to zero, so the null checks at the end show that the job left nothing half filled in
    // the slot.
    RenderNode nodes[1] = {};
    RenderNodeQueue queue;
    // The allocator takes its memory from the queue's pages, but no node is added to the queue:
    // the job writes into the array above.
    NodeLinearAllocator allocator(queue.GetPageAllocator());
    dynamic_array<RenderNodeDeferredEntry> deferred(kMemTempAlloc);
    RenderNodePreparationContext context;
    context.nodes = nodes;
    context.visibleEnd = 1;
    context.visibleList = visible;
    context.sceneNodes = &sceneNode;
    // Any number other than zero will do; it has to come back in the deferred entry, which a
    // default value would not prove.
    context.listIndex = 3;
    context.allocator = &allocator;
    context.deferred = &deferred;
    // Called directly on this thread through the handler table, so no job system is needed.
    GetRendererTypeHandlers()[kRendererMesh].addNodesJob(context);
    EXPECT_EQ(context.writtenNodeCount, 0);
    ASSERT_EQ(deferred.size(), 1u);
    // List and position together name the visible entry, which is what a later pass needs to find
    // the renderer again.
    EXPECT_EQ(deferred[0].listIndex, 3);
    EXPECT_EQ(deferred[0].visibleIndex, 0);
    EXPECT_EQ(nodes[0].payload, nullptr);
    EXPECT_EQ(nodes[0].materials, nullptr);
    EXPECT_EQ(nodes[0].rendererData.customProperties, nullptr);
}

TEST_F(MeshRendererTest, NodeMaterialListsHoldTheSharedMaterialDataUntilTheQueueGoes)
{
    Mesh& mesh = MakeMesh();
    MeshRenderer& renderer = MakeRenderer(mesh);
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(material, nullptr);
    material->SetCustomRenderQueue(2100);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
    const SharedMaterialData* shared = material->PeekSharedData();
    ASSERT_NE(shared, nullptr);
    // The material and the renderer may already hold references, so the checks below count from
    // here.
    const int refs = shared->GetRefCount();
    {
        // The inner block ends the queue's life before the last check of the count.
        RenderNodeQueue queue;
        const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
        const RenderNode& node = queue.GetNode(index);
        ASSERT_EQ(node.materialCount, 1);
        EXPECT_EQ(node.materials[0].sharedMaterialData, shared);
        EXPECT_EQ(node.materials[0].customRenderQueue, 2100);
        EXPECT_EQ(node.renderer, &renderer);
        // Exactly one more: adding the node takes a single reference for its one material.
        EXPECT_EQ(shared->GetRefCount(), refs + 1);
        // The job-side form takes only ready materials (this one has no runtime shader to build
        // its properties from) and then holds nothing.
        RenderNode jobNode;
        RenderNode::CopyRendererData(renderer, 0.0f, jobNode);
        NodeLinearAllocator allocator(queue.GetPageAllocator());
        EXPECT_FALSE(RenderNode::FillLoadedMaterials(renderer, allocator, jobNode));
        EXPECT_EQ(jobNode.materials, nullptr);
        EXPECT_EQ(shared->GetRefCount(), refs + 1);
        // This node is not in the queue, which therefore will not release anything for it.
        ClearRenderNode(jobNode);
    }
    EXPECT_EQ(shared->GetRefCount(), refs) << "the queue released its node's material";
    // The fixture does not track materials, so the test destroys this one itself.
    DestroyObjectChecked(material, false);
}

// Its own suite: the thread-sanitizer suite runs it.
class MeshRendererPreparation : public MeshRendererTest
{
};

TEST_F(MeshRendererPreparation, PreparedNodesCarryTheBatchAndWindFlagsAndDirtyRenderersAreDeferredToTheMainThread)
{
    // Workers have to run before nodes are prepared, and are shut down again at the end so that
    // the other tests are not run with them.
    InitializeJobSystem(3);
    Mesh& mesh = MakeMesh();
    const int count = 1000;
    // One slot more than there are meshes to draw; the last is for the renderer without a mesh.
    std::vector<SceneNode> scene(size_t(count) + 1);
    std::vector<int> visible;
    for (int i = 0; i < count; ++i)
    {
        MeshRenderer& renderer = MakeRenderer(mesh);
        if (i % 3 != 0)
            renderer.GetWorldAABB(); // clean: built on a worker; the others are deferred
        if (i == 1)
            renderer.SetTreeWindActive(true);
        // Renderer 2 becomes the only batched one. Its box is asked for again afterwards, so that
        // it is up to date when the nodes are prepared.
        if (i == 2)
            renderer.SetStaticBatchInfo(0, 1);
        if (i == 2)
            renderer.GetWorldAABB();
        scene[size_t(i)].renderer = &renderer;
        visible.push_back(i);
    }
    // A renderer without a mesh is skipped.
    GameObject& bare = MakeObject("MeshRenderer");
    scene[size_t(count)].renderer = &RendererOf(bare);
    visible.push_back(count);

    RenderNodeQueue queue;
    // Of the 1001 visible entries 1000 become nodes. The 334 whose number is a multiple of 3, from
    // 0 to 999, are dirty and reach the queue by way of the main thread.
    const int built = PrepareNodesOfList(queue, scene.data(), visible.data(), int(visible.size()), 0);
    EXPECT_EQ(built, count);
    EXPECT_EQ(queue.GetNodeCount(), count);
    int windNodes = 0, batchedNodes = 0;
    for (int i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        ASSERT_NE(node.payload, nullptr);
        ASSERT_EQ(node.drawCallback, &DrawMeshNode);
        // The flags are stated in the negative, so a node with wind is one whose bit is clear; the
        // same holds for batching on the next line.
        windNodes += (node.nodeFlags & kMeshNodeNoTreeWind) == 0;
        batchedNodes += (node.nodeFlags & kMeshNodeNotStaticBatched) == 0;
    }
    EXPECT_EQ(windNodes, 1);
    EXPECT_EQ(batchedNodes, 1);
    // Every node draws.
    DrawNode(queue, count - 1, 0);
    EXPECT_EQ(m_Device.draws.size(), 1u);
    ShutdownJobSystem();
}

TEST_F(MeshRendererTest, LineNodesDrawTheirChunkRecordsUnderTheIdentityMatrixAndBatchesDrawOnce)
{
    // This device keeps the drawn vertex bytes, which the checks below read back. It is local to
    // the test and takes the place of the fixture's device until the last line.
    MemoryGeometryDevice device;
    SetMainGfxDevice(&device);
    ScopedCurrentGfxDevice current(device);
    DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(buffer.GetChunk(kLineVertexStride, 6, 0, kPrimitiveTriangleStrip, chunk));
    auto* vertices = static_cast<uint8_t*>(chunk.vertexData);
    // Each vertex has its own number as x, so the first x of a draw tells at which vertex it
    // started. The bytes after the position are zeroed.
    for (uint32_t v = 0; v < 6; ++v)
    {
        const float position[3] = {float(v), 1.0f, 0.0f};
        std::memset(vertices + v * kLineVertexStride, 0, kLineVertexStride);
        std::memcpy(vertices + v * kLineVertexStride, position, sizeof(position));
    }
    buffer.ReleaseChunk(chunk, 6, 0);

    // Two nodes in the chunk the test wrote: vertices 0-3 and 4-5; a third without payload.
    RenderNodeQueue queue;
    // The start is given in bytes but the length in vertices: the second node begins four strides
    // into the chunk and has two vertices.
    LineRenderNodePayload payloads[2] = {{chunk, 0, 4}, {chunk, 4 * kLineVertexStride, 2}};
    for (LineRenderNodePayload& payload : payloads)
        queue.GetNode(queue.Add()).payload = &payload;
    const int bare = queue.Add();
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(5, 0, 0));
    // A matrix that moves x by 5 is left in place, so a draw that failed to set the identity would
    // record 5 instead of 0.
    device.SetWorldMatrixAndType(moved, 1);
    const uint32_t channels = kLineVertexChannels;

    // A node without payload is passed over and must not reach the device.
    DrawLineNode(queue, bare, &channels, 0);
    EXPECT_EQ(device.drawCalls, 0);
    DrawLineNode(queue, 1, &channels, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].world.Get(0, 3), 0.0f) << "line vertices are already in world space";
    ASSERT_EQ(device.draws[0].vertices.size(), 2 * kLineVertexStride);
    float x = 0;
    std::memcpy(&x, device.draws[0].vertices.data(), sizeof(x));
    EXPECT_EQ(x, 4.0f) << "the node's vertices start at its byte offset";

    // The node without payload stands between the two others: it must neither end the batch nor
    // split it in two.
    const RenderNodeBatchEntry entries[] = {{0, 0}, {bare, 0}, {1, 0}};
    const int before = device.drawCalls;
    DrawLineNodesBatched(queue, entries, 3, &channels);
    EXPECT_EQ(device.drawCalls, before + 1) << "one draw for the whole batch";
    // An empty batch makes no draw, so the count stays where it was.
    DrawLineNodesBatched(queue, entries, 0, &channels);
    EXPECT_EQ(device.drawCalls, before + 1);
    // The local device ends with this function, and TearDown still needs a live main device.
    SetMainGfxDevice(&m_Device);
}
