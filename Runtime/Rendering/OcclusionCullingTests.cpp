// Occlusion through the interface and scene culling: the interface's load and portal errors, the
// query jobs into list 0, dynamic boxes and culling-group spheres through the visibility buffer,
// and a failed query that leaves the cull to the planes.
#include "Runtime/Rendering/OcclusionCullingInterface.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Occlusion/OcclusionDataWriter.h"
#include "Runtime/Occlusion/OcclusionTestSupport.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// The comma expression runs both registrations during static initialization and leaves the flag
// true. The portal test depends on them when it creates its component by name.
const bool s_OcclusionClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Gives scene nodes a renderer to point at. The tests end at the visible lists, so it adds no
// render node and answers -1.
class OcclusionTestRenderer : public BaseRenderer
{
public:
    OcclusionTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddRequest&) override { return -1; }
};

// Room A (x 0-10) and room B (x 10-20) with a wall and one portal between them; two static
// objects in each room.
std::vector<uint8_t> TwoRoomOcclusionBytes()
{
    OcclusionBakeDescription d;
    // Every object is a cube of side 1. Indices 0 and 1 lie in room A, 2 and 3 in room B; the
    // expected static lists below are made of these indices.
    d.objects = {{{2, 0, 4}, {3, 1, 5}}, {{3, 0, 3}, {4, 1, 4}}, {{11, 0, 4}, {12, 1, 5}}, {{13, 0, 3}, {14, 1, 4}}};
    d.userIds = {0, 1, 2, 3};
    d.cells = {{{0, -1, 0}, {10, 5, 10}}, {{10, -1, 0}, {20, 5, 10}}};
    // The portal box straddles the wall at x = 10, reaching half a unit into either room.
    d.portals = {{0, {{9.5f, 0, 4}, {10.5f, 3, 6}}}};
    d.cellObjects = {{0, 1}, {2, 3}};
    // Neither cell lists the other as visible, so the portal is the only link between the rooms.
    d.cellCells = {{}, {}};
    // One list for each side: from room A the portal leads to objects 2 and 3, from room B to 0
    // and 1. The cell lists below use the same order.
    d.portalObjects = {{{2, 3}, {0, 1}}};
    d.portalCells = {{{1}, {0}}};
    return WriteOcclusionData(d);
}

