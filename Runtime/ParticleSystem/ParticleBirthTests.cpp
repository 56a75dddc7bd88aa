// Particle birth on real systems of the landed start-up: runs written at an aligned slot and
// closed up, the ages of one step's new particles, start speed from its seed stream, scripted
// emission (streams, clamps, the play state, the count cut to the room before any copy), the
// re-creation of a procedural system from an emission history, the preparation of a simulation
// from the start of the cycle and Stop. One run is started inside a job on the job system's
// workers, as the update job starts them.
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
class ParticleBirthTest : public ParticleSystemTest
{
protected:
    // A system whose start values are plain constants: lifetime 5, speed 5, no shape.
    ParticleSystem* MakePlainSystem(const char* name = "Birth")
    {
        ParticleSystem* system = MakeSystem(name);
        InitialModule& initial = system->GetInitialModule();
        initial.startLifetime.SetScalar(5.0f);
        initial.startSpeed.SetScalar(5.0f);
        system->GetShapeModule().SetEnabled(false);
        system->Stop(false); // it woke playing on awake
        return system;
    }
    // Live particles 0..n-1 marked by position x = i, lifetime 0.
    static void FillLive(ParticleSystemParticles& particles, size_t n)
    {
        particles.Reserve(32);
        particles.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            particles.position[0][i] = float(i);
            particles.lifetime[i] = 0.0f;
        }
    }
    // One ordinary emission step as the simulation step drives it.
    static uint32_t EmitStep(ParticleSystem& system, const EmissionState& emission, uint32_t count, uint32_t rateCount,
                             float step, float remainingSteps, const Vector3f& emitterVelocity)
    {
        ParticleSystemParticles& particles = system.GetParticles();
        size_t unaligned = 0;
        const size_t aligned = system.BeginEmission(particles, count, unaligned);
        Matrix4x4f identity;
        identity.SetIdentity();
        system.StartParticles(system.GetMainSettings(), system.GetState(), emission, false, emitterVelocity, identity,
                              particles, aligned, step, 1.0f, rateCount, remainingSteps, count);
        ParticleSystem::EndEmission(particles, aligned, unaligned, count);
        return count;
    }
};

TEST_F(ParticleBirthTest, RunsStartAtTheAlignedSlotAndTheirLastParticlesCloseTheGap)
{
    struct Case
    {
        size_t live;
        uint32_t requested;
        int32_t maximum;
        uint32_t granted;
        size_t aligned;
    };
    // A maximum lowered below the live count (9 live, maximum 6) leaves no room and keeps them;
    // so does a negative one.
    for (const Case& c : {Case{5, 6, 1000, 6, 8}, Case{8, 3, 1000, 3, 8}, Case{5, 10, 9, 4, 8}, Case{7, 2, 7, 0, 8},
                          Case{9, 3, 6, 0, 12}, Case{2, 1, -1, 0, 4}})
    {
        ParticleSystem* system = MakeLooseSystem();
        system->GetInitialModule().maxNumParticles = c.maximum;
        ParticleSystemParticles& particles = system->GetParticles();
        FillLive(particles, c.live);
        uint32_t count = c.requested;
        size_t unaligned = 0;
        const size_t aligned = system->BeginEmission(particles, count, unaligned);
        EXPECT_EQ(count, c.granted) << c.live << " " << c.requested;
        EXPECT_EQ(aligned, c.aligned);
        EXPECT_EQ(unaligned, c.live);
        for (uint32_t k = 0; k < count; ++k)
            particles.position[0][aligned + k] = 100.0f + float(k);
        ParticleSystem::EndEmission(particles, aligned, unaligned, count);
        ASSERT_EQ(particles.array_size(), c.live + c.granted);
        for (size_t i = 0; i < c.live; ++i)
            EXPECT_EQ(particles.position[0][i], float(i)) << "live particle " << i << " overwritten";
        // The new particles are all there once each: 100 + k for k < granted.
        std::vector<bool> seen(count, false);
        for (size_t i = c.live; i < particles.array_size(); ++i)
        {
            const int k = int(particles.position[0][i]) - 100;
            ASSERT_TRUE(k >= 0 && k < int(count) && !seen[k]) << i;
            seen[k] = true;
        }
    }
    // The stated case: written from slot 8, the last three moved into slots 5 to 7.
    ParticleSystem* system = MakeLooseSystem();
    ParticleSystemParticles& particles = system->GetParticles();
    FillLive(particles, 5);
    uint32_t count = 6;
    size_t unaligned = 0;
    const size_t aligned = system->BeginEmission(particles, count, unaligned);
    for (uint32_t k = 0; k < count; ++k)
        particles.position[0][aligned + k] = 100.0f + float(k);
    ParticleSystem::EndEmission(particles, aligned, unaligned, count);
    const float expected[11] = {0, 1, 2, 3, 4, 103, 104, 105, 100, 101, 102};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(particles.position[0][i], expected[i]) << i;
}

