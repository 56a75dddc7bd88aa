// The parent's side of sub-emission: what one parent particle queues (place, travel, the
// inherited values by their bits, the record it names), the bursts of collisions and deaths, the
// birth line of a sub-emitter over the parent's age with and without an accumulator stream, the
// deaths of a frame delivered into a child and into a system that lists itself, a mesh-shaped
// sub-emitter before and after its parent in the live list, the lifetime pass's removal order
// with few and many deaths, and the reseeding of the listed systems.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/ParticleSystem/CollisionModule.h"
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
Vector3f SubEmitterTestPosition(const ParticleSystemParticles& p, size_t i)
{
    return Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]);
}

Vector3f SubEmitterTestVelocity(const ParticleSystemParticles& p, size_t i)
{
    return Vector3f(p.velocity[0][i], p.velocity[1][i], p.velocity[2][i]);
}

void ExpectSubEmitterNear(const Vector3f& got, const Vector3f& want, const char* what)
{
    EXPECT_NEAR(Magnitude(got - want), 0.0f, 1e-4f)
        << what << ": (" << got.x << ", " << got.y << ", " << got.z << ")";
}

// The frame's records of a module-level buffer: births, collisions, then deaths, each with one
// burst of minCount to maxCount particles at time 0.
struct SubEmitterRecords
{
    SubEmitterRecords(ParticleSystemState& s, int32_t births, int32_t collisions, int32_t deaths,
                      int32_t minCount, int32_t maxCount)
        : state(s), records(static_cast<size_t>(births + collisions + deaths))
    {
        for (SubEmitterParameters& record : records)
        {
            record.emission.burstCount = 1;
            record.emission.burstTime[0] = 0.0f;
            record.emission.burstMinCount[0] = minCount;
            record.emission.burstMaxCount[0] = maxCount;
        }
        state.subEmitterParameters = records.data();
        state.subEmitterBirthCount = births;
        state.subEmitterCollisionCount = collisions;
        state.subEmitterDeathCount = deaths;
        state.subEmitterCount = births + collisions + deaths;
    }
    ~SubEmitterRecords()
    {
        state.subEmitterParameters = nullptr;
        state.subEmitterCount = state.subEmitterBirthCount = state.subEmitterCollisionCount =
            state.subEmitterDeathCount = 0;
        EmptyQueue();
    }
    void EmptyQueue()
    {
        if (state.pendingSubEmissions != nullptr)
            NIMBO_FREE(kMemTempAlloc, state.pendingSubEmissions);
        state.pendingSubEmissions = nullptr;
        state.pendingSubEmissionCount = state.pendingSubEmissionCapacity = 0;
    }

    ParticleSystemState& state;
    std::vector<SubEmitterParameters> records;
};