// Loads the two-room blob and builds the node and bounds arrays that each cull points into. The
// fixture owns these arrays and the portal states, so a cull's jobs must finish before it is torn
// down.
class OcclusionCullingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An interface may already be published; m_Created makes TearDown destroy only one that
        // was created here.
        if (GetOcclusionCullingInterface() == nullptr)
        {
            CreateOcclusionInterface();
            m_Created = true;
        }
        m_Occlusion = GetOcclusionCullingInterface();
        const std::vector<uint8_t> bytes = TwoRoomOcclusionBytes();
        m_Blob = m_Occlusion->LoadOcclusionData(bytes.data(), bytes.size());
        ASSERT_NE(m_Blob, nullptr);
        m_Portals = m_Occlusion->BindOcclusionPortals(m_Blob);
        ASSERT_NE(m_Portals, nullptr);
        const int count = m_Occlusion->GetOcclusionStaticObjectCount(m_Blob);
        const OcclusionBox* boxes = OcclusionData::GetObjectBoxes(m_Blob);
        // Static nodes follow blob order, so a node's index equals its baked object's index.
        // Centre and half extent reproduce the baked box: 2 to 3 becomes 2.5 plus or minus 0.5.
        for (int i = 0; i < count; ++i)
            AddNode(m_StaticNodes, m_StaticBounds, (boxes[i].min + boxes[i].max) * 0.5f);
        // The blob holds no entry for these two, so occlusion can judge them only by testing their
        // bounds against the visibility buffer.
        AddNode(m_DynamicNodes, m_DynamicBounds, Vector3f(5.5f, 0.5f, 5.5f));  // room A
        AddNode(m_DynamicNodes, m_DynamicBounds, Vector3f(15.5f, 0.5f, 5.5f)); // room B
    }
    void TearDown() override
    {
        NIMBO_FREE(kMemCulling, m_Portals);
        // Freeing the blob goes through the interface, so it has to happen before the interface is
        // destroyed.
        m_Occlusion->FreeOcclusionData(m_Blob);
        if (m_Created)
            DestroyOcclusionInterface();
    }

    void AddNode(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds, const Vector3f& center)
    {
        // Each renderer has its own heap allocation, so the raw pointer kept in the node stays
        // valid when m_Renderers grows.
        m_Renderers.push_back(std::make_unique<OcclusionTestRenderer>());
        SceneNode node{};
        node.renderer = m_Renderers.back().get();
        node.staticIndex = -1;
        nodes.push_back(node);
        bounds.push_back(AABB(center, Vector3f(0.5f, 0.5f, 0.5f)));
    }

    // A camera cull as the camera schedules it: occlusion query, lists, then renderer culling.
    void Cull(CullingResults& results, const Vector3f& position, bool portalOpen, int workers)
    {
        ScheduleQuery(results, position, portalOpen, workers);
        CullingParameters& parameters = results.parameters;
        // The scene request is empty; the fixture's own lists are put in afterwards, before
        // AllocateVisibleLists is given them.
        CullScene(SceneCullRequest(), results);
        parameters.renderers[kStaticRenderers] = {m_StaticBounds.data(), m_StaticNodes.data(), int(m_StaticNodes.size())};
        parameters.renderers[kDynamicRenderers] = {m_DynamicBounds.data(), m_DynamicNodes.data(),
                                                   int(m_DynamicNodes.size())};
        AllocateVisibleLists(results, parameters.renderers);
        // The fence makes renderer culling wait for the occlusion query, whose results it uses.
        ScheduleRendererCulling(results, results.occlusionFence, workers);
        // The visible lists are complete only after this call.
        results.SyncCullingJobs();
    }

    // The cull up to its scheduled occlusion query.
    void ScheduleQuery(CullingResults& results, const Vector3f& position, bool portalOpen, int workers)
    {
        // Set before scheduling, because query jobs read the portal bits while they run.
        m_Occlusion->SetOcclusionPortalOpen(m_Blob, m_Portals, 0, portalOpen);
        CullingParameters& parameters = results.parameters;
        parameters.worldToClipMatrix = OcclusionTestLookDownX(position);
        parameters.position = position;
        Plane planes[kPlaneFrustumNum];
        ExtractProjectionPlanes(parameters.worldToClipMatrix, planes);
        SetCullingPlanes(parameters, LODParameters(), ~0u, planes, kPlaneFrustumNum);
        parameters.occlusionData = m_Blob;
        parameters.portalStates = m_Portals;
        PrepareOcclusionCulling(results, m_Blob);
        ScheduleOcclusionQuery(results, workers);
    }

    static std::vector<int> Visible(const CullingResults& results, int list)
    {
        const VisibleIndexList& visible = results.visibleLists[list];
        // Sorting keeps the comparisons independent of the order in which jobs and queries deliver
        // indices.
        std::vector<int> out(visible.indices, visible.indices + visible.count);
        std::sort(out.begin(), out.end());
        return out;
    }

    OcclusionCullingInterface* m_Occlusion = nullptr;
    void* m_Blob = nullptr;
    uint8_t* m_Portals = nullptr;
    bool m_Created = false;
    std::vector<std::unique_ptr<OcclusionTestRenderer>> m_Renderers;
    std::vector<SceneNode> m_StaticNodes, m_DynamicNodes;
    std::vector<AABB> m_StaticBounds, m_DynamicBounds;
};
} // namespace

TEST_F(OcclusionCullingTest, LoadingRefusesInvalidDataWithTheRebakeMessageAndBadPortalIndicesOnlyLog)
{
    alignas(16) uint32_t words[16] = {0x12340012u};
    const uint32_t faults[] = {0x12340012u, 0xD6000011u, 0xD6000013u, 0x120000D6u};
    for (uint32_t word : faults)
    {
        words[0] = word;
        // A new capture in each round restarts the count, so every refused load must log exactly
        // once.
        LogCapture log;
        EXPECT_EQ(m_Occlusion->LoadOcclusionData(words, sizeof(words)), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text,
                  "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
    }
    // These two calls return at the argument check, before a blob is loaded.
    EXPECT_EQ(m_Occlusion->LoadOcclusionData(nullptr, 64), nullptr);
    EXPECT_EQ(m_Occlusion->LoadOcclusionData(words, 0), nullptr);

    LogCapture log;
    const uint8_t before = m_Portals[0];
    // The blob has one portal, so 1 is the first index past the end and -1 lies below the start.
    // Both must leave the state byte as it was.
    m_Occlusion->SetOcclusionPortalOpen(m_Blob, m_Portals, 1, true);
    m_Occlusion->SetOcclusionPortalOpen(m_Blob, m_Portals, -1, true);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "Invalid portal index");
    EXPECT_EQ(m_Portals[0], before);
}

