// The particle renderer's own behaviour: the vertex layouts its settings give, its stored form and
// checks, the mesh cache and the mesh-delete message, its scene registration, its render nodes and
// the draws they make through a device whose dynamic buffer records every range draw.
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleGeometryJobData.h"
#include "Runtime/ParticleSystem/ParticleSystemRendererLayoutsTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Rendering/Camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Every range draw and world-matrix change, in order.
struct DrawEvent
{
    std::string kind; // "world" or "draw"
    // The transform type and the identity flag are filled for "world" events; the chunk and its
    // ranges are filled for "draw" events. A world event therefore keeps chunk -1 and an empty
    // range list.
    uint32_t transformType = 0;
    bool identity = false;
    int32_t chunkId = -1;
    std::vector<DrawBuffersRange> ranges;
};

// Chunks are still handed out by the base buffer, so their handles are real ones; DrawChunk is
// replaced by a recorder that submits nothing. A test can thus describe far more vertices than its
// chunks hold.
class RecordingGeometryBuffer : public BufferBackedDynamicGeometryBuffer
{
public:
    RecordingGeometryBuffer(GfxDevice& device, std::vector<DrawEvent>& events)
        : BufferBackedDynamicGeometryBuffer(device, 2, 1 << 16, 1 << 12), m_Events(events)
    {
    }
    void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t, uint32_t, VertexDeclaration*,
                   const DrawBuffersRange* ranges, int rangeCount) override
    {
        DrawEvent event;
        event.kind = "draw";
        event.chunkId = chunk.id;
        // The ranges are copied because the event outlives the call, while the pointer is the
        // caller's and need not stay valid after it.
        event.ranges.assign(ranges, ranges + rangeCount);
        m_Events.push_back(event);
    }

private:
    // The list belongs to the device and the buffer only refers to it. Sharing one list is what
    // lets a test see matrix changes and draws interleaved in call order.
    std::vector<DrawEvent>& m_Events;
};

// The device supplies the recording buffer through the creation hook and logs matrix changes
// itself, so the renderer's static draw functions can be tested through their usual device calls.
class RangeRecordingDevice : public MemoryGeometryDevice
{
public:
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return NIMBO_NEW(RecordingGeometryBuffer, kMemGfxDevice, *this, events);
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType) override
    {
        DrawEvent event;
        event.kind = "world";
        event.transformType = transformType;
        event.identity = matrix.IsIdentity(0.0f);
        events.push_back(event);
        // The call is passed on after it is logged, so the base device's own handling of the world
        // matrix still takes place.
        MemoryGeometryDevice::SetWorldMatrixAndType(matrix, transformType);
    }
    std::vector<DrawEvent> events;
};

