// The legacy particle renderer as a component: its class row and script calls, its stored form
// and repairs, the sprite-sheet setters, its scene registration and bounds from the emitter beside
// it, and the render node and draw it makes through a device whose dynamic buffer records draws.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/ParticleSystem/Bindings/LegacyParticleBindings.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/ParticleSystem/Legacy/ParticleRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Rendering/Camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Notes the vertex count of each draw in place of drawing. The list belongs to the device and is
// held by reference, so tests can read it there.
class DrawCountingBuffer : public BufferBackedDynamicGeometryBuffer
{
public:
    DrawCountingBuffer(GfxDevice& device, std::vector<uint32_t>& draws)
        : BufferBackedDynamicGeometryBuffer(device, 2, 1 << 20, 1 << 12), m_Draws(draws)
    {
    }
    void DrawChunk(const DynamicGeometryChunk& chunk, uint32_t, uint32_t, VertexDeclaration*, const DrawBuffersRange*,
                   int) override
    {
        // Read from the chunk's record, so the number reflects what ReleaseChunk kept and not what
        // GetChunk reserved. A chunk without a record is noted as 0.
        const DynamicGeometryChunkRecord* record = GetChunkRecord(chunk, false);
        m_Draws.push_back(record != nullptr ? record->vertexCount : 0);
        last = chunk;
    }
    DynamicGeometryChunk last;

private:
    std::vector<uint32_t>& m_Draws;
};

class DrawCountingDevice : public MemoryGeometryDevice
{
public:
    // Overridden so that the buffer DrawCallback fetches from the device is the counting one, tied
    // to this device's list.
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return NIMBO_NEW(DrawCountingBuffer, kMemGfxDevice, *this, draws);
    }
    std::vector<uint32_t> draws;
};

class ParticleRendererTest : public ParticleSystemTest
{
protected:
    // An ellipsoid emitter and a renderer on one game object.
    GameObject* MakeSystem(EllipsoidParticleEmitter*& emitter, ParticleRenderer*& renderer)
    {
        GameObject* object = CreateGameObjectWithComponents("Sparks", "Transform", nullptr);
        objects.push_back(object);
        // Both go on the same object because the renderer looks for its emitter only on its own
        // owner.
        AddComponentsByName(*object, "EllipsoidParticleEmitter", "ParticleRenderer", nullptr);
        emitter = static_cast<EllipsoidParticleEmitter*>(object->QueryComponentByType(*TypeOf<EllipsoidParticleEmitter>()));
        renderer = static_cast<ParticleRenderer*>(object->QueryComponentByType(*TypeOf<ParticleRenderer>()));
        return object;
    }
    static LegacyParticle Particle(Vector3f position, Vector3f velocity = {0, 0, 0}, float size = 1.0f)
    {
        // Starts from all zeros, so fields not named below have a known value in each test.
        LegacyParticle p{};
        p.position = position;
        p.velocity = velocity;
        p.size = size;
        // Energy equal to the start energy puts the particle at the start of its life.
        p.energy = p.startEnergy = 1.0f;
        p.color[1] = p.color[3] = 255;
        return p;
    }
    // Places particles directly, without running the emitter. The emitter's bounds have to be
    // filled in as well, because UpdateTransformInfo reads those and does not visit each position
    // itself.
    static void SetParticles(ParticleEmitter& emitter, std::initializer_list<LegacyParticle> particles)
    {
        ParticleArray& array = emitter.GetParticles();
        array.assign(particles.begin(), particles.end());
        PrivateParticleInfo& info = emitter.GetPrivateInfo();
        // Emptied first, so bounds from an earlier call do not widen the new ones.
        info.EmptyBounds();
        for (const LegacyParticle& p : particles)
            info.Encapsulate(p.position);
        // Fixed at 1 whatever sizes are passed in. A test with larger particles has to set this
        // itself to get the right margin.
        info.maxParticleSize = 1.0f;
    }
};

// Writes data as the first version stored it: one count and no "UV Animation" block. The name it
// is written under must match the one Transfer reads for that version.
struct VersionOneRendererLayout
{
    // Neither the default 1 nor the 4 used in the round trip, so finding 6 afterwards proves that
    // it was read.
    int32_t animatedTextureCount = 6;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(animatedTextureCount, "m_AnimatedTextureCount");
    }
};

