// The renderer scene's table with fake renderers: swap-with-last removal, removals queued during
// a camera, refused additions, bad handles, the static range, the dirty list and the became-
// visible/invisible bookkeeping.
#include "Runtime/Rendering/RendererScene.h"

#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class FakeSceneRenderer : public BaseRenderer
{
public:
    explicit FakeSceneRenderer(const char* name = nullptr) : BaseRenderer(kRendererIntermediate), name(name)
    {
    }
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
    void RendererBecameVisible() override { ++becameVisible; }
    void RendererBecameInvisible() override { ++becameInvisible; }
    const char* GetRendererName() const override { return name != nullptr ? name : "<null>"; }
    void SetCenter(float x)
    {
        // The world matrix is the identity: the world bounds follow the local ones.
        m_RendererData.localAABB = AABB(Vector3f(x, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        m_RendererData.worldAABB = m_RendererData.localAABB;
        m_BoundsDirty = 1;
    }

    const char* name;
    int becameVisible = 0;
    int becameInvisible = 0;
};

// A table of count renderers, each with its index as its bounds' center and visibility set on
// odd indices, so that moves are visible in all three arrays.
struct Table
{
    explicit Table(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            renderers.push_back(std::make_unique<FakeSceneRenderer>());
            renderers.back()->SetCenter(static_cast<float>(i));
            renderers.back()->SetSceneHandle(scene.AddRenderer(*renderers.back()));
        }
    }
    FakeSceneRenderer& operator[](int i) { return *renderers[i]; }
    RendererScene scene;
    std::vector<std::unique_ptr<FakeSceneRenderer>> renderers;
};
} // namespace

