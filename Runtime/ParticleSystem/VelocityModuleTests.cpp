// The velocity-over-lifetime and inherit-velocity modules: their defaults, the module space, the
// kernel each mix of axis modes takes and its per-axis fractions, the closed form beside numeric
// integration and beside the stepped system, the lifetime bounds, the inherited emitter velocity
// in both modes (birth and every step) and what their stored forms load as. The frame tests run
// real systems through the two player-loop hooks on the job system's workers.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Keys (0, from) and (1, to) with the slope between them: a straight line.
void VelocityTestLine(AnimationCurve& curve, float from, float to)
{
    Keyframe keys[2] = {Keyframe(0.0f, from), Keyframe(1.0f, to)};
    keys[0].outSlope = keys[1].inSlope = to - from;
    curve.Assign(keys, keys + 2);
}
// Four keys: too many for the fast form, within the segmented one.
void VelocityTestWave(AnimationCurve& curve)
{
    const Keyframe keys[4] = {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 2.0f), Keyframe(0.6f, -1.0f), Keyframe(1.0f, 1.0f)};
    curve.Assign(keys, keys + 4);
}
void VelocityTestLineCurve(MinMaxCurve& curve, float from, float to, float scalar)
{
    VelocityTestLine(curve.GetMaxCurve(), from, to);
    curve.SetMode(kMinMaxCurve);
    curve.SetScalar(scalar);
}

// The first three fractions of seed + offset: r1, r2, r3.
std::array<float, 3> VelocityTestFractions(uint32_t seed, uint32_t offset)
{
    ParticleRandom random;
    random.Seed(_mm_set1_epi32(static_cast<int>(seed + offset)));
    std::array<float, 3> r;
    for (float& f : r)
        f = FloatLanes(random.NextFloat4())[0];
    return r;
}

// The integral of the curve from 0 to t by Simpson's rule over many intervals.
float VelocityTestIntegral(const MinMaxCurve& curve, float t, float r)
{
    const int n = 2000;
    const double h = double(t) / n;
    double sum = curve.Evaluate(0.0f, r) + curve.Evaluate(t, r);
    for (int i = 1; i < n; ++i)
        sum += (i % 2 ? 4.0 : 2.0) * curve.Evaluate(float(i * h), r);
    return float(sum * h / 3.0);
}