TEST_F(ParticleRendererTest, ClassRowCallsAndARendererOfTypeFourThatStartsUnrenderable)
{
    const TypeRecord* record = FindTypeByName("ParticleRenderer");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 26);
    EXPECT_STREQ(record->baseType->className, "Renderer");
    EXPECT_FALSE(record->isAbstract);
    // Compared by index, so the order counts as well as the names.
    const char* const expected[] = {
        "get_particleRenderMode", "set_particleRenderMode", "get_lengthScale", "set_lengthScale", "get_velocityScale",
        "set_velocityScale", "get_cameraVelocityScale", "set_cameraVelocityScale", "get_maxParticleSize",
        "set_maxParticleSize", "get_uvAnimationXTile", "set_uvAnimationXTile", "get_uvAnimationYTile",
        "set_uvAnimationYTile", "get_uvAnimationCycles", "set_uvAnimationCycles", "get_uvTiles", "set_uvTiles"};
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleRendererInternalCalls(count);
    // An assertion and not an expectation, because the loop below indexes expected by count.
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(std::string(calls[i].name), std::string("NimboEngine.ParticleRenderer::") + expected[i]);

    EllipsoidParticleEmitter* emitter;
    ParticleRenderer* renderer;
    MakeSystem(emitter, renderer);
    EXPECT_EQ(renderer->GetRendererType(), kRendererLegacyParticle);
    // No registration pass has run yet, so this is the state the constructor left.
    EXPECT_FALSE(renderer->IsRenderable());
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(renderer->GetMaxParticleSize(), 0.25f);
    EXPECT_EQ(renderer->GetLengthScale(), 2.0f);
    EXPECT_TRUE(renderer->GetUVTiles().empty());
}

TEST_F(ParticleRendererTest, StoredFormRoundTripsTheFirstLayoutReadsItsTileCountAndChecksRepair)
{
    EllipsoidParticleEmitter* emitter;
    ParticleRenderer* renderer;
    MakeSystem(emitter, renderer);
    // Each value set here differs from its default, so a field lost on the way would show up in
    // the second renderer.
    renderer->SetRenderMode(kLegacyParticleStretched);
    renderer->SetVelocityScale(0.5f);
    renderer->SetXTile(4);
    renderer->SetYTile(2);
    renderer->SetUVAnimationCycles(3.0f);
    const ParticleStoredForm form = WriteParticleObject(*renderer);
    ParticleRenderer* read;
    MakeSystem(emitter, read);
    SafeReadParticleForm(form, *read);
    // Reading restores only the counts; this call builds the 4 x 2 = 8 rects checked below.
    read->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(read->GetRenderMode(), kLegacyParticleStretched);
    EXPECT_EQ(read->GetVelocityScale(), 0.5f);
    EXPECT_EQ(read->GetXTile(), 4);
    EXPECT_EQ(read->GetYTile(), 2);
    EXPECT_EQ(read->GetUVAnimationCycles(), 3.0f);
    EXPECT_EQ(read->GetUVTiles().size(), 8u);

    VersionOneRendererLayout first;
    // Read into the renderer that already holds 4 x 2, so the new x count has to replace an
    // existing one.
    SafeReadParticleForm(WriteParticleLayout(first, "ParticleRenderer"), *read);
    EXPECT_EQ(read->GetXTile(), 6);

    // The size setter stores what it is given, while the cycles setter clamps at once. That is why
    // only cycles is checked before CheckConsistency.
    read->SetMaxParticleSize(-1.0f);
    read->SetUVAnimationCycles(-2.0f);
    EXPECT_EQ(read->GetUVAnimationCycles(), 0.0f);
    read->SetUVAnimationCycles(2.0f);
    // Replaces the -1 from above, so the value repaired by CheckConsistency is NaN. The valid 2
    // cycles must come through the same check unchanged.
    read->SetMaxParticleSize(std::nanf(""));
    read->CheckConsistency();
    EXPECT_EQ(read->GetMaxParticleSize(), 0.0f);
    EXPECT_EQ(read->GetUVAnimationCycles(), 2.0f);
}