TEST(RendererSceneTable, RemovalsMoveTheLastNodeItsBoundsAndItsVisibilityIntoTheHole)
{
    struct Case
    {
        const char* what;
        std::vector<int> removed;
        bool duringCamera;
        std::vector<int> expectedRenderers; // renderer index per node afterwards
    };
    const Case cases[] = {
        {"last node", {4}, false, {0, 1, 2, 3}},
        {"middle node", {1}, false, {0, 4, 2, 3}},
        {"queued 3 and 7 of 10, done 7 first", {3, 7}, true, {0, 1, 2, 8, 4, 5, 6, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Table table(c.duringCamera ? 10 : 5);
        RendererScene& scene = table.scene;
        // Odd nodes were seen this frame, so their bytes differ from the even ones.
        std::vector<int> odd;
        for (int i = 1; i < scene.GetRendererCount(); i += 2)
            odd.push_back(i);
        scene.NotifyVisible(nullptr, 0, odd.data(), static_cast<int>(odd.size()));
        if (c.duringCamera)
        {
            scene.BeginCameraRender();
            scene.SetPreventAddRemove(true);
        }
        // Only a renderer whose node moves is told its new handle.
        constexpr int kNeverTold = -7;
        for (const auto& renderer : table.renderers)
            renderer->SetSceneHandle(kNeverTold);
        for (int handle : c.removed)
            EXPECT_EQ(scene.RemoveRenderer(handle), &table[handle]);
        if (c.duringCamera)
        {
            // Nothing moves while the camera's callbacks run: the nodes are only marked.
            EXPECT_EQ(scene.GetRendererCount(), 10);
            EXPECT_EQ(scene.GetPendingRemovalCount(), 2);
            EXPECT_NE(scene.GetRendererNode(3).flags & kSceneNodeRemovalQueued, 0);
            scene.SetPreventAddRemove(false);
            scene.EndCameraRender();
            // 7 first: 9 moves into 7; then 3: 8 (the last then) moves into 3.
            EXPECT_EQ(table[9].GetSceneHandle(), 7);
            EXPECT_EQ(table[8].GetSceneHandle(), 3);
        }
        ASSERT_EQ(scene.GetRendererCount(), static_cast<int>(c.expectedRenderers.size()));
        for (int node = 0; node < scene.GetRendererCount(); ++node)
        {
            const int index = c.expectedRenderers[node];
            EXPECT_EQ(scene.GetRendererNode(node).renderer, &table[index]) << node;
            EXPECT_EQ(scene.GetRendererAABB(node).m_Center.x, static_cast<float>(index)) << node;
            EXPECT_EQ(scene.GetVisibility(node), index % 2 == 1 ? 5 : 0) << node;
            EXPECT_EQ(scene.GetRendererNode(node).flags & kSceneNodeRemovalQueued, 0) << node;
            EXPECT_EQ(table[index].GetSceneHandle(), index != node ? node : kNeverTold) << node;
        }
    }
}

TEST(RendererSceneTable, AddsDuringACameraAreRefusedWithTheRenderersNameAndBadHandlesAreReported)
{
    const char* kRefused = "Enabling or adding a Renderer during rendering; this is not allowed. Renderer '%s' "
                           "will not be added.";
    RendererScene scene;
    FakeSceneRenderer named("Lamp");
    FakeSceneRenderer unnamed;
    LogCapture log;
    scene.SetPreventAddRemove(true);
    EXPECT_EQ(scene.AddRenderer(named), -1);
    EXPECT_EQ(scene.AddRenderer(unnamed), -1);
    scene.SetPreventAddRemove(false);
    EXPECT_EQ(scene.GetRendererCount(), 0);
    const auto message = [&](const char* name)
    {
        std::string text(kRefused);
        text.replace(text.find("%s"), 2, name);
        return text;
    };
    EXPECT_EQ(log.CountContaining(message("Lamp")), 1u);
    EXPECT_EQ(log.CountContaining(message("<null>")), 1u);

    EXPECT_EQ(scene.AddRenderer(named), 0);
    for (int bad : {-1, 1, 100})
        EXPECT_EQ(scene.RemoveRenderer(bad), nullptr) << bad;
    EXPECT_EQ(log.CountContaining("Invalid SceneHandle"), 3u);
    EXPECT_EQ(scene.GetRendererCount(), 1);
    EXPECT_EQ(log.Entries().back().type, LogType_Error);
}

TEST(RendererSceneTable, BoundsDirtyAppendsANodeOnceAndTheUpdateRefreshesIt)
{
    Table table(3);
    RendererScene& scene = table.scene;
    table[1].SetCenter(42.0f);
    scene.SetBoundsDirty(1);
    scene.SetBoundsDirty(1);
    EXPECT_EQ(scene.GetDirtyCount(), 1);
    EXPECT_NE(scene.GetRendererNode(1).flags & kSceneNodeBoundsDirty, 0);
    EXPECT_EQ(scene.GetRendererAABB(1).m_Center.x, 1.0f);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetRendererAABB(1).m_Center.x, 42.0f);
    EXPECT_EQ(scene.GetRendererNode(1).flags & kSceneNodeBoundsDirty, 0);
    EXPECT_EQ(scene.GetDirtyCount(), 0);
    // A dirty last node that moves keeps its flag and is listed again at its new index.
    table[2].SetCenter(7.0f);
    scene.SetBoundsDirty(2);
    scene.RemoveRenderer(0);
    EXPECT_EQ(scene.GetDirtyCount(), 2);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetRendererAABB(0).m_Center.x, 7.0f);
}

TEST(RendererSceneTable, OneBecameVisiblePerFrameAndOneBecameInvisibleTheFrameAfter)
{
    Table table(2);
    RendererScene& scene = table.scene;
    const int seen[] = {0};
    // Two cameras see renderer 0 in the first frame.
    scene.NotifyVisible(nullptr, 0, seen, 1);
    scene.NotifyVisible(nullptr, 0, seen, 1);
    EXPECT_EQ(table[0].becameVisible, 1);
    EXPECT_EQ(table[1].becameVisible, 0);
    // Second frame: seen again, no new notification.
    scene.NotifyInvisible();
    scene.NotifyVisible(nullptr, 0, seen, 1);
    EXPECT_EQ(table[0].becameVisible, 1);
    // Third frame: nobody sees it; the start of the fourth tells it once.
    scene.NotifyInvisible();
    EXPECT_EQ(table[0].becameInvisible, 0);
    scene.NotifyInvisible();
    EXPECT_EQ(table[0].becameInvisible, 1);
    scene.NotifyInvisible();
    EXPECT_EQ(table[0].becameInvisible, 1);
    EXPECT_EQ(table[1].becameInvisible, 0);
}

