// The rotation modules: the default spin and its direction draw against the threshold, separate
// axes and the Z-only form, the speed input, a buffer without angular velocities, the stored
// range's check, and the closed-form rotation of a procedural system.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleRenderModulesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/RotationModule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A buffer with angular velocities (and 3D rotation when asked), all zero.
struct SpinBuffer : RenderModuleBuffer
{
    explicit SpinBuffer(size_t n, bool rotation3D = false) : RenderModuleBuffer(n)
    {
        // The streams are switched on before the loop below writes to them.
        particles.SetUsesAngularVelocity();
        if (rotation3D)
            particles.SetUsesRotation3D();
        // The modules add to whole groups, so the padding lanes are cleared too: 5 particles clear
        // 8.
        const size_t padded = (n + 3) & ~size_t(3);
        for (size_t i = 0; i < padded; ++i)
            for (int c = 0; c < (rotation3D ? 3 : 1); ++c)
            {
                // Without 3D rotation the loop makes one pass, and that pass has to address Z,
                // index 2.
                const int axis = rotation3D ? c : 2;
                particles.angularVelocity[axis][i] = 0.0f;
                particles.rotation[axis][i] = 0.0f;
            }
    }
    float Direction(size_t i, float threshold) const
    {
        // Scalar counterpart of the four-lane sign in the module, worked out from the seed alone.
        return threshold < RandomFloatFromSeed(particles.randomSeed[i] + kRotationDirectionSeedOffset) ? 1.0f : -1.0f;
    }
};
} // namespace

TEST(RotationModule, TheDefaultSpinsEachParticleAQuarterPiASecondTheWayItsDirectionDrawSays)
{
    SpinBuffer buffer(64);
    // One seed whose direction draw is exactly 0: with threshold 0 only it turns backwards.
    uint32_t zero = 0;
    // A draw of exactly 0 is rare, so the seed is searched for; the bound keeps the loop finite,
    // and the assertion below fails if the search found none.
    for (uint32_t s = 0; s < 50000000u; ++s)
        if (RandomFloatFromSeed(s + kRotationDirectionSeedOffset) == 0.0f)
        {
            zero = s;
            break;
        }
    ASSERT_EQ(RandomFloatFromSeed(zero + kRotationDirectionSeedOffset), 0.0f);
    // The odd multiplier keeps the 64 seeds distinct and spreads them over the 32-bit range.
    for (size_t i = 0; i < 64; ++i)
        buffer.particles.randomSeed[i] = uint32_t(i) * 2654435761u + 1u;
    buffer.particles.randomSeed[9] = zero;
    RotationModule module;
    for (float threshold : {0.0f, 0.5f, 1.0f})
    {
        // Update accumulates, so the result of the previous threshold has to be cleared.
        for (size_t i = 0; i < 64; ++i)
            buffer.particles.angularVelocity[2][i] = 0.0f;
        module.Update(buffer.main, buffer.state, buffer.particles, _mm_set1_ps(threshold), 0, 64);
        int backwards = 0;
        for (size_t i = 0; i < 64; ++i)
        {
            // The expected sign is recomputed per particle, which shows that a lane is paired with
            // its own seed and not a neighbour's.
            EXPECT_FLOAT_EQ(buffer.particles.angularVelocity[2][i], buffer.Direction(i, threshold) * 0.7853982f)
                << threshold << " " << i;
            backwards += buffer.particles.angularVelocity[2][i] < 0.0f;
        }
        if (threshold == 0.0f)
        {
            EXPECT_EQ(backwards, 1) << "only the draw of exactly 0";
        }
        else if (threshold == 1.0f)
        {
            EXPECT_EQ(backwards, 64) << "the draw never exceeds 1";
        }
    }
}

