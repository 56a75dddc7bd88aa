// The physics module's IRaycast over real colliders: the hit's game object, the all-hits cast
// into the caller's array, and the particle sweeps and collider tests with their records.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Kit/PxKitCountingTestSupport.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/RaycastModule.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
class RaycastModuleTest : public PhysicsManagerTest
{
protected:
    BoxCollider& AddBox(const char* name, const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1), Transform* parent = nullptr,
                        bool body = false)
    {
        // The list of component names ends at the first null, so without a body it stops after the
        // Transform.
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", body ? "Rigidbody" : nullptr, nullptr);
        objects.push_back(object);
        if (parent != nullptr)
            TransformOf(*object).SetParent(parent, Transform::kWorldPositionStays);
        // Set after parenting, so the position is a world position whether or not there is a
        // parent.
        TransformOf(*object).SetPosition(position);
        BoxCollider& box = *static_cast<BoxCollider*>(AddComponentByName(*object, "BoxCollider", nullptr));
        box.SetSize(size);
        return box;
    }
    IRaycast& Raycast() { return GetPhysicsRaycastObject(); }

    // One packet of four lanes, indices 0..3, all of the radius.
    static ParticlePacket Packet(const Vector3f (&starts)[4], const Vector3f (&ends)[4], float radius)
    {
        ParticlePacket p{};
        for (int k = 0; k < 4; ++k)
        {
            // The indices begin at 0 in each packet, so a test with a second packet has to
            // renumber it.
            p.index[k] = static_cast<uint32_t>(k);
            p.startX[k] = starts[k].x, p.startY[k] = starts[k].y, p.startZ[k] = starts[k].z;
            p.endX[k] = ends[k].x, p.endY[k] = ends[k].y, p.endZ[k] = ends[k].z;
            p.radius[k] = radius;
        }
        return p;
    }
};

TEST_F(RaycastModuleTest, TheInterfaceIsPublishedAndAHitNamesItsBodysGameObject)
{
    EXPECT_NE(GetRaycastInterface(), nullptr);
    GameObject* body = CreateGameObjectWithComponents("Body", "Transform", "Rigidbody", nullptr);
    objects.push_back(body);
    // The child has no body of its own. Its collider belongs to the parent's Rigidbody, which is
    // why the parent is the expected object below.
    BoxCollider& child = AddBox("Child", Vector3f(0, 0, 0), Vector3f(1, 1, 1), &TransformOf(*body));
    BoxCollider& alone = AddBox("Alone", Vector3f(5, 0, 0));
    struct Case
    {
        Collider* collider;
        GameObject* expected;
    } cases[] = {{&child, body}, {&alone, &alone.GetGameObject()}, {nullptr, nullptr}};
    for (const Case& c : cases)
    {
        RaycastHit hit;
        hit.collider = c.collider;
        EXPECT_EQ(Raycast().GetHitGameObject(hit), c.expected);
    }
    RaycastHit found;
    // Straight down at x 5 from y 5: the ray meets the top of Alone at y 0.5 and is nowhere near
    // Child.
    ASSERT_TRUE(Raycast().Raycast(Ray(Vector3f(5, 5, 0), Vector3f(0, -1, 0)), 10.0f, 0xffffffffu, 0, found));
    EXPECT_EQ(found.collider, &alone);

    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    RaycastHit kept;
    // A distance no cast returns marks an entry that was there before, to show that RaycastAll
    // appends.
    kept.distance = -3.0f;
    hits.push_back(kept);
    Raycast().RaycastAll(Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), 20.0f, 0xffffffffu, 0, hits);
    // The marker, then Child and Alone, which both lie on the ray along X.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].distance, -3.0f);
}