TEST(RendererSceneTable, ARendererRemovedDuringACameraIsNeverToldAnythingAfterwards)
{
    Table table(3);
    RendererScene& scene = table.scene;
    const int seen[] = {0, 1, 2};
    scene.NotifyVisible(nullptr, 0, seen, 3);
    scene.NotifyInvisible();
    scene.BeginCameraRender();
    scene.SetPreventAddRemove(true);
    scene.RemoveRenderer(1);
    // Culling of the same camera still reports the queued node: it is skipped.
    scene.NotifyVisible(nullptr, 0, seen, 3);
    scene.SetPreventAddRemove(false);
    scene.EndCameraRender();
    const int before = table[1].becameInvisible;
    table.renderers[1].reset();
    scene.NotifyInvisible();
    scene.NotifyInvisible();
    scene.UpdatePreviousMatrices();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(scene.GetRendererCount(), 2);
    EXPECT_EQ(table[0].becameInvisible + table[2].becameInvisible, 2);
}

TEST(RendererSceneTable, ItsArraysCarryTheDynamicArrayLabel)
{
    RendererScene warmUp; // the scene-wide intermediate list is made on the first scene
    FakeSceneRenderer renderers[3];
    AllocationRecorder recorder;
    {
        RendererScene scene;
        for (FakeSceneRenderer& renderer : renderers)
            renderer.SetSceneHandle(scene.AddRenderer(renderer));
        scene.SetBoundsDirty(0);
        scene.SetPreventAddRemove(true);
        scene.RemoveRenderer(1);
        scene.SetPreventAddRemove(false);
        scene.EndCameraRender();
        scene.UpdateDirtyBounds();
    }
    // Nodes, bounds, visibility, the dirty list and the pending removals each got a block.
    const std::vector<MemoryTestEvent> events = recorder.Events();
    size_t blocks = 0;
    for (const MemoryTestEvent& event : events)
    {
        EXPECT_EQ(event.label, kMemDynamicArray) << event.kind << " " << event.size;
        blocks += event.kind == MemoryTestEvent::kAllocate;
    }
    EXPECT_GE(blocks, 5u);
}

namespace
{
bool RefuseMegabyteRequests(size_t size)
{
    return size >= (size_t(1) << 20);
}
void NoProbeSleep(double) {}
} // namespace

TEST(RendererSceneTable, AnAddTheHeapCannotServeIsRefusedAndTheArraysKeepOneLength)
{
    // 32768 nodes fill the arrays' capacity; the next add asks the heap for 1.5 and 2 MB.
    constexpr int kFull = 1 << 15;
    std::vector<FakeSceneRenderer> renderers(kFull + 1);
    RendererScene scene;
    for (int i = 0; i < kFull; ++i)
        ASSERT_EQ(scene.AddRenderer(renderers[size_t(i)]), i);

    const SystemAllocatorFailureHook hook = SetSystemAllocatorFailureHookForTests(&RefuseMegabyteRequests);
    const AllocationProbeSleep sleep = SetAllocationProbeSleepForTests(&NoProbeSleep);
    int refused;
    {
        LogCapture log;
        refused = scene.AddRenderer(renderers[kFull]);
    }
    SetAllocationProbeSleepForTests(sleep);
    SetSystemAllocatorFailureHookForTests(hook);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(scene.GetRendererCount(), kFull);
    // The table still works as one: removal moves the last node, its bounds and its byte.
    EXPECT_EQ(scene.RemoveRenderer(0), &renderers[0]);
    EXPECT_EQ(scene.GetRendererNode(0).renderer, &renderers[kFull - 1]);
    EXPECT_EQ(scene.GetVisibility(0), 0);
    EXPECT_EQ(scene.AddRenderer(renderers[kFull]), kFull - 1);
    EXPECT_EQ(scene.GetRendererNode(kFull - 1).renderer, &renderers[kFull]);
}