TEST_F(ParticleRendererTest, TileSettersRegenerateOnChangeAndAnOversizedSheetLogsOnceAndDrawsTheWholeTexture)
{
    EllipsoidParticleEmitter* emitter;
    ParticleRenderer* renderer;
    MakeSystem(emitter, renderer);
    // Clamped to 1, which is already the count.
    renderer->SetXTile(0);
    EXPECT_EQ(renderer->GetXTile(), 1);
    renderer->SetXTile(3);
    EXPECT_EQ(renderer->GetUVTiles().size(), 3u);
    const Rectf custom[] = {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
    // Two rects while the count stays 3, so the table's size shows which of the two sources made
    // it.
    renderer->SetUVTiles(custom, 2);
    ASSERT_EQ(renderer->GetUVTiles().size(), 2u);
    EXPECT_EQ(renderer->GetUVTiles()[1].x, 0.5f);
    // An unchanged count keeps the script's table.
    renderer->SetXTile(3);
    EXPECT_EQ(renderer->GetUVTiles().size(), 2u);
    renderer->SetUVTiles(nullptr, 0);
    EXPECT_TRUE(renderer->GetUVTiles().empty());

    LogCapture log;
    // With y still at 1 this is exactly 65536 cells, which is the limit and is accepted without a
    // message. Only the next call goes over it.
    renderer->SetXTile(65536);
    renderer->SetYTile(65536); // 2^32 cells: refused before anything is sized
    EXPECT_TRUE(renderer->GetUVTiles().empty());
    EXPECT_EQ(log.CountContaining("65536 x 65536 cells is more than 65536 cells"), 1u);
    EXPECT_TRUE(log.Contains("'Sparks'"));
    // Back at the limit: the table returns, and the message count must stay at one.
    renderer->SetYTile(1);
    EXPECT_EQ(renderer->GetUVTiles().size(), 65536u); // the largest table kept
    EXPECT_EQ(log.CountContaining("cells is more than"), 1u);
}

TEST_F(ParticleRendererTest, SceneMembershipFollowsTheParticlesAndBoundsGrowByTheLargestParticleAndTails)
{
    EllipsoidParticleEmitter* emitter;
    ParticleRenderer* renderer;
    GameObject* object = MakeSystem(emitter, renderer);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    request.renderer = renderer;
    // An emitter without particles yields no node, even before any registration pass.
    EXPECT_EQ(renderer->AddAsRenderNode(queue, request), -1);
    renderer->UpdateSceneRegistration();
    EXPECT_FALSE(renderer->IsRenderable());

    // The positions span (-1, 0, 3) to (1, 2, 3), so the centre is (0, 1, 3) and the half extents
    // are 1, 1 and 0 before the margin for particle size.
    SetParticles(*emitter, {Particle({1, 2, 3}, {0, 0, 2}, 1.0f), Particle({-1, 0, 3})});
    renderer->UpdateSceneRegistration();
    EXPECT_TRUE(renderer->IsRenderable());
    // The registration pass clears the pending flag itself.
    EXPECT_FALSE(renderer->IsQueued());
    const float c = 0.70710677f;
    AABB bounds = renderer->GetWorldAABB();
    EXPECT_EQ(bounds.m_Center, Vector3f(0, 1, 3));
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 1 + c);
    // Both particles lie at z 3, so the extent along z is the margin alone.
    EXPECT_FLOAT_EQ(bounds.m_Extent.z, c);

    // Mode 3 draws back along the velocity: tail = position - velocity * (2 * 1 / 2 + 0) = z 1.
    renderer->SetRenderMode(kLegacyParticleStretched);
    // Changing the mode does not mark the bounds stale, so the test does it. The second particle
    // is at rest and adds no tail.
    renderer->SetBoundsDirty();
    bounds = renderer->GetWorldAABB();
    EXPECT_FLOAT_EQ(bounds.GetMin().z, 1 - c);
    EXPECT_FLOAT_EQ(bounds.GetMax().z, 3 + c);

    // A local-space emitter's box moves with its transform.
    static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(Vector3f(10, 0, 0));
    emitter->SetUseWorldSpace(false);
    renderer->SetRenderMode(kLegacyParticleBillboard);
    renderer->SetBoundsDirty();
    // The world centre is the local (0, 1, 3) moved by 10 along x, while the local box stays where
    // the particles are.
    EXPECT_EQ(renderer->GetWorldAABB().m_Center, Vector3f(10, 1, 3));
    EXPECT_EQ(renderer->GetRendererData().localAABB.m_Center, Vector3f(0, 1, 3));

    // The emitter's frame queues the renderer; losing the particles takes it out of the scene.
    emitter->GetParticles().clear();
    // A step of zero time is enough to reach the hook that queues the renderer.
    emitter->Update(0.0f);
    EXPECT_TRUE(renderer->IsQueued());
    renderer->UpdateSceneRegistration();
    EXPECT_FALSE(renderer->IsRenderable());
    EXPECT_FALSE(renderer->IsInScene());
}

