// Scene culling through the renderer scene: the five lists, the job split with an injected worker
// count and the order of survivors, and the per-renderer table of layer, flag, LOD, plane and
// layer-distance rules.
#include "Runtime/Rendering/SceneCulling.h"

#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodePreparationTestSupport.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace
{
// Culling works on scene nodes and bounds, so this renderer only has to exist as the node's
// target. It returns -1 instead of a node index because the tests that use it stop before node
// preparation.
class CullTestRenderer : public BaseRenderer
{
public:
    CullTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

// The box [-10, 10]^3 as six inward planes, in the camera's plane order.
void SetBoxPlanes(CullingParameters& parameters, uint32_t mask = ~0u)
{
    // Each normal points into the box, so a point is inside a plane when dot(normal, point) + 10
    // is not negative. A box centred at x = -11.5 with extent 1 reaches only -10.5, giving -0.5
    // against the left plane, and is culled; with extent 1.5 it reaches -10, giving exactly 0, and
    // stays.
    const Plane planes[6] = {
        Plane(Vector3f(1, 0, 0), 10), Plane(Vector3f(-1, 0, 0), 10), Plane(Vector3f(0, 1, 0), 10),
        Plane(Vector3f(0, -1, 0), 10), Plane(Vector3f(0, 0, 1), 10), Plane(Vector3f(0, 0, -1), 10),
    };
    SetCullingPlanes(parameters, LODParameters(), mask, planes, 6);
}

// Culls the whole scene through the box planes; the jobs may still run.
void StartCull(RendererScene& scene, CullingResults& results, int workerCount)
{
    SetBoxPlanes(results.parameters);
    SceneCullRequest request;
    request.scene = &scene;
    // The order matters: CullScene fills the renderer lists and allocates the visible lists, and
    // the scheduled jobs then read the former and write the latter. Both results and scene must
    // outlive those jobs, while the request is only needed for this call.
    CullScene(request, results);
    ScheduleRendererCulling(results, JobGroupFence(), workerCount);
}

// Owns the renderers of one scene. The scene nodes hold raw pointers, so each renderer sits in its
// own heap allocation and keeps its address when the vector grows.
struct SceneFixture
{
    RendererScene scene;
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;

    SceneHandle Add(const Vector3f& center, const Vector3f& extent = Vector3f(0.5f, 0.5f, 0.5f), uint32_t layer = 0)
    {
        renderers.push_back(std::make_unique<CullTestRenderer>());
        return scene.AddNode(renderers.back().get(), layer, AABB(center, extent));
    }

    // Culls with the given split, waits, and copies one list's survivors. The values are indices
    // into that renderer list, not pointers or handles; they match the order of the Add calls
    // because the fixture removes nothing.
    std::vector<int> Cull(CullingResults& results, int workerCount, int list = kDynamicRenderers)
    {
        StartCull(scene, results, workerCount);
        // The count and the indices are written by jobs, so they may be read only after this wait.
        results.SyncCullingJobs();
        const VisibleIndexList& visible = results.visibleLists[list];
        return std::vector<int>(visible.indices, visible.indices + visible.count);
    }
};
} // namespace

TEST(SceneCulling, WithoutOcclusionDataTheStaticListIsEmptyAndTheDynamicListHoldsEveryRenderer)
{
    SceneFixture fixture;
    for (int i = 0; i < 5; ++i)
        fixture.Add(Vector3f(float(i), 0, 0));
    CullingResults results;
    const std::vector<int> visible = fixture.Cull(results, 3);

    const RendererList* lists = results.parameters.renderers;
    EXPECT_EQ(lists[kStaticRenderers].count, 0);
    EXPECT_EQ(lists[kDynamicRenderers].count, 5);
    // The list refers to the scene's own node array, not to a copy. Edits to a scene node are
    // therefore seen by culling, and the array must stay in place while jobs read it.
    EXPECT_EQ(lists[kDynamicRenderers].nodes, &fixture.scene.GetRendererNode(0));
    for (int i = kSceneIntermediateRenderers; i < kRendererListCount; ++i)
        EXPECT_EQ(lists[i].count, 0) << i;
    // Every renderer of a list may survive, so the visible list needs room for the full renderer
    // count, here 5.
    EXPECT_EQ(results.visibleLists[kDynamicRenderers].capacity, 5);
    EXPECT_EQ(results.visibleLists[kStaticRenderers].count, 0);
    EXPECT_EQ(visible, (std::vector<int>{0, 1, 2, 3, 4}));
}

namespace
{
// Two terrain patches for every camera, the second outside the box, and one LOD manager.
class FakeTerrainModule final : public TerrainModuleInterface
{
public:
    AABB GetTerrainWorldBounds(const Object&) override { return AABB(); }
    void ShiftLightmapIndices(int, int, int, int) override {}
    void ShiftSceneLightmapIndices(Object* const*, int, int, int) override {}
    void PreCull(Camera&, CullingParameters&) override {}
    void CollectRenderers(Camera* camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) override
    {
        seenCamera = camera;
        // The patch at x = 30 spans 29 to 31 and fails the right plane at 10, so one of the two
        // survives. Nodes and bounds are appended in step because the same index must describe the
        // same renderer in both arrays.
        for (float x : {0.0f, 30.0f})
        {
            SceneNode node;
            node.renderer = &patch;
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(x, 0, 0), Vector3f(1, 1, 1)));
        }
    }
    void AddLODData(Camera*, dynamic_array<LODDataArray>& lodData) override { lodData.push_back(LODDataArray()); }
    PxHeightField* GetHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetTerrainSize(const Heightmap&) override { return Vector3f(0, 0, 0); }

    CullTestRenderer patch;
    Camera* seenCamera = nullptr;
};
} // namespace