TEST(SubEmitterEmission, OneSubEmissionCarriesThePlaceTheTravelAndOnlyTheInheritedValues)
{
    struct Case
    {
        SubEmitterKind kind;
        int32_t index;
        int32_t properties;
        bool threeD;
        bool local;
        int32_t record;
        uint32_t color;
        Vector3f size, rotation, axis;
        const char* what;
    };
    const Vector3f one(1.0f, 1.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {kSubEmitterDeath, 1, 0, true, false, 4, 0xFFFFFFFFu, one, zero, zero, "nothing inherited"},
        {kSubEmitterCollision, 0, 1, false, false, 2, 0x11223344u, one, zero, zero, "colour"},
        {kSubEmitterDeath, 0, 2, false, false, 3, 0xFFFFFFFFu, Vector3f(2, 2, 2), zero, zero,
         "a 1D size thrice"},
        {kSubEmitterDeath, 0, 2, true, false, 3, 0xFFFFFFFFu, Vector3f(2, 3, 4), zero, zero, "a 3D size"},
        {kSubEmitterDeath, 0, 4, false, false, 3, 0xFFFFFFFFu, one, Vector3f(0.3f, 0.3f, 0.3f), zero,
         "a 2D rotation thrice, no axis stream"},
        {kSubEmitterCollision, 0, 7, true, false, 2, 0x11223344u, Vector3f(2, 3, 4),
         Vector3f(0.1f, 0.2f, 0.3f), Vector3f(0, 0, 1), "everything, 3D with an axis"},
        {kSubEmitterDeath, 1, 0, false, true, 4, 0xFFFFFFFFu, one, zero, zero,
         "a local system's particle in world space"},
    };
    for (const Case& c : cases)
    {
        ParticleModuleBuffer b(1);
        b.main.moveWithTransform = kParticleSimulationSpaceWorld;
        if (c.local)
            b.TurnEmitterAboutY(false);
        if (c.threeD)
        {
            b.particles.SetUsesSize3D();
            b.particles.SetUsesRotation3D();
            b.particles.SetUsesAxisOfRotation();
        }
        ParticleSystemParticles& p = b.particles;
        for (int k = 0; k < 3; ++k)
            p.position[k][0] = float(k + 1);
        b.SetVelocity(0, Vector3f(1.0f, 0.0f, 0.0f));
        b.SetAnimated(0, Vector3f(0.0f, 1.0f, 0.0f));
        p.color[0] = 0x11223344u;
        p.size[0][0] = 2.0f;
        p.rotation[2][0] = 0.3f;
        if (c.threeD)
        {
            p.size[1][0] = 3.0f;
            p.size[2][0] = 4.0f;
            p.rotation[0][0] = 0.1f;
            p.rotation[1][0] = 0.2f;
            for (int k = 0; k < 3; ++k)
                p.axisOfRotation[k][0] = k == 2 ? 1.0f : 0.0f;
        }
        // Two births and one collision come before the deaths in the frame's table.
        SubEmitterRecords frame(b.state, 2, 1, 2, 3, 3);
        const int32_t offset = c.kind == kSubEmitterDeath ? 3 : 2;
        frame.records[size_t(offset + c.index)].properties = c.properties;
        EmissionState emission;
        emission.Reset(9);
        EmitSubEmitterParticle(emission, frame.records[size_t(offset + c.index)], b.main, b.state, p, c.kind,
                               c.index, 0, 0.0001f, 0.0001f, 0.0f);
        ASSERT_EQ(b.state.pendingSubEmissionCount, 1) << c.what;
        const PendingSubEmission& entry = b.state.pendingSubEmissions[0];
        EXPECT_EQ(entry.subEmitterIndex, c.record) << c.what;
        EXPECT_EQ(entry.count, 3) << c.what;
        EXPECT_EQ(entry.rateCount, 0) << c.what;
        EXPECT_EQ(entry.time, 0.0001f) << c.what;
        EXPECT_EQ(entry.deltaTime, 0.0001f) << c.what;
        EXPECT_EQ(entry.age, 0.0f) << c.what;
        // The local system's x axis runs along world -z and its z along world +x.
        ExpectSubEmitterNear(entry.position, c.local ? Vector3f(3, 2, -1) : Vector3f(1, 2, 3), c.what);
        ExpectSubEmitterNear(entry.velocity, c.local ? Vector3f(0, 1, -1) : Vector3f(1, 1, 0), c.what);
        EXPECT_EQ(entry.color, c.color) << c.what;
        ExpectSubEmitterNear(entry.size, c.size, c.what);
        ExpectSubEmitterNear(entry.rotation, c.rotation, c.what);
        ExpectSubEmitterNear(entry.axisOfRotation, c.axis, c.what);
        EXPECT_EQ(entry.emission.random.x, emission.random.x) << c.what << ": the state after the draw";
    }
}