// Lane 0 falls on the ground and lane 1 on the crate above it. Lane 2 passes through the trigger
// and ends at y 1, clear of the ground's top at 0.5. Lane 3 would reach the ground as well, so
// only the particle count keeps it out.
TEST_F(RaycastModuleTest, SweptParticlesMeetTheNearestSolidColliderAndSkipTriggersAndEmptyLanes)
{
    AddBox("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    BoxCollider& crate = AddBox("Crate", Vector3f(2, 2, 0));
    BoxCollider& zone = AddBox("Zone", Vector3f(-2, 2, 0));
    zone.SetIsTrigger(true);
    const Vector3f starts[4] = {Vector3f(0, 3, 0), Vector3f(2, 5, 0), Vector3f(-2, 5, 0.2f), Vector3f(3, 3, 0)};
    const Vector3f ends[4] = {Vector3f(0, 0, 0), Vector3f(2, -1, 0), Vector3f(-2, 1.0f, 0.2f), Vector3f(3, 0, 0)};
    dynamic_array<ParticlePacket> packets(kMemTempAlloc);
    packets.push_back(Packet(starts, ends, 0.1f));
    dynamic_array<ParticleWorldHit> out(kMemTempAlloc);
    // A particle count and a candidate limit of zero must add nothing.
    Raycast().SweepParticles(packets, 0, out, 0xffffffffu, true, 0, 0, false);
    EXPECT_TRUE(out.empty());
    Raycast().SweepParticles(packets, 3, out, 0xffffffffu, true, 8, 0, false); // lane 3 empty
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].particleIndex, 0u);
    EXPECT_NEAR(out[0].normal.y, 1.0f, 1e-3f);
    // The ground's top at 0.5 plus the radius of 0.1.
    EXPECT_NEAR(out[0].position.y, 0.6f, 0.02f);
    EXPECT_NEAR(out[0].direction.y, -1.0f, 1e-5f);
    // The crate's top is nearer the start than the ground under it.
    EXPECT_EQ(out[1].particleIndex, 1u);
    EXPECT_EQ(out[1].colliderInstanceID, crate.GetInstanceID());
    EXPECT_EQ(out[1].bodyInstanceID, crate.GetInstanceID());
    // The crate's top at 2.5 plus the radius of 0.1.
    EXPECT_NEAR(out[1].position.y, 2.6f, 0.02f);

    // A resting particle inside the ground: only with interior collisions, pushed out from the
    // hit point towards its start.
    const Vector3f still[4] = {Vector3f(0, 0.2f, 0), Vector3f(0, 0.2f, 0), Vector3f(0, 0.2f, 0), Vector3f(0, 0.2f, 0)};
    dynamic_array<ParticlePacket> resting(kMemTempAlloc);
    resting.push_back(Packet(still, still, 0.1f));
    dynamic_array<ParticleWorldHit> inside(kMemTempAlloc);
    // The sphere starts in overlap, so its distance is not above zero and the plain mode drops it.
    // All four lanes are alike, but the count of 1 leaves only index 0.
    Raycast().SweepParticles(resting, 1, inside, 0xffffffffu, true, 8, 0, false);
    EXPECT_TRUE(inside.empty());
    Raycast().SweepParticles(resting, 1, inside, 0xffffffffu, true, 8, 0, true);
    ASSERT_EQ(inside.size(), 1u);
    // Start and end are equal, so the direction is the zero vector and not a normalised one.
    EXPECT_EQ(inside[0].direction.x, 0.0f);
    EXPECT_EQ(inside[0].direction.y, 0.0f);
    EXPECT_EQ(inside[0].direction.z, 0.0f);
    // Only the length is checked here: the normal must be a unit vector although the movement has
    // none to offer.
    const Vector3f n = inside[0].normal;
    EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-4f);
}