TEST(SceneCulling, TheTerrainModuleFillsTheTerrainListAndAddsItsLODManagersAfterTheEngines)
{
    SceneFixture fixture;
    fixture.Add(Vector3f(0, 0, 0));
    FakeTerrainModule terrain;
    SetTerrainModule(&terrain);
    CullingResults results;
    SetBoxPlanes(results.parameters);
    SceneCullRequest request;
    request.scene = &fixture.scene;
    // The address serves only as an identity: the fake module stores it without reading through
    // it, and the test compares it afterwards.
    request.camera = reinterpret_cast<Camera*>(&fixture);
    CullScene(request, results);
    ScheduleRendererCulling(results, JobGroupFence(), 0);
    results.SyncCullingJobs();
    // The module pointer is global and the fake is a local, so it is taken out before the checks.
    // A failing ASSERT returns from the test at once and would otherwise leave a dangling module
    // for later tests.
    SetTerrainModule(nullptr);

    EXPECT_EQ(terrain.seenCamera, request.camera);
    EXPECT_EQ(results.parameters.renderers[kTerrainRenderers].count, 2);
    ASSERT_EQ(results.visibleLists[kTerrainRenderers].count, 1);
    EXPECT_EQ(results.visibleLists[kTerrainRenderers].indices[0], 0);
    EXPECT_EQ(results.visibleLists[kDynamicRenderers].count, 1);
    // One entry comes from the engine's own LOD data and one from the fake's AddLODData.
    EXPECT_EQ(results.parameters.lodDataCount, 2);
}

// A list is divided by 256 rounded up, then limited by the worker count. 256 renderers fit in one
// block and 257 need two, the first taking the odd one: 129 + 128. 10000 would need 40 blocks but
// gets 16 of 625 with 7 workers, and a single block with none.
TEST(SceneCulling, JobCountsFollowTheListSizeAndTheInjectedWorkerCount)
{
    struct Case
    {
        int count, workers, blocks, firstBlockSize;
    } const cases[] = {
        {10000, 7, 16, 625}, {300, 7, 2, 150}, {300, 0, 1, 300}, {10000, 0, 1, 10000},
        {256, 7, 1, 256},    {257, 7, 2, 129}, {100000, 1, 4, 25000}, {1, 7, 1, 1},
    };
    for (const Case& c : cases)
    {
        // The split function takes no capacity argument, so the array must have the full
        // kMaxJobsPerSplit records even for short lists.
        JobBlockRange blocks[kMaxJobsPerSplit];
        EXPECT_EQ(SplitRendererListIntoBlocks(blocks, c.count, c.workers), c.blocks) << c.count << " " << c.workers;
        EXPECT_EQ(blocks[0].count, c.firstBlockSize) << c.count << " " << c.workers;
    }
}