TEST(SubEmitterEmission, CollisionsAndDeathsDrawTheFirstBurstsCountAndQueueNothingWithoutBursts)
{
    // A burst of 3 to 5: every count of the range, and nothing outside it, over many seeds.
    ParticleModuleBuffer b(3);
    {
        SubEmitterRecords frame(b.state, 0, 0, 1, 3, 5);
        std::set<int32_t> seen;
        for (uint32_t seed = 0; seed < 64; ++seed)
        {
            EmissionState emission;
            emission.Reset(seed);
            EmitSubEmitterParticle(emission, frame.records[0], b.main, b.state, b.particles, kSubEmitterDeath,
                                   0, 0, 0.0001f, 0.0001f, 0.0f);
        }
        ASSERT_EQ(b.state.pendingSubEmissionCount, 64);
        for (int32_t i = 0; i < 64; ++i)
            seen.insert(b.state.pendingSubEmissions[i].count);
        EXPECT_EQ(seen, (std::set<int32_t>{3, 4, 5}));
        // Without bursts nothing is queued.
        frame.EmptyQueue();
        frame.records[0].emission.burstCount = 0;
        EmissionState emission;
        emission.Reset(1);
        EmitSubEmitterParticle(emission, frame.records[0], b.main, b.state, b.particles, kSubEmitterCollision,
                               0, 0, 0.0001f, 0.0001f, 0.0f);
        EXPECT_EQ(b.state.pendingSubEmissionCount, 0);
    }

    // A death: each death sub-emitter with bursts queues at the dying particle, then the last
    // particle takes its slot.
    {
        b.main.moveWithTransform = kParticleSimulationSpaceWorld;
        for (size_t i = 0; i < 3; ++i)
            b.particles.position[0][i] = float(10 * (i + 1));
        SubEmitterRecords frame(b.state, 1, 0, 2, 4, 4);
        frame.records[2].emission.burstCount = 0;
        size_t live = 3;
        KillParticleWithDeathSubEmitters(b.main, b.state, b.particles, 0, live);
        EXPECT_EQ(live, 2u);
        EXPECT_EQ(b.particles.position[0][0], 30.0f) << "the last particle moved in";
        ASSERT_EQ(b.state.pendingSubEmissionCount, 1);
        EXPECT_EQ(b.state.pendingSubEmissions[0].position.x, 10.0f);
        EXPECT_EQ(b.state.pendingSubEmissions[0].subEmitterIndex, 1) << "after the birth record";
        EXPECT_EQ(b.state.pendingSubEmissions[0].count, 4);
        // Outside a frame there are no records: the particle just goes.
        frame.EmptyQueue();
        b.state.subEmitterParameters = nullptr;
        b.state.subEmitterDeathCount = 0;
        KillParticleWithDeathSubEmitters(b.main, b.state, b.particles, 1, live);
        EXPECT_EQ(live, 1u);
        EXPECT_EQ(b.state.pendingSubEmissionCount, 0);
    }

    // A collision: the sub-emitter starts where the impact left the particle, with its new travel.
    {
        ParticleModuleBuffer fall(1);
        fall.main.moveWithTransform = kParticleSimulationSpaceWorld;
        fall.particles.position[1][0] = 0.4f;
        fall.particles.size[0][0] = 1.0f;
        fall.SetVelocity(0, Vector3f(0.0f, -5.0f, 0.0f));
        const CollisionPlane ground{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 77};
        dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
        CollisionModule::CollidePlanes(fall.particles, 0, &ground, 1, 0.5f, hits);
        ASSERT_EQ(hits.size(), 1u);
        SubEmitterRecords frame(fall.state, 2, 1, 0, 3, 5);
        CollisionModule module;
        module.ApplyCollisions(fall.main, fall.state, fall.particles, hits, 0.02f, false);
        ASSERT_EQ(fall.state.pendingSubEmissionCount, 1);
        const PendingSubEmission& entry = fall.state.pendingSubEmissions[0];
        EXPECT_EQ(entry.subEmitterIndex, 2);
        EXPECT_GE(entry.count, 3);
        EXPECT_LE(entry.count, 5);
        ExpectSubEmitterNear(entry.position, SubEmitterTestPosition(fall.particles, 0), "after the impact");
        ExpectSubEmitterNear(entry.velocity, SubEmitterTestVelocity(fall.particles, 0), "after the impact");
        EXPECT_GT(entry.velocity.y, 0.0f);
    }
}

class SubEmitterTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        GetTimeManager()->SetFixedDeltaTime(0.02f);
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        GetTimeManager()->SetCaptureFramerate(0);
        ParticleSystemTest::TearDown();
    }
    // A stopped world-space system that emits nothing by itself: no shape, start speed 2 along its
    // z axis, particles that outlive the test.
    ParticleSystem* MakeChild(const char* name)
    {
        ParticleSystem* system = MakeSystem(name);
        system->GetShapeModule().SetEnabled(false);
        system->GetEmissionModule().rateOverTime.SetScalar(0.0f);
        system->GetInitialModule().startSpeed.SetScalar(2.0f);
        system->GetInitialModule().startLifetime.SetScalar(100.0f);
        system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
        system->GetMainSettings().looping = true;
        system->Stop(false);
        return system;
    }
    // A parent without emission or shape whose particles live lifetime seconds moving along +z.
    ParticleSystem* MakeParent(const char* name, float lifetime, float speed)
    {
        ParticleSystem* system = MakeSystem(name);
        system->GetShapeModule().SetEnabled(false);
        system->GetEmissionModule().SetEnabled(false);
        system->GetInitialModule().startLifetime.SetScalar(lifetime);
        system->GetInitialModule().startSpeed.SetScalar(speed);
        system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
        system->GetSubModule().SetEnabled(true);
        system->GetSubModule().subEmitters.clear();
        return system;
    }
    static void AddSub(ParticleSystem& parent, ParticleSystem& sub, SubEmitterKind kind)
    {
        parent.GetSubModule().subEmitters.push_back({&sub, kind, 0});
    }
    static void Burst(ParticleSystem& system, int32_t minCount, int32_t maxCount)
    {
        EmissionModule& emission = system.GetEmissionModule();
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0f;
        emission.burstMinCount[0] = minCount;
        emission.burstMaxCount[0] = maxCount;
    }
    // One main-thread frame of the parent alone, as its job and its end of the update run it.
    static void Step(ParticleSystem& parent, float dt)
    {
        parent.PrepareUpdate(dt, 0);
        parent.Update(parent.GetParticles(), dt, 0, 0);
        parent.EndUpdate(0);
        parent.ReleaseFrameMeshData();
    }
};

