// Culling groups without the managed runtime: distance bands, the tests each cull runs on a
// group's spheres, the event lists, queries and the manager's disposal rules. The delivery of the
// events to scripts is tested over the real runtime in the scripting API's live tests.
#include "Runtime/Rendering/CullingGroup.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Rendering/CullingParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kTargetCameraID = 7;
constexpr int32_t kOtherCameraID = 8;

// Planes keeping x >= 0: spheres reaching into that half are visible.
CullingParameters RightHalfParameters()
{
    CullingParameters parameters;
    const Plane right(Vector3f(1, 0, 0), 0.0f);
    SetCullingPlanes(parameters, LODParameters(), ~0u, &right, 1);
    return parameters;
}

class CullingGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExecutePendingRuntimeStaticInitializers();
        ASSERT_NE(GetCullingGroupManager(), nullptr);
        ASSERT_EQ(GetCullingGroupManager()->GetCullingGroupCount(), 0);
    }

    // A group owning its spheres, as a script's array would.
    struct Group
    {
        explicit Group(std::vector<Sphere> spheres) : spheres(std::move(spheres))
        {
            group.SetBoundingSpheres(reinterpret_cast<ScriptingObjectPtr>(this), this->spheres.data(),
                                     int(this->spheres.size()));
        }
        std::vector<Sphere> spheres;
        CullingGroup group;
    };

    static void Cull(int32_t cameraID, int workerCount = 0)
    {
        const CullingParameters parameters = RightHalfParameters();
        CullCullingGroups(parameters, cameraID, nullptr, nullptr, JobGroupFence(), workerCount);
    }
};

TEST_F(CullingGroupTest, BandsCountTheSquaredDistancesStrictlyBelowTheSpheresDistance)
{
    struct Case
    {
        Sphere sphere;
        int band;
        bool visible;
    };
    // Distances (10, 20): D = |centre - reference|^2 - radius^2 against 100 and 400.
    const Case cases[] = {
        {Sphere(Vector3f(10, 0, 0), 0.0f), 0, true},     // D = 100 exactly
        {Sphere(Vector3f(10.01f, 0, 0), 0.0f), 1, true}, // just above 100
        {Sphere(Vector3f(26, 0, 0), 24.0f), 0, true},    // 676 - 576 = 100
        {Sphere(Vector3f(20, 0, 0), 0.0f), 1, true},     // 400 is not below 400
        {Sphere(Vector3f(20.01f, 0, 0), 0.0f), 2, false}, // beyond the last, finite band
        {Sphere(Vector3f(1, 0, 0), 5.0f), 0, true},      // inside the sphere: negative D
        {Sphere(Vector3f(-5, 0, 0), 1.0f), 0, false},    // outside the planes
    };
    std::vector<Sphere> spheres;
    for (const Case& c : cases)
        spheres.push_back(c.sphere);
    Group group(spheres);
    group.group.SetTargetCamera(kTargetCameraID);
    const float distances[] = {10.0f, 20.0f};
    ASSERT_TRUE(group.group.SetBoundingDistances(distances, 2));
    EXPECT_FALSE(group.group.IsLastBandInfinite());
    Cull(kTargetCameraID);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const CullingGroupState state = group.group.GetState(int(i));
        EXPECT_EQ(state & kCullingGroupDistanceMask, cases[i].band) << i;
        EXPECT_EQ((state & kCullingGroupVisibleBit) != 0, cases[i].visible) << i;
        EXPECT_EQ(CalculateCullingGroupBand(cases[i].sphere, Vector3f(0, 0, 0), group.group.GetBands(), 2),
                  cases[i].band)
            << i;
    }

    // An infinite last distance keeps the far sphere visible in the last band.
    const float open[] = {10.0f, std::numeric_limits<float>::infinity()};
    ASSERT_TRUE(group.group.SetBoundingDistances(open, 2));
    EXPECT_TRUE(group.group.IsLastBandInfinite());
    Cull(kTargetCameraID);
    EXPECT_EQ(group.group.GetState(4), kCullingGroupVisibleBit | 1);

    // The reference point moves the bands with it.
    group.group.SetDistanceReferencePoint(Vector3f(20, 0, 0));
    ASSERT_TRUE(group.group.SetBoundingDistances(distances, 2));
    Cull(kTargetCameraID);
    EXPECT_EQ(group.group.GetState(4), kCullingGroupVisibleBit | 0);
}