// Blocks may finish in any order on the three real workers, yet the packed result must equal a
// plain walk over the indices. The injected count changes only the split of the 10000 renderers:
// one block for 0 workers, 4 for 1 and 16 for 7.
TEST(SceneCulling, SurvivorsKeepBlockOrderThenIndexOrderOnRealWorkers)
{
    InitializeJobSystem(3);
    SceneFixture fixture;
    std::vector<int> expected;
    for (int i = 0; i < 10000; ++i)
    {
        // Every third renderer stands outside the box, so every block drops some.
        const bool inside = i % 3 != 0;
        // i % 19 - 9 runs from -9 to 9, and with the default extent of 0.5 the boxes reach at most
        // 9.5, so they stay clear of the planes at 10. Those at 50 are far outside.
        fixture.Add(Vector3f(inside ? float(i % 19) - 9.0f : 50.0f, 0, 0));
        if (inside)
            expected.push_back(i);
    }
    for (int workers : {0, 1, 7})
    {
        CullingResults results;
        EXPECT_EQ(fixture.Cull(results, workers), expected) << workers;
    }
    ShutdownJobSystem();
}

TEST(SceneCulling, OneTableOfLayerFlagLODPlaneAndDistanceRules)
{
    // Active LOD bits per group index. Group 1 has LOD bit 0x02 active, so a node mask of 0x02
    // passes and 0x01 fails. Group 0 holds 0 on purpose: a node in group 0 is still visible, which
    // shows that the test is skipped, since 0xFF & 0 would drop it. A group index of 3 or more
    // lies past the table and culls the node.
    static const uint8_t kActiveMasks[3] = {0, 0x02, 0x01};
    static const float kFades[3] = {};
    struct Case
    {
        const char* name;
        uint32_t layer, mask;
        uint8_t flags;
        uint16_t lodGroup;
        uint32_t lodMask;
        int mode;
        // Distance limit for the case's own layer; 0 means no limit, so the spherical case at (9,
        // 9, 9) stays although its centre is about 15.6 from the origin. With a limit of 5, a box
        // centred at x = 6 is dropped and one centred at 5 is kept.
        float distance;
        Vector3f center, extent;
        bool visible;
    } const cases[] = {
        {"plain", 0, ~0u, 0, 0, 0, 0, 0, {0, 0, 0}, {1, 1, 1}, true},
        {"layer bit clear", 3, ~(1u << 3), 0, 0, 0, 0, 0, {0, 0, 0}, {1, 1, 1}, false},
        {"layer bit clear even when the box is huge", 31, 0x7FFFFFFFu, 0, 0, 0, 0, 0, {0, 0, 0}, {99, 99, 99},
         false},
        {"removal queued (flag 4)", 0, ~0u, kSceneNodeRemovalQueued, 0, 0, 0, 0, {0, 0, 0}, {1, 1, 1}, false},
        {"will-render flag alone", 0, ~0u, kSceneNodeWillRender, 0, 0, 0, 0, {0, 0, 0}, {1, 1, 1}, true},
        {"LOD group 0 skips the LOD test", 0, ~0u, 0, 0, 0xFF, 0, 0, {0, 0, 0}, {1, 1, 1}, true},
        {"LOD mask meets the active LOD", 0, ~0u, 0, 1, 0x02, 0, 0, {0, 0, 0}, {1, 1, 1}, true},
        {"LOD mask misses the active LOD", 0, ~0u, 0, 1, 0x01, 0, 0, {0, 0, 0}, {1, 1, 1}, false},
        {"only the LOD mask's low byte counts", 0, ~0u, 0, 2, 0x100, 0, 0, {0, 0, 0}, {1, 1, 1}, false},
        {"LOD group past the manager's groups", 0, ~0u, 0, 7, 0xFF, 0, 0, {0, 0, 0}, {1, 1, 1}, false},
        {"box just outside the left plane", 0, ~0u, 0, 0, 0, 0, 0, {-11.5f, 0, 0}, {1, 1, 1}, false},
        {"box touching the left plane", 0, ~0u, 0, 0, 0, 0, 0, {-11.5f, 0, 0}, {1.5f, 1, 1}, true},
        {"box outside the far plane", 0, ~0u, 0, 0, 0, 0, 0, {0, 0, 12}, {1, 1, 1}, false},
        {"spherical distance 0 never culls", 0, ~0u, 0, 0, 0, kLayerCullSpherical, 0, {9, 9, 9}, {1, 1, 1}, true},
        {"spherical beyond the layer distance", 0, ~0u, 0, 0, 0, kLayerCullSpherical, 5, {6, 0, 0}, {1, 1, 1},
         false},
        {"spherical within the layer distance", 0, ~0u, 0, 0, 0, kLayerCullSpherical, 5, {5, 0, 0}, {1, 1, 1},
         true},
        {"planar beyond the layer plane", 0, ~0u, 0, 0, 0, kLayerCullPlanar, 4, {0, 0, 6}, {1, 1, 1}, false},
        {"planar within the layer plane", 0, ~0u, 0, 0, 0, kLayerCullPlanar, 4, {0, 0, 4}, {1, 1, 1}, true},
        {"other modes keep every box", 0, ~0u, 0, 0, 0, 3, 1, {9, 0, 0}, {1, 1, 1}, true},
    };
    for (const Case& c : cases)
    {
        SceneFixture fixture;
        const SceneHandle handle = fixture.Add(c.center, c.extent, c.layer);
        SceneNode& node = fixture.scene.GetRendererNode(handle);
        // Written straight into the scene's node before culling starts. The jobs read these
        // fields, so changing them after scheduling would race with the cull.
        node.flags = c.flags;
        node.lodGroupIndex = c.lodGroup;
        node.lodMask = c.lodMask;
        CullingResults results;
        SetBoxPlanes(results.parameters, c.mask);
        results.parameters.layerCullMode = c.mode;
        results.parameters.layerCullDistances[c.layer] = c.distance;
        SceneCullRequest request;
        request.scene = &fixture.scene;
        CullScene(request, results);
        const LODDataArray lod{kActiveMasks, kFades, 3};
        // CullScene gathers the LOD data itself, so the test's table has to replace it after that
        // call and before the jobs are scheduled. Only a pointer is stored; lod stays alive until
        // the end of the iteration, past the wait.
        results.parameters.lodData = &lod;
        results.parameters.lodDataCount = 1;
        ScheduleRendererCulling(results, JobGroupFence(), 0);
        results.SyncCullingJobs();
        EXPECT_EQ(results.visibleLists[kDynamicRenderers].count, c.visible ? 1 : 0) << c.name;
    }
}