TEST_F(SubEmitterTest, BirthSubEmittersEmitAlongTheirLineOfTheParentsAgeWithOrWithoutAnAccumulator)
{
    // Seven particles a second each: a window of 2 s after a delay of 1 s, a looping one after the
    // same delay, and one without delay. Three birth sub-emitters: only two have accumulator
    // streams, whichever the third is by instance id.
    ParticleSystem* parent = MakeParent("Parent", 4.0f, 0.0f);
    ParticleSystem* windowed = MakeChild("Windowed");
    ParticleSystem* looping = MakeChild("Looping");
    ParticleSystem* undelayed = MakeChild("Undelayed");
    for (ParticleSystem* sub : {windowed, looping, undelayed})
    {
        sub->GetEmissionModule().rateOverTime.SetScalar(7.0f);
        AddSub(*parent, *sub, kSubEmitterBirth);
    }
    windowed->GetMainSettings().startDelay.SetScalar(1.0f);
    windowed->GetMainSettings().looping = false;
    windowed->GetMainSettings().lengthInSec = 2.0f;
    looping->GetMainSettings().startDelay.SetScalar(1.0f);
    parent->EmitCount(1);
    ASSERT_EQ(parent->GetParticles().array_size(), 1u);
    for (int frame = 1; frame <= 50; ++frame)
    {
        Step(*parent, 0.1f);
        ASSERT_EQ(parent->GetParticles().numEmitAccumulators, 2);
        // The parent lives 4 s.
        const float age = std::min(0.1f * float(frame), 4.0f);
        const struct
        {
            ParticleSystem* sub;
            float expected;
        } checks[] = {{windowed, 7.0f * std::clamp(age - 1.0f, 0.0f, 2.0f)},
                      {looping, 7.0f * std::max(age - 1.0f, 0.0f)},
                      {undelayed, 7.0f * age}};
        for (const auto& check : checks)
            EXPECT_NEAR(float(check.sub->GetParticles().array_size()), check.expected, 1.01f)
                << check.sub->GetName() << " at frame " << frame;
        if (frame == 9)
        {
            EXPECT_EQ(windowed->GetParticles().array_size(), 0u) << "before the delay";
            EXPECT_EQ(looping->GetParticles().array_size(), 0u) << "before the delay";
        }
    }
    EXPECT_EQ(parent->GetParticles().array_size(), 0u);
}

TEST_F(SubEmitterTest, DeathsOfAFrameSpawnTheirBurstsIntoTheChildAlongTheParentsTravel)
{
    // Four parents dying in the same step draw the same count from the frame's random words.
    ParticleSystem* parent = MakeParent("Parent", 0.05f, 5.0f);
    ParticleSystem* child = MakeChild("Child");
    ParticleSystem* silent = MakeChild("Silent"); // no bursts: nothing
    Burst(*child, 3, 5);
    AddSub(*parent, *child, kSubEmitterDeath);
    AddSub(*parent, *silent, kSubEmitterDeath);
    parent->EmitCount(4);
    // Travelling along +x, away from either system's own z axis.
    ParticleSystemParticles& dying = parent->GetParticles();
    for (size_t i = 0; i < 4; ++i)
    {
        dying.velocity[0][i] = 5.0f;
        dying.velocity[2][i] = 0.0f;
    }
    Step(*parent, 0.1f);
    EXPECT_EQ(parent->GetParticles().array_size(), 0u);
    const size_t born = child->GetParticles().array_size();
    EXPECT_TRUE(born == 12 || born == 16 || born == 20) << born;
    EXPECT_EQ(silent->GetParticles().array_size(), 0u);
    // The stopped child now plays without emitting by itself; its particles leave along the
    // parents' travel (+x) from where they died (3 steps of 0.025 s at 5 a second).
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_TRUE(child->GetState().stopEmitting);
    for (size_t i = 0; i < born; ++i)
    {
        const Vector3f v = SubEmitterTestVelocity(child->GetParticles(), i);
        EXPECT_NEAR(v.x, 2.0f, 1e-3f) << i;
        EXPECT_NEAR(std::fabs(v.y) + std::fabs(v.z), 0.0f, 1e-3f) << i;
        EXPECT_GT(SubEmitterTestPosition(child->GetParticles(), i).x, 0.3f) << i;
    }
}