class ParticleSystemRendererTest : public ParticleSystemTest
{
protected:
    // An active game object with a renderer alone, woken as an added component is.
    ParticleSystemRenderer* MakeRenderer(const char* name)
    {
        GameObject* object =
            CreateGameObjectWithComponents(name, "Transform", "ParticleSystemRenderer", nullptr);
        objects.push_back(object);
        return static_cast<ParticleSystemRenderer*>(
            object->QueryComponentByType(*TypeOf<ParticleSystemRenderer>()));
    }
    // A four-vertex mesh with the given uv sets, normals when asked, one sub-mesh of the topology
    // (or two triangle sub-meshes), and bounds of the given half size.
    Mesh* MakeMesh(int uvSets, bool normals, GfxPrimitiveType topology, int subMeshes = 1, float half = 1.0f)
    {
        auto* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->Reset();
        // Meshes stand in this list in the order they were made. A test that destroys one itself
        // must first null its entry here, or TearDown would destroy it a second time.
        meshes.push_back(mesh);
        // The last vertex is raised to 2 × half so that the bounds have depth: x and y run from
        // -half to half and z from 0 to 2 × half, giving an extent of (half, half, half). With
        // half = 3 its length is √27, about 5.2.
        const Vector3f positions[4] = {
            {-half, -half, 0}, {half, -half, 0}, {-half, half, 0}, {half, half, 2 * half}};
        mesh->SetVertices(positions, 4);
        if (normals)
        {
            const Vector3f n[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
            mesh->SetNormals(n, 4);
        }
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        for (int set = 0; set < uvSets; ++set)
            mesh->SetUVs(set, uv, 2, 4);
        mesh->SetSubMeshCount(subMeshes, false);
        const uint16_t strip[4] = {0, 1, 2, 3};
        // These are the same two triangles the strip 0 1 2 3 describes: 0 1 2, then 2 1 3, where
        // the second triangle of a strip swaps its first two corners to keep the winding.
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        for (int sub = 0; sub < subMeshes; ++sub)
        {
            // Any topology other than the strip is given the six list indices, so a new caller
            // with lines or quads would need a branch of its own. With two sub-meshes both get the
            // same indices.
            if (topology == kPrimitiveTriangleStrip)
                mesh->SetIndices(strip, 4, sub, topology, 0);
            else
                mesh->SetIndices(triangles, 6, sub, topology, 0);
        }
        // The bounds must be current before a renderer caches the mesh, since the expected largest
        // radius is the length of the local extent.
        mesh->RecalculateBounds();
        return mesh;
    }
    void TearDown() override
    {
        // Null entries are meshes a test has already destroyed. The rest go before the base
        // fixture's teardown runs.
        for (Mesh* mesh : meshes)
            if (mesh != nullptr)
                DestroyObjectChecked(mesh, true);
        meshes.clear();
        ParticleSystemTest::TearDown();
    }
    std::vector<Mesh*> meshes;
};

TEST_F(ParticleSystemRendererTest,
       FreshRendererDrawsBillboardsOfStride36WithTwoMaterialSlotsAndIsNotRenderable)
{
    ParticleSystemRenderer* renderer = MakeRenderer("Fresh");
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(renderer->GetRendererType(), kRendererParticleSystem);
    EXPECT_FALSE(renderer->IsRenderable());
    EXPECT_EQ(renderer->GetShadowCastingMode(), 0);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 0);
    renderer->UpdateVertexFormat();
    // Mask 27 is 1 + 2 + 8 + 16: position, normal, colour and uv. Their sizes from the stream
    // table give the stride, 12 + 12 + 4 + 8 = 36.
    EXPECT_EQ(renderer->GetEffectiveStreamMask(), 27);
    EXPECT_EQ(renderer->GetVertexStride(), 36);
    ASSERT_NE(renderer->GetVertexFormat(), nullptr);
    const VertexFormat* billboard = renderer->GetVertexFormat();
    EXPECT_EQ(billboard->GetAvailableChannels(), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                                     (1u << kShaderChannelColor) |
                                                     (1u << kShaderChannelTexCoord0));

    // An unchanged renderer builds nothing; with custom streams off the stored mask is not the layout.
    const uint32_t builds = renderer->GetVertexFormatBuildCount();
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetVertexFormatBuildCount(), builds);
    // With custom streams on, this mask would give 12 + 4 + 12 = 28 bytes. With the switch off it
    // must change neither the effective mask, nor the stride, nor the format object.
    renderer->vertexStreamMask = 1 | 8 | 512;
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetEffectiveStreamMask(), 27);
    EXPECT_EQ(renderer->GetVertexStride(), 36);
    EXPECT_EQ(renderer->GetVertexFormat(), billboard);
}