namespace
{
// Counts the messages it gets; may remove itself from the scene from inside the message.
class MessageRenderer : public BaseRenderer
{
public:
    explicit MessageRenderer(RendererType type) : BaseRenderer(type) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
    void SendWillRenderObject() override
    {
        ++messages;
        // The removal arrives while the scene is being walked for messages. It has to be deferred,
        // or the nodes still waiting for their message could shift.
        if (removeFrom != nullptr)
            removeFrom->RemoveRenderer(handle);
    }
    int messages = 0;
    RendererScene* removeFrom = nullptr;
    SceneHandle handle = -1;
};

// One recorded will-render call. The renderer pointers are copied so that the checks can run after
// the callback has returned. A single matrix element is enough to recognise the matrix: the test
// puts 7 at (0, 3), where an identity has 0.
struct WillRenderCall
{
    std::vector<BaseRenderer*> renderers;
    Camera* camera;
    float matrixElement;
};
// Global because the callbacks are plain functions without a user data argument; each test that
// uses the records has to clear them first.
std::vector<WillRenderCall> g_WillRenderCalls;
void RecordWillRender(BaseRenderer* const* renderers, int count, Camera* camera, const Matrix4x4f& matrix)
{
    g_WillRenderCalls.push_back({std::vector<BaseRenderer*>(renderers, renderers + count), camera, matrix.Get(0, 3)});
}
int g_CullingFinishedCalls = 0;
void CountCullingFinished(const VisibleIndexList*, const RendererList*)
{
    ++g_CullingFinishedCalls;
}
} // namespace