TEST(RotationModule, SeparateAxesTurnAllThreeOnlyWithThreeAxesAndNothingWithoutAngularVelocities)
{
    struct Case
    {
        bool separate, rotation3D;
        float want[3]; // magnitudes; x 1, y 2, curve 3
    };
    // The third case asks for separate axes on a Z-only buffer: curve still drives Z, and x and y
    // have nowhere to go.
    for (const Case& c : {Case{true, true, {1, 2, 3}}, Case{false, true, {0, 0, 3}}, Case{true, false, {0, 0, 3}}})
    {
        SpinBuffer buffer(8, c.rotation3D);
        RotationModule module;
        module.separateAxes = c.separate;
        module.x.SetScalar(1.0f);
        module.y.SetScalar(2.0f);
        module.curve.SetScalar(3.0f);
        module.Update(buffer.main, buffer.state, buffer.particles, _mm_set1_ps(0.0f), 0, 8);
        for (size_t i = 0; i < 8; ++i)
            for (int axis = 0; axis < 3; ++axis)
            {
                // A Z-only buffer offers no X and Y streams to read.
                if (!c.rotation3D && axis < 2)
                    continue;
                // One direction draw serves the three axes, so the magnitudes differ by axis but
                // the sign does not.
                EXPECT_FLOAT_EQ(buffer.particles.angularVelocity[axis][i], buffer.Direction(i, 0.0f) * c.want[axis])
                    << c.separate << c.rotation3D << " axis " << axis;
            }
    }
    // No angular-velocity streams: both modules return at once.
    RenderModuleBuffer plain(8);
    ASSERT_FALSE(plain.particles.usesAngularVelocity);
    RotationModule().Update(plain.main, plain.state, plain.particles, _mm_set1_ps(0.0f), 0, 8);
    RotationBySpeedModule().Update(plain.main, plain.state, plain.particles, _mm_set1_ps(0.0f), 0, 8);
}