TEST_F(ParticleBirthTest, EachNewParticleLivesItsPartOfTheStepAndTheAlreadyDeadAreRemoved)
{
    // Accumulator 0.25, interval 0.5: rate fractions 0.125, 0.625 and 1 (clamped); the fourth
    // particle is a burst one (fraction 0). Step 0.1, two sub-steps left, emitter velocity +x.
    EmissionState emission;
    emission.accumulator = 0.25f;
    emission.interval = 0.5f;
    const float p[4] = {0.125f, 0.625f, 1.0f, 0.0f};
    struct Case
    {
        float lifetime;
        std::vector<int> survivors; // by lane
    };
    // With a start lifetime of 0.05 the particles older than 0.05 s are dead at birth.
    for (const Case& c : {Case{5.0f, {0, 1, 2, 3}}, Case{0.05f, {0, 3}}})
    {
        ParticleSystem* system = MakePlainSystem();
        system->GetInitialModule().startLifetime.SetScalar(c.lifetime);
        const uint32_t left = EmitStep(*system, emission, 4, 3, 0.1f, 2.0f, Vector3f(1.0f, 0.0f, 0.0f));
        const ParticleSystemParticles& particles = system->GetParticles();
        ASSERT_EQ(left, c.survivors.size());
        ASSERT_EQ(particles.array_size(), c.survivors.size());
        for (size_t i = 0; i < particles.array_size(); ++i)
        {
            // Find the lane by the age each lane must have.
            const float age = particles.position[2][i] / 5.0f;
            int lane = -1;
            for (int l : c.survivors)
                if (std::fabs(p[l] * 0.1f - age) < 1e-6f)
                    lane = l;
            ASSERT_GE(lane, 0) << "unexpected particle of age " << age;
            const float a = p[lane] * 0.1f;
            EXPECT_FLOAT_EQ(particles.velocity[2][i], 5.0f);
            EXPECT_EQ(particles.velocity[0][i], 0.0f);
            EXPECT_NEAR(particles.lifetime[i], a / c.lifetime * 100.0f, 1e-4f);
            EXPECT_NEAR(particles.position[0][i], -(p[lane] + 2.0f) * 0.1f, 1e-6f);
            EXPECT_LE(particles.lifetime[i], 100.0f);
        }
    }
}

TEST_F(ParticleBirthTest, StartSpeedComesFromTheParticlesSeedStream)
{
    ParticleSystem* system = MakePlainSystem();
    MinMaxCurve& speed = system->GetInitialModule().startSpeed;
    speed.SetMode(kMinMaxTwoConstants);
    speed.SetScalar(4.0f);
    speed.GetMinCurve().GetKey(0).value = 0.5f; // two constants: 2 and 4
    speed.GetMinCurve().GetKey(1).value = 0.5f;
    speed.RebuildOptimized();
    ParticleSystemParticles& particles = system->GetParticles();
    particles.Reserve(32);
    particles.Resize(8);
    const uint32_t seeds[8] = {7, 7, 123456, 99, 0xFFFFFFFFu, 7, 3, 123456};
    for (size_t i = 0; i < 8; ++i)
    {
        particles.randomSeed[i] = seeds[i];
        for (int c = 0; c < 3; ++c)
            particles.velocity[c][i] = c == 2 ? 1.0f : 0.0f;
    }
    system->ApplyStartSpeedAndInheritVelocity(system->GetMainSettings(), particles, 0, Vector3f(0, 0, 0), 0.0f, true,
                                              false);
    for (size_t i = 0; i < 8; ++i)
    {
        const float r = RandomFloatFromSeed(seeds[i] + 0x96AA4DE3u);
        EXPECT_NEAR(particles.velocity[2][i], 2.0f + 2.0f * r, 1e-5f) << i;
        EXPECT_GE(particles.velocity[2][i], 2.0f);
        EXPECT_LE(particles.velocity[2][i], 4.0f);
    }
    EXPECT_EQ(particles.velocity[2][0], particles.velocity[2][1]);
    EXPECT_EQ(particles.velocity[2][0], particles.velocity[2][5]);
    EXPECT_EQ(particles.velocity[2][2], particles.velocity[2][7]);
}

