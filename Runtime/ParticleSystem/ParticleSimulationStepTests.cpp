// The simulation step on real systems of the landed start-up: the step length and the catch-up
// over a backlog, the start delay, the cycle's wrap and the end of a run, integration with the
// removal of dead particles, gravity through a physics double, the bounds, the transform state,
// Simulate and the scripted writes (Emit with a count, SetParticles, custom data).
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
class GravityDouble final : public NullPhysicsModule
{
public:
    Vector3f GetGravity(Vector3f& out) const override { return out = Vector3f(0.0f, -10.0f, 0.0f); }
};

class ParticleStepTest : public ParticleSystemTest
{
protected:
    // A playing system of plain constants (lifetime 5, speed 0, no shape, no emission) at rest.
    ParticleSystem* MakeStill(const char* name = "Step", Transform* parent = nullptr)
    {
        ParticleSystem* system = MakeSystem(name, parent);
        InitialModule& initial = system->GetInitialModule();
        initial.startLifetime.SetScalar(5.0f);
        initial.startSpeed.SetScalar(0.0f);
        system->GetShapeModule().SetEnabled(false);
        system->GetEmissionModule().SetEnabled(false);
        system->Stop(false);
        system->Play(false);
        return system;
    }
    // Live particles 0..n-1 at rest, marked by position x = i, with the given ages (percent).
    static void FillLive(ParticleSystemParticles& particles, const std::vector<float>& ages)
    {
        particles.Reserve(32);
        particles.Resize(ages.size());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                particles.position[c][i] = c == 0 ? float(i) : 0.0f;
                particles.velocity[c][i] = particles.animatedVelocity[c][i] = 0.0f;
            }
            particles.lifetime[i] = ages[i];
            particles.inverseStartLifetime[i] = 1.0f;
            particles.size[0][i] = 1.0f;
        }
    }
    static std::vector<float> Xs(const ParticleSystemParticles& particles)
    {
        std::vector<float> xs;
        for (size_t i = 0; i < particles.array_size(); ++i)
            xs.push_back(particles.position[0][i]);
        return xs;
    }
    static void Integrate(ParticleSystem& system, float step)
    {
        system.Integrate(system.GetMainSettings(), system.GetState(), system.GetParticles(), 0, _mm_set1_ps(step),
                         nullptr);
    }
};