TEST(SceneCullingCallbacks, WillRenderObjectGoesOnceToFlaggedRenderersAndTypeArraysOnlySeeNonEmptyLists)
{
    InitializeJobSystem(2);
    RendererScene scene;
    std::vector<std::unique_ptr<MessageRenderer>> renderers;
    // Mesh renderers (type 1) alternate the will-render flag; one sprite (type 3) is outside.
    for (int i = 0; i < 1200; ++i)
    {
        // The sprite is the only renderer of its type and stands at x = 50, outside the box, so
        // its type has a registered callback but nothing visible. Its index is odd, so it has no
        // will-render flag either.
        const bool sprite = i == 5;
        renderers.push_back(std::make_unique<MessageRenderer>(sprite ? kRendererSprite : kRendererMesh));
        const SceneHandle handle = scene.AddNode(renderers.back().get(), 0,
                                                 AABB(Vector3f(sprite ? 50.0f : 0.0f, 0, 0), Vector3f(1, 1, 1)));
        if (i % 2 == 0)
            scene.GetRendererNode(handle).flags |= kSceneNodeWillRender;
    }
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // Registered before GatherCallbackRenderers, which reads the callback counts to decide which
    // types to collect. They are unregistered only after InvokeCullingCallbacks, which has waited
    // on the gathering jobs by then.
    events.willRender[kRendererMesh].Register(RecordWillRender);
    events.willRender[kRendererSprite].Register(RecordWillRender);
    events.cullingFinished.Register(CountCullingFinished);
    g_WillRenderCalls.clear();
    g_CullingFinishedCalls = 0;

    CullingResults results;
    StartCull(scene, results, 3);
    // Called without a wait in between: gathering is scheduled behind the culling fences and can
    // be queued while culling still runs.
    GatherCallbackRenderers(results);
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    worldToCamera.Get(0, 3) = 7.0f;
    Camera* const camera = reinterpret_cast<Camera*>(&scene);
    InvokeCullingCallbacks(results, camera, worldToCamera);

    events.willRender[kRendererMesh].Unregister(RecordWillRender);
    events.willRender[kRendererSprite].Unregister(RecordWillRender);
    events.cullingFinished.Unregister(CountCullingFinished);
    ShutdownJobSystem();

    EXPECT_EQ(g_CullingFinishedCalls, 1);
    for (int i = 0; i < 1200; ++i)
        EXPECT_EQ(renderers[size_t(i)]->messages, i % 2 == 0 && i != 5 ? 1 : 0) << i;
    // The culled sprite leaves its type's list empty: only the mesh array is invoked, in scene order.
    ASSERT_EQ(g_WillRenderCalls.size(), 1u);
    const WillRenderCall& call = g_WillRenderCalls[0];
    // The type callback gets all visible mesh renderers, with or without the node flag: 1200 less
    // the sprite. The sprite was at index 5, so entry 5 is renderer 6 and later entries are moved
    // down by one.
    ASSERT_EQ(call.renderers.size(), 1199u);
    EXPECT_EQ(call.renderers[0], renderers[0].get());
    EXPECT_EQ(call.renderers[5], renderers[6].get());
    EXPECT_EQ(call.renderers.back(), renderers.back().get());
    EXPECT_EQ(call.camera, camera);
    EXPECT_EQ(call.matrixElement, 7.0f);
}

// The first renderer asks for its own removal from inside its message. The second must still get
// its message, and both nodes must stay in place for the rest of the camera's rendering.
TEST(SceneCullingCallbacks, ARendererDestroyedInsideWillRenderObjectStaysUntilTheCameraEnds)
{
    RendererScene scene;
    MessageRenderer first(kRendererMesh), second(kRendererMesh);
    first.handle = scene.AddNode(&first, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    second.handle = scene.AddNode(&second, 0, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    scene.GetRendererNode(first.handle).flags |= kSceneNodeWillRender;
    scene.GetRendererNode(second.handle).flags |= kSceneNodeWillRender;
    first.removeFrom = &scene;

    // Opens the span in which removals are held back; EndCameraRender below applies them.
    scene.BeginCameraRender();
    CullingResults results;
    StartCull(scene, results, 0);
    GatherCallbackRenderers(results);
    Matrix4x4f identity;
    identity.SetIdentity();
    InvokeCullingCallbacks(results, nullptr, identity);

    EXPECT_EQ(first.messages, 1);
    EXPECT_EQ(second.messages, 1);
    EXPECT_EQ(scene.GetRendererCount(), 2);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 1);
    // The ban on changes around the messages has been lifted again, but the queued removal stays
    // pending, because the camera is still rendering.
    EXPECT_FALSE(scene.IsAddRemovePrevented());
    scene.EndCameraRender();
    EXPECT_EQ(scene.GetRendererCount(), 1);
    // Applying the removal closes the gap, so the second renderer is now at index 0 and indices
    // taken from this cull no longer hold.
    EXPECT_EQ(scene.GetRendererNode(0).renderer, &second);
}

namespace
{
// Cleanup count per renderer id. The id is used directly as the index, so every id in these tests
// must be below 400; 398 and 399 are used for the projector nodes.
int g_NodeCleanups[400];
void CountNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    ++g_NodeCleanups[queue.GetNode(nodeIndex).rendererInstanceID];
}

// Has no job function, so every node is made on the main thread after the jobs.
class NodeRenderer : public BaseRenderer
{
public:
    explicit NodeRenderer(int id, RendererType type = kRendererIntermediate) : BaseRenderer(type), id(id) {}
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        // The builder hands out the slot; a caller without one appends.
        const int index = request.nodeIndex >= 0 ? request.nodeIndex : queue.Add();
        RenderNode& node = queue.GetNode(index);
        RenderNode::CopyRendererData(*this, request.lodFade, node);
        node.rendererInstanceID = id;
        node.cleanupCallback = CountNodeCleanup;
        // Returning the slot's index reports that a node was made.
        return index;
    }
    int id;
};

