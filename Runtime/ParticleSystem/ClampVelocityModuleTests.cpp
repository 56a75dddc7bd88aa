// The limit-velocity module: the dampening factor per step length, the move toward a limit, the
// speed path (the limit reached in its direction, partial dampening, the tiny velocities left
// without direction, animated velocity counted but never written), the separate axes in the
// simulation space and in the emitter's space, what its stored form loads as, and a dampen
// written out of range after the load. A frame test runs a real system through the two hooks.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
float ClampTestSpeed(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void ExpectClampVector(const Vector3f& got, const Vector3f& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(ClampVelocityModule, TheDampenFactorDoesNotDependOnTheStepLengthAndStaysWithinZeroAndOne)
{
    struct Case
    {
        float dampen, dt, want;
    } cases[] = {
        {1.0f, 1.0f / 60.0f, 1.0f},
        {0.5f, 1.0f / 30.0f, 0.5f},
        {0.5f, 1.0f / 60.0f, 1.0f - std::sqrt(0.5f)},
        {0.0f, 1.0f / 60.0f, 0.0f},
        {0.7f, 0.0f, 0.0f},
        {3.0f, 1.0f / 60.0f, 1.0f},  // a write beyond 1: the limit at once, never a NaN
        {-1.0f, 1.0f / 60.0f, 0.0f}, // below 0: no effect
        {std::nanf(""), 1.0f / 60.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const std::array<float, 4> k = FloatLanes(ClampVelocityDampenFactor(c.dampen, Broadcast(c.dt)));
        for (float lane : k)
            EXPECT_NEAR(lane, c.want, 1e-6f) << c.dampen << " " << c.dt;
    }
    // The excess left after one second: (1 − dampen)^30 whatever the step.
    const float k60 = FloatLanes(ClampVelocityDampenFactor(0.5f, Broadcast(1.0f / 60.0f)))[0];
    EXPECT_NEAR(std::pow(1.0f - k60, 60.0f), std::pow(0.5f, 30.0f), 1e-10f);
}

TEST(ClampVelocityModule, DampenTowardsLimitMovesOnlyWhatIsBeyondAndKeepsTheSign)
{
    const std::array<float, 4> moved =
        FloatLanes(DampenTowardsLimit(Lanes(-5.0f, 3.0f, 0.5f, 0.0f), Lanes(1.0f, 1.0f, 1.0f, -1.0f), Broadcast(0.5f)));
    EXPECT_FLOAT_EQ(moved[0], -3.0f);
    EXPECT_FLOAT_EQ(moved[1], 2.0f);
    EXPECT_FLOAT_EQ(moved[2], 0.5f);
    EXPECT_EQ(moved[3], 0.0f) << "sign(0) is 0, even against a negative limit";
}

TEST(ClampVelocityModule, SpeedPathMovesTheTotalSpeedTowardTheLimitWritingOnlyVelocity)
{
    struct Case
    {
        const char* what;
        float dampen, dt;
        Vector3f velocity, animated;
        Vector3f want; // the velocity after the pass
    } cases[] = {
        {"defaults: exactly the limit, same direction", 1.0f, 0.02f, Vector3f(3.0f, 4.0f, 0.0f),
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.6f, 0.8f, 0.0f)},
        {"slower than the limit: untouched", 1.0f, 0.02f, Vector3f(0.3f, 0.0f, 0.4f), Vector3f(0.0f, 0.0f, 0.0f),
         Vector3f(0.3f, 0.0f, 0.4f)},
        {"dampen 0.5 at 60 a second: 0.2929 of the excess", 0.5f, 1.0f / 60.0f, Vector3f(3.0f, 0.0f, 0.0f),
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f - 2.0f * (1.0f - std::sqrt(0.5f)), 0.0f, 0.0f)},
        {"dampen 0: nothing", 0.0f, 0.02f, Vector3f(3.0f, -4.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f),
         Vector3f(3.0f, -4.0f, 0.0f)},
        {"a step of 0: nothing", 1.0f, 0.0f, Vector3f(0.0f, 0.0f, 7.0f), Vector3f(0.0f, 0.0f, 0.0f),
         Vector3f(0.0f, 0.0f, 7.0f)},
        {"animated velocity counts, velocity takes the correction", 1.0f, 0.02f, Vector3f(0.0f, 0.0f, 0.0f),
         Vector3f(2.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f)},
        {"animated within the limit: velocity stays 0", 1.0f, 0.02f, Vector3f(0.0f, 0.0f, 0.0f),
         Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {"a total of squared length at most 1e-5 becomes 0", 1.0f, 0.02f, Vector3f(0.001f, 0.0f, 0.0f),
         Vector3f(0.001f, 0.0f, 0.0f), Vector3f(-0.001f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        ClampVelocityModule module;
        module.dampen = c.dampen;
        ParticleModuleBuffer buffer(3);
        for (size_t i = 0; i < 3; ++i)
        {
            buffer.SetVelocity(i, c.velocity);
            buffer.SetAnimated(i, c.animated);
        }
        module.Update(buffer.main, buffer.state, buffer.particles, 0, 3, Broadcast(c.dt));
        for (size_t i = 0; i < 3; ++i)
        {
            ExpectClampVector(buffer.Velocity(i), c.want, 2e-6f, c.what);
            ExpectClampVector(buffer.Animated(i), c.animated, 0.0f, c.what);
        }
    }
    // A limit over the age (the line 2 to 0): at half the life the speed is cut to 1.
    ClampVelocityModule module;
    Keyframe keys[2] = {Keyframe(0.0f, 2.0f), Keyframe(1.0f, 0.0f)};
    keys[0].outSlope = keys[1].inSlope = -2.0f;
    module.magnitude.GetMaxCurve().Assign(keys, keys + 2);
    module.magnitude.SetMode(kMinMaxCurve);
    module.magnitude.SetScalar(1.0f);
    ParticleModuleBuffer aged(1);
    aged.particles.lifetime[0] = 50.0f;
    aged.SetVelocity(0, Vector3f(0.0f, 3.0f, 4.0f));
    module.Update(aged.main, aged.state, aged.particles, 0, 1, Broadcast(0.02f));
    EXPECT_NEAR(ClampTestSpeed(aged.Velocity(0)), 1.0f, 1e-5f);
    EXPECT_NEAR(aged.Velocity(0).z, 0.8f, 1e-5f);
}

TEST(ClampVelocityModule, SeparateAxesLimitEachComponentInTheLimitsSpace)
{
    struct Case
    {
        const char* what;
        bool worldSimulation, inWorldSpace, turned;
        Vector3f velocity, animated, want;
    } cases[] = {
        {"x limit 1, y and z 100", false, false, false, Vector3f(5.0f, 5.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f),
         Vector3f(1.0f, 5.0f, 0.0f)},
        {"negative components keep their sign", false, false, false, Vector3f(-5.0f, -200.0f, 0.0f),
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-1.0f, -100.0f, 0.0f)},
        {"animated velocity counts, velocity takes the correction", false, false, false, Vector3f(1.0f, 0.0f, 0.0f),
         Vector3f(2.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f)},
        // The emitter's X is world −Z: a world velocity along −Z meets the X limit, one along +X
        // (the emitter's Z) does not.
        {"world simulation, local limits: along the emitter's X", true, false, true, Vector3f(0.0f, 0.0f, -5.0f),
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f)},
        {"world simulation, local limits: the emitter's Z is free", true, false, true, Vector3f(5.0f, 0.0f, 0.0f),
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f)},
        {"world simulation, world limits: world X", true, true, true, Vector3f(5.0f, 0.0f, -5.0f),
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, -5.0f)},
        {"local simulation, world limits: world X is the emitter's Z", false, true, true, Vector3f(0.0f, 0.0f, 5.0f),
         Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        ClampVelocityModule module;
        module.separateAxis = true;
        module.inWorldSpace = c.inWorldSpace;
        module.x.SetScalar(1.0f);
        module.y.SetScalar(100.0f);
        module.z.SetScalar(100.0f);
        ParticleModuleBuffer buffer(2);
        if (c.turned)
            buffer.TurnEmitterAboutY(c.worldSimulation);
        else
            buffer.main.moveWithTransform = c.worldSimulation ? kParticleSimulationSpaceWorld : 0;
        for (size_t i = 0; i < 2; ++i)
        {
            buffer.SetVelocity(i, c.velocity);
            buffer.SetAnimated(i, c.animated);
        }
        module.Update(buffer.main, buffer.state, buffer.particles, 0, 2, Broadcast(0.02f));
        for (size_t i = 0; i < 2; ++i)
        {
            ExpectClampVector(buffer.Velocity(i), c.want, 1e-5f, c.what);
            ExpectClampVector(buffer.Animated(i), c.animated, 0.0f, c.what);
        }
    }
}

TEST_F(ParticleSystemTest, StoredVelocityModulesOutOfRangeLoadClampedAndALaterDampenWriteStaysFinite)
{
    ParticleSystem* system = MakeSystem("Limits");
    ClampVelocityModule& written = system->GetClampVelocityModule();
    written.SetEnabled(true);
    written.magnitude.SetScalar(-2.0f);
    written.x.SetScalar(std::nanf(""));
    written.y.SetScalar(3.0f);
    written.dampen = 3.0f;
    written.separateAxis = true;
    // Beside it the inherit-velocity module with a mode past its two and a factor past its range.
    system->GetInheritVelocityModule().SetMode(7);
    system->GetInheritVelocityModule().GetCurve().SetScalar(200000.0f);
    const ParticleStoredForm form = WriteParticleObject(*system);
    for (int reader = 0; reader < 2; ++reader)
    {
        ParticleSystem* read = MakeLooseSystem();
        if (reader == 0)
            SafeReadParticleForm(form, *read);
        else
            StreamReadParticleForm(form, *read);
        const ClampVelocityModule& module = read->GetClampVelocityModule();
        EXPECT_TRUE(module.GetEnabled());
        EXPECT_TRUE(module.separateAxis);
        EXPECT_EQ(module.magnitude.GetScalar(), 0.0f) << reader;
        EXPECT_EQ(module.x.GetScalar(), 0.0f) << reader;
        EXPECT_EQ(module.y.GetScalar(), 3.0f) << reader;
        EXPECT_EQ(module.dampen, 1.0f) << reader;
        EXPECT_TRUE(module.magnitude.IsOptimized());
        EXPECT_FALSE(read->ComputeIsProcedural()) << "a limited system is stepped";
        EXPECT_EQ(read->GetInheritVelocityModule().GetMode(), kInheritVelocityCurrent) << reader;
        EXPECT_EQ(read->GetInheritVelocityModule().GetCurve().GetScalar(), 100000.0f) << reader;
    }

    // A dampen of 3 written after the load (as a binding writes it): the limit at once, no NaN.
    ClampVelocityModule module;
    module.dampen = 3.0f;
    ParticleModuleBuffer buffer(1);
    buffer.SetVelocity(0, Vector3f(0.0f, 6.0f, 8.0f));
    module.Update(buffer.main, buffer.state, buffer.particles, 0, 1, Broadcast(0.02f));
    ExpectClampVector(buffer.Velocity(0), Vector3f(0.0f, 0.6f, 0.8f), 1e-6f, "dampen 3");
}

TEST_F(ParticleSystemTest, APrePassAddsTheVelocityModuleBeforeTheLimitCutsTheTotal)
{
    // velocity over lifetime x = 2, limit 1 with dampen 1: one step leaves the total at 1 and
    // moves the particle by 1 × step; without the limit it moves by 2 × step.
    ParticleSystem* system = MakeSystem("Limited");
    system->GetShapeModule().SetEnabled(false);
    system->GetEmissionModule().SetEnabled(false);
    system->GetInitialModule().startSpeed.SetScalar(0.0f);
    system->GetVelocityModule().SetEnabled(true);
    system->GetVelocityModule().x.SetScalar(2.0f);
    system->Stop(false);
    system->Play(false);
    system->EmitCount(1);
    ParticleSystemParticles& particles = system->GetParticles();
    ASSERT_EQ(particles.array_size(), 1u);
    for (bool limited : {false, true})
    {
        system->GetClampVelocityModule().SetEnabled(limited);
        const float before = particles.position[0][0];
        system->UpdateModulesPre(system->GetMainSettings(), system->GetState(), particles, 0, 1, Broadcast(0.02f));
        system->Integrate(system->GetMainSettings(), system->GetState(), particles, 0, Broadcast(0.02f), nullptr);
        EXPECT_NEAR(particles.animatedVelocity[0][0], 2.0f, 1e-6f);
        EXPECT_NEAR(particles.velocity[0][0] + particles.animatedVelocity[0][0], limited ? 1.0f : 2.0f, 1e-5f);
        EXPECT_NEAR(particles.position[0][0] - before, limited ? 0.02f : 0.04f, 1e-6f) << limited;
    }
}
} // namespace