void ExpectVelocityNear(const Vector3f& got, const Vector3f& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(VelocityModule, ResetZeroesTheScalarsKeepsModesAndCurvesAndAnUntouchedModuleAddsNothing)
{
    VelocityModule module;
    VelocityTestLineCurve(module.x, 0.0f, 1.0f, 3.0f);
    module.inWorldSpace = true;
    module.SetEnabled(true);
    module.Reset();
    EXPECT_FALSE(module.GetEnabled());
    EXPECT_FALSE(module.inWorldSpace);
    EXPECT_EQ(module.x.GetScalar(), 0.0f);
    EXPECT_EQ(module.x.GetMode(), kMinMaxCurve);
    EXPECT_EQ(module.x.GetMaxCurve().GetKeyCount(), 2);
    EXPECT_TRUE(module.x.IsOptimized());

    VelocityModule fresh;
    ParticleModuleBuffer buffer(6);
    buffer.particles.lifetime[1] = 50.0f;
    fresh.Update(buffer.main, buffer.state, buffer.particles, 0, 6);
    for (size_t i = 0; i < 6; ++i)
        ExpectVelocityNear(buffer.Animated(i), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, "untouched");
}

TEST(VelocityModule, ValuesAreTurnedIntoTheSimulationSpaceAndOnlyAnimatedVelocityChanges)
{
    // A constant x of 1 from an emitter turned a quarter turn about Y.
    struct Case
    {
        bool worldSimulation;
        bool inWorldSpace;
        Vector3f want;
        const char* what;
    } cases[] = {
        {true, false, Vector3f(0.0f, 0.0f, -1.0f), "world simulation, local values: the emitter's X in world space"},
        {true, true, Vector3f(1.0f, 0.0f, 0.0f), "world simulation, world values: as they are"},
        {false, true, Vector3f(0.0f, 0.0f, 1.0f), "local simulation, world values: world X in the emitter's space"},
        {false, false, Vector3f(1.0f, 0.0f, 0.0f), "local simulation, local values: as they are"},
    };
    for (const Case& c : cases)
    {
        VelocityModule module;
        module.x.SetScalar(1.0f);
        module.inWorldSpace = c.inWorldSpace;
        ParticleModuleBuffer buffer(5);
        buffer.TurnEmitterAboutY(c.worldSimulation);
        buffer.SetVelocity(2, Vector3f(4.0f, 5.0f, 6.0f));
        module.Update(buffer.main, buffer.state, buffer.particles, 0, 5);
        for (size_t i = 0; i < 5; ++i)
            ExpectVelocityNear(buffer.Animated(i), c.want, 1e-6f, c.what);
        ExpectVelocityNear(buffer.Velocity(2), Vector3f(4.0f, 5.0f, 6.0f), 0.0f, c.what);
        // A curve-mode axis turns the same way.
        VelocityTestLineCurve(module.y, 1.0f, 1.0f, 2.0f);
        module.x.SetScalar(0.0f);
        ParticleModuleBuffer curved(4);
        curved.TurnEmitterAboutY(c.worldSimulation);
        module.Update(curved.main, curved.state, curved.particles, 0, 4);
        ExpectVelocityNear(curved.Animated(0), Vector3f(0.0f, 2.0f, 0.0f), 1e-6f, c.what);
    }
}

TEST(VelocityModule, MixedModesFollowTheirMaxCurveOnTheFastPathAndTheirFractionsOnTheCurvePath)
{
    VelocityModule module;
    // x: random between the line 0 to 1 and a flat −1; y: the line 0 to 2; z: constant 0.5.
    VelocityTestLine(module.x.GetMaxCurve(), 0.0f, 1.0f);
    VelocityTestLine(module.x.GetMinCurve(), -1.0f, -1.0f);
    module.x.SetMode(kMinMaxTwoCurves);
    module.x.SetScalar(1.0f);
    VelocityTestLineCurve(module.y, 0.0f, 2.0f, 1.0f);
    module.z.SetScalar(0.5f);
    ASSERT_EQ(SelectAxisKernel(module.x, module.y, module.z), kParticleKernelOptimized);

    ParticleModuleBuffer buffer(4);
    const float ages[4] = {0.0f, 40.0f, 40.0f, 90.0f};
    for (size_t i = 0; i < 4; ++i)
        buffer.particles.lifetime[i] = ages[i];
    buffer.particles.randomSeed[2] = buffer.particles.randomSeed[1];
    module.Update(buffer.main, buffer.state, buffer.particles, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        const float t = ages[i] * 0.01f;
        ExpectVelocityNear(buffer.Animated(i), Vector3f(t, 2.0f * t, 0.5f), 1e-6f, "fast path: x its max curve alone");
    }

    // y with four keys has no fast form: every axis takes the curve path, x with its r3.
    VelocityTestWave(module.y.GetMaxCurve());
    module.y.RebuildOptimized();
    ASSERT_EQ(SelectAxisKernel(module.x, module.y, module.z), kParticleKernelCurves);
    ParticleModuleBuffer curved(4);
    for (size_t i = 0; i < 4; ++i)
        curved.particles.lifetime[i] = ages[i];
    curved.particles.randomSeed[2] = curved.particles.randomSeed[1];
    module.Update(curved.main, curved.state, curved.particles, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        const float t = ages[i] * 0.01f;
        const float r3 = VelocityTestFractions(curved.particles.randomSeed[i], kVelocityModuleSeedOffset)[2];
        EXPECT_NEAR(curved.particles.animatedVelocity[0][i], -1.0f + (t + 1.0f) * r3, 1e-5f) << i;
        EXPECT_NEAR(curved.particles.animatedVelocity[1][i], module.y.GetMaxCurve().Evaluate(t), 1e-6f) << i;
        EXPECT_NEAR(curved.particles.animatedVelocity[2][i], 0.5f, 1e-6f) << i;
    }
    // The same seed at the same age: the same values.
    ExpectVelocityNear(curved.Animated(2), curved.Animated(1), 0.0f, "same seed, same age");

    // Every axis random between 0 and 1: x is r3, y r2, z r1.
    VelocityModule random;
    SetTwoConstants(random.x, 0.0f, 1.0f);
    SetTwoConstants(random.y, 0.0f, 1.0f);
    SetTwoConstants(random.z, 0.0f, 1.0f);
    ASSERT_EQ(SelectAxisKernel(random.x, random.y, random.z), kParticleKernelOptimizedRandom);
    ParticleModuleBuffer drawn(4);
    random.Update(drawn.main, drawn.state, drawn.particles, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        const std::array<float, 3> r = VelocityTestFractions(uint32_t(i), kVelocityModuleSeedOffset);
        ExpectVelocityNear(drawn.Animated(i), Vector3f(r[2], r[1], r[0]), 1e-6f, "x r3, y r2, z r1");
    }
}

TEST(VelocityModule, ClosedFormAddsTheIntegralTimesTheStartLifetimeAndTheValueAtTheAge)
{
    struct Case
    {
        const char* what;
        void (*setX)(MinMaxCurve&);
        bool optimized;
    } cases[] = {
        {"constant 2", [](MinMaxCurve& c) { c.SetScalar(2.0f); }, true},
        {"line 0 to 1 times 3", [](MinMaxCurve& c) { VelocityTestLineCurve(c, 0.0f, 1.0f, 3.0f); }, true},
        {"two curves",
         [](MinMaxCurve& c) {
             VelocityTestLine(c.GetMaxCurve(), 0.0f, 1.0f);
             VelocityTestLine(c.GetMinCurve(), -1.0f, 1.0f);
             c.SetMode(kMinMaxTwoCurves);
             c.SetScalar(2.0f);
         },
         true},
        {"two constants", [](MinMaxCurve& c) { SetTwoConstants(c, -1.0f, 2.0f); }, true},
        {"four keys (segmented)",
         [](MinMaxCurve& c) {
             VelocityTestWave(c.GetMaxCurve());
             c.SetMode(kMinMaxCurve);
             c.SetScalar(1.5f);
         },
         false},
    };
    const float ages[6] = {0.0f, 10.0f, 25.0f, 50.0f, 77.0f, 100.0f};
    for (const Case& c : cases)
    {
        VelocityModule module;
        c.setX(module.x);
        module.y.SetScalar(-0.5f);
        ASSERT_EQ(module.x.IsOptimized(), c.optimized) << c.what;
        ASSERT_TRUE(module.CurvesAreIntegrable()) << c.what;
        ParticleModuleBuffer buffer(6);
        for (size_t i = 0; i < 6; ++i)
        {
            buffer.particles.lifetime[i] = ages[i];
            buffer.particles.inverseStartLifetime[i] = 0.5f; // 2 s of life
            buffer.particles.position[0][i] = 10.0f;
        }
        module.IntegrateVelocity(buffer.main, buffer.state, buffer.particles);
        for (size_t i = 0; i < 6; ++i)
        {
            const float t = ages[i] * 0.01f;
            const float r3 = VelocityTestFractions(uint32_t(i), kVelocityModuleSeedOffset)[2];
            EXPECT_NEAR(buffer.particles.position[0][i], 10.0f + 2.0f * VelocityTestIntegral(module.x, t, r3), 2e-4f)
                << c.what << " at " << t;
            EXPECT_NEAR(buffer.particles.position[1][i], -0.5f * 2.0f * t, 1e-5f) << c.what;
            EXPECT_NEAR(buffer.particles.animatedVelocity[0][i], module.x.Evaluate(t, r3), 1e-5f) << c.what;
            EXPECT_NEAR(buffer.particles.animatedVelocity[1][i], -0.5f, 1e-6f) << c.what;
        }
    }

    // World-space values in a local simulation: the displacement turns with the values.
    VelocityModule world;
    world.x.SetScalar(1.0f);
    world.inWorldSpace = true;
    ParticleModuleBuffer turned(1);
    turned.TurnEmitterAboutY(false);
    turned.particles.lifetime[0] = 50.0f;
    world.IntegrateVelocity(turned.main, turned.state, turned.particles);
    EXPECT_NEAR(turned.particles.position[2][0], 0.5f, 1e-6f);
    EXPECT_NEAR(turned.particles.position[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(turned.particles.animatedVelocity[2][0], 1.0f, 1e-6f);

    // A curve of nine segments (a lead-in at 0.1) has no closed form.
    VelocityModule tooLong;
    std::vector<Keyframe> keys;
    for (int i = 0; i < 9; ++i)
        keys.push_back(Keyframe(0.1f + 0.1f * i, float(i % 2)));
    tooLong.z.GetMaxCurve().Assign(keys.data(), keys.data() + keys.size());
    tooLong.z.SetMode(kMinMaxCurve);
    EXPECT_FALSE(tooLong.CurvesAreIntegrable());
}

TEST(VelocityModule, LifetimeBoundsAreTheIntegralRangeTimesTheLifetimeTurnedForWorldValues)
{
    Matrix4x4f turn;
    {
        ParticleModuleBuffer buffer(1);
        buffer.TurnEmitterAboutY(false);
        turn = buffer.state.worldToLocal;
    }
    struct Case
    {
        float x;
        bool world;
        Vector3f min, max;
    } cases[] = {
        {2.0f, false, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(6.0f, 0.0f, 0.0f)},
        {-2.0f, false, Vector3f(-6.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {2.0f, true, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 6.0f)},
    };
    for (const Case& c : cases)
    {
        VelocityModule module;
        module.x.SetScalar(c.x);
        module.inWorldSpace = c.world;
        const MinMaxAABB box = module.CalculateProceduralBounds(turn, 3.0f);
        ExpectVelocityNear(box.m_Min, c.min, 1e-5f, "min");
        ExpectVelocityNear(box.m_Max, c.max, 1e-5f, "max");
    }
}

TEST(InheritVelocityModule, AddsTheFactorTimesTheEmitterOrBirthVelocityOnlyInWorldSimulation)
{
    const Vector3f emitter(1.0f, 2.0f, 3.0f), birth(4.0f, 5.0f, 6.0f);
    struct Case
    {
        bool world;
        int32_t mode;
        bool curve; // the line 0 to 2 over the age, else the constant 0.5
        const char* what;
    } cases[] = {
        {false, kInheritVelocityInitial, true, "local simulation, birth mode"},
        {false, kInheritVelocityCurrent, false, "local simulation, current mode"},
        {true, kInheritVelocityInitial, false, "birth mode, constant: applied at birth only"},
        {true, kInheritVelocityInitial, true, "birth mode, curve: the birth velocity every step"},
        {true, kInheritVelocityCurrent, false, "current mode, constant"},
        {true, kInheritVelocityCurrent, true, "current mode, curve"},
    };
    for (const Case& c : cases)
    {
        InheritVelocityModule module;
        module.SetMode(c.mode);
        if (c.curve)
            VelocityTestLineCurve(module.GetCurve(), 0.0f, 2.0f, 1.0f);
        else
            module.GetCurve().SetScalar(0.5f);
        ParticleModuleBuffer buffer(3);
        buffer.main.moveWithTransform = c.world ? kParticleSimulationSpaceWorld : kParticleSimulationSpaceLocal;
        buffer.state.emitterVelocity = emitter;
        for (size_t i = 0; i < 3; ++i)
        {
            buffer.particles.lifetime[i] = 40.0f * float(i);
            for (int a = 0; a < 3; ++a)
                buffer.particles.initialVelocity[a][i] = birth[a];
        }
        module.Update(buffer.main, buffer.state, buffer.particles, 0, 3);
        for (size_t i = 0; i < 3; ++i)
        {
            const float factor = c.curve ? 2.0f * 0.4f * float(i) : 0.5f;
            Vector3f want(0.0f, 0.0f, 0.0f);
            if (c.world && c.mode == kInheritVelocityCurrent)
                want = emitter * factor;
            else if (c.world && c.curve)
                want = birth * factor;
            ExpectVelocityNear(buffer.Animated(i), want, 1e-5f, c.what);
        }
    }
}

TEST(InheritVelocityModule, StoredModesOutsideTheTwoAndLargeFactorsAreClampedByTheCheck)
{
    struct Case
    {
        int32_t stored;
        float scalar;
        int32_t wantMode;
        float wantScalar;
    } cases[] = {
        {7, 200000.0f, kInheritVelocityCurrent, 100000.0f},
        {-1, -300000.0f, kInheritVelocityInitial, -100000.0f},
        {1, std::nanf(""), kInheritVelocityCurrent, 0.0f},
        {0, 0.25f, kInheritVelocityInitial, 0.25f},
    };
    for (const Case& c : cases)
    {
        InheritVelocityModule module;
        module.SetMode(c.stored);
        module.GetCurve().SetScalar(c.scalar);
        module.CheckConsistency();
        EXPECT_EQ(module.GetMode(), c.wantMode) << c.stored;
        EXPECT_EQ(module.GetCurve().GetScalar(), c.wantScalar) << c.stored;
        EXPECT_TRUE(module.GetCurve().IsOptimized());
    }
    // A mode written past the check (the birth mode's stream absent) reads no stream.
    InheritVelocityModule written;
    VelocityTestLineCurve(written.GetCurve(), 1.0f, 1.0f, 1.0f);
    written.SetMode(7);
    ParticleSystemParticles bare;
    bare.Reserve(32);
    bare.Resize(4);
    for (size_t i = 0; i < 4; ++i)
    {
        bare.lifetime[i] = 0.0f;
        bare.randomSeed[i] = 0;
        for (int c = 0; c < 3; ++c)
            bare.animatedVelocity[c][i] = 0.0f;
    }
    ParticleSystemMainSettings main;
    main.moveWithTransform = kParticleSimulationSpaceWorld;
    ParticleSystemState state;
    written.Update(main, state, bare, 0, 4);
    EXPECT_EQ(bare.animatedVelocity[0][0], 0.0f);
}

using VelocityFrameTest = ParticleLiveFrameTest;

TEST_F(VelocityFrameTest, InheritedVelocityFollowsTheEmitterInBothModesAndABirthVelocityOutlivesTheFrames)
{
    // Three systems simulated in world space riding one moving object at 1 unit a second along x:
    // the current mode, the birth mode with a flat curve of 1, and the birth mode with a
    // constant of 1 (given to the birth velocity).
    struct Row
    {
        const char* name;
        int32_t mode;
        bool curve;
    } rows[] = {{"Current", kInheritVelocityCurrent, false},
                {"BirthCurve", kInheritVelocityInitial, true},
                {"BirthConstant", kInheritVelocityInitial, false}};
    std::vector<ParticleSystem*> systems;
    for (const Row& row : rows)
    {
        ParticleSystem* system = MakeQuiet(row.name);
        system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
        InheritVelocityModule& inherit = system->GetInheritVelocityModule();
        inherit.SetEnabled(true);
        inherit.SetMode(row.mode);
        if (row.curve)
            VelocityTestLineCurve(inherit.GetCurve(), 1.0f, 1.0f, 1.0f);
        else
            inherit.GetCurve().SetScalar(1.0f);
        systems.push_back(system);
    }
    auto moveAll = [&](float x) {
        for (ParticleSystem* system : systems)
            TransformOf(*system)->SetPosition(Vector3f(x, 0.0f, 0.0f));
    };
    float x = 0.0f;
    for (int frame = 0; frame < 5; ++frame)
    {
        moveAll(x += 0.02f);
        Frame();
    }
    for (size_t i = 0; i < systems.size(); ++i)
    {
        EXPECT_NEAR(systems[i]->GetState().emitterVelocity.x, 1.0f, 1e-3f) << rows[i].name;
        systems[i]->EmitCount(1);
    }
    EXPECT_TRUE(systems[1]->GetParticles().usesInitialVelocity);
    // The emitter stops: the current mode stops with it; the birth modes keep the birth velocity.
    for (int frame = 0; frame < 50; ++frame)
        Frame();
    ParticleSystem::SyncJobs(true);
    const float travelled[3] = {0.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < systems.size(); ++i)
    {
        const ParticleSystemParticles& particles = systems[i]->GetParticles();
        ASSERT_EQ(particles.array_size(), 1u) << rows[i].name;
        // Born at the emitter (0.1), then one frame's travel of the stopping emitter at most.
        EXPECT_NEAR(particles.position[0][0], 0.1f + travelled[i], 0.03f) << rows[i].name;
    }
    EXPECT_NEAR(systems[1]->GetParticles().initialVelocity[0][0], 1.0f, 1e-3f);
    EXPECT_NEAR(systems[2]->GetParticles().velocity[0][0], 1.0f, 1e-3f);
}

TEST_F(VelocityFrameTest, ProceduralRecreationMatchesTheSteppedSystemAndItsBoundsHoldTheParticles)
{
    GetTimeManager()->SetFixedDeltaTime(0.001f);
    // A burst of four at the start, velocity x along the line 0 to 1 over 2 s of life, y a
    // constant −0.5: the same system re-created in closed form and stepped 1000 times.
    auto make = [&](const char* name) {
        ParticleSystem* system = MakeQuiet(name);
        system->GetInitialModule().startLifetime.SetScalar(2.0f);
        EmissionModule& emission = system->GetEmissionModule();
        emission.SetEnabled(true);
        emission.rateOverTime.SetScalar(0.0f);
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0f;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = 4;
        VelocityModule& velocity = system->GetVelocityModule();
        velocity.SetEnabled(true);
        VelocityTestLineCurve(velocity.x, 0.0f, 1.0f, 1.0f);
        velocity.y.SetScalar(-0.5f);
        system->Stop(false);
        return system;
    };
    ParticleSystem* recreated = make("Recreated");
    ParticleSystem* stepped = make("Stepped");
    ASSERT_TRUE(recreated->ComputeIsProcedural());
    recreated->Simulate(1.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    stepped->Play(false);
    stepped->Simulate(1.0f, kParticleSimulateFixedTimeStep);
    const ParticleSystemParticles& a = recreated->GetParticles();
    const ParticleSystemParticles& b = stepped->GetParticles();
    ASSERT_EQ(a.array_size(), 4u);
    ASSERT_EQ(b.array_size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const float age = a.lifetime[i] * 0.02f;
        EXPECT_NEAR(a.lifetime[i], b.lifetime[i], 1e-3f);
        // x = age² / (2 × 2), y = −0.5 age.
        EXPECT_NEAR(a.position[0][i], age * age / 4.0f, 1e-5f);
        EXPECT_NEAR(a.position[0][i], b.position[0][i], 1e-3f);
        EXPECT_NEAR(a.position[1][i], b.position[1][i], 1e-3f);
        EXPECT_NEAR(a.animatedVelocity[0][i], b.animatedVelocity[0][i], 1e-3f);
    }
    // The predicted bounds take the module's lifetime box: x up to 1 (the integral of the line
    // over the whole life), y down to −1, each with the size margin around.
    const ParticleSystemState& state = recreated->GetState();
    EXPECT_TRUE(state.isProcedural);
    const float margin = 0.71f;
    EXPECT_NEAR(state.boundsMax.x, 1.0f + margin, 1e-4f);
    EXPECT_NEAR(state.boundsMin.y, -1.0f - margin, 1e-4f);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_LE(a.position[0][i], state.boundsMax.x);
        EXPECT_GE(a.position[1][i], state.boundsMin.y);
    }
    GetTimeManager()->SetFixedDeltaTime(0.02f);
}
} // namespace