TEST_F(OcclusionCullingTest, AClosedPortalHidesRoomBAndAnOpenOneShowsItInOneOrSixJobsOnRealWorkers)
{
    InitializeJobSystem(3);
    // This value decides how the query is split, 1 giving one job and 8 giving six; it is separate
    // from the three threads started above.
    for (int workers : {1, 8})
    {
        CullingResults closed;
        // The camera stands in room A. Static nodes 2 and 3 and dynamic node 1 are in room B, so
        // they may appear only with the portal open.
        Cull(closed, Vector3f(0.5f, 0.5f, 5.0f), false, workers);
        EXPECT_TRUE(closed.useOcclusion);
        EXPECT_EQ(Visible(closed, kStaticRenderers), (std::vector<int>{0, 1})) << workers;
        EXPECT_EQ(Visible(closed, kDynamicRenderers), (std::vector<int>{0})) << workers;

        CullingResults open;
        Cull(open, Vector3f(0.5f, 0.5f, 5.0f), true, workers);
        EXPECT_EQ(Visible(open, kStaticRenderers), (std::vector<int>{0, 1, 2, 3})) << workers;
        EXPECT_EQ(Visible(open, kDynamicRenderers), (std::vector<int>{0, 1})) << workers;
    }
    ShutdownJobSystem();
}

TEST_F(OcclusionCullingTest, AFailedQueryTurnsOcclusionOffForThatCullAndThePlanesCullTheStaticList)
{
    // Outside every baked cell, looking down +x at both rooms through the wall.
    CullingResults results;
    // The portal is closed, yet all nodes of both rooms are expected: after the failed query only
    // the frustum planes cull, and the wall hides nothing.
    Cull(results, Vector3f(-5.0f, 0.5f, 5.0f), false, 8);
    EXPECT_FALSE(results.useOcclusion);
    EXPECT_EQ(Visible(results, kStaticRenderers), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Visible(results, kDynamicRenderers), (std::vector<int>{0, 1}));

    // Uses the same blob and portal states, so this also shows that a failure leaves nothing
    // behind in them.
    CullingResults next;
    Cull(next, Vector3f(0.5f, 0.5f, 5.0f), false, 8);
    EXPECT_TRUE(next.useOcclusion) << "the next cull queries again";
    EXPECT_EQ(Visible(next, kStaticRenderers), (std::vector<int>{0, 1}));
}

TEST_F(OcclusionCullingTest, CullingGroupSpheresBehindTheClosedPortalAreHiddenWhileTheCullUsesOcclusion)
{
    ExecutePendingRuntimeStaticInitializers();
    ASSERT_NE(GetCullingGroupManager(), nullptr);
    InitializeJobSystem(3);
    constexpr int32_t kCameraID = 7;
    // One sphere in room A, one in room B behind the wall, as a script's array would hold them.
    std::vector<Sphere> spheres = {Sphere(Vector3f(5, 1, 5), 0.5f), Sphere(Vector3f(15, 1, 5), 0.5f)};
    CullingGroup group;
    // The vector's address serves as the script array handle and its data as the spheres, so the
    // vector must stay alive and keep its size until Dispose.
    group.SetBoundingSpheres(reinterpret_cast<ScriptingObjectPtr>(&spheres), spheres.data(), int(spheres.size()));
    group.SetTargetCamera(kCameraID);
    struct Case
    {
        Vector3f position;
        bool portalOpen;
        bool occlusion;
        bool roomBVisible;
    };
    const Case cases[] = {
        {Vector3f(0.5f, 0.5f, 5.0f), false, true, false}, // the wall hides room B
        {Vector3f(0.5f, 0.5f, 5.0f), true, true, true},   // seen through the open portal
        {Vector3f(0.5f, 0.5f, 5.0f), false, false, true}, // no occlusion: the planes alone
        {Vector3f(-5.0f, 0.5f, 5.0f), false, true, true}, // outside every cell the query fails
    };
    for (const Case& c : cases)
    {
        CullingResults results;
        ScheduleQuery(results, c.position, c.portalOpen, 8);
        // Without occlusion the flag and the buffer are both null, so the third case shows room B
        // although the portal is closed.
        const void* buffer = c.occlusion ? m_Occlusion->GetOcclusionVisibilityBuffer(results.occlusionVisibility)
                                         : nullptr;
        // The flag is passed by address because the query is only scheduled so far and may still
        // turn it off. The last case relies on this: its query fails, and the planes must decide.
        CullCullingGroups(results.parameters, kCameraID, c.occlusion ? &results.useOcclusion : nullptr, buffer,
                          results.occlusionFence, 3);
        // Sphere 0 is in view in all four cases, so hiding everything would not pass.
        EXPECT_NE(group.GetState(0) & kCullingGroupVisibleBit, 0) << c.position.x << c.portalOpen << c.occlusion;
        EXPECT_EQ((group.GetState(1) & kCullingGroupVisibleBit) != 0, c.roomBVisible)
            << c.position.x << c.portalOpen << c.occlusion;
        // Jobs may still be using results, so they are finished before it goes out of scope.
        results.SyncCullingJobs();
    }
    group.Dispose();
    ShutdownJobSystem();
}