TEST_F(CullingGroupTest, DistancesAreRefusedAboveTheMaximumOrUnsortedAndKeepTheOldBands)
{
    CullingGroup group;
    const float two[] = {10.0f, 20.0f};
    ASSERT_TRUE(group.SetBoundingDistances(two, 2));

    std::vector<float> many(128);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i);
    {
        LogCapture log;
        EXPECT_FALSE(group.SetBoundingDistances(many.data(), 128));
        const float unsorted[] = {5.0f, 3.0f};
        EXPECT_FALSE(group.SetBoundingDistances(unsorted, 2));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].text, "CullingGroup only supports a maximum of 127 bounding distances.");
        EXPECT_EQ(entries[1].text, "CullingGroup bounding distances must be sorted in ascending order.");
    }
    ASSERT_EQ(group.GetBandCount(), 2);
    EXPECT_EQ(group.GetBands()[1].value[3], 400.0f) << "squared, in every lane";

    LogCapture quiet;
    EXPECT_TRUE(group.SetBoundingDistances(many.data(), 127));
    EXPECT_EQ(group.GetBandCount(), 127);
    const float equal[] = {127.0f, 127.0f};
    EXPECT_TRUE(group.SetBoundingDistances(equal, 2)) << "equal neighbours are in order";
    EXPECT_TRUE(group.SetBoundingDistances(nullptr, 0));
    EXPECT_EQ(group.GetBandCount(), 0);
    EXPECT_TRUE(group.IsLastBandInfinite()) << "no bands cost no sphere its visibility";
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(CullingGroupTest, ACullByAnotherCameraClearsVisibilityButStillComputesBands)
{
    Group banded({Sphere(Vector3f(5, 0, 0), 1.0f), Sphere(Vector3f(50, 0, 0), 1.0f)});
    Group plain({Sphere(Vector3f(5, 0, 0), 1.0f)});
    const float distances[] = {10.0f, std::numeric_limits<float>::infinity()};
    banded.group.SetBoundingDistances(distances, 2);
    banded.group.SetTargetCamera(kTargetCameraID);
    plain.group.SetTargetCamera(kTargetCameraID);
    Cull(kTargetCameraID);
    EXPECT_EQ(banded.group.GetState(0), kCullingGroupVisibleBit | 0);
    EXPECT_EQ(banded.group.GetState(1), kCullingGroupVisibleBit | 1);
    EXPECT_EQ(plain.group.GetState(0), kCullingGroupVisibleBit);

    // Another camera's cull: no visibility test, the visible bits go, the bands are kept fresh.
    banded.group.SetDistanceReferencePoint(Vector3f(50, 0, 0));
    Cull(kOtherCameraID);
    EXPECT_EQ(banded.group.GetState(0), 1);
    EXPECT_EQ(banded.group.GetState(1), 0);
    EXPECT_EQ(plain.group.GetState(0), 0);
    // Nothing was sent for the other camera: the previous states are those of the target's cull.
    EXPECT_EQ(banded.group.GetPreviousState(0), kCullingGroupVisibleBit | 0);

    // No target camera at all behaves the same.
    plain.group.SetTargetCamera(0);
    Cull(kTargetCameraID);
    EXPECT_EQ(plain.group.GetState(0), 0);
    Cull(0);
    EXPECT_EQ(plain.group.GetState(0), 0);
}

TEST_F(CullingGroupTest, EventsListTheNewlyVisibleFirstThenTheRemainingChanges)
{
    Group group({Sphere(Vector3f(5, 0, 0), 1.0f), Sphere(Vector3f(-5, 0, 0), 1.0f), Sphere(Vector3f(6, 0, 0), 1.0f),
                 Sphere(Vector3f(50, 0, 0), 1.0f)});
    const float distances[] = {10.0f, std::numeric_limits<float>::infinity()};
    group.group.SetBoundingDistances(distances, 2);
    group.group.SetTargetCamera(kTargetCameraID);
    // The cull sends the events; with no runtime nothing receives them but the states move on.
    Cull(kTargetCameraID);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(group.group.GetPreviousState(i), group.group.GetState(i)) << i;

    // Sphere 0 leaves the view, sphere 1 comes into it, sphere 3 comes near, sphere 2 stays.
    CullingGroup& g = group.group;
    EXPECT_EQ(g.GetState(1), 0);
    EXPECT_EQ(g.GetState(3), kCullingGroupVisibleBit | 1);
    g.GetStates()[0] = 0;
    g.GetStates()[1] = kCullingGroupVisibleBit;
    g.GetStates()[3] = kCullingGroupVisibleBit;

    dynamic_array<CullingGroupEvent> visible(kMemTempAlloc), remaining(kMemTempAlloc);
    g.CollectVisibleEvents(visible);
    g.CollectRemainingEvents(remaining);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].index, 1);
    EXPECT_EQ(visible[0].previousState, 0);
    EXPECT_EQ(visible[0].currentState, kCullingGroupVisibleBit);
    EXPECT_EQ(visible[1].index, 3);
    EXPECT_EQ(visible[1].previousState, kCullingGroupVisibleBit | 1);
    EXPECT_EQ(visible[1].currentState, kCullingGroupVisibleBit);
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].index, 0);
    EXPECT_EQ(remaining[0].previousState, kCullingGroupVisibleBit);
    EXPECT_EQ(remaining[0].currentState, 0);

    visible.clear();
    g.CollectVisibleEvents(visible);
    g.CollectRemainingEvents(visible);
    EXPECT_TRUE(visible.empty()) << "the previous states caught up";
}