// A renderer type with handlers: its job function makes the nodes of even ids and hands odd ones
// to the main thread, whose function makes them with kind 2 (job nodes get kind 1).
constexpr RendererType kJobRendererType = RendererType(12);
std::atomic<int> g_JobStates{0};
void AddJobTypeNodes(RenderNodePreparationContext& context, bool onJob)
{
    // Consumes one run of renderers of this type. On the first renderer of another type it stops
    // with visibleIndex still on it, so that the caller can continue from there with that type's
    // function; stepping past it would lose that renderer.
    for (; context.visibleIndex < context.visibleEnd; ++context.visibleIndex)
    {
        auto* renderer = static_cast<NodeRenderer*>(context.CurrentSceneNode().renderer);
        if (renderer->GetRendererType() != kJobRendererType)
            break;
        EXPECT_EQ(context.jobState, &g_JobStates);
        if (onJob && renderer->id % 2 != 0)
        {
            DeferRendererToMainThread(context);
            continue;
        }
        // writtenNodeCount is both the next free slot and the number of nodes made. A deferred
        // renderer advances visibleIndex but not this count, so the job's nodes stay packed
        // without gaps.
        RenderNode& node = context.nodes[context.writtenNodeCount++];
        RenderNode::CopyRendererData(*renderer, 0.0f, node);
        node.rendererInstanceID = renderer->id;
        node.payloadKind = onJob ? 1 : 2;
        node.cleanupCallback = CountNodeCleanup;
        // Per-node data from the producer's own allocator.
        node.payload = context.allocator->Allocate(64);
    }
}
void AddJobTypeNodesJob(RenderNodePreparationContext& context)
{
    AddJobTypeNodes(context, true);
}
void AddJobTypeNodesMainThread(RenderNodePreparationContext& context)
{
    AddJobTypeNodes(context, false);
}

// Installs the handlers for the lifetime of a test and clears them in the destructor, which also
// runs when an ASSERT leaves the test early. g_JobStates counts the live states: creation adds one
// and returns the counter's address as the state, destruction takes one away, so 0 means they
// balance.
struct ScopedJobRendererType
{
    ScopedJobRendererType()
    {
        RegisterRendererTypeHandlers(
            kJobRendererType, &AddJobTypeNodesMainThread, &AddJobTypeNodesJob,
            [] { return static_cast<void*>((g_JobStates.fetch_add(1), &g_JobStates)); },
            [](void* state) {
                EXPECT_EQ(state, &g_JobStates);
                g_JobStates.fetch_sub(1);
            });
    }
    ~ScopedJobRendererType() { RegisterRendererTypeHandlers(kJobRendererType, nullptr, nullptr); }
};

// Two projectors, each writing one node with the given id at the next index.
int AddTwoProjectorNodes(RenderNodeQueue& queue, int next, NodeLinearAllocator& allocator)
{
    // The slots from next on must already exist in the queue, so the number written here has to
    // agree with what the countProjectors hook announced, 2 in this test.
    for (int i = 0; i < 2; ++i)
    {
        RenderNode& node = queue.GetNode(next + i);
        node.callbackNode = 1;
        node.layer = 3000 + i; // the projector's render queue
        node.rendererInstanceID = 398 + i;
        node.cleanupCallback = CountNodeCleanup;
        node.payload = allocator.Allocate(16);
    }
    return 2;
}
} // namespace