EmitParams PositionedParams(const Vector3f& position, float lifetime)
{
    EmitParams params{};
    params.particle.position = position;
    params.positionSet = true;
    params.particle.startLifetime = lifetime;
    params.startLifetimeSet = true;
    params.particle.size = Vector3f(1.0f, 1.0f, 1.0f);
    params.startSizeSet = true;
    return params;
}

TEST_F(ParticleBirthTest, ScriptedEmissionSwitchesStreamsFromTheRecordAndStartsAStoppedSystem)
{
    struct Case
    {
        const char* what;
        void (*edit)(ParticleSystemParticle&);
        bool angular, rotation3D, size3D, axis;
    };
    const Case cases[] = {
        {"plain", [](ParticleSystemParticle&) {}, false, false, false, false},
        {"spin about z", [](ParticleSystemParticle& r) { r.angularVelocity.z = 2.0f; }, true, false, false, false},
        {"spin about x", [](ParticleSystemParticle& r) { r.angularVelocity.x = 1.0f; }, true, true, false, false},
        {"tilted", [](ParticleSystemParticle& r) { r.rotation.y = 0.5f; }, false, true, false, false},
        {"tall", [](ParticleSystemParticle& r) { r.size.y = 2.0f; }, false, false, true, false},
        {"NaN size", [](ParticleSystemParticle& r) { r.size.x = NAN; }, false, false, true, false},
        {"axis", [](ParticleSystemParticle& r) { r.axisOfRotation = Vector3f(0, 0, 1); }, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = MakePlainSystem(c.what);
        ASSERT_FALSE(system->IsPlaying());
        EmitParams params = PositionedParams(Vector3f(1, 2, 3), 5.0f);
        c.edit(params.particle);
        params.rotationSet = params.angularVelocitySet = params.axisOfRotationSet = true;
        system->Emit(params, 2);
        const ParticleSystemParticles& particles = system->GetParticles();
        const ParticleSystemState& state = system->GetState();
        EXPECT_EQ(particles.array_size(), 2u) << c.what;
        EXPECT_EQ(particles.usesAngularVelocity, c.angular) << c.what;
        EXPECT_EQ(particles.usesRotation3D, c.rotation3D) << c.what;
        EXPECT_EQ(state.scriptRotation3D, c.rotation3D) << c.what;
        EXPECT_EQ(particles.usesSize3D, c.size3D) << c.what;
        EXPECT_EQ(state.scriptSize3D, c.size3D) << c.what;
        EXPECT_EQ(particles.usesAxisOfRotation, c.axis) << c.what;
        EXPECT_TRUE(state.externallyModified);
        EXPECT_TRUE(system->IsPlaying()) << c.what;
        EXPECT_TRUE(state.stopEmitting) << c.what;
        EXPECT_NE(system->GetLiveIndex(), -1) << c.what;
        EXPECT_EQ(particles.position[1][0], 2.0f);
    }
}

TEST_F(ParticleBirthTest, ScriptedRecordsAreClampedAndOneRecordWithoutLifeAddsNothing)
{
    ParticleSystem* system = MakePlainSystem();
    ParticleSystemParticle record{};
    record.startLifetime = 2.0f;
    record.remainingLifetime = 9.0f; // more than it started with
    record.size = Vector3f(1.0f, 6.0f, 3.0f);
    system->EmitParticle(record);
    ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_EQ(particles.array_size(), 1u);
    ParticleSystemParticle back{};
    particles.CopyToScriptParticles(&back, 1, 0);
    EXPECT_FLOAT_EQ(back.remainingLifetime, 2.0f);
    EXPECT_EQ(system->GetState().scriptMaxSize, 6.0f);
    EXPECT_TRUE(particles.usesSize3D);
    EXPECT_TRUE(system->IsPlaying() && system->GetState().stopEmitting);

    for (float remaining : {0.0f, -1.0f, NAN})
    {
        record.remainingLifetime = remaining;
        system->EmitParticle(record);
        EXPECT_EQ(particles.array_size(), 1u) << remaining;
    }
    // A record whose remaining lifetime is above its start one is stored with remaining = start.
    EmitParams params = PositionedParams(Vector3f(0, 0, 0), 3.0f);
    params.particle.remainingLifetime = 50.0f;
    params.startLifetimeSet = false;
    params.particle.size = Vector3f(8.0f, 8.0f, 8.0f);
    system->Emit(params, 1);
    ASSERT_EQ(particles.array_size(), 2u);
    particles.CopyToScriptParticles(&back, 1, 1);
    EXPECT_FLOAT_EQ(back.remainingLifetime, back.startLifetime);
    EXPECT_FLOAT_EQ(back.startLifetime, 5.0f); // drawn from the start lifetime
    EXPECT_EQ(system->GetState().scriptMaxSize, 8.0f);
}

// The largest "TempAlloc" block asked for on this thread while it lives.
class TempAllocWatch
{
public:
    TempAllocWatch() : m_Thread(std::this_thread::get_id()) { m_Previous = SetMemoryTestObserver(&Observe, this); }
    ~TempAllocWatch() { SetMemoryTestObserver(m_Previous, nullptr); }
    size_t largest = 0;

private:
    static void Observe(void* data, const MemoryTestEvent& event)
    {
        auto& self = *static_cast<TempAllocWatch*>(data);
        if (std::this_thread::get_id() == self.m_Thread && event.kind != MemoryTestEvent::kFree &&
            event.label == kMemTempAlloc)
            self.largest = std::max(self.largest, event.size);
    }
    std::thread::id m_Thread;
    MemoryTestObserver m_Previous = nullptr;
};

TEST_F(ParticleBirthTest, AnAbsurdScriptedCountIsCutToTheRoomBeforeAnyCopyIsMade)
{
    ParticleSystem* system = MakePlainSystem();
    system->GetInitialModule().maxNumParticles = 1000;
    const EmitParams params = PositionedParams(Vector3f(0, 0, 0), 5.0f);
    {
        TempAllocWatch watch;
        system->Emit(params, 2000000000);
        EXPECT_LE(watch.largest, 1000 * sizeof(ParticleSystemParticle));
    }
    EXPECT_EQ(system->GetParticles().array_size(), 1000u);
    // Full, then a maximum lowered below the live count: nothing is added, nothing trimmed.
    system->Emit(params, 5);
    system->GetInitialModule().maxNumParticles = 10;
    system->Emit(params, 5);
    EXPECT_EQ(system->GetParticles().array_size(), 1000u);
    for (int32_t count : {0, -7})
    {
        ParticleSystem* fresh = MakePlainSystem("Fresh");
        fresh->Emit(params, count);
        EXPECT_EQ(fresh->GetParticles().array_size(), 0u);
        EXPECT_FALSE(fresh->IsPlaying());
    }
}

TEST_F(ParticleBirthTest, ProceduralRecreationWritesTheHistorysLiveParticlesInClosedForm)
{
    ParticleSystem* system = MakePlainSystem();
    system->GetInitialModule().startLifetime.SetScalar(1.0f);
    system->GetInitialModule().startSpeed.SetScalar(2.0f);
    system->GetInitialModule().gravityModifier.SetScalar(0.5f); // g = 0.5 x (0, -9.81, 0)
    ParticleSystemState& state = system->GetState();
    dynamic_array<EmissionBatch>& history = state.pendingEmissionBatches;
    // An old batch all dead by now, one partly alive (ages 0.505 + 0.1 j: the last three older
    // than their second of life), and sixteen batches of two that fill 32 slots exactly.
    history.push_back(EmissionBatch{0.5f, 3.0f, 0.0f, 0.1f, 8, 8});
    history.push_back(EmissionBatch{2.0f, 0.5f, 0.05f, 0.1f, 8, 8});
    for (int i = 0; i < 16; ++i)
        history.push_back(EmissionBatch{3.0f, 0.1f, 0.0f, 0.0f, 2, 0});
    const size_t historyBefore = history.size();
    ParticleSystemParticles& particles = system->GetParticles();
    system->StartProceduralParticles(system->GetMainSettings(), state, particles);

    // The partly alive batch: alive while below 1 (j < 5).
    ASSERT_EQ(particles.array_size(), 5u + 32u);
    EXPECT_EQ(history.size(), historyBefore - 1); // the dead one left the history
    EXPECT_EQ(history[0].time, 2.0f);
    const float g = -9.81f * 0.5f;
    std::vector<float> ages;
    for (size_t i = 0; i < particles.array_size(); ++i)
    {
        const float age = particles.lifetime[i] / 100.0f; // lifetime 1: the age in seconds
        ages.push_back(age);
        EXPECT_LE(particles.lifetime[i], 100.0f);
        EXPECT_NEAR(particles.position[2][i], age * 2.0f, 1e-5f) << i;
        EXPECT_NEAR(particles.position[1][i], age * 0.5f * age * g, 1e-5f) << i;
        EXPECT_NEAR(particles.velocity[2][i], 2.0f, 1e-6f);
        EXPECT_NEAR(particles.velocity[1][i], age * g, 1e-5f);
    }
    std::sort(ages.begin(), ages.end());
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(ages[32 + j], 0.505f + 0.1f * j, 1e-5f);
    EXPECT_NEAR(ages[0], 0.1f, 1e-6f);

    // Sixteen live batches of two: 32 in all, a whole 32-slot block, while the last batch's group
    // is written whole past the total (a sanitizer or valgrind sees a buffer reserved exactly).
    ParticleSystem* pairs = MakeLooseSystem(); // never played: nothing reserved before
    for (int i = 0; i < 16; ++i)
        pairs->GetState().pendingEmissionBatches.push_back(EmissionBatch{3.0f, 0.1f, 0.0f, 0.0f, 2, 0});
    pairs->StartProceduralParticles(pairs->GetMainSettings(), pairs->GetState(), pairs->GetParticles());
    EXPECT_EQ(pairs->GetParticles().array_size(), 32u);
    EXPECT_EQ(pairs->GetState().pendingEmissionBatches.size(), 16u);
}

TEST_F(ParticleBirthTest, PrewarmPreparationReplaysTheSkippedEmissionAndRefusesWhatItCannotReach)
{
    ParticleSystem* system = MakePlainSystem();
    ParticleSystemMainSettings& main = system->GetMainSettings();
    main.looping = true;
    main.prewarm = true;
    main.lengthInSec = 5.0f;
    main.randomSeed = 77;
    system->GetEmissionModule().rateOverTime.SetScalar(3.3f);
    float length = 0.0f;
    ASSERT_TRUE(system->PrepareSimulateFromStart(0.0f, length));
    EXPECT_FLOAT_EQ(length, 5.0f);
    EXPECT_EQ(system->GetState().time, 0.0f);
    // The replay: 250 steps of 0.02 s from cycle time 0, on a state seeded from the main seed.
    EmissionState replay;
    replay.Reset(77);
    uint32_t rateCount = 0;
    for (double at = 0.0; 5.0 > at + 0.0001; at += 0.02f)
        EmissionModule::EmitOverTime(replay, rateCount, system->GetEmissionModule(), std::fmod(float(at), 5.0f),
                                     std::fmod(float(at + 0.02f), 5.0f), 5.0f);
    EXPECT_FLOAT_EQ(system->GetState().emission.accumulator, 1.0f - replay.accumulator + 0.0001f);

    // Without looping, past duration plus the longest lifetime: nothing to simulate.
    main.looping = false;
    main.prewarm = false;
    EXPECT_FALSE(system->PrepareSimulateFromStart(10.5f, length));
    EXPECT_TRUE(system->PrepareSimulateFromStart(9.5f, length));
    EXPECT_FLOAT_EQ(length, 5.0f);

    // A float past 524288 swallows a 0.02 s step. The replay runs to twice the start, so a start
    // of about 300000 already fails.
    main.looping = true;
    LogCapture log;
    EXPECT_TRUE(system->PrepareSimulateFromStart(100.0f, length));
    EXPECT_NEAR(length, 5.0f, 0.02f); // plus the remainder of 100 by the step
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(system->PrepareSimulateFromStart(1e6f, length));
    EXPECT_FALSE(system->PrepareSimulateFromStart(300000.0f, length));
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const LogCapture::Entry& entry : entries)
    {
        EXPECT_EQ(entry.type, LogType_Error);
        EXPECT_EQ(entry.text, "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                              "likely a too large value.");
    }
}

TEST_F(ParticleBirthTest, StopKeepsLiveParticlesOnlyWhenAskedAndThereAreSome)
{
    for (bool keep : {true, false})
    {
        ParticleSystem* system = MakePlainSystem();
        system->Play(false);
        system->Emit(PositionedParams(Vector3f(0, 0, 0), 5.0f), 3);
        system->GetState().pendingEmissionBatches.push_back(EmissionBatch{0.0f, 0.0f, 0.0f, 0.0f, 3, 3});
        SetNow(12.5);
        system->Stop(keep);
        const ParticleSystemState& state = system->GetState();
        EXPECT_TRUE(state.needsRestart && state.stopEmitting);
        EXPECT_EQ(system->GetParticles().array_size(), keep ? 3u : 0u);
        EXPECT_EQ(state.pendingEmissionBatches.size(), keep ? 1u : 0u);
        EXPECT_EQ(system->IsPlaying(), keep);
        EXPECT_EQ(state.stopTime, keep ? 12.5 : 0.0); // emptying the system clears the stop time too
    }
    // Keeping particles when there are none stops at once.
    ParticleSystem* empty = MakePlainSystem("Empty");
    empty->Play(false);
    empty->Stop(true);
    EXPECT_TRUE(empty->IsStopped());
}

struct StartJob
{
    ParticleSystem* system;
    EmissionState emission;
    uint32_t count;
    std::thread::id thread;
};

TEST_F(ParticleBirthTest, ARunStartsInsideAJobOnAWorker)
{
    const bool ownJobSystem = GetJobQueue() == nullptr;
    if (ownJobSystem)
        InitializeJobSystem(2);
    ParticleSystem* system = MakePlainSystem();
    system->GetShapeModule().SetEnabled(true); // the default cone
    StartJob job{system, EmissionState(), 100, {}};
    job.emission.interval = 0.01f;
    JobGroupFence fence;
    SubmitJob(fence, [](void* data) {
        auto& work = *static_cast<StartJob*>(data);
        work.thread = std::this_thread::get_id();
        work.count = EmitStep(*work.system, work.emission, work.count, work.count, 0.02f, 0.0f, Vector3f(0, 0, 0));
    }, &job);
    // With workers the job runs on one of them, not on the waiting thread.
    while (GetWorkerThreadCount() > 0 && !IsFenceComplete(fence))
        std::this_thread::yield();
    WaitForFence(fence);
    EXPECT_EQ(job.count, 100u);
    const ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_EQ(particles.array_size(), 100u);
    for (size_t i = 0; i < 100; ++i)
    {
        const float speed = std::sqrt(particles.velocity[0][i] * particles.velocity[0][i] +
                                      particles.velocity[1][i] * particles.velocity[1][i] +
                                      particles.velocity[2][i] * particles.velocity[2][i]);
        EXPECT_NEAR(speed, 5.0f, 1e-4f);
        // Within the default cone of 25 degrees about +z.
        EXPECT_GE(particles.velocity[2][i] / speed, std::cos(25.0f * 3.14159265f / 180.0f) - 1e-5f);
    }
    if (GetWorkerThreadCount() > 0)
    {
        EXPECT_NE(job.thread, std::this_thread::get_id());
    }
    if (ownJobSystem)
        ShutdownJobSystem();
}
} // namespace
