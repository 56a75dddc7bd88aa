// The main-thread halves of sub-emission and of the emitter's body velocity, on the main thread
// without the workers: collecting the sub-emitters into the frame's records, the queue's
// estimate and growth, the delivery at the end of the update, one entry's spawn (placement,
// orientation, play state, the catch-up by whole fixed steps), and the velocity of a real
// Rigidbody2D of the landed 2D physics module under a world-space emitter.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/SubEmitterParameters.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Drives the main-thread methods directly, without the frame hooks. A system from MakeSub is
// stopped and has a zero emission rate, so a count read after a spawn comes from the entries
// alone.
class ParticleSubEmissionTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        // The expected values below are written against this step: at start speed 5, one step of
        // 0.02 s moves a particle 0.1 units.
        GetTimeManager()->SetFixedDeltaTime(0.02f);
    }
    // A stopped system that emits nothing by itself: no shape, start speed 5 along its z axis.
    ParticleSystem* MakeSub(const char* name, int32_t space = kParticleSimulationSpaceWorld)
    {
        ParticleSystem* system = MakeSystem(name);
        // With the shape on, particles could start away from the entry's position, and the
        // position checks would no longer hold.
        system->GetShapeModule().SetEnabled(false);
        system->GetEmissionModule().rateOverTime.SetScalar(0.0f);
        system->GetInitialModule().startSpeed.SetScalar(5.0f);
        // A life of 5 s makes one fixed step 0.4 percent of it, the figure the catch-up test
        // expects in the lifetime stream.
        system->GetInitialModule().startLifetime.SetScalar(5.0f);
        system->GetMainSettings().moveWithTransform = space;
        // Stop(false) also drops the particles and sets stopEmitting, so a later spawn meets a
        // system that is neither playing nor emitting.
        system->Stop(false); // it played on awake
        return system;
    }
    // Builds an entry as the queue holds it. The emission seed is the same for each entry, so a
    // test that needs different draws must reset it again. The age is left at its default, and a
    // test of the catch-up sets it.
    static PendingSubEmission Entry(int32_t count, const Vector3f& position, const Vector3f& velocity,
                                    int32_t index = 0)
    {
        PendingSubEmission entry;
        entry.emission.Reset(7);
        entry.position = position;
        entry.velocity = velocity;
        entry.count = count;
        entry.subEmitterIndex = index;
        // The step and time are tiny but not zero, so the spawn has a real interval to work with
        // while the particles stay at the entry's position within the tolerances used here.
        entry.deltaTime = 0.0001f;
        entry.time = 0.0001f;
        return entry;
    }
    // The streams hold one array per axis, in the system's simulation space: a system in local
    // space answers positions relative to its transform.
    static Vector3f Position(const ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& p = system.GetParticles();
        return Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]);
    }
    static Vector3f Velocity(const ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& p = system.GetParticles();
        return Vector3f(p.velocity[0][i], p.velocity[1][i], p.velocity[2][i]);
    }
};