TEST_F(SubEmitterTest, ASystemListingItselfAsDeathSubEmitterGrowsOneGenerationAFrame)
{
    struct Case
    {
        float fixedDelta;
        float lifetime;
        int32_t burst;
        size_t counts[3];
        const char* what;
    };
    const Case cases[] = {
        // Without catch-up steps the spawned particles die the next frame and double again.
        {0.0f, 0.045f, 2, {8, 16, 32}, "a generation a frame"},
        // The catch-up steps of old entries kill the spawned ones at once: what they queue while
        // the frame delivers is dropped, so nothing comes back (and the queue being read is not
        // overwritten or regrown under the delivery).
        {0.02f, 0.03f, 5, {0, 0, 0}, "killed within the delivery"},
    };
    for (const Case& c : cases)
    {
        GetTimeManager()->SetFixedDeltaTime(c.fixedDelta);
        ParticleSystem* self = MakeParent("Self", c.lifetime, 0.0f);
        Burst(*self, c.burst, c.burst);
        AddSub(*self, *self, kSubEmitterDeath);
        self->EmitCount(4);
        for (size_t frame = 0; frame < 3; ++frame)
        {
            Step(*self, 0.1f);
            EXPECT_EQ(self->GetParticles().array_size(), c.counts[frame]) << c.what << " frame " << frame;
            EXPECT_EQ(self->GetState().pendingSubEmissions, nullptr) << c.what;
        }
        self->GetSubModule().subEmitters.clear();
        self->Stop(false);
    }
}

TEST_F(SubEmitterTest, AMeshShapedSubEmitterPlacesOnItsMeshBeforeOrAfterItsParentInTheLiveList)
{
    if (GetJobQueue() == nullptr)
        InitializeJobSystem(4);
    GetTimeManager()->SetCaptureFramerate(50);
    ParticleSystem::SyncJobs(true);
    dynamic_array<ParticleSystem*>& live = GetParticleSystemManager()->liveSystems;
    while (!live.empty())
        live.back()->Stop(true);

    // One triangle far along x: every vertex lies at x 10 or 11.
    auto* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    const Vector3f vertices[3] = {Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 1, 0)};
    mesh->SetVertices(vertices, 3);
    FillTestSubMeshes(*mesh->GetSharedMeshData(), {{{0, 1, 2}, kPrimitiveTriangles}});
    mesh->SetChannelsDirty(0, true);
    mesh->RecalculateBounds();
    for (const bool subFirst : {true, false})
    {
        ParticleSystem* sub = MakeChild("OnMesh");
        ShapeModule& shape = sub->GetShapeModule();
        shape.SetEnabled(true);
        shape.type = kShapeMesh;
        shape.mesh = mesh;
        shape.placementMode = 0;
        shape.UpdateMeshCache();
        Burst(*sub, 4, 4);
        // Live before the parent, or only after it, emitting nothing by itself either way.
        if (subFirst)
            sub->Play(false);
        else
            sub->RemoveFromManager();
        ParticleSystem* parent = MakeParent("Parent", 0.01f, 5.0f);
        AddSub(*parent, *sub, kSubEmitterDeath);
        parent->EmitCount(4);
        if (!subFirst)
            sub->Play(false);
        ASSERT_EQ(sub->GetLiveIndex() < parent->GetLiveIndex(), subFirst);
        for (int frame = 0; frame < 2; ++frame)
        {
            GetTimeManager()->Update();
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
        const ParticleSystemParticles& placed = sub->GetParticles();
        ASSERT_EQ(placed.array_size(), 16u) << subFirst;
        for (size_t i = 0; i < placed.array_size(); ++i)
            EXPECT_GE(SubEmitterTestPosition(placed, i).x, 9.99f)
                << (subFirst ? "sub first " : "sub later ") << i;
        parent->GetSubModule().subEmitters.clear();
        parent->Stop(false);
        sub->Stop(false);
    }
    ParticleSystem::SyncJobs(true);
    DeleteObjectImmediate(mesh);
}