TEST_F(RaycastModuleTest, APacketFarFromEveryCandidateIsSkippedWithoutASweep)
{
    AddBox("Ground", Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    const Vector3f nearStarts[4] = {Vector3f(0, 3, 0), Vector3f(1, 3, 0), Vector3f(2, 3, 0), Vector3f(3, 3, 0)};
    const Vector3f nearEnds[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
    const Vector3f farStarts[4] = {Vector3f(100, 3, 0), Vector3f(101, 3, 0), Vector3f(102, 3, 0), Vector3f(103, 3, 0)};
    const Vector3f farEnds[4] = {Vector3f(100, 2, 0), Vector3f(101, 2, 0), Vector3f(102, 2, 0), Vector3f(103, 2, 0)};
    dynamic_array<ParticlePacket> nearOnly(kMemTempAlloc), both(kMemTempAlloc);
    nearOnly.push_back(Packet(nearStarts, nearEnds, 0.1f));
    both.push_back(Packet(nearStarts, nearEnds, 0.1f));
    both.push_back(Packet(farStarts, farEnds, 0.1f));
    // The packet's position times 4 is added, so the packets hold indices 0 to 3 and 4 to 7. All
    // of them are below the count of 8, so the far lanes are skipped for their distance and not as
    // padding.
    for (ParticlePacket& p : both)
        for (uint32_t& index : p.index)
            index += static_cast<uint32_t>(&p - both.begin()) * 4;
    dynamic_array<ParticleWorldHit> out(kMemTempAlloc);

    int nearSweeps = 0;
    {
        // Each block makes its own counter, so its numbers belong to the single call inside it.
        CountingKitQueries kit;
        Raycast().SweepParticles(nearOnly, 4, out, 0xffffffffu, true, 8, 0, false);
        nearSweeps = kit.Of(PxKitQueryKind::eGEOMETRY_SWEEP);
        EXPECT_EQ(kit.Of(PxKitQueryKind::eOVERLAP), 1); // one scene overlap gathers the candidates
    }
    // Four lanes against one candidate, the ground.
    EXPECT_EQ(nearSweeps, 4);
    EXPECT_EQ(out.size(), 4u);
    {
        // The ground is a candidate of the call, yet the far packet's lanes touch no candidate box.
        CountingKitQueries kit;
        // The bounds of both packets together reach from x 0 to beyond 103 and still take in the
        // ground. The far packet is therefore rejected by its lane boxes, and the number of sweeps
        // stays at 4.
        Raycast().SweepParticles(both, 8, out, 0xffffffffu, true, 8, 0, false);
        EXPECT_EQ(kit.Of(PxKitQueryKind::eGEOMETRY_SWEEP), nearSweeps);
    }
    // The output is not cleared between calls: 4 records from the first and 4 from the second.
    EXPECT_EQ(out.size(), 8u);
    {
        // No candidate room: no query at all.
        CountingKitQueries kit;
        Raycast().SweepParticles(both, 8, out, 0xffffffffu, true, 0, 0, false);
        EXPECT_EQ(kit.All(), 0);
    }
    EXPECT_EQ(out.size(), 8u);
    // A script's limit of 2^31 - 1 shapes finds the same hits without making room for them all.
    Raycast().SweepParticles(nearOnly, 4, out, 0xffffffffu, true, std::numeric_limits<int32_t>::max(), 0, false);
    // The 8 records from before and 4 new ones.
    EXPECT_EQ(out.size(), 12u);
}

// The box reaches 0.5 from the origin on each axis. Lanes 0 and 3 rest inside it, lane 1 moves
// into it from above, and lane 2 rests at x 3, well outside.
TEST_F(RaycastModuleTest, TheColliderTestAnswersEveryLaneOfANearPacketAndLeavesFarPacketsAlone)
{
    BoxCollider& box = AddBox("Box", Vector3f(0, 0, 0));
    dynamic_array<ParticleTestPacket> packets(kMemTempAlloc);
    ParticleTestPacket near{};
    ParticleTestPacket far{};
    const float xs[4] = {0.0f, 0.0f, 3.0f, 0.0f};
    const float ys[4] = {0.0f, 2.0f, 0.0f, 0.3f};
    for (int k = 0; k < 4; ++k)
    {
        near.startX[k] = near.endX[k] = xs[k];
        near.startY[k] = near.endY[k] = ys[k];
        near.radius[k] = 0.1f;
        far.startX[k] = far.endX[k] = 100.0f;
        far.radius[k] = 0.1f;
        // 7 is neither of the two possible answers, so a lane that still holds it was not written.
        near.result[k] = far.result[k] = 7;
    }
    near.endY[1] = 0.0f; // moves down into the box
    packets.push_back(near);
    packets.push_back(far);
    Component* colliders[] = {&box};
    Raycast().TestParticlesAgainstColliders(packets, colliders, 1);
    EXPECT_EQ(packets[0].result[0], 1);
    EXPECT_EQ(packets[0].result[1], 1);
    // Lane 2 is far from the box itself but shares a packet with near lanes, so it gets a definite
    // 0.
    EXPECT_EQ(packets[0].result[2], 0);
    EXPECT_EQ(packets[0].result[3], 1);
    // No lane of this packet is near the box, so the preset values must survive.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(packets[1].result[k], 7);
}
// The lens flares' jobs cast closest rays from several threads at once while the scene stands
// still: each thread gets what one thread alone gets (and the sanitizer build sees no race).
TEST_F(RaycastModuleTest, ClosestRaysFromSeveralThreadsAtOnceAnswerAsOneThreadDoes)
{
    // A grid of 10 by 5 unit boxes whose centres are 2 apart, which leaves gaps 1 wide between
    // them.
    for (int i = 0; i < 50; ++i)
        AddBox("Box", Vector3f(static_cast<float>(i % 10) * 2.0f, 0, static_cast<float>(i / 10) * 2.0f));
    std::vector<Ray> rays;
    // The rays stand on whole coordinates, x 0 to 19 and z 0 to 9. Those with both even meet a
    // box, 50 of the 200, and the rest fall through the gaps, so hits and misses are both
    // compared.
    for (int i = 0; i < 200; ++i)
        rays.push_back(Ray(Vector3f(static_cast<float>(i % 20), 5.0f, static_cast<float>(i / 20)), Vector3f(0, -1, 0)));
    std::vector<float> expected;
    for (const Ray& ray : rays)
    {
        RaycastHit hit;
        // A miss is stored as -1, which no hit distance equals, so a thread that turns a miss into
        // a hit is noticed too.
        expected.push_back(Raycast().Raycast(ray, 20.0f, 0xffffffffu, 0, hit) ? hit.distance : -1.0f);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < rays.size(); ++i)
                {
                    // Each cast fills its own hit. The threads share only the rays and expected
                    // values, which they read, and the atomic counter.
                    RaycastHit hit;
                    const float d = Raycast().Raycast(rays[i], 20.0f, 0xffffffffu, 0, hit) ? hit.distance : -1.0f;
                    // Exact comparison is intended: the same ray in an unchanged scene has to give
                    // the same float.
                    if (d != expected[i])
                        ++mismatches;
                }
        });
    // The threads use this function's locals by reference, so they must end before the counter is
    // read and the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Guards against an empty success: if every ray missed, all threads would agree without
    // testing a hit.
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](float d) { return d > 0.0f; }), 0);
}
} // namespace