// Spawns into a system at (10, 0, 0) that is not playing, and checks placement, direction, and the
// change of play state. The direction comes from the entry's velocity, the speed from the
// sub-system's own start speed.
TEST_F(ParticleSubEmissionTest, AnEntryGivesItsCountAtItsPositionAlongItsVelocityInEitherSpace)
{
    struct Case
    {
        int32_t space;
        Vector3f velocity, direction;
    };
    const Case cases[] = {
        {kParticleSimulationSpaceWorld, Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
        {kParticleSimulationSpaceWorld, Vector3f(0.0f, -4.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f)},
        // No travel: the sub-system's own axis.
        {kParticleSimulationSpaceWorld, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
        // Local space: the sub-system sits at (10, 0, 0), so the entry lands 10 units to its left.
        {kParticleSimulationSpaceLocal, Vector3f(2.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)},
    };
    const Vector3f p(1.0f, 2.0f, 3.0f);
    for (const Case& c : cases)
    {
        // A new system for each case, so the counts of 3 and 5 start from an empty buffer.
        ParticleSystem* sub = MakeSub("Sub", c.space);
        TransformOf(*sub)->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
        // Brings the system's stored matrices up to the moved transform before the spawn; the
        // local-space case converts the entry's position through them.
        sub->UpdateTransformState();
        // The play state check after the spawn proves a change only if the system was not playing
        // here.
        ASSERT_FALSE(sub->GetState().playState == kParticleStatePlaying);
        sub->SpawnSubEmission(Entry(3, p, c.velocity));
        ASSERT_EQ(sub->GetParticles().array_size(), 3u);
        // In world space the entry's (1, 2, 3) is stored as it is; in local space it becomes (1 -
        // 10, 2, 3) = (-9, 2, 3).
        const Vector3f expected = c.space == kParticleSimulationSpaceWorld ? p : p - Vector3f(10.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < 3; ++i)
        {
            const Vector3f at = Position(*sub, i), v = Velocity(*sub, i);
            EXPECT_NEAR(Magnitude(at - expected), 0.0f, 1e-3f) << i;
            // The entry's own speed (2, 4 or 0) does not enter: the result has length 5 in each
            // case, the start speed set in MakeSub.
            EXPECT_NEAR(Magnitude(v - c.direction * 5.0f), 0.0f, 1e-3f) << i;
        }
        // It was not playing: now it plays without emitting by itself, and is live.
        EXPECT_EQ(sub->GetState().playState, kParticleStatePlaying);
        // The flag stays set, so the system plays its particles out and is taken off the live list
        // once they are gone.
        EXPECT_TRUE(sub->GetState().stopEmitting);
        EXPECT_NE(sub->GetLiveIndex(), -1);
        // A second entry adds to the run; an entry of count 0 adds nothing.
        sub->SpawnSubEmission(Entry(2, p, c.velocity));
        sub->SpawnSubEmission(Entry(0, p, c.velocity));
        EXPECT_EQ(sub->GetParticles().array_size(), 5u);
        sub->Stop(false);
    }
}

// The age of an entry is caught up in whole steps of 0.02 s and the rest is dropped: 0.05 s gives
// two steps and leaves 0.01 s unsimulated.
TEST_F(ParticleSubEmissionTest, AnEntryAsOldAsWholeFixedStepsAdvancesItsParticlesByThem)
{
    struct Case
    {
        float age;
        int steps;
    };
    // Below one fixed step nothing is advanced; 2.5 steps advance two.
    const Case cases[] = {{0.0f, 0}, {0.019f, 0}, {0.02f, 1}, {0.05f, 2}};
    for (const Case& c : cases)
    {
        ParticleSystem* sub = MakeSub("Aged");
        PendingSubEmission entry = Entry(3, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
        entry.age = c.age;
        sub->SpawnSubEmission(entry);
        ASSERT_EQ(sub->GetParticles().array_size(), 3u);
        // For the age 0.05 this is 5 × 0.02 × 2 = 0.2 units along x, the direction of the entry's
        // velocity.
        EXPECT_NEAR(Position(*sub, 0).x, 5.0f * 0.02f * static_cast<float>(c.steps), 1e-4f) << c.age;
        // The lifetime stream counts up from 0 in percent of the start lifetime: 100 / 5 × 0.02 =
        // 0.4 for a step, so 0.8 after two.
        EXPECT_NEAR(sub->GetParticles().lifetime[0], 100.0f / 5.0f * 0.02f * static_cast<float>(c.steps), 1e-3f);
        sub->Stop(false);
    }
    // Particles that die within the catch-up leave no slot behind.
    ParticleSystem* brief = MakeSub("Brief");
    brief->GetInitialModule().startLifetime.SetScalar(0.05f);
    PendingSubEmission entry = Entry(3, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    // Ten fixed steps, against a life of 0.05 s that is over within the third one (0.06 s).
    entry.age = 0.2f;
    brief->SpawnSubEmission(entry);
    EXPECT_EQ(brief->GetParticles().array_size(), 0u);
}

// The expected value is the number of birth sub-emitters times (total + alive + 5), where both
// counts include the particles the step is about to give birth to.
TEST_F(ParticleSubEmissionTest, TheBirthEstimateCountsTheFrameStepsBirthsAndNothingBelowATinyStep)
{
    ParticleSystem* system = MakeSystem("Estimated");
    system->GetEmissionModule().rateOverTime.SetScalar(100.0f);
    system->GetMainSettings().looping = true;
    system->Play(false);
    // One step of 0.02 s: 2 born, alive 2, total 2: 3 × (2 + 2 + 5).
    EXPECT_EQ(system->EstimateBirthRecordCount(0.02f, false, 3), 3 * (2 + 2 + 5));
    // Ten live particles plus the 2 born in the step make 12 for both counts: 2 × (12 + 12 + 5) =
    // 58.
    system->EmitCount(10);
    ASSERT_EQ(system->GetParticles().array_size(), 10u);
    EXPECT_EQ(system->EstimateBirthRecordCount(0.02f, false, 2), 2 * (12 + 12 + 5));
    // The count left the system's own emission state as it was.
    EXPECT_EQ(system->GetState().emission.accumulator, 0.0f);
    // Without emission only the live particles count.
    system->GetEmissionModule().SetEnabled(false);
    // Nothing is born, so the first term is 0 and the ten live particles remain: 2 × (0 + 10 + 5)
    // = 30.
    EXPECT_EQ(system->EstimateBirthRecordCount(0.02f, false, 2), 2 * (0 + 10 + 5));
    // The system's speed scales the step: 0.02 × 0.001 = 0.00002 s, too small for the estimate to
    // count anything, live particles included.
    system->GetMainSettings().speed = 0.001f;
    EXPECT_EQ(system->EstimateBirthRecordCount(0.02f, false, 2), 0);
}

// Works on a bare state with no system around it, so the growth, the order of the entries and the
// limit are seen without a delivery emptying the queue.
TEST_F(ParticleSubEmissionTest, TheQueueGrowsPastItsFirstCapacityAndStopsAtItsLimit)
{
    ParticleSystemState state;
    for (int32_t i = 0; i < 5000; ++i)
    {
        PendingSubEmission entry;
        entry.count = i % 7; // a count of 0 is never queued
        entry.subEmitterIndex = i;
        PushPendingSubEmission(state, entry);
    }
    // The multiples of 7 from 0 to 4998 have a count of 0: (5000 + 6) / 7 = 715 of them, which
    // leaves 4285 entries.
    const int32_t queued = 5000 - (5000 + 6) / 7;
    ASSERT_EQ(state.pendingSubEmissionCount, queued);
    EXPECT_GE(state.pendingSubEmissionCapacity, queued);
    // Here k runs over the queue and i over the pushes, so a lost, doubled or reordered entry
    // after a growth shows as a wrong index.
    for (int32_t i = 0, k = 0; i < 5000; ++i)
        if (i % 7 != 0)
        {
            ASSERT_EQ(state.pendingSubEmissions[k].subEmitterIndex, i);
            ++k;
        }
    // The queue ages with the system's time.
    state.AdvanceTime(0.25f);
    // The last entry is read because it lies past the first capacity: the ageing must reach the
    // whole queue.
    EXPECT_EQ(state.pendingSubEmissions[queued - 1].age, 0.25f);
    PendingSubEmission entry;
    entry.count = 1;
    while (state.pendingSubEmissionCount < kPendingSubEmissionLimit)
        PushPendingSubEmission(state, entry);
    // One push past the limit is dropped, and neither the count nor the capacity moves.
    PushPendingSubEmission(state, entry);
    EXPECT_EQ(state.pendingSubEmissionCount, kPendingSubEmissionLimit);
    EXPECT_EQ(state.pendingSubEmissionCapacity, kPendingSubEmissionLimit);
    // No system owns this state, so no end of update releases the queue; it is freed here under
    // the label it was allocated with.
    NIMBO_FREE(kMemTempAlloc, state.pendingSubEmissions);
}

// Follows one frame by hand: PrepareUpdate collects the records and sizes the queue, the pushes
// stand in for the update job, and EndUpdate delivers. The frame's data must be gone afterwards.
TEST_F(ParticleSubEmissionTest, TheFrameCollectsUsableSubEmittersOnceByKindAndDeliversQueuedEntries)
{
    ParticleSystem* parent = MakeSystem("Parent");
    ParticleSystem* a = MakeSub("A");
    ParticleSystem* b = MakeSub("B");
    ParticleSystem* hidden = MakeSub("Hidden");
    // An inactive object makes its system unusable as a sub-emitter: it must get no record and no
    // isSubEmitter mark.
    hidden->GetGameObject().SetActive(false);
    a->GetMainSettings().startDelay.SetScalar(0.75f);
    a->GetMainSettings().looping = true;
    b->GetMainSettings().looping = false;
    b->GetMainSettings().lengthInSec = 2.5f;
    b->GetEmissionModule().burstCount = 1;
    b->GetEmissionModule().burstMinCount[0] = 3;
    b->GetEmissionModule().burstMaxCount[0] = 5;
    SubModule& module = parent->GetSubModule();
    // The list is out of order on purpose: a death first, a birth listed twice, an inactive
    // system, a null one and a collision. The records must come out as births, then collisions,
    // then deaths.
    module.subEmitters.push_back({b, kSubEmitterDeath, 2});
    module.subEmitters.push_back({a, kSubEmitterBirth, 1});
    module.subEmitters.push_back({a, kSubEmitterBirth, 1});
    module.subEmitters.push_back({hidden, kSubEmitterBirth, 0});
    module.subEmitters.push_back({nullptr, kSubEmitterCollision, 0});
    module.subEmitters.push_back({b, kSubEmitterCollision, 4});
    module.SetEnabled(true);
    parent->GetEmissionModule().rateOverTime.SetScalar(100.0f);
    parent->GetMainSettings().looping = true;
    parent->Play(false);

    parent->PrepareUpdate(0.02f, 0);
    const ParticleSystemState& state = parent->GetState();
    // Six are listed; the repeated birth, the inactive system and the null one drop out. The
    // system b stays twice because its two kinds differ.
    ASSERT_EQ(state.subEmitterCount, 3);
    EXPECT_EQ(state.subEmitterBirthCount, 1);
    EXPECT_EQ(state.subEmitterCollisionCount, 1);
    EXPECT_EQ(state.subEmitterDeathCount, 1);
    const SubEmitterParameters* records = state.subEmitterParameters;
    EXPECT_FLOAT_EQ(records[0].startDelay, 0.75f);
    EXPECT_EQ(records[0].duration, FLT_MAX) << "a looping birth sub-emitter emits for as long as its parent lives";
    EXPECT_EQ(records[0].properties, 1);
    // The properties tell the records of b apart: 4 belongs to the collision entry, 2 to the death
    // entry, which comes last although it was listed first.
    EXPECT_EQ(records[1].properties, 4);
    EXPECT_EQ(records[2].emission.burstMaxCount[0], 5);
    EXPECT_EQ(records[2].properties, 2);
    // Births need an emission accumulator per particle, one for each birth record, so the
    // collision and death records add none.
    EXPECT_EQ(parent->GetParticles().numEmitAccumulators, 1);
    // The queue is sized for the births: 1 × (2 + 2 + 5).
    EXPECT_EQ(state.pendingSubEmissionCapacity, 9);
    EXPECT_TRUE(a->GetState().isSubEmitter && b->GetState().isSubEmitter);
    EXPECT_FALSE(hidden->GetState().isSubEmitter);

    // Two births, a collision and a death queued past the estimate, one entry of no system.
    ParticleSystemState& queue = parent->GetState();
    // Twelve entries against a capacity of 9, so the queue has to grow in the middle of the frame.
    for (int i = 0; i < 12; ++i)
        PushPendingSubEmission(queue, Entry(1, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 0));
    PushPendingSubEmission(queue, Entry(4, Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 1));
    PushPendingSubEmission(queue, Entry(3, Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 2));
    // Index 3 is one past the three records. Its 9 particles must turn up in neither system.
    PushPendingSubEmission(queue, Entry(9, Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 3));
    // EndUpdate comes before ReleaseFrameMeshData, the same order as in SyncPendingJobs, because a
    // delivery may place particles from the frame's mesh data.
    parent->EndUpdate(0);
    parent->ReleaseFrameMeshData();
    EXPECT_EQ(a->GetParticles().array_size(), 12u);
    // Both records of b deliver into the same buffer: 4 from the collision and 3 from the death.
    EXPECT_EQ(b->GetParticles().array_size(), 7u);
    EXPECT_EQ(state.pendingSubEmissionCount, 0);
    EXPECT_EQ(state.pendingSubEmissions, nullptr);
    EXPECT_EQ(state.subEmitterParameters, nullptr);
    EXPECT_EQ(state.subEmitterCount, 0);

    // A disabled module collects nothing and prepares no records.
    module.SetEnabled(false);
    parent->PrepareUpdate(0.02f, 0);
    EXPECT_EQ(state.subEmitterCount, 0);
    EXPECT_EQ(state.subEmitterParameters, nullptr);
    parent->EndUpdate(0);
    module.subEmitters.clear();
}

TEST_F(ParticleSubEmissionTest, ADeliveryLeavesEachSystemWhatSpawningItsEntriesOneByOneLeaves)
{
    // Two death sub-emitters (one in local space, moved and turned) and their twins, with drawn
    // lifetimes and colours: the delivery makes the frames of a block of entries before spawning
    // them, so runs longer than a block, alternations, empty entries and an entry of no system
    // must leave every stream's bits as entry-by-entry spawns into the twins do.
    auto make = [this](const char* name, int32_t space) {
        ParticleSystem* system = MakeSub(name, space);
        // Play draws a new seed when autoRandomSeed is on. With it off and one seed for all four
        // systems, a twin draws the same numbers as its counterpart.
        system->GetMainSettings().autoRandomSeed = false;
        system->GetMainSettings().randomSeed = 99;
        system->GetInitialModule().startLifetime.SetMode(kMinMaxTwoConstants);
        system->GetInitialModule().startLifetime.SetScalar(4.0f);
        system->GetInitialModule().startColor.minMaxState = kGradientTwoColors;
        system->GetInitialModule().startColor.minColor = ColorRGBA32(10, 20, 30, 40);
        system->GetInitialModule().startColor.maxColor = ColorRGBA32(200, 150, 100, 250);
        TransformOf(*system)->SetPosition(Vector3f(10.0f, -2.0f, 1.0f));
        // A quarter turn about the y axis, so a mix-up of local and world axes changes the
        // streams.
        TransformOf(*system)->SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        system->UpdateTransformState();
        return system;
    };
    ParticleSystem* parent = MakeSystem("Parent");
    // With the parent's own emission off, the queue holds only the entries pushed below.
    parent->GetEmissionModule().SetEnabled(false);
    ParticleSystem* world = make("World", kParticleSimulationSpaceWorld);
    ParticleSystem* local = make("Local", kParticleSimulationSpaceLocal);
    SubModule& module = parent->GetSubModule();
    module.subEmitters.push_back({world, kSubEmitterDeath, 0});
    module.subEmitters.push_back({local, kSubEmitterDeath, 0});
    module.SetEnabled(true);
    parent->Play(false);
    parent->PrepareUpdate(0.02f, 0);
    ParticleSystem* table[2] = {nullptr, nullptr};
    int32_t birth = 0, collision = 0, death = 0;
    // Collected once more only to learn which system a record index stands for; each twin is then
    // made in the space of the system at its index.
    ASSERT_EQ(module.CollectSubEmitters(table, nullptr, birth, collision, death), 2);
    ParticleSystem* twins[2] = {make("WorldTwin", table[0]->GetMainSettings().moveWithTransform),
                                make("LocalTwin", table[1]->GetMainSettings().moveWithTransform)};
    // Making, stopping and preparing the systems may have used up draws. All four restart their
    // sequences here, just before the entries.
    for (ParticleSystem* system : {table[0], table[1], twins[0], twins[1]})
        system->ResetOwnRandomSeeds();

    std::vector<PendingSubEmission> entries;
    for (int i = 0; i < 90; ++i)
    {
        // 40 to the first system, then alternating pairs; every seventh empty, one of no system.
        const int32_t index = i < 40 ? 0 : (i / 2) % 2;
        const float f = float(i);
        // Mixes in the special directions: no travel at every eleventh entry, straight along
        // negative z at the remaining multiples of 5, and a varying direction elsewhere.
        const Vector3f velocity = i % 11 == 0   ? Vector3f(0.0f, 0.0f, 0.0f)
                                  : i % 5 == 0 ? Vector3f(0.0f, 0.0f, -3.0f)
                                               : Vector3f(std::sin(f), std::cos(f * 0.7f), 0.5f - f * 0.01f);
        // Counts run from 1 to 6, or 0 where i % 7 is 3. Entry 61 has a count of 2 and names
        // record 5, which does not exist, so the delivery has something real to skip.
        PendingSubEmission entry =
            Entry(i % 7 == 3 ? 0 : 1 + i % 6, Vector3f(f * 0.5f, -f, 2.0f), velocity, i == 61 ? 5 : index);
        // A seed of its own for each entry, so entries spawned in the wrong order or with
        // another's emission state give different bits.
        entry.emission.Reset(uint32_t(1000 + i));
        entry.time = 0.01f * f;
        entries.push_back(entry);
    }
    for (const PendingSubEmission& entry : entries)
        PushPendingSubEmission(parent->GetState(), entry);
    parent->EndUpdate(0);
    parent->ReleaseFrameMeshData();
    // The twins take the entries in queue order, because each spawn moves their random sequences
    // on. The entry of no system is left out, as there are only two twins.
    for (const PendingSubEmission& entry : entries)
        if (entry.subEmitterIndex < 2)
            twins[entry.subEmitterIndex]->SpawnSubEmission(entry);

    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        const ParticleSystemParticles& got = table[k]->GetParticles();
        const ParticleSystemParticles& want = twins[k]->GetParticles();
        // Equal but empty or tiny buffers would pass the comparisons below without showing
        // anything.
        ASSERT_GT(want.array_size(), 50u);
        ASSERT_EQ(got.array_size(), want.array_size());
        const size_t n = want.array_size();
        // Compares raw bytes, four to an element. Unlike a comparison of floats, this also tells 0
        // from -0 and accepts equal NaN patterns.
        auto same = [n](const auto& a, const auto& b) { return std::memcmp(a.data(), b.data(), n * 4) == 0; };
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_TRUE(same(got.position[c], want.position[c])) << c;
            EXPECT_TRUE(same(got.velocity[c], want.velocity[c])) << c;
        }
        EXPECT_TRUE(same(got.lifetime, want.lifetime));
        EXPECT_TRUE(same(got.inverseStartLifetime, want.inverseStartLifetime));
        EXPECT_TRUE(same(got.randomSeed, want.randomSeed));
        EXPECT_TRUE(same(got.color, want.color));
        EXPECT_TRUE(same(got.size[0], want.size[0]));
        EXPECT_TRUE(same(got.rotation[2], want.rotation[2]));
    }
    module.subEmitters.clear();
}

// A body counts only for a world-space emitter and only when it is dynamic, whether it sits on the
// system's own object or on the parent.
TEST_F(ParticleSubEmissionTest, AWorldSpaceEmitterTakesTheVelocityOfADynamicRigidbody2DAbove)
{
    ASSERT_NE(GetPhysics2DModule(), nullptr);
    struct Case
    {
        int32_t space;
        int32_t bodyType;
        bool onParent;
        bool hasRigidbody;
    };
    const Case cases[] = {
        {kParticleSimulationSpaceWorld, Rigidbody2D::kDynamic, false, true},
        {kParticleSimulationSpaceWorld, Rigidbody2D::kDynamic, true, true},
        {kParticleSimulationSpaceWorld, Rigidbody2D::kKinematic, false, false},
        {kParticleSimulationSpaceLocal, Rigidbody2D::kDynamic, false, false},
    };
    for (const Case& c : cases)
    {
        GameObject* carrier = CreateGameObjectWithComponents("Carrier", "Transform", nullptr);
        objects.push_back(carrier);
        auto* carrierTransform = static_cast<Transform*>(carrier->QueryComponentByType(*TypeOf<Transform>()));
        ParticleSystem* system = MakeSystem("Riding", c.onParent ? carrierTransform : nullptr);
        // The body goes on the parent carrier or on the system's own object, so the search upwards
        // is covered as well as the direct case.
        GameObject& bodyObject = c.onParent ? *carrier : system->GetGameObject();
        AddComponentsByName(bodyObject, "Rigidbody2D", nullptr);
        auto* body = static_cast<Rigidbody2D*>(bodyObject.QueryComponentByType(Rigidbody2D::s_TypeRecord));
        ASSERT_NE(body, nullptr);
        body->SetBodyType(c.bodyType);
        body->SetVelocity(Vector2f(3.0f, 0.0f));
        system->GetMainSettings().moveWithTransform = c.space;
        system->GetEmissionModule().SetEnabled(false);
        system->Play(false);
        system->PrepareUpdate(0.02f, 0);
        const ParticleSystemState& state = system->GetState();
        EXPECT_EQ(state.hasRigidbody, c.hasRigidbody) << c.space << c.bodyType << c.onParent;
        system->Update(system->GetParticles(), 0.02f, 0, 0);
        system->EndUpdate(0);
        if (c.hasRigidbody)
        {
            // The 2D velocity (3, 0) arrives as a 3D vector with z = 0.
            EXPECT_EQ(state.rigidbodyVelocity, Vector3f(3.0f, 0.0f, 0.0f));
            // The emitter did not move on its own: its velocity is the body's.
            EXPECT_NEAR(Magnitude(state.emitterVelocity - Vector3f(3.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);
        }
        else if (c.space == kParticleSimulationSpaceWorld)
        {
            // The kinematic body was given the velocity (3, 0) too, but it is not used: the
            // transform did not move, so the emitter's velocity is zero.
            EXPECT_EQ(state.emitterVelocity, Vector3f(0.0f, 0.0f, 0.0f));
        }
        system->Stop(false);
    }
}
} // namespace