TEST_F(CullingGroupTest, SphereCountsErasesAndQueriesKeepStatesInPlace)
{
    Group group({Sphere(Vector3f(1, 0, 0), 1.0f), Sphere(Vector3f(2, 0, 0), 1.0f), Sphere(Vector3f(3, 0, 0), 1.0f),
                 Sphere(Vector3f(4, 0, 0), 1.0f)});
    CullingGroup& g = group.group;
    ASSERT_EQ(g.GetBoundingSphereCount(), 4);
    g.GetStates()[0] = kCullingGroupVisibleBit | 1;
    g.GetStates()[1] = 2;
    g.GetStates()[2] = kCullingGroupVisibleBit | 2;
    g.GetStates()[3] = kCullingGroupVisibleBit | 1;

    struct Query
    {
        bool visible;
        int distance;
        int options;
        int resultLength; // -1: no array
        int first;
        std::vector<int32_t> found;
    };
    const Query queries[] = {
        {true, 0, kCullingQueryIgnoreDistance, -1, 0, {0, 2, 3}},
        {false, 0, kCullingQueryIgnoreDistance, -1, 0, {1}},
        {false, 2, kCullingQueryIgnoreVisibility, -1, 0, {1, 2}},
        {true, 1, kCullingQueryNormal, -1, 0, {0, 3}},
        {true, 1, kCullingQueryNormal, -1, 1, {3}},
        {true, 0, kCullingQueryIgnoreDistance, 2, 0, {0}}, // the array's length bounds the scan
        {true, 0, kCullingQueryIgnoreDistance, 2, 2, {2, 3}},
        {true, 0, kCullingQueryIgnoreDistance, 8, 3, {3}},
        {true, 0, kCullingQueryIgnoreDistance, -1, 9, {}},
    };
    for (const Query& q : queries)
    {
        std::vector<int32_t> result(size_t(std::max(q.resultLength, 0)), -1);
        const int found =
            g.QueryIndices(q.visible, q.distance, q.options, q.resultLength < 0 ? nullptr : result.data(),
                           q.resultLength, q.first);
        EXPECT_EQ(found, int(q.found.size())) << q.first << " " << q.options;
        if (q.resultLength >= 0)
        {
            EXPECT_EQ(std::vector<int32_t>(result.begin(), result.begin() + found), q.found) << q.first;
        }
    }

    // Erase sphere 0: the last sphere's states and data take its place.
    g.GetPreviousStates()[3] = 5;
    g.EraseSwapBack(0);
    ASSERT_EQ(g.GetBoundingSphereCount(), 3);
    EXPECT_EQ(g.GetState(0), kCullingGroupVisibleBit | 1);
    EXPECT_EQ(g.GetPreviousState(0), 5);
    EXPECT_EQ(group.spheres[0].center.x, 4.0f);

    {
        LogCapture log;
        g.EraseSwapBack(3);
        g.EraseSwapBack(-1);
        g.SetBoundingSphereCount(5);
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].text, "CullingGroup index is out of bounds");
        EXPECT_EQ(entries[1].text, "CullingGroup index is out of bounds");
        EXPECT_EQ(entries[1].type, LogType_Error);
        EXPECT_EQ(entries[2].text, "Bounding sphere count must be less or equal to the bounding sphere array.");
        EXPECT_EQ(entries[2].type, LogType_Warning);
        EXPECT_EQ(g.GetBoundingSphereCount(), 3);
    }

    // Shrinking keeps the remaining states; growing starts the new spheres at 0.
    g.SetBoundingSphereCount(2);
    EXPECT_EQ(g.GetState(1), 2);
    g.SetBoundingSphereCount(4);
    EXPECT_EQ(g.GetState(0), kCullingGroupVisibleBit | 1);
    EXPECT_EQ(g.GetState(1), 2);
    EXPECT_EQ(g.GetState(2), 0);
    EXPECT_EQ(g.GetState(3), 0);
    EXPECT_EQ(g.GetPreviousState(3), 0);

    // Rebinding the same array keeps its handle and sets the count to its length.
    g.SetBoundingSpheres(reinterpret_cast<ScriptingObjectPtr>(&group), group.spheres.data(), 3);
    EXPECT_EQ(g.GetBoundingSphereCount(), 3);
    g.SetBoundingSpheres(nullptr, nullptr, 0);
    EXPECT_EQ(g.GetBoundingSphereCount(), 0);
    EXPECT_EQ(g.GetBoundingSpheres(), nullptr);
}

