// Scene culling through the renderer scene: the five lists, the job split with an injected worker
// count and the order of survivors, and the per-renderer table of layer, flag, LOD, plane and
// layer-distance rules.
#include "Runtime/Rendering/SceneCulling.h"

#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodePreparation.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/TerrainModuleInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
class CullTestRenderer : public BaseRenderer
{
public:
    CullTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeInfo&) override { return -1; }
};

// The box [-10, 10]^3 as six inward planes, in the camera's plane order.
void SetBoxPlanes(CullingParameters& parameters, uint32_t mask = ~0u)
{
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
    CullScene(request, results);
    ScheduleRendererCulling(results, JobGroupFence(), workerCount);
}

struct SceneFixture
{
    RendererScene scene;
    std::vector<std::unique_ptr<CullTestRenderer>> renderers;

    SceneHandle Add(const Vector3f& center, const Vector3f& extent = Vector3f(0.5f, 0.5f, 0.5f), uint32_t layer = 0)
    {
        renderers.push_back(std::make_unique<CullTestRenderer>());
        return scene.AddNode(renderers.back().get(), layer, AABB(center, extent));
    }

    std::vector<int> Cull(CullingResults& results, int workerCount, int list = kDynamicRenderers)
    {
        StartCull(scene, results, workerCount);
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
    EXPECT_EQ(lists[kDynamicRenderers].nodes, &fixture.scene.GetRendererNode(0));
    for (int i = kSceneIntermediateRenderers; i < kRendererListCount; ++i)
        EXPECT_EQ(lists[i].count, 0) << i;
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
        for (float x : {0.0f, 30.0f})
        {
            SceneNode node;
            node.renderer = &patch;
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(x, 0, 0), Vector3f(1, 1, 1)));
        }
    }
    void AddLODData(Camera*, dynamic_array<LODDataArray>& lodData) override { lodData.push_back(LODDataArray()); }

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
    request.camera = reinterpret_cast<Camera*>(&fixture);
    CullScene(request, results);
    ScheduleRendererCulling(results, JobGroupFence(), 0);
    results.SyncCullingJobs();
    SetTerrainModule(nullptr);

    EXPECT_EQ(terrain.seenCamera, request.camera);
    EXPECT_EQ(results.parameters.renderers[kTerrainRenderers].count, 2);
    ASSERT_EQ(results.visibleLists[kTerrainRenderers].count, 1);
    EXPECT_EQ(results.visibleLists[kTerrainRenderers].indices[0], 0);
    EXPECT_EQ(results.visibleLists[kDynamicRenderers].count, 1);
    EXPECT_EQ(results.parameters.lodDataCount, 2);
}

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
        JobBlockRange blocks[kMaxJobsPerSplit];
        EXPECT_EQ(SplitRendererListIntoBlocks(blocks, c.count, c.workers), c.blocks) << c.count << " " << c.workers;
        EXPECT_EQ(blocks[0].count, c.firstBlockSize) << c.count << " " << c.workers;
    }
}

TEST(SceneCulling, SurvivorsKeepBlockOrderThenIndexOrderOnRealWorkers)
{
    InitializeJobSystem(3);
    SceneFixture fixture;
    std::vector<int> expected;
    for (int i = 0; i < 10000; ++i)
    {
        // Every third renderer stands outside the box, so every block drops some.
        const bool inside = i % 3 != 0;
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
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeInfo&) override { return -1; }
    void SendWillRenderObject() override
    {
        ++messages;
        if (removeFrom != nullptr)
            removeFrom->RemoveRenderer(handle);
    }
    int messages = 0;
    RendererScene* removeFrom = nullptr;
    SceneHandle handle = -1;
};