TEST_F(ParticleSystemRendererTest, StreamMasksGiveTheirStrideAndChannelsAndExtraTexCoordBitsAreTrimmed)
{
    struct Case
    {
        const char* what;
        int32_t mask;
        int32_t effective;
        uint16_t stride;
        uint8_t texCoordDims[4];
    };
    // Each stride is the sum of the stream table's bytes for the effective mask. Case two gains
    // position and becomes 12 + 12 + 16 + 4 + 16 = 60; case three drops bits 256 and 512 and
    // becomes 12 + 8 + 16 + 16 + 12 = 64. Case one has the default's 36 bytes but other channels,
    // so the stride alone does not identify a layout.
    const Case cases[] = {
        {"position colour uv velocity", 1 | 8 | 16 | 512, 1 | 8 | 16 | 512, 36, {2, 3, 0, 0}},
        // Billboards always carry the position the kernels write.
        {"all but position", 2 | 4 | 8 | 32, 1 | 2 | 4 | 8 | 32, 60, {4, 0, 0, 0}},
        // Six texture-coordinate bits: the first four in bit order stay, stride and channels agree.
        {"six texcoord bits", 1 | 16 | 32 | 64 | 128 | 256 | 512, 1 | 16 | 32 | 64 | 128, 64, {2, 4, 4, 3}},
        {"bits past the table", 1 | (1 << 14) | (1 << 20), 1, 12, {0, 0, 0, 0}},
    };
    ParticleSystemRenderer* renderer = MakeRenderer("Streams");
    renderer->useCustomVertexStreams = true;
    for (const Case& c : cases)
    {
        // One renderer runs through all cases, so a layout kept from the previous mask would show
        // up as a wrong result in the next case.
        renderer->vertexStreamMask = c.mask;
        renderer->UpdateVertexFormat();
        EXPECT_EQ(renderer->GetEffectiveStreamMask(), c.effective) << c.what;
        EXPECT_EQ(renderer->GetVertexStride(), c.stride) << c.what;
        EXPECT_EQ(renderer->vertexStreamMask, c.mask) << "the stored mask stays: " << c.what;
        // The size is added up again from the channel formats: a colour component takes one byte,
        // any other component four, and an absent channel has dimension 0 and adds nothing. Case
        // one gives 3 × 4 + 4 × 1 + 2 × 4 + 3 × 4 = 36.
        uint32_t bytes = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            bytes += renderer->GetChannelFormats()[channel].dimension *
                     (renderer->GetChannelFormats()[channel].format == kChannelFormatColor ? 1u : 4u);
        EXPECT_EQ(bytes, c.stride) << "every byte of the stride has a channel: " << c.what;
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(renderer->GetChannelFormats()[kShaderChannelTexCoord0 + t].dimension, c.texCoordDims[t])
                << c.what << " texcoord " << t;
    }
    // Mesh particles keep a custom layout without position; back in billboard mode it returns.
    renderer->vertexStreamMask = 2 | 8;
    // Only the mode changes here while mask and switch stay the same, so the cached layout must
    // depend on the mode too. Normal and colour give 12 + 4 = 16 bytes for meshes; the added
    // position makes 28 for billboards.
    renderer->renderMode = kParticleRenderMesh;
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetVertexStride(), 16);
    renderer->renderMode = kParticleRenderBillboard;
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetVertexStride(), 28);
    EXPECT_EQ(ParticleVertexStride(renderer->GetEffectiveStreamMask()), 28u);
}

TEST_F(ParticleSystemRendererTest, MeshModeDefaultLayoutFollowsTheFirstCachedMesh)
{
    ParticleSystemRenderer* renderer = MakeRenderer("MeshMode");
    renderer->renderMode = kParticleRenderMesh;
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetEffectiveStreamMask(), 9) << "no cached mesh: position and colour";
    EXPECT_EQ(renderer->GetVertexStride(), 16);

    renderer->meshes[0] = MakeMesh(2, true, kPrimitiveTriangles);
    // The order matters: the default mesh layout is derived from the cached mesh, not from the
    // stored reference, so the cache must be filled before the format is updated.
    renderer->UpdateCachedMeshes();
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetEffectiveStreamMask(), 11);
    // Position, normal and colour take 12 + 12 + 4 = 28 bytes, and the two uv sets add 8 + 16,
    // making 52. The uv sets are not in mask 11; they are counted separately by
    // GetMeshTexCoordCount.
    EXPECT_EQ(renderer->GetVertexStride(), 52);
    EXPECT_EQ(renderer->GetMeshTexCoordCount(), 2);
    EXPECT_EQ(renderer->GetChannelFormats()[kShaderChannelTexCoord0].dimension, 2);
    EXPECT_EQ(renderer->GetChannelFormats()[kShaderChannelTexCoord1].dimension, 4);
    const uint32_t builds = renderer->GetVertexFormatBuildCount();
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetVertexFormatBuildCount(), builds + 1)
        << "the default mesh layout is rebuilt on every use";

    // Back to billboards with the same mask: the mesh layout does not linger.
    renderer->renderMode = kParticleRenderBillboard;
    renderer->UpdateVertexFormat();
    EXPECT_EQ(renderer->GetEffectiveStreamMask(), 27);
    EXPECT_EQ(renderer->GetVertexStride(), 36);
}