TEST(ParticleStepLength, LongSpansSplitEvenlyAndABacklogIsConsumedInCoarserSteps)
{
    struct Case
    {
        float scaled;
        bool fixed;
        float expect;
    } cases[] = {
        {0.5f, false, 0.1f},   // five steps of 0.1 under a maximum of 0.1
        {0.05f, false, 0.05f}, // below the maximum: one step
        {0.5f, true, 0.02f},   // the fixed delta time
        {0.0f, false, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ParticleStepLength(c.scaled, c.fixed, 0.02f, 0.1f), c.expect) << c.scaled << " " << c.fixed;

    // 12 s of backlog, a cycle of 5 s and steps of 0.02 s: 1 s steps down to 10 s, 0.2 s steps
    // down to 5 s (also after the 1 s steps), then the plain step.
    float pending = 12.0f;
    int ones = 0, fifths = 0, plain = 0;
    float switched = 0.0f;
    while (pending >= 0.02f)
    {
        const float s = ParticleCatchUpStep(pending, 0.02f, 5.0f);
        if (s == 0.02f && plain == 0)
            switched = pending;
        (s == 1.0f ? ones : s == 0.2f ? fifths : plain) += 1;
        pending -= s;
    }
    EXPECT_EQ(ones, 2);
    // The float sum of 25 steps of 0.2 lands a hair above 5, so one more may be taken.
    EXPECT_NEAR(fifths, 25, 1);
    EXPECT_LE(switched, 5.0f);
    EXPECT_GT(switched, 4.7f);
    EXPECT_NEAR(plain, switched / 0.02f, 1.0f);
    // A cycle shorter than the coarse step bounds it; a cycle of 0 or less gives none.
    EXPECT_FLOAT_EQ(ParticleCatchUpStep(12.0f, 0.02f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ParticleCatchUpStep(12.0f, 0.02f, 0.0f), 0.02f);
    EXPECT_FLOAT_EQ(ParticleCatchUpStep(7.0f, 0.02f, -3.0f), 0.02f);
}

TEST_F(ParticleStepTest, NoSpeedOrATinyStepSimulatesNothingAndKeepsTheBounds)
{
    ParticleSystem* system = MakeStill();
    ParticleSystemState& state = system->GetState();
    for (float speed : {0.0f, -2.0f, 1e-7f})
    {
        FillLive(system->GetParticles(), {10.0f, 20.0f});
        system->GetMainSettings().speed = speed;
        state.boundsMin = Vector3f(-7.0f, -7.0f, -7.0f);
        state.boundsMax = Vector3f(7.0f, 7.0f, 7.0f);
        state.pendingTime = 0.0f;
        system->Update(system->GetParticles(), 0.1f, 0, 0);
        EXPECT_EQ(system->GetParticles().lifetime[0], 10.0f) << speed;
        EXPECT_EQ(state.pendingTime, 0.0f) << speed;
        EXPECT_EQ(state.boundsMax.x, 7.0f) << speed;
    }
}

TEST_F(ParticleStepTest, TheStartDelayHoldsTimeAndTheCycleWrapsOrEndsTheRun)
{
    ParticleSystem* system = MakeStill();
    ParticleSystemMainSettings& main = system->GetMainSettings();
    ParticleSystemState& state = system->GetState();
    GetTimeManager()->SetMaximumParticleDeltaTime(0.3f);
    main.startDelay.SetScalar(1.0f);
    state.wasPlayed = true;
    state.time = 0.0f;
    system->PrepareUpdate(1.2f, 0);
    system->Update(system->GetParticles(), 1.2f, 0, 0); // four steps of 0.3
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(state.delayRemaining, 0.0f);
    system->Update(system->GetParticles(), 0.3f, 0, 0);
    EXPECT_FLOAT_EQ(state.time, 0.3f);

    // Looping with a cycle of 2: one loop counted, time wrapped.
    main.startDelay.SetScalar(0.0f);
    main.lengthInSec = 2.0f;
    main.looping = true;
    state.time = 1.8f;
    system->Update(system->GetParticles(), 0.3f, 0, 0);
    EXPECT_EQ(state.loopCount, 1);
    EXPECT_NEAR(state.time, 0.1f, 1e-5f);

    // Not looping: the step that reaches 2 stops the emission; once empty the system stops.
    main.looping = false;
    state.time = 1.8f;
    FillLive(system->GetParticles(), {0.0f});
    system->Update(system->GetParticles(), 0.3f, 0, 0);
    EXPECT_EQ(state.time, 2.0f);
    EXPECT_TRUE(state.stopEmitting);
    EXPECT_EQ(state.playState, kParticleStatePlaying);
    system->GetParticles().Resize(0);
    system->Update(system->GetParticles(), 0.3f, 0, 0);
    EXPECT_EQ(state.playState, kParticleStateStopped);
    GetTimeManager()->SetMaximumParticleDeltaTime(0.03f);
}

TEST_F(ParticleStepTest, IntegrationRemovesTheDeadByMovingTheLastInAndTestsTheSlotAgain)
{
    ParticleSystem* system = MakeStill();
    ParticleSystemParticles& particles = system->GetParticles();
    struct Case
    {
        const char* what;
        std::vector<float> ages;
        std::vector<float> survivors; // by position x
    } cases[] = {
        // Age 90 plus 10 of a 0.1 s step reaches exactly 100: alive; a touch more is dead.
        {"exactly 100", {90.0f, 90.0000076f}, {0.0f}},
        // Two adjacent dead at the end of a group go in one pass.
        {"adjacent", {0.0f, 0.0f, 95.0f, 95.0f}, {0.0f, 1.0f}},
        // The dead last particle moved into slot 0 is tested again.
        {"moved in", {95.0f, 0.0f, 0.0f, 0.0f, 95.0f, 0.0f}, {5.0f, 1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases)
    {
        FillLive(particles, c.ages);
        Integrate(*system, 0.1f);
        EXPECT_EQ(Xs(particles), c.survivors) << c.what;
    }
    FillLive(particles, {1e30f});
    particles.inverseStartLifetime[0] = 1e30f;
    int32_t kills = 1;
    system->Integrate(system->GetMainSettings(), system->GetState(), particles, 0, _mm_set1_ps(0.1f), &kills);
    EXPECT_EQ(particles.array_size(), 0u);
    EXPECT_EQ(kills, 0);
}

TEST_F(ParticleStepTest, GravityAcceleratesBeforeTheStepMoves)
{
    GravityDouble physics;
    SetPhysicsModule(&physics);
    ParticleSystem* system = MakeStill();
    system->GetInitialModule().gravityModifier.SetScalar(1.0f);
    ParticleSystemParticles& particles = system->GetParticles();
    FillLive(particles, {0.0f});
    particles.inverseStartLifetime[0] = 0.01f;
    for (int i = 0; i < 50; ++i)
    {
        system->UpdateModulesPre(system->GetMainSettings(), system->GetState(), particles, 0, 1, _mm_set1_ps(0.02f));
        Integrate(*system, 0.02f);
    }
    SetPhysicsModule(nullptr);
    EXPECT_NEAR(particles.velocity[1][0], -10.0f, 1e-4f);
    EXPECT_NEAR(particles.position[1][0], -5.1f, 1e-4f);
}

TEST_F(ParticleStepTest, BoundsMeasureTailsAndMarginsAndPredictAProceduralBox)
{
    ParticleSystem* system = MakeStill();
    ParticleSystemState& state = system->GetState();
    ParticleSystemParticles& particles = system->GetParticles();
    ParticleSystemRenderer* renderer = system->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    system->GetInitialModule().startSize.SetScalar(1.0f);
    state.isProcedural = false;

    // A stretched particle at velocity (10, 0, 0), size 1: the tail 1 × 2 + 10 × 0.1 = 3 behind.
    renderer->renderMode = kParticleRenderStretch;
    renderer->velocityScale = 0.1f;
    renderer->lengthScale = 2.0f;
    FillLive(particles, {0.0f});
    particles.position[0][0] = 0.0f;
    particles.velocity[0][0] = 10.0f;
    system->UpdateBounds(particles, state);
    EXPECT_NEAR(state.boundsMin.x, -3.0f - 0.71f, 1e-5f);
    EXPECT_NEAR(state.boundsMax.x, 0.71f, 1e-5f);

    // The margin grows with the emitter scale in world space and with the renderer's pivot.
    renderer->renderMode = kParticleRenderBillboard;
    renderer->pivot = Vector3f(0.0f, -0.5f, 0.25f);
    system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
    state.emitterScale = Vector3f(1.0f, 3.0f, 2.0f);
    system->UpdateBounds(particles, state);
    EXPECT_NEAR(state.boundsMax.y, 0.71f * 3.0f + 0.5f, 1e-5f);

    // An empty buffer: the emitter's point in world space, the origin in local space.
    renderer->pivot = Vector3f(0.0f, 0.0f, 0.0f);
    state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    state.localToWorld.SetIdentity();
    state.localToWorld.Get(0, 3) = 4.0f;
    particles.Resize(0);
    system->UpdateBounds(particles, state);
    EXPECT_NEAR(state.boundsMin.x, 4.0f - 0.71f, 1e-5f);
    system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceLocal;
    system->UpdateBounds(particles, state);
    EXPECT_NEAR(state.boundsMin.x, -0.71f, 1e-5f);

    // Predicted: speed 3 over a lifetime of 5 reaches z 15 from the origin, no shape, no gravity.
    state.isProcedural = true;
    state.externallyModified = false;
    InitialModule& initial = system->GetInitialModule();
    initial.startSpeed.SetScalar(3.0f);
    system->UpdateBounds(particles, state);
    EXPECT_NEAR(state.boundsMin.z, -0.71f, 1e-5f);
    EXPECT_NEAR(state.boundsMax.z, 15.0f + 0.71f, 1e-4f);
    EXPECT_NEAR(state.boundsMax.x, 0.71f, 1e-5f);
}

TEST_F(ParticleStepTest, TheScalingModeChoosesTheEmitterMatrixAndScales)
{
    Transform* parentTransform = TransformOf(*MakeSystem("Parent"));
    ParticleSystem* system = MakeStill("Step", parentTransform);
    Transform* transform = TransformOf(*system);
    parentTransform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    transform->SetLocalScale(Vector3f(3.0f, 1.0f, 1.0f));
    transform->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    ParticleSystemState& state = system->GetState();
    struct Case
    {
        int mode;
        float matrixX; // the x axis length of localToWorld
        Vector3f shape, emitter;
    } cases[] = {
        {0, 6.0f, Vector3f(1, 1, 1), Vector3f(6, 2, 2)},
        {1, 3.0f, Vector3f(1, 1, 1), Vector3f(3, 1, 1)},
        {2, 1.0f, Vector3f(6, 2, 2), Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        system->GetMainSettings().scalingMode = c.mode;
        system->UpdateTransformState();
        EXPECT_NEAR(state.localToWorld.Get(0, 0), c.matrixX, 1e-5f) << c.mode;
        EXPECT_NEAR(state.localToWorld.Get(0, 3), 2.0f, 1e-5f) << c.mode;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(state.shapeScale[i], c.shape[i], 1e-5f) << c.mode;
            EXPECT_NEAR(state.emitterScale[i], c.emitter[i], 1e-5f) << c.mode;
        }
    }
    // Custom space: the emitter in the custom frame, the simulation frame the custom one.
    Transform* custom = TransformOf(*MakeSystem("Custom"));
    custom->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
    system->GetMainSettings().scalingMode = 0;
    system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceCustom;
    system->GetMainSettings().moveWithCustomTransform = custom;
    system->UpdateTransformState();
    EXPECT_NEAR(state.emitterToSimulation.Get(1, 3), -5.0f, 1e-5f);
    EXPECT_NEAR(state.emitterToSimulation.Get(0, 3), 2.0f, 1e-5f);
    EXPECT_NEAR(state.localToWorld.Get(1, 3), 5.0f, 1e-5f);
}

TEST_F(ParticleStepTest, ScriptedWritesClampSwitchStreamsAndKeepTheFramesMatrices)
{
    ParticleSystem* system = MakeStill();
    ParticleSystemState& state = system->GetState();
    ParticleSystemParticles& particles = system->GetParticles();
    ParticleSystemParticle records[3] = {};
    for (ParticleSystemParticle& r : records)
    {
        r.size = Vector3f(1.0f, 1.0f, 1.0f);
        r.startLifetime = 4.0f;
        r.remainingLifetime = 2.0f;
    }
    records[0].size = Vector3f(1.0f, 2.0f, 1.0f);
    records[1].remainingLifetime = 9.0f;  // more than its start: stored as the start
    records[2].remainingLifetime = -1.0f; // gone
    system->SetParticles(records, 3);
    EXPECT_EQ(particles.array_size(), 2u);
    EXPECT_EQ(records[1].remainingLifetime, 4.0f);
    EXPECT_EQ(particles.lifetime[1], 0.0f);
    EXPECT_TRUE(particles.usesSize3D);
    EXPECT_TRUE(state.scriptSize3D);
    EXPECT_EQ(state.scriptMaxSize, 2.0f);
    system->UpdateParticleStreams();
    EXPECT_TRUE(particles.usesSize3D) << "kept until the next Play";

    // Custom data: as many values as particles, at most.
    const Vector4f values[3] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 9, 9, 9)};
    system->SetCustomParticleData(values, 3, 1);
    Vector4f read[2] = {};
    EXPECT_EQ(system->GetCustomParticleData(read, 1), 2u);
    EXPECT_EQ(read[1].x, 5.0f);

    // Emit with a count leaves the frame's matrices, rotation and scales alone.
    state.localToWorld.SetIdentity();
    state.localToWorld.Get(0, 3) = 42.0f;
    state.emitterScale = Vector3f(7.0f, 7.0f, 7.0f);
    TransformOf(*system)->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    system->GetInitialModule().maxNumParticles = 5;
    system->EmitCount(1000000000);
    EXPECT_EQ(particles.array_size(), 5u);
    EXPECT_EQ(state.localToWorld.Get(0, 3), 42.0f);
    EXPECT_EQ(state.emitterScale.x, 7.0f);
    system->EmitCount(-3);
    EXPECT_EQ(particles.array_size(), 5u);
}

TEST_F(ParticleStepTest, SimulateLeavesThePausedSystemOutOfTheLiveListAndEndsOnBadSpans)
{
    ParticleSystem* system = MakeStill();
    ParticleSystemMainSettings& main = system->GetMainSettings();
    system->GetEmissionModule().SetEnabled(true);
    system->GetEmissionModule().rateOverTime.SetScalar(25.0f);
    main.looping = true;
    main.prewarm = true;
    system->Simulate(0.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    EXPECT_TRUE(system->IsPaused());
    EXPECT_EQ(system->GetLiveIndex(), -1);
    EXPECT_GT(system->GetParticles().array_size(), 0u) << "the prewarm span ran";

    system->Simulate(0.1f, kParticleSimulateFixedTimeStep);
    EXPECT_TRUE(system->IsPaused());

    // The delay is drawn once: half of it is left after half a second.
    main.looping = false;
    main.prewarm = false;
    main.startDelay.SetScalar(1.0f);
    system->Simulate(0.5f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    EXPECT_FLOAT_EQ(system->GetState().delayRemaining, 0.5f);
    main.startDelay.SetScalar(0.0f);

    // A failed restart preparation leaves it stopped and empty.
    main.looping = true;
    {
        LogCapture log;
        system->Simulate(1e6f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
        EXPECT_EQ(log.Count(), 1u);
    }
    EXPECT_TRUE(system->IsStopped());
    EXPECT_EQ(system->GetParticles().array_size(), 0u);

    // A cycle of 0 stored by a script: the catch-up still ends.
    main.lengthInSec = 0.0f;
    system->Simulate(11.0f, kParticleSimulateFixedTimeStep);
    EXPECT_TRUE(system->IsPaused());
}

TEST_F(ParticleStepTest, TheSubEmitterLifetimeChainEndsOnACycle)
{
    ParticleSystem* a = MakeStill("A");
    ParticleSystem* b = MakeStill("B");
    ParticleSystem* c = MakeStill("C");
    b->GetInitialModule().startLifetime.SetScalar(2.0f);
    c->GetInitialModule().startLifetime.SetScalar(3.0f);
    a->GetSubModule().subEmitters.push_back({b, kSubEmitterBirth, 0});
    b->GetSubModule().subEmitters.push_back({c, kSubEmitterDeath, 0});
    c->GetSubModule().subEmitters.push_back({a, kSubEmitterBirth, 0});
    c->GetSubModule().subEmitters.push_back({c, kSubEmitterCollision, 0});
    EXPECT_FLOAT_EQ(a->GetSubEmitterLifetimeChain(1.0f), 1.0f + 2.0f + 3.0f);
    EXPECT_FLOAT_EQ(c->GetSubEmitterLifetimeChain(0.0f), 5.0f + 2.0f);
    // A prewarm simulates long enough for the chain's particles: 5 + 2 + 3 s.
    a->GetSubModule().SetEnabled(true);
    a->GetMainSettings().prewarm = true;
    float length = 0.0f;
    ASSERT_TRUE(a->PrepareSimulateFromStart(0.0f, length));
    EXPECT_FLOAT_EQ(length, 10.0f);
    a->GetSubModule().SetEnabled(false);
    for (ParticleSystem* s : {a, b, c})
        s->GetSubModule().subEmitters.clear();
}
} // namespace