// The same rule as for culling, but with 128 nodes per job: 300 nodes round up to 3 jobs. 10000
// would need 79 and is limited to 16 with 7 workers, 4 with one, and a single job with none.
TEST(SceneCullingNodes, PreparationJobCountsFollowTheNodeTotalAndTheInjectedWorkerCount)
{
    struct Case
    {
        int total, workers, jobs;
    } const cases[] = {{128, 7, 1}, {129, 7, 2}, {300, 7, 3}, {10000, 7, 16}, {10000, 1, 4}, {10000, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRenderNodeJobCount(c.total, c.workers), c.jobs) << c.total << " " << c.workers;
}

TEST(SceneCullingNodes, NodesComeInJobThenMainThreadThenProjectorOrderAcrossListsAndEachCleanupRunsOnce)
{
    InitializeJobSystem(3);
    ScopedJobRendererType jobType;
    // The projector class's own hooks are put back afterwards, for the tests that draw projectors.
    const ProjectorNodeHooks savedProjectorHooks = GetProjectorNodeHooks();
    GetProjectorNodeHooks().countProjectors = [] { return 2; };
    GetProjectorNodeHooks().addProjectorNodes = &AddTwoProjectorNodes;
    // 300 renderers over two lists (3 jobs of 100 with 7 workers): job type and main-thread-only
    // renderers mixed, so that runs of each type start and end inside blocks and across lists.
    std::vector<std::unique_ptr<NodeRenderer>> renderers;
    SceneNode nodes[2][150];
    int visible[2][150];
    for (int i = 0; i < 300; ++i)
    {
        // Ids ending in 0, 1, 2, 5, 6 or 7 are of the job type, the others have no job function.
        // With 100 nodes per job, the second job covers positions 100 to 199 and so crosses from
        // one list into the other at 150.
        renderers.push_back(std::make_unique<NodeRenderer>(i, i % 5 < 3 ? kJobRendererType : kRendererIntermediate));
        nodes[i / 150][i % 150].renderer = renderers.back().get();
        visible[i / 150][i % 150] = 149 - i % 150; // visible order differs from node order
    }
    RendererList lists[kRendererListCount];
    VisibleIndexList visibleLists[kRendererListCount];
    for (int l = 0; l < 2; ++l)
    {
        lists[l * 3].nodes = nodes[l]; // the static list and the scene's intermediate renderers
        visibleLists[l * 3].indices = visible[l];
        visibleLists[l * 3].count = 150;
    }
    std::fill_n(g_NodeCleanups, 400, 0);
    std::vector<int> expected;
    // Pass 0 collects the nodes made in jobs, pass 1 all the others. List 0 is visited from id 149
    // down: 149 and 148 have no job function and 147 is odd and deferred, so the first job node is
    // 146, followed by 142. In total 90 nodes come from jobs and 210 from the main thread.
    for (int pass = 0; pass < 2; ++pass)
        for (int l = 0; l < 2; ++l)
            for (int v = 0; v < 150; ++v)
            {
                const int id = l * 150 + visible[l][v];
                const bool jobMade = id % 5 < 3 && id % 2 == 0;
                if ((pass == 0) == jobMade)
                    expected.push_back(id);
            }
    {
        RenderNodeQueue queue;
        // Begin starts the preparation and returns the data that End needs to finish it; the
        // queue's counts are checked only after End.
        PrepareJobData* data = BeginPrepareRenderNodeQueue(queue, lists, visibleLists, nullptr, 0,
                                                           kRenderNodePrepareProjectors | kRenderNodePrepareLighting, 7);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(EndPrepareRenderNodeQueue(data));
        EXPECT_EQ(g_JobStates.load(), 0) << "each type's job state is made once and destroyed at the end";
        ASSERT_EQ(queue.GetPreparedCount(), 300);
        ASSERT_EQ(queue.GetCustomCount(), 2);
        ASSERT_EQ(queue.GetNodeCount(), 302);
        // The main-thread nodes are those of the main-thread type and the deferred odd job-type
        // ones; job nodes first, each group in list then visible order.
        for (int i = 0; i < 300; ++i)
        {
            // Main-thread nodes are grouped per job, then per list: with one list per job block
            // boundary this matches list then visible order.
            EXPECT_EQ(queue.GetNode(i).rendererInstanceID, expected[size_t(i)]) << i;
        }
        EXPECT_EQ(queue.GetNode(300).layer, 3000);
        EXPECT_EQ(queue.GetNode(301).rendererInstanceID, 399);
        // No cleanup may run while the queue still holds its nodes. They run when the queue is
        // destroyed at the end of this scope, which is why the final counts are checked outside
        // it.
        EXPECT_EQ(std::count(g_NodeCleanups, g_NodeCleanups + 400, 0), 400);
        // Begin returns null when nothing is visible, and End accepts that null and reports false,
        // so a caller can pair the two without a check of its own.
        EXPECT_FALSE(EndPrepareRenderNodeQueue(nullptr));
        VisibleIndexList empty[kRendererListCount];
        EXPECT_EQ(BeginPrepareRenderNodeQueue(queue, lists, empty, nullptr, 0, 3, 7), nullptr);
    }
    GetProjectorNodeHooks() = savedProjectorHooks;
    ShutdownJobSystem();
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(g_NodeCleanups[i], 1) << i;
    EXPECT_EQ(g_NodeCleanups[398], 1);
    EXPECT_EQ(g_NodeCleanups[399], 1);
}

// Runs the whole path from scene to queue. Of 400 renderers, the 100 with i % 4 == 1 stand at x =
// -40 and are culled; the other 300 must give nodes in scene order. The culled ones must have no
// cleanup at all, which shows that no node was made for them.
TEST(SceneCullingNodes, OnlyVisibleRenderersGetNodesInVisibleOrderAndEachCleanupRunsOnceWithTheQueue)
{
    InitializeJobSystem(3);
    RendererScene scene;
    std::vector<std::unique_ptr<NodeRenderer>> renderers;
    std::vector<int> expected;
    for (int i = 0; i < 400; ++i)
    {
        renderers.push_back(std::make_unique<NodeRenderer>(i));
        const bool inside = i % 4 != 1;
        scene.AddNode(renderers.back().get(), 0, AABB(Vector3f(inside ? 0.0f : -40.0f, 0, 0), Vector3f(1, 1, 1)));
        if (inside)
            expected.push_back(i);
    }
    std::fill_n(g_NodeCleanups, 400, 0);
    {
        CullingResults results;
        StartCull(scene, results, 7);
        RenderNodeQueue queue;
        // StartCull has only scheduled the jobs, and the test does not wait itself: the
        // preparation has to wait for culling before it reads the visible lists.
        EXPECT_EQ(PrepareRenderNodeQueue(results, 0, queue, 7), int(expected.size()));
        ASSERT_EQ(queue.GetNodeCount(), int(expected.size()));
        for (int i = 0; i < queue.GetNodeCount(); ++i)
            EXPECT_EQ(queue.GetNode(i).rendererInstanceID, expected[size_t(i)]) << i;
        EXPECT_EQ(std::count(g_NodeCleanups, g_NodeCleanups + 400, 0), 400);
    }
    ShutdownJobSystem();
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(g_NodeCleanups[i], i % 4 != 1 ? 1 : 0) << i;
}

TEST(SceneCullingNodes, ShadowCasterPreparationDropsRenderersThatCastNoShadowsAndProbeUsageTwoFallsBackToBlend)
{
    NodeRenderer caster(0), nonCaster(1);
    nonCaster.SetShadowCastingMode(0);
    SceneNode nodes[2];
    nodes[0].renderer = &caster;
    nodes[1].renderer = &nonCaster;
    const int visible[2] = {0, 1};
    std::fill_n(g_NodeCleanups, 2, 0);
    {
        RenderNodeQueue queue;
        ASSERT_EQ(PrepareNodesOfList(queue, nodes, visible, 2, kRenderNodePrepareShadowCastersOnly, 0), 1);
        EXPECT_EQ(queue.GetNode(0).rendererInstanceID, 0);
        // The same queue is prepared again without the shadow filter, and now both renderers give
        // a node. The caster has thus been made twice and the other once, which the cleanup counts
        // of 2 and 1 confirm after the queue is gone.
        ASSERT_EQ(PrepareNodesOfList(queue, nodes, visible, 2, 0, 0), 2);
    }
    EXPECT_EQ(g_NodeCleanups[0], 2);
    EXPECT_EQ(g_NodeCleanups[1], 1);

    // Usage 2 (proxy volume) without a volume becomes 1 (blend probes); the others stay.
    for (int usage : {0, 1, 2, 3})
    {
        caster.SetLightProbeUsage(usage);
        RenderNode node;
        RenderNode::CopyRendererData(caster, 0.0f, node);
        RenderNode::SetupLighting(caster, node);
        // The usage is packed into the node's renderer flags, so it is masked and shifted back to
        // compare it. The fallback from 2 to 1 is applied to the node alone, and the index of -1
        // below stands for no volume.
        EXPECT_EQ((node.rendererData.rendererFlags & kRendererLightProbeMask) >> kRendererLightProbeShift,
                  uint32_t(usage == 2 ? 1 : usage))
            << usage;
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, -1);
        EXPECT_EQ(caster.GetLightProbeUsage(), usage) << "the renderer keeps its own setting";
        // This node is a local that belongs to no queue, so it has to be cleared by hand.
        ClearRenderNode(node);
    }
}