TEST_F(ParticleSystemRendererTest, OldestLayoutTurnsCustomStreamsOnForAnyMaskButTheDefaultAndChecksClampSizes)
{
    // The first layout has no switch, so reading it must derive one from the mask: 27 is the
    // billboard default and leaves custom streams off, while 31 adds the tangent bit and turns
    // them on.
    for (const int32_t mask : {27, 31})
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Old");
        OldestParticleRendererLayout layout;
        layout.vertexStreamMask = mask;
        SafeReadParticleForm(WriteParticleLayout(layout, "ParticleSystemRenderer"), *renderer);
        EXPECT_EQ(renderer->vertexStreamMask, mask);
        EXPECT_EQ(renderer->useCustomVertexStreams, mask != 27) << mask;
    }
    // The current layout keeps the switch as stored, in every reader.
    ParticleSystemRenderer* written = MakeRenderer("Written");
    // Mask 31 with the switch off is the very pair the old-layout rule would turn on. Reading it
    // back unchanged shows that the rule is tied to the stored version and not to the mask alone.
    written->vertexStreamMask = 31;
    written->renderMode = 9;
    written->sortingFudge = 3.5f;
    const ParticleStoredForm form = WriteParticleObject(*written);
    for (bool tolerant : {false, true})
    {
        ParticleSystemRenderer* read = MakeRenderer("Read");
        if (tolerant)
            SafeReadParticleForm(form, *read);
        else
            StreamReadParticleForm(form, *read);
        EXPECT_FALSE(read->useCustomVertexStreams);
        EXPECT_EQ(read->vertexStreamMask, 31);
        EXPECT_EQ(read->renderMode, 9) << "an unknown mode is kept as stored";
        EXPECT_EQ(read->sortingFudge, 3.5f);
    }

    // Reference remapping reaches the four meshes.
    struct Renumber final : IdRemapFunctor
    {
        // Id 0 is a null reference and maps to itself, so an empty slot would stay empty.
        InstanceID RemapInstanceID(InstanceID id, uint32_t) override { return id == 0 ? 0 : id + 1000; }
    } renumber;
    // Ids 10 to 13 need not belong to real meshes, as the test reads back only the numbers and
    // resolves nothing. After the remap they must be 1010 to 1013.
    for (int i = 0; i < kParticleMaxMeshes; ++i)
        written->meshes[i] = PPtr<Mesh>::FromInstanceID(InstanceID(10 + i));
    RemapTransfer remap(0, true);
    remap.SetFunctor(&renumber);
    written->VirtualTransfer(remap);
    for (int i = 0; i < kParticleMaxMeshes; ++i)
        EXPECT_EQ(written->meshes[i].GetInstanceID(), InstanceID(1010 + i)) << i;

    struct Case
    {
        float min, max, normal;
        float wantMin, wantMax, wantNormal;
    };
    // The minimum is raised to zero first and the maximum is then raised to the minimum, so (0.3,
    // 0.1) becomes (0.3, 0.3). The normal direction is held in 0 to 1. NaN has a row of its own
    // because it fails ordered comparisons and could slip through a plain clamp; it must end as 0.
    for (const Case& c : {Case{-1.0f, 0.2f, 1.5f, 0.0f, 0.2f, 1.0f},
                          Case{0.3f, 0.1f, -0.5f, 0.3f, 0.3f, 0.0f}, Case{0.1f, 0.4f, 0.5f, 0.1f, 0.4f, 0.5f},
                          Case{std::nanf(""), std::nanf(""), std::nanf(""), 0.0f, 0.0f, 0.0f}})
    {
        ParticleSystemRenderer* renderer = MakeRenderer("Checked");
        renderer->minParticleSize = c.min;
        renderer->maxParticleSize = c.max;
        renderer->normalDirection = c.normal;
        renderer->CheckConsistency();
        EXPECT_EQ(renderer->minParticleSize, c.wantMin) << c.min;
        EXPECT_EQ(renderer->maxParticleSize, c.wantMax) << c.max;
        EXPECT_EQ(renderer->normalDirection, c.wantNormal) << c.normal;
    }
}