TEST_F(ParticleRendererTest, NodeCopiesParticlesAndTilesAndItsDrawWritesFourVerticesPerDrawnParticle)
{
    GameObject* eye = CreateGameObjectWithComponents("Eye", "Transform", "Camera", nullptr);
    objects.push_back(eye);
    static_cast<Transform*>(eye->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(Vector3f(0, 0, -10));
    Camera* camera = static_cast<Camera*>(eye->QueryComponentByType(*TypeOf<Camera>()));
    // AddAsRenderNode takes its view from the current camera. The slot is global, so it is cleared
    // again at the end of the test.
    SetCurrentCameraSlot(camera);

    EllipsoidParticleEmitter* emitter;
    ParticleRenderer* renderer;
    MakeSystem(emitter, renderer);
    renderer->SetXTile(2);
    // 1.5 cycles over the 2 tiles give the 3 total frames checked below.
    renderer->SetUVAnimationCycles(1.5f);
    renderer->SetRenderMode(kLegacyParticleStretched);
    // The second particle is at rest: mode 3 does not draw it.
    SetParticles(*emitter, {Particle({0, 0, 0}, {1, 0, 0}), Particle({1, 0, 0})});

    DrawCountingDevice device;
    // DrawCallback asks for the current device, so the counting one has to be installed before the
    // draw.
    ScopedCurrentGfxDevice current(device);
    {
        RenderNodeQueue queue;
        RenderNodeAddRequest request;
        request.renderer = renderer;
        const int index = renderer->AddAsRenderNode(queue, request);
        ASSERT_GE(index, 0);
        const RenderNode& node = queue.GetNode(index);
        EXPECT_EQ(node.drawCallback, &ParticleRenderer::DrawCallback);
        EXPECT_EQ(node.cleanupCallback, &ParticleRenderer::ReleaseNodeData);
        EXPECT_EQ(node.batchedDrawCallback, nullptr);
        const auto& data = *static_cast<const LegacyParticleRenderData*>(node.payload);
        ASSERT_EQ(data.particleCount, 2);
        // Different addresses show that the node holds copies and not pointers into the emitter or
        // the renderer.
        EXPECT_NE(data.particles, emitter->GetParticles().data());
        EXPECT_EQ(data.particles[1].position, Vector3f(1, 0, 0));
        ASSERT_EQ(data.tileCount, 2);
        EXPECT_NE(data.tiles, renderer->GetUVTiles().data());
        EXPECT_EQ(data.totalFrames, 3);
        EXPECT_EQ(data.stretchMode, kLegacyParticleStretched);
        EXPECT_EQ(data.sizeScaleB, 0.0f); // perspective: the limit scales with depth alone
        EXPECT_EQ(std::memcmp(&data.worldToCamera, &camera->GetWorldToCameraMatrix(), sizeof(Matrix4x4f)), 0);

        // The emitter may change under a drawn node: the node reads only its copies.
        emitter->GetParticles().clear();
        // A subset of the channels the vertices carry; the mask passed in is what the draw asks
        // for.
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        ParticleRenderer::DrawCallback(queue, index, &channels, 0);
        ASSERT_EQ(device.draws.size(), 1u);
        // Room for 8 vertices was reserved for the two particles, but the resting one was skipped,
        // so 4 were kept.
        EXPECT_EQ(device.draws[0], 4u);
    }
    SetCurrentCameraSlot(nullptr);
}

TEST(ParticleRendererSizeLimit, APerspectiveViewCapsAHugeParticleAtItsShareOfTheViewWidth)
{
    // A far plane 80 wide at 100: 8 wide at depth 10; 0.25 of it is 2.
    LegacyParticleRenderData data;
    // Filled in by hand because no renderer makes this data. With identity matrices the particle's
    // position is already its camera-space position.
    data.particleToWorld.SetIdentity();
    data.worldToCamera.SetIdentity();
    data.cameraRotation = Quaternionf(0, 0, 0, 1);
    SetLegacyParticleSizeLimit(false, 80.0f, 100.0f, 0.25f, data);
    LegacyParticle p{};
    // Negative z is in front of the camera, at depth 10.
    p.position = Vector3f(0, 0, -10);
    // Far above the limit of 2, so the width measured below comes from the limit and not from the
    // particle.
    p.size = 100.0f;
    p.energy = p.startEnergy = 1.0f;
    LegacyParticleVertex v[4];
    ASSERT_EQ(GenerateLegacyParticleGeometry(data, &p, 1, nullptr, 0, false, v), 1);
    // Corners 0 and 1 share an edge along x, so their distance is the drawn width: -0.2 * -10 = 2.
    EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, 2.0f);
    // In an orthographic view the limit is 8 * 0.25 = 2 at any depth, so the depth factor must be
    // 0.
    SetLegacyParticleSizeLimit(true, 8.0f, 100.0f, 0.25f, data);
    EXPECT_EQ(data.sizeScaleA, 0.0f);
    EXPECT_EQ(data.sizeScaleB, 2.0f);
}
} // namespace