TEST_F(SubEmitterTest, TheLifetimePassRemovesTheDeadInItsOrderWhetherFewOrManyDie)
{
    // The removal as specified, on slot contents: the dead lanes of a group from lane 3 down, each
    // replaced by the last live particle, then the group again. Many deaths take the engine's
    // mapped path, a few the per-kill one; both must give these survivors in these slots and
    // these deaths in this order.
    struct Case
    {
        size_t n;
        std::vector<size_t> dead;
        const char* what;
    };
    std::vector<size_t> all(37), everyThird, lastGroup{33, 35, 36};
    for (size_t i = 0; i < 37; ++i)
    {
        all[i] = i;
        if (i % 3 == 0)
            everyThird.push_back(i);
    }
    const Case cases[] = {
        {37, all, "all"},
        {37, everyThird, "every third"},
        {37, {5}, "one"},
        {37, {0, 36}, "the first and the last"},
        {37, lastGroup, "in the partial last group"},
        {200, {3, 4, 7, 199}, "a few of many"},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = MakeParent("Removing", 1.0f, 0.0f);
        ParticleSystemParticles& p = system->GetParticles();
        p.Reserve(c.n + 32);
        p.Resize(c.n);
        std::vector<bool> isDead(c.n, false);
        for (size_t i : c.dead)
            isDead[i] = true;
        for (size_t i = 0; i < c.n; ++i)
        {
            for (int k = 0; k < 3; ++k)
                p.position[k][i] = p.velocity[k][i] = p.animatedVelocity[k][i] = 0.0f;
            p.position[0][i] = float(i);
            p.lifetime[i] = isDead[i] ? 101.0f : 50.0f;
            p.inverseStartLifetime[i] = 1.0f;
            p.randomSeed[i] = uint32_t(i);
        }
        std::vector<uint32_t> slots(c.n), deaths;
        for (size_t i = 0; i < c.n; ++i)
            slots[i] = uint32_t(i);
        size_t count = c.n;
        for (size_t g = 0; g < count;)
        {
            int mask = 0;
            for (size_t lane = 0; lane < 4 && g + lane < count; ++lane)
                mask |= isDead[slots[g + lane]] ? 1 << lane : 0;
            if (mask == 0)
            {
                g += 4;
                continue;
            }
            for (int lane = 3; lane >= 0; --lane)
                if ((mask & (1 << lane)) != 0)
                {
                    deaths.push_back(slots[g + size_t(lane)]);
                    slots[g + size_t(lane)] = slots[--count];
                }
        }
        SubEmitterRecords frame(system->GetState(), 0, 0, 1, 1, 1);
        int32_t killCounter = 5;
        system->Integrate(system->GetMainSettings(), system->GetState(), p, 0, _mm_setzero_ps(),
                          &killCounter);
        ASSERT_EQ(p.array_size(), count) << c.what;
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(p.randomSeed[i], slots[i]) << c.what << " slot " << i;
        ASSERT_EQ(size_t(system->GetState().pendingSubEmissionCount), deaths.size()) << c.what;
        for (size_t k = 0; k < deaths.size(); ++k)
            EXPECT_EQ(system->GetState().pendingSubEmissions[k].position.x, float(deaths[k]))
                << c.what << " death " << k;
        EXPECT_EQ(killCounter, std::max(5 - int32_t(deaths.size()), 0)) << c.what;
    }
}

TEST_F(SubEmitterTest, ReseedingTheParentReseedsItsListedSystemsFromTheirOwnSeeds)
{
    ParticleSystem* parent = MakeParent("Parent", 1.0f, 0.0f);
    ParticleSystem* sub = MakeChild("Sub");
    sub->GetMainSettings().randomSeed = 1234;
    AddSub(*parent, *sub, kSubEmitterCollision);
    auto seeds = [sub]
    {
        sub->Clear();
        sub->EmitCount(4);
        std::vector<uint32_t> out(sub->GetParticles().randomSeed.data(),
                                  sub->GetParticles().randomSeed.data() + 4);
        return out;
    };
    sub->ResetRandomSeeds();
    const std::vector<uint32_t> first = seeds();
    ASSERT_NE(seeds(), first) << "the sequence moves on";
    parent->ResetRandomSeeds();
    EXPECT_EQ(seeds(), first);
    // A disabled module lists nothing.
    parent->GetSubModule().SetEnabled(false);
    seeds();
    parent->ResetRandomSeeds();
    EXPECT_NE(seeds(), first);
}
} // namespace