TEST_F(ParticleSystemRendererTest, MeshCachePacksUsableMeshesConvertsStripsAndForgetsADeletedMesh)
{
    ParticleSystemRenderer* renderer = MakeRenderer("Meshes");
    Mesh* a = MakeMesh(1, false, kPrimitiveTriangleStrip, 1, 1.0f);
    Mesh* b = MakeMesh(1, false, kPrimitiveTriangles, 1, 3.0f);
    Mesh* twoSubMeshes = MakeMesh(1, false, kPrimitiveTriangles, 2, 10.0f);
    renderer->meshes[0] = PPtr<Mesh>();
    renderer->meshes[1] = a;
    renderer->meshes[2] = twoSubMeshes;
    renderer->meshes[3] = b;
    renderer->UpdateCachedMeshes();
    EXPECT_EQ(renderer->GetCachedMesh(0), a);
    EXPECT_EQ(renderer->GetCachedMesh(1), b);
    EXPECT_EQ(renderer->GetCachedMesh(2), nullptr) << "two sub-meshes are skipped silently";
    // The count covers references that resolve to a mesh, usable or not, so it includes the mesh
    // with two sub-meshes and can exceed the number of cached meshes, here 3 against 2.
    EXPECT_EQ(renderer->GetMeshCount(), 3);
    // The strip (0 1 2 3) as a triangle list; the list's own indices stay the mesh's.
    const dynamic_array<uint16_t>& converted = renderer->GetCachedMeshIndices(0);
    ASSERT_EQ(converted.size(), 6u);
    EXPECT_EQ(converted.get_memory_label(), kMemDynamicArray);
    // An empty list means no conversion was needed: a mesh that already is a triangle list is
    // drawn with its own indices.
    EXPECT_TRUE(renderer->GetCachedMeshIndices(1).empty());
    EXPECT_TRUE(renderer->IsLinkedToMesh(0));
    EXPECT_TRUE(renderer->IsLinkedToMesh(1));
    // b's extent is (3, 3, 3): its length is the largest radius.
    EXPECT_FLOAT_EQ(renderer->GetLargestMeshRadius(), Magnitude(b->GetLocalAABB().m_Extent));
    EXPECT_GT(renderer->GetLargestMeshRadius(), Magnitude(a->GetLocalAABB().m_Extent));

    // The id is taken now because the mesh is gone when the stored reference is compared below.
    const InstanceID aID = a->GetInstanceID();
    meshes[0] = nullptr;
    DestroyObjectChecked(a, true);
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr);
    EXPECT_FALSE(renderer->IsLinkedToMesh(0));
    // The delete message empties slot 0 without repacking, so b stays in slot 1. Code that walks
    // the cache after a delete must expect a gap until the next UpdateCachedMeshes.
    EXPECT_EQ(renderer->GetCachedMesh(1), b);
    EXPECT_EQ(renderer->meshes[1].GetInstanceID(), aID) << "the stored reference stays";

    // One mesh in two slots is linked once, so its delete message comes once and clears both.
    ParticleSystemRenderer* twice = MakeRenderer("Twice");
    twice->meshes[0] = b;
    twice->meshes[1] = b;
    twice->UpdateCachedMeshes();
    EXPECT_EQ(twice->GetCachedMesh(1), b);
    EXPECT_TRUE(twice->IsLinkedToMesh(0));
    EXPECT_FALSE(twice->IsLinkedToMesh(1));
    meshes[1] = nullptr;
    DestroyObjectChecked(b, true);
    EXPECT_EQ(twice->GetCachedMesh(0), nullptr);
    EXPECT_EQ(twice->GetCachedMesh(1), nullptr);
    // The first renderer had b cached as well, so one delete has to reach every renderer linked to
    // the mesh.
    EXPECT_EQ(renderer->GetCachedMesh(1), nullptr);
}