struct WillRenderCall
{
    std::vector<BaseRenderer*> renderers;
    Camera* camera;
    float matrixElement;
};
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
        const bool sprite = i == 5;
        renderers.push_back(std::make_unique<MessageRenderer>(sprite ? kRendererSprite : kRendererMesh));
        const SceneHandle handle = scene.AddNode(renderers.back().get(), 0,
                                                 AABB(Vector3f(sprite ? 50.0f : 0.0f, 0, 0), Vector3f(1, 1, 1)));
        if (i % 2 == 0)
            scene.GetRendererNode(handle).flags |= kSceneNodeWillRender;
    }
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.willRender[kRendererMesh].Register(RecordWillRender);
    events.willRender[kRendererSprite].Register(RecordWillRender);
    events.cullingFinished.Register(CountCullingFinished);
    g_WillRenderCalls.clear();
    g_CullingFinishedCalls = 0;

    CullingResults results;
    StartCull(scene, results, 3);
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
    ASSERT_EQ(call.renderers.size(), 1199u);
    EXPECT_EQ(call.renderers[0], renderers[0].get());
    EXPECT_EQ(call.renderers[5], renderers[6].get());
    EXPECT_EQ(call.renderers.back(), renderers.back().get());
    EXPECT_EQ(call.camera, camera);
    EXPECT_EQ(call.matrixElement, 7.0f);
}

TEST(SceneCullingCallbacks, ARendererDestroyedInsideWillRenderObjectStaysUntilTheCameraEnds)
{
    RendererScene scene;
    MessageRenderer first(kRendererMesh), second(kRendererMesh);
    first.handle = scene.AddNode(&first, 0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    second.handle = scene.AddNode(&second, 0, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    scene.GetRendererNode(first.handle).flags |= kSceneNodeWillRender;
    scene.GetRendererNode(second.handle).flags |= kSceneNodeWillRender;
    first.removeFrom = &scene;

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
    EXPECT_FALSE(scene.IsAddRemovePrevented());
    scene.EndCameraRender();
    EXPECT_EQ(scene.GetRendererCount(), 1);
    EXPECT_EQ(scene.GetRendererNode(0).renderer, &second);
}

namespace
{
int g_NodeCleanups[400];
void CountNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    ++g_NodeCleanups[queue.GetNode(nodeIndex).rendererInstanceID];
}

// Has no job function, so every node is made on the main thread after the jobs.
class NodeRenderer : public BaseRenderer
{
public:
    explicit NodeRenderer(int id) : BaseRenderer(kRendererIntermediate), id(id) {}
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeInfo& info) override
    {
        // The builder hands out the slot; a caller without one appends.
        const int index = info.nodeIndex >= 0 ? info.nodeIndex : queue.Add();
        RenderNode& node = queue.GetNode(index);
        node = RenderNode(*this, info.lodFade);
        node.rendererInstanceID = id;
        node.release = CountNodeCleanup;
        return index;
    }
    int id;
};
} // namespace

TEST(SceneCullingNodes, PreparationJobCountsFollowTheNodeTotalAndTheInjectedWorkerCount)
{
    struct Case
    {
        int total, workers, jobs;
    } const cases[] = {{128, 7, 1}, {129, 7, 2}, {300, 7, 3}, {10000, 7, 16}, {10000, 1, 4}, {10000, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(RenderNodeBuilder::ChooseJobCount(c.total, c.workers), c.jobs) << c.total << " " << c.workers;
}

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
        ASSERT_EQ(RenderNodeBuilder::Build(queue, nodes, visible, 2, kRenderNodePrepareShadowCastersOnly, nullptr, 0,
                                           nullptr, 0),
                  1);
        EXPECT_EQ(queue.GetNode(0).rendererInstanceID, 0);
        ASSERT_EQ(RenderNodeBuilder::Build(queue, nodes, visible, 2, 0, nullptr, 0, nullptr, 0), 2);
    }
    EXPECT_EQ(g_NodeCleanups[0], 2);
    EXPECT_EQ(g_NodeCleanups[1], 1);

    // Usage 2 (proxy volume) without a volume becomes 1 (blend probes); the others stay.
    for (int usage : {0, 1, 2, 3})
    {
        caster.SetLightProbeUsage(usage);
        RenderNode node(caster, 0.0f);
        RenderNode::SetupLighting(caster, nullptr, node);
        EXPECT_EQ((node.probeUsageBits & kRendererLightProbeMask) >> kRendererLightProbeShift,
                  uint32_t(usage == 2 ? 1 : usage))
            << usage;
        if (node.rendererData.customProperties != nullptr)
            node.rendererData.customProperties->Release();
    }
}