TEST_F(CullingGroupTest, EnablingAndDisablingSwapRemovesAndADisposedGroupLeavesTheManager)
{
    CullingGroupManager& manager = *GetCullingGroupManager();
    CullingGroup* a = NIMBO_NEW(CullingGroup, kMemCulling);
    CullingGroup* b = NIMBO_NEW(CullingGroup, kMemCulling);
    CullingGroup* c = NIMBO_NEW(CullingGroup, kMemCulling);
    ASSERT_EQ(manager.GetCullingGroupCount(), 3);
    EXPECT_TRUE(a->IsEnabled());
    a->SetEnabled(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_EQ(a->GetIndex(), -1);
    EXPECT_EQ(c->GetIndex(), 0) << "the last group took the freed slot";
    EXPECT_EQ(manager.GetCullingGroup(0), c);
    EXPECT_EQ(b->GetIndex(), 1);
    a->SetEnabled(true);
    a->SetEnabled(true);
    EXPECT_EQ(manager.GetCullingGroupCount(), 3);
    EXPECT_EQ(a->GetIndex(), 2);

    // A disposal while events are sent waits for the sending to end.
    manager.SetSendingEvents(true);
    manager.DestroyCullingGroup(b);
    EXPECT_EQ(manager.GetCullingGroupCount(), 2);
    EXPECT_EQ(manager.GetQueuedDisposalCount(), 1);
    manager.SetSendingEvents(false);
    manager.DisposeQueuedCullingGroups();
    EXPECT_EQ(manager.GetQueuedDisposalCount(), 0);
    manager.DestroyCullingGroup(a);
    manager.DestroyCullingGroup(c);
    EXPECT_EQ(manager.GetCullingGroupCount(), 0);
}

// A group given up from another thread (the finalizer's) is freed on the main thread by the next
// cull; until then it stays listed, and the cull's jobs still read its spheres.
TEST_F(CullingGroupTest, ADisposalQueuedFromAnotherThreadIsDoneByTheNextCull)
{
    CullingGroupManager& manager = *GetCullingGroupManager();
    CullingGroup* group = NIMBO_NEW(CullingGroup, kMemCulling);
    std::thread finalizer([&] { manager.QueueDisposal(group); });
    finalizer.join();
    manager.QueueDisposal(group);
    EXPECT_EQ(manager.GetQueuedDisposalCount(), 1) << "queued once";
    EXPECT_TRUE(group->IsQueuedForDisposal());
    EXPECT_EQ(manager.GetCullingGroupCount(), 1);
    Cull(kTargetCameraID);
    EXPECT_EQ(manager.GetQueuedDisposalCount(), 0);
    EXPECT_EQ(manager.GetCullingGroupCount(), 0);
}

// Spheres of several groups cut into blocks that cross the groups' borders, culled on workers:
// every sphere gets what a cull on one thread gives it.
TEST_F(CullingGroupTest, JobsOverBlocksAcrossGroupsGiveTheStatesOfASingleThreadedCull)
{
    InitializeJobSystem(3);
    std::vector<std::unique_ptr<Group>> groups;
    for (int count : {300, 1, 450, 0, 249})
    {
        std::vector<Sphere> spheres;
        for (int i = 0; i < count; ++i)
            spheres.push_back(Sphere(Vector3f(float((i * 7) % 41) - 20.0f, 0, 0), 0.5f));
        groups.push_back(std::make_unique<Group>(spheres));
    }
    const float distances[] = {4.0f, 9.0f, 15.0f};
    for (size_t g = 0; g < groups.size(); ++g)
    {
        groups[g]->group.SetTargetCamera(g % 2 == 0 ? kTargetCameraID : 0);
        if (g != 2)
            groups[g]->group.SetBoundingDistances(distances, 3);
    }
    for (int run = 0; run < 3; ++run)
    {
        Cull(kTargetCameraID, 3);
        for (size_t g = 0; g < groups.size(); ++g)
        {
            const CullingGroup& group = groups[g]->group;
            for (int i = 0; i < group.GetBoundingSphereCount(); ++i)
            {
                const Sphere& s = groups[g]->spheres[size_t(i)];
                const int band = g != 2 ? CalculateCullingGroupBand(s, Vector3f(0, 0, 0), group.GetBands(), 3) : 0;
                const bool visible = g % 2 == 0 && s.center.x + s.radius >= 0.0f && (g == 2 || band < 3);
                ASSERT_EQ(group.GetState(i), CullingGroupState((visible ? kCullingGroupVisibleBit : 0) | band))
                    << g << " " << i << " run " << run;
            }
        }
    }
    groups.clear();
    ShutdownJobSystem();
}
} // namespace