TEST(RotationBySpeedModule, ASpeedInsideTheRangeReadsTheCurveAtItsPlaceWithAnimatedVelocity)
{
    SpinBuffer buffer(4);
    RotationBySpeedModule module;
    module.range = Vector2f(0.0f, 1.0f);
    SetLinearCurve(module.curve, 0.0f, 1.0f);
    // Speed is the length of the sum, |(0.3, 0.4, 0)| = 0.5. Either part alone would read 0.3 or
    // 0.4 from the curve.
    buffer.SetVelocity(0, Vector3f(0.3f, 0, 0));
    buffer.SetAnimated(0, Vector3f(0, 0.4f, 0)); // speed 0.5
    buffer.SetVelocity(1, Vector3f(0, 0, 3));     // above range.y: 1
    module.Update(buffer.main, buffer.state, buffer.particles, _mm_set1_ps(0.0f), 0, 4);
    EXPECT_NEAR(buffer.particles.angularVelocity[2][0], buffer.Direction(0, 0.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(buffer.particles.angularVelocity[2][1], buffer.Direction(1, 0.0f) * 1.0f, 1e-5f);
    EXPECT_NEAR(buffer.particles.angularVelocity[2][2], 0.0f, 1e-6f) << "at rest: the curve at 0";
}

TEST_F(ParticleSystemTest, AStoredSpeedRangeLoadsWithItsUpperEndAboveTheLowerOne)
{
    for (const Vector2f& stored : {Vector2f(2.0f, 1.0f), Vector2f(2.0f, std::nanf(""))})
    {
        ParticleSystem* system = MakeSystem("Spin");
        // Written straight into the field, so the bad range reaches the stored form unchecked and
        // the correction has to come from loading.
        system->GetRotationBySpeedModule().range = stored;
        system->GetRotationModule().separateAxes = true;
        const ParticleStoredForm form = WriteParticleObject(*system);
        // Two readers load the same form, which shows that the range check follows both ways of
        // reading.
        for (int reader = 0; reader < 2; ++reader)
        {
            ParticleSystem* read = MakeLooseSystem();
            if (reader == 0)
                SafeReadParticleForm(form, *read);
            else
                StreamReadParticleForm(form, *read);
            EXPECT_EQ(read->GetRotationBySpeedModule().range.x, 2.0f);
            EXPECT_FLOAT_EQ(read->GetRotationBySpeedModule().range.y, 2.001f) << reader;
            EXPECT_TRUE(read->GetRotationModule().separateAxes);
        }
    }
}

TEST(RotationModule, TheClosedFormAddsTheConstantTimesTheAgeInSecondsSigned)
{
    SpinBuffer buffer(12);
    for (size_t i = 0; i < 12; ++i)
    {
        // Percent of the life: i = 5 is at 50% of 4 s, so 2 s at 2 rad/s is 4 radians before the
        // sign.
        buffer.particles.lifetime[i] = 10.0f * float(i);
        buffer.particles.inverseStartLifetime[i] = 0.25f; // 4 s lives
        buffer.particles.randomSeed[i] = uint32_t(i) * 7919u;
    }
    RotationModule module;
    module.curve.SetScalar(2.0f);
    // The middle threshold lets both directions occur, so the sign is tested together with the
    // angle.
    module.IntegrateRotation(buffer.state, buffer.particles, _mm_set1_ps(0.5f));
    for (size_t i = 0; i < 12; ++i)
    {
        const float age = 4.0f * 0.1f * float(i);
        EXPECT_NEAR(buffer.particles.rotation[2][i], buffer.Direction(i, 0.5f) * 2.0f * age, 1e-4f) << i;
    }
}

TEST_F(ParticleSystemTest, AProceduralSystemsRotationMatchesTheSteppedSystem)
{
    // The stepped system runs particle jobs, and an earlier test may or may not have started the
    // job system.
    if (GetJobQueue() == nullptr)
        InitializeJobSystem(4);
    ParticleSystem::SyncJobs(true);
    // One simulated second at 1 ms makes 1000 steps, fine enough for the stepped sum to stay
    // within 1e-4 of the integral.
    GetTimeManager()->SetFixedDeltaTime(0.001f);
    // A burst of four, a 2 s life, the spin rising from 1 to 1.1 rad/s over it and about half the
    // particles turning backwards, one seed for both: re-created in closed form and stepped 1000
    // times.
    auto make = [&](const char* name) {
        ParticleSystem* system = MakeSystem(name);
        system->GetMainSettings().autoRandomSeed = false;
        // A fixed seed with automatic seeding off makes the runs repeatable.
        system->GetMainSettings().randomSeed = 4321;
        system->GetInitialModule().startLifetime.SetScalar(2.0f);
        system->GetInitialModule().startSpeed.SetScalar(0.0f);
        system->GetInitialModule().randomizeRotationDirection = 0.5f;
        system->GetShapeModule().SetEnabled(false);
        EmissionModule& emission = system->GetEmissionModule();
        emission.SetEnabled(true);
        // With no continuous rate, the burst at time 0 is the sole source: four particles of equal
        // age.
        emission.rateOverTime.SetScalar(0.0f);
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0f;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = 4;
        RotationModule& rotation = system->GetRotationModule();
        rotation.SetEnabled(true);
        // After 1 s of the 2 s life the rate has risen from 1 to 1.05 rad/s, so the expected angle
        // is about 1.025 radians.
        SetLinearCurve(rotation.curve, 1.0f, 1.1f);
        system->Stop(false);
        return system;
    };
    ParticleSystem* recreated = make("Recreated");
    ParticleSystem* stepped = make("Stepped");
    // The comparison means something just when this system qualifies for the closed form.
    ASSERT_TRUE(recreated->ComputeIsProcedural());
    // The restart flag makes this system start over and jump to 1 s, while the other is played and
    // then advanced in fixed steps.
    recreated->Simulate(1.0f, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
    stepped->Play(false);
    stepped->Simulate(1.0f, kParticleSimulateFixedTimeStep);
    const ParticleSystemParticles& a = recreated->GetParticles();
    const ParticleSystemParticles& b = stepped->GetParticles();
    ASSERT_EQ(a.array_size(), 4u);
    ASSERT_EQ(b.array_size(), 4u);
    // The two paths draw their particles' seeds apart: each particle turns the way its own
    // direction draw says, and by the same angle on both paths (all were born together).
    for (size_t i = 0; i < 4; ++i)
    {
        // Magnitudes are compared because particle i may turn one way in one system and the other
        // way in the other.
        EXPECT_NEAR(std::fabs(a.rotation[2][i]), std::fabs(b.rotation[2][i]), 1e-4f) << i;
        EXPECT_GT(std::fabs(a.rotation[2][i]), 0.9f) << "about a second of turning";
        for (const ParticleSystemParticles* p : {&a, &b})
        {
            const float d = RandomFloatFromSeed(p->randomSeed[i] + kRotationDirectionSeedOffset);
            // With the rate positive throughout, the sign of the angle is the direction itself, so
            // it can be checked against the draw.
            EXPECT_EQ(p->rotation[2][i] > 0.0f, 0.5f < d) << i;
        }
    }
    // The time manager is shared with other tests, so the 1 ms step must not outlive this one.
    GetTimeManager()->SetFixedDeltaTime(0.02f);
}