TEST_F(ParticleSystemRendererTest, RendererWithoutASystemNeverEntersTheSceneAndASystemMakesItRenderable)
{
    ParticleSystemRenderer* renderer = MakeRenderer("Alone");
    ProcessPendingRenderers(true);
    EXPECT_FALSE(renderer->IsRenderable());
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsQueued());

    AddComponentsByName(renderer->GetGameObject(), "ParticleSystem", nullptr);
    // The renderer is marked for another scene update, and the pass that follows finds the system
    // on the game object and lets it register.
    renderer->SetSceneUpdatePending(true);
    ProcessPendingRenderers(true);
    EXPECT_TRUE(renderer->IsRenderable());
    ASSERT_NE(GetRendererSceneHooks().addRenderer, nullptr);
    EXPECT_TRUE(renderer->IsInScene());

    // The world bounds come from the system; the local ones are derived through the transform.
    Transform* transform = TransformOf(*renderer);
    transform->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // The transform only translates, so the local centre is 12 - 10 = 2 in x and the extent is
    // unchanged. Setting the bounds must also queue the renderer, because the scene's copy in
    // GetRendererData is checked after the next pass.
    renderer->SetWorldAABB(AABB(Vector3f(12.0f, 1.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(renderer->IsQueued());
    ProcessPendingRenderers(true);
    EXPECT_EQ(renderer->GetWorldAABB().m_Center, Vector3f(12.0f, 1.0f, 0.0f));
    EXPECT_EQ(renderer->ComputeLocalAABB().m_Center, Vector3f(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(renderer->GetRendererData().localAABB.m_Center, Vector3f(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(renderer->GetRendererData().worldAABB.m_Extent, Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(ParticleSystemRendererTest, NodesCarryTheCameraMatrixRenderDataAndModeFromPageMemoryWithTheirBatchKeys)
{
    GameObject* cameraObject = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
    objects.push_back(cameraObject);
    TransformOf(*static_cast<Component*>(cameraObject->QueryComponentByType(*TypeOf<Camera>())))
        ->SetPosition(Vector3f(1.0f, 2.0f, -5.0f));
    Camera* camera = static_cast<Camera*>(cameraObject->QueryComponentByType(*TypeOf<Camera>()));
    // The node takes its camera-to-world matrix from the current camera, so the slot must be set
    // before the nodes are added.
    SetCurrentCameraSlot(camera);

    ParticleSystemRenderer* billboards = MakeRenderer("Billboards");
    billboards->useCustomVertexStreams = true;
    billboards->vertexStreamMask = 1 | 8 | 512;
    billboards->sortingFudge = 2.5f;
    billboards->UpdateVertexFormat();
    // A count other than the cleared block's zero makes the byte comparison below meaningful: a
    // payload that was merely cleared would not match.
    billboards->GetRenderDataWritable().particleCount = 77;
    ParticleSystemRenderer* meshParticles = MakeRenderer("MeshParticles");
    meshParticles->renderMode = kParticleRenderMesh;
    meshParticles->UpdateVertexFormat();

    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    request.renderer = billboards;
    const int b = billboards->AddAsRenderNode(queue, request);
    request.renderer = meshParticles;
    const int m = meshParticles->AddAsRenderNode(queue, request);
    const RenderNode& bn = queue.GetNode(b);
    // With custom streams the mask is part of the key, so renderers with different masks get
    // different keys: 521 << 16 | 1 = 34144257. The mesh renderer has the switch off and its key
    // is 1, although its effective mask is 9.
    EXPECT_EQ(bn.meshKey, (uintptr_t(1 | 8 | 512) << 16) | 1u);
    EXPECT_EQ(queue.GetNode(m).meshKey, 1u);
    EXPECT_EQ(bn.sortingFudge, 2.5f);
    EXPECT_EQ(bn.drawCallback, &ParticleSystemRenderer::DrawBillboardParticlesSingle);
    EXPECT_EQ(bn.batchedDrawCallback, &ParticleSystemRenderer::DrawBillboardParticles);
    EXPECT_EQ(queue.GetNode(m).drawCallback, &ParticleSystemRenderer::DrawMeshParticlesSingle);
    EXPECT_EQ(queue.GetNode(m).batchedDrawCallback, &ParticleSystemRenderer::DrawMeshParticles);
    ASSERT_NE(bn.payload, nullptr);
    const auto& data = *static_cast<const ParticleRenderNodeData*>(bn.payload);
    const Matrix4x4f cameraToWorld = camera->GetCameraToWorldMatrix();
    EXPECT_EQ(std::memcmp(&data.cameraToWorld, &cameraToWorld, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(std::memcmp(&data.renderData, &billboards->GetRenderData(), sizeof(ParticleRenderData)), 0);
    EXPECT_EQ(data.renderMode, kParticleRenderBillboard);
    EXPECT_EQ(static_cast<const ParticleRenderNodeData*>(queue.GetNode(m).payload)->renderMode,
              kParticleRenderMesh);
    // The slot is global state and would otherwise keep pointing at this test's camera. The nodes
    // added below are therefore made with no current camera, and only their memory use is checked.
    SetCurrentCameraSlot(nullptr);

    // Many nodes allocate nothing beyond the queue's pages.
    queue.Grow(64);
    struct Counter
    {
        int allocations = 0;
    } counter;
    const int pagesBefore = queue.GetPageCount();
    request.renderer = billboards;
    // Everything but a free is counted, reallocations included. The observer is set after Grow, so
    // enlarging the queue itself stays out of the count.
    SetMemoryTestObserver(
        [](void* user, const MemoryTestEvent& event)
        {
            if (event.kind != MemoryTestEvent::kFree)
                ++static_cast<Counter*>(user)->allocations;
        },
        &counter);
    for (int i = 0; i < 64; ++i)
    {
        request.nodeIndex = 2 + i;
        billboards->AddAsRenderNode(queue, request);
    }
    // The observer is removed before the checks, as a failing check allocates for its message, and
    // before counter, which it points to, goes out of scope.
    SetMemoryTestObserver(nullptr, nullptr);
    // Each new page accounts for one allocation, so equal numbers mean that no payload was
    // allocated on its own.
    EXPECT_EQ(counter.allocations, queue.GetPageCount() - pagesBefore);
    EXPECT_LE(queue.GetPageCount() - pagesBefore, 2);
}

TEST_F(ParticleSystemRendererTest, DrawsTrailsFirstThenBillboardRunsOf16384QuadsInOneCallAndMeshBatches)
{
    RangeRecordingDevice device;
    ScopedCurrentGfxDevice current(device);
    DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk particles, trails;
    // Chunks of four vertices are enough: the draws are recorded and not carried out, so only the
    // handles matter, and they must belong to the current frame.
    ASSERT_TRUE(buffer.GetChunk(36, 4, 0, kPrimitiveQuads, particles));
    buffer.ReleaseChunk(particles, 4, 0);
    ASSERT_TRUE(buffer.GetChunk(kParticleTrailVertexStride, 4, 0, kPrimitiveTriangleStrip, trails));
    buffer.ReleaseChunk(trails, 4, 0);

    ParticleRenderNodeData billboard{};
    billboard.renderData.Clear();
    billboard.renderData.chunk = particles;
    billboard.renderData.particleCount = 40000;
    billboard.renderData.vertexStride = 36;
    billboard.renderData.trailChunk = trails;
    billboard.renderData.trailVertexCount = 10;
    billboard.renderData.trailByteOffset = 240;
    // The copy keeps the 40000 particles, so only its render mode can hold back its billboards.
    // Its trail starts at byte 480, which is vertex 20 at 24 bytes each.
    ParticleRenderNodeData none = billboard; // render mode 5: trails only
    none.renderMode = kParticleRenderNone;
    none.renderData.trailByteOffset = 480;
    ParticleRenderNodeData empty{};
    empty.renderData.Clear();
    RenderNodeQueue queue;
    for (ParticleRenderNodeData* data : {&billboard, &none, &empty})
        queue.GetNode(queue.Add()).payload = data;

    // Each entry is a node index and a material slot. The trail entries (slot 1) come last in the
    // list, yet their draw must come first.
    const RenderNodeBatchEntry entries[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    ParticleSystemRenderer::DrawBillboardParticles(queue, entries, 6, &channels);
    ASSERT_EQ(device.events.size(), 4u);
    EXPECT_EQ(device.events[0].kind, "world");
    EXPECT_TRUE(device.events[0].identity);
    ASSERT_EQ(device.events[1].kind, "draw");
    EXPECT_EQ(device.events[1].chunkId, trails.id);
    // Both trails lie in one chunk and are merged into one draw with two ranges. The empty node
    // adds no range to either draw.
    ASSERT_EQ(device.events[1].ranges.size(), 2u);
    EXPECT_EQ(device.events[1].ranges[0].firstVertex * kParticleTrailVertexStride, 240u);
    EXPECT_EQ(device.events[1].ranges[1].firstVertex * kParticleTrailVertexStride, 480u);
    EXPECT_EQ(device.events[1].ranges[0].vertexCount, 10u);
    EXPECT_EQ(device.events[2].kind, "world");
    EXPECT_TRUE(device.events[2].identity);
    ASSERT_EQ(device.events[3].kind, "draw");
    EXPECT_EQ(device.events[3].chunkId, particles.id);
    // 40000 quads split into 16384 + 16384 + 7232. A full run has 65536 vertices, numbered 0 to
    // 65535, the most a 16-bit index can address.
    const uint32_t runs[] = {16384, 16384, 7232};
    ASSERT_EQ(device.events[3].ranges.size(), 3u);
    uint32_t byteOffset = 0;
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(device.events[3].ranges[r].firstVertex * 36, byteOffset) << r;
        EXPECT_EQ(device.events[3].ranges[r].vertexCount, runs[r] * 4) << r;
        EXPECT_EQ(device.events[3].ranges[r].indexCount, runs[r] * 6) << r;
        // Vertices advance from run to run but indices do not: every run starts at index byte 0
        // and counts from its own first vertex, so the same quad indices serve all of them.
        EXPECT_EQ(device.events[3].ranges[r].firstIndexByte, 0u) << r;
        byteOffset += runs[r] * 4 * 36;
    }

    // A mesh node: one range per batch, the particle-space matrix with the flipped winding.
    ParticleRenderNodeData mesh{};
    mesh.renderData.Clear();
    mesh.renderData.chunk = particles;
    mesh.renderData.particleCount = 30;
    mesh.renderData.vertexStride = 16;
    mesh.renderData.vertexOffset = 64;
    mesh.renderData.indexOffset = 12;
    mesh.renderData.windingFlip = true;
    mesh.renderData.particleToWorld.SetTranslate(Vector3f(0.0f, 5.0f, 0.0f));
    mesh.renderData.meshBatches.batchCount = 2;
    // The totals are cumulative, so a batch's size is its total minus the one before: the second
    // has 90000 - 60000 = 30000 vertices and 135000 - 90000 = 45000 indices.
    mesh.renderData.meshBatches.batches[0] = {20, 60000, 90000};
    mesh.renderData.meshBatches.batches[1] = {30, 90000, 135000};
    mesh.renderMode = kParticleRenderMesh;
    queue.GetNode(queue.Add()).payload = &mesh;
    device.events.clear();
    // Node 3 is the one just added, after the three billboard payloads. It has no trail, so two
    // matrix changes and a single draw are expected.
    ParticleSystemRenderer::DrawMeshParticlesSingle(queue, 3, &channels, 0);
    ASSERT_EQ(device.events.size(), 3u);
    EXPECT_TRUE(device.events[0].identity);
    EXPECT_EQ(device.events[1].kind, "world");
    EXPECT_EQ(device.events[1].transformType, 4u);
    EXPECT_FALSE(device.events[1].identity);
    ASSERT_EQ(device.events[2].ranges.size(), 2u);
    const DrawBuffersRange& first = device.events[2].ranges[0];
    const DrawBuffersRange& second = device.events[2].ranges[1];
    EXPECT_EQ(first.firstVertex * 16, 64u);
    EXPECT_EQ(first.vertexCount, 60000u);
    EXPECT_EQ(first.firstIndexByte, 12u);
    EXPECT_EQ(first.indexCount, 90000u);
    // The offsets are in bytes: the chunk offset 64 is vertex 4 at stride 16, so the second batch
    // starts at vertex 60004. Its indices start at 12 + 2 × 90000 = 180012, two bytes per index.
    EXPECT_EQ(second.firstVertex * 16, 64u + 60000u * 16u);
    EXPECT_EQ(second.vertexCount, 30000u);
    EXPECT_EQ(second.firstIndexByte, 12u + 2u * 90000u);
    EXPECT_EQ(second.indexCount, 45000u);

    // A chunk of an ended frame is never drawn.
    AdvanceDynamicGeometryFrame();
    device.events.clear();
    // Node 0 still holds the chunk handles of the frame that ended. Matrix changes may still be
    // logged, so the loop rules out draws only and does not ask for an empty list.
    ParticleSystemRenderer::DrawBillboardParticlesSingle(queue, 0, &channels, 0);
    for (const DrawEvent& event : device.events)
        EXPECT_NE(event.kind, "draw");
}
} // namespace