TEST_F(OcclusionCullingTest, TheLightQueryDropsLightsOfHiddenSpaceAndKeepsShadowCastersFirst)
{
    CullingResults results;
    // The light query reads the visibility buffer and cluster list that this cull fills, so the
    // cull runs to its end first.
    Cull(results, Vector3f(0.5f, 0.5f, 5.0f), false, 1);
    ASSERT_TRUE(results.useOcclusion);
    // 0 in room A without shadows, 1 in room B, 2 in room A casting shadows, 3 outside every cell.
    const Sphere spheres[] = {{{5, 1, 5}, 1}, {{15, 1, 5}, 1}, {{3, 1, 3}, 1}, {{5, 1, -30}, 1}};
    const uint8_t shadows[] = {0, 1, 1, 0};
    // Position 0 holds a marker outside the block, which starts at 1 and covers four entries.
    int indices[] = {-1, 0, 1, 2, 3};
    OcclusionLightQueryRecord record;
    record.useOcclusion = true;
    record.visibility = results.occlusionVisibility;
    record.occlusionData = m_Blob;
    record.portalStates = m_Portals;
    record.spheres = spheres;
    record.lightCount = 4;
    record.castsShadows = shadows;
    record.indices = indices;
    OcclusionIndexBlock block{1, 4};
    // Light 0 passes the box test but casts no shadow, so it is set aside; 1 and 3 are dropped; 2
    // is the only caster left for the runtime's light query. Light 0 is then appended, giving {2,
    // 0} and a count of 2.
    m_Occlusion->QueryOcclusionLightVisibility(record, block);
    // Light 3 lies behind the camera's frustum; light 1 is behind the wall.
    EXPECT_EQ(std::vector<int>(indices + 1, indices + 1 + block.count), (std::vector<int>{2, 0}));
    EXPECT_EQ(indices[0], -1) << "only the block is touched";

    record.useOcclusion = false;
    OcclusionIndexBlock untouched{1, 2};
    m_Occlusion->QueryOcclusionLightVisibility(record, untouched);
    EXPECT_EQ(untouched.count, 2);
}

TEST(OcclusionQueryJobs, OneJobWithFewerThanThreeWorkersOrAnAttachmentElseSix)
{
    struct Case
    {
        int workers;
        bool attachment;
        int jobs;
    };
    // 2 and 3 lie on either side of the threshold, 14 shows that the split does not grow with more
    // workers, and the last case shows an attachment forcing a single job.
    for (const Case& c : {Case{0, false, 1}, Case{2, false, 1}, Case{3, false, 6}, Case{14, false, 6},
                          Case{14, true, 1}})
        EXPECT_EQ(GetOcclusionQueryJobCount(c.workers, c.attachment), c.jobs) << c.workers;
}

TEST(OcclusionPortal, AnUnboundPortalOnlyStoresItsStateAndAnInactiveOneCountsAsOpen)
{
    ASSERT_TRUE(s_OcclusionClassesAdded);
    EnsureObjectModelInitialized();
    GameObject* object = CreateGameObject("Portal", true, 0, "Transform", "OcclusionPortal", nullptr);
    auto& portal = *static_cast<OcclusionPortal*>(object->QueryComponentByType(*TypeOf<OcclusionPortal>()));
    EXPECT_EQ(portal.portalIndex, -1);
    EXPECT_TRUE(portal.GetOpen());
    {
        LogCapture log;
        // Passing index -1 on to SetOcclusionPortalOpen would log an error, so an empty log shows
        // that the call was not made.
        portal.SetOpen(false);
        EXPECT_EQ(log.Count(), 0u) << "an unbound portal reaches no portal state";
    }
    EXPECT_FALSE(portal.GetOpen());
    EXPECT_FALSE(portal.IsOpenForCulling());
    // Deactivation changes only the answer given to culling; the stored state stays closed, as the
    // last check confirms.
    object->SetActive(false);
    EXPECT_TRUE(portal.IsOpenForCulling()) << "an inactive portal never blocks visibility";
    EXPECT_FALSE(portal.GetOpen());
    DestroyObjectChecked(object, true);
}
