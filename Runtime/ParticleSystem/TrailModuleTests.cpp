// The trail module: which particles record points and where, how long a point lasts, the ring's
// growth, the vertex count, and on a real system the dead particles kept while their trail fades
// and the rings emptied when the module is turned off.
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/TrailModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A bare buffer with trail rings, stepped without a particle system. The rings must be switched on
// in the constructor, because Update does nothing but move its clock while the ring length is 0.
struct TrailBuffer : ParticleModuleBuffer
{
    explicit TrailBuffer(size_t n) : ParticleModuleBuffer(n) { particles.SetUsesTrails(); }
    void Step(TrailModule& module, float dt) { module.Update(main, state, particles, 0, _mm_set1_ps(dt)); }
    uint32_t Points(size_t i) const { return particles.trails.pointCount[i]; }
    // The i-th oldest point of particle p.
    const float* Point(size_t p, uint32_t i) const
    {
        const ParticleTrails& t = particles.trails;
        // Slots lie one after another, ringLength points each, and a ring may start anywhere in
        // its slot. With a length of 8, particle 1, oldest 6 and i = 3 this reads 8 + (6 + 3) % 8
        // = 9.
        return t.data[p * t.ringLength + (t.oldestIndex[p] + i) % t.ringLength].data;
    }
    void Move(size_t i, float x)
    {
        particles.position[0][i] = x;
    }
};

TrailModule EnabledTrails()
{
    TrailModule module;
    module.SetEnabled(true);
    return module;
}
} // namespace

// Covers the two ends of the ratio, where the outcome does not depend on the seeds: 0 must record
// nothing, even for a random fraction of 0, and 1 takes every particle. Five steps without
// movement still leave one point.
TEST(TrailModule, TheRatioChoosesTheParticlesAndAStillParticleHoldsOnePoint)
{
    for (float ratio : {0.0f, 1.0f})
    {
        TrailBuffer buffer(7);
        TrailModule module = EnabledTrails();
        module.ratio = ratio;
        for (int step = 0; step < 5; ++step)
            buffer.Step(module, 0.1f);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(buffer.Points(i), ratio == 0.0f ? 0u : 1u) << "ratio " << ratio << " particle " << i;
    }

    // One point while still; a second only once it moved further than minVertexDistance (0.2).
    TrailBuffer buffer(1);
    TrailModule module = EnabledTrails();
    buffer.Step(module, 0.1f);
    buffer.Move(0, 0.2f);
    buffer.Step(module, 0.1f);
    EXPECT_EQ(buffer.Points(0), 1u) << "0.2 is not further than 0.2";
    // The distance counts from the recorded point, 0.25 away, and not from the previous step's
    // position, which is only 0.05 away.
    buffer.Move(0, 0.25f);
    buffer.Step(module, 0.1f);
    ASSERT_EQ(buffer.Points(0), 2u);
    EXPECT_FLOAT_EQ(buffer.Point(0, 1)[0], 0.25f);
    EXPECT_FLOAT_EQ(buffer.Point(0, 1)[3], module.GetTrailClock());

    // A dead particle records nothing.
    TrailBuffer dead(1);
    // The first float above 100; Update records only for ages below 100.
    dead.particles.lifetime[0] = 100.0000076f;
    dead.Step(module, 0.1f);
    EXPECT_EQ(dead.Points(0), 0u);
}

// Moves a particle to x = 1 under a turned emitter. Only a local simulation with worldSpace on
// needs the matrix; a world simulation already holds the final position, and the matrix would turn
// it away from there.
TEST(TrailModule, WorldSpacePointsOfALocalSystemGoThroughTheEmitterMatrix)
{
    struct Case
    {
        bool worldSpace;
        bool worldSimulation;
        float expectX, expectZ;
    } cases[] = {
        {false, false, 1.0f, 0.0f}, // simulation space
        {true, false, 0.0f, -1.0f}, // the turned emitter takes local +X to world −Z
        {true, true, 1.0f, 0.0f},   // already world space
    };
    for (const Case& c : cases)
    {
        TrailBuffer buffer(1);
        buffer.TurnEmitterAboutY(c.worldSimulation);
        buffer.Move(0, 1.0f);
        TrailModule module = EnabledTrails();
        module.worldSpace = c.worldSpace;
        buffer.Step(module, 0.1f);
        ASSERT_EQ(buffer.Points(0), 1u);
        EXPECT_NEAR(buffer.Point(0, 0)[0], c.expectX, 1e-6f) << c.worldSpace << c.worldSimulation;
        EXPECT_NEAR(buffer.Point(0, 0)[2], c.expectZ, 1e-6f) << c.worldSpace << c.worldSimulation;
    }
}

// A point lasts the curve value divided by the inverse start lifetime, times the size when asked:
// 0.5 / 0.25 = 2 s, 4 s at size 2 and 1 s at size 0.5. The first case has size 2 as well and shows
// that it is ignored while the option is off.
TEST(TrailModule, APointLastsItsShareOfTheStartLifetimeScaledBySizeWhenAsked)
{
    struct Case
    {
        bool sizeAffectsLifetime;
        float size;
        float lasts; // seconds
    } cases[] = {{false, 2.0f, 2.0f}, {true, 2.0f, 4.0f}, {true, 0.5f, 1.0f}};
    for (const Case& c : cases)
    {
        TrailBuffer buffer(1);
        buffer.particles.inverseStartLifetime[0] = 0.25f; // 4 s
        buffer.particles.size[0][0] = c.size;
        TrailModule module = EnabledTrails();
        module.lifetime.SetScalar(0.5f);
        module.sizeAffectsLifetime = c.sizeAffectsLifetime;
        module.ratio = 1.0f;
        buffer.Step(module, 0.25f); // the point's time is 0.25
        // Dead from here on, so no new point replaces the one that expires.
        buffer.particles.lifetime[0] = 100.0000076f;
        float clock = 0.25f;
        // The bound on the clock ends the loop should the point never expire. Quarter seconds are
        // exact in binary, so the comparison at the very end of the point's life is not blurred by
        // rounding.
        while (buffer.Points(0) == 1 && clock < 10.0f)
        {
            buffer.Step(module, 0.25f);
            clock += 0.25f;
        }
        // Kept while clock ≤ 0.25 + lasts, gone at the first step past it.
        EXPECT_FLOAT_EQ(clock, 0.25f + c.lasts + 0.25f) << c.sizeAffectsLifetime << " size " << c.size;
    }
}

// Growth is triggered by one slot but changes the ring of every slot, so the order is checked for
// the ring that was full and for one that was not.
TEST(TrailModule, AFullRingDoublesEveryRingKeepingItsPointsInOrderAndTheVerticesCount)
{
    TrailBuffer buffer(3);
    TrailModule module = EnabledTrails();
    module.minVertexDistance = 0.0f;
    ASSERT_EQ(buffer.particles.trails.ringLength, 4u);
    // Particle 0 gets 5 points, particle 1 three, particle 2 none (its ratio fails).
    module.ratio = 1.0f;
    // Its age past 100 keeps particle 2 without points, although a ratio of 1 takes every
    // particle.
    buffer.particles.lifetime[2] = 100.0000076f;
    // Particle 0 visits x = 1 to 5 and particle 1 visits 10, 20 and 30 before it dies. The fifth
    // point finds the ring of 4 full and takes the length to 8.
    for (int k = 1; k <= 5; ++k)
    {
        buffer.Move(0, float(k));
        if (k <= 3)
            buffer.Move(1, float(10 * k));
        else
            buffer.particles.lifetime[1] = 100.0000076f;
        buffer.Step(module, 0.01f);
    }
    EXPECT_EQ(buffer.particles.trails.ringLength, 8u);
    ASSERT_EQ(buffer.Points(0), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(buffer.Point(0, i)[0], float(i + 1)) << i;
    ASSERT_EQ(buffer.Points(1), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(buffer.Point(1, i)[0], float(10 * (i + 1))) << "other slots keep their order too";
    EXPECT_EQ(buffer.Points(2), 0u);
    EXPECT_EQ(module.CountTrailVertices(buffer.particles), (2 * 5 + 4) + (2 * 3 + 4));
}

TEST(TrailModule, StoredValuesOutsideTheirRangesAreClamped)
{
    TrailModule module;
    // NaN goes to the lower bound, so the upper bound of the ratio needs its own round below.
    module.ratio = NAN;
    module.lifetime.SetScalar(5.0f);
    module.minVertexDistance = -1.0f;
    module.widthOverTrail.SetScalar(-2.0f);
    module.CheckConsistency();
    EXPECT_EQ(module.ratio, 0.0f);
    EXPECT_EQ(module.lifetime.GetScalar(), 1.0f);
    EXPECT_EQ(module.minVertexDistance, 0.0f);
    EXPECT_EQ(module.widthOverTrail.GetScalar(), 0.0f);
    module.ratio = 2.0f;
    module.CheckConsistency();
    EXPECT_EQ(module.ratio, 1.0f);
}

namespace
{
class TrailSystemTest : public ParticleSystemTest
{
protected:
    // A playing system of one still particle moving along +x at 2 per second, lifetime 0.5.
    ParticleSystem* MakeStreak(bool dieWithParticles)
    {
        // Shape and emission are off and the start speed is 0, so EmitCount supplies the only
        // particle and the velocity written by hand is its whole motion. It has to be written
        // after the emission, because the particle does not exist before.
        ParticleSystem* system = MakeSystem("Streak");
        InitialModule& initial = system->GetInitialModule();
        initial.startLifetime.SetScalar(0.5f);
        initial.startSpeed.SetScalar(0.0f);
        system->GetShapeModule().SetEnabled(false);
        system->GetEmissionModule().SetEnabled(false);
        TrailModule& trails = system->GetTrailModule();
        trails.SetEnabled(true);
        trails.dieWithParticles = dieWithParticles;
        system->Stop(false);
        system->Play(false);
        system->EmitCount(1);
        ParticleSystemParticles& particles = system->GetParticles();
        particles.velocity[0][0] = 2.0f;
        return system;
    }
};
} // namespace

// The particle dies at 0.5 s. Its last point was recorded shortly before and lasts the trail
// lifetime of 1 times the start lifetime of 0.5 s, so with dieWithParticles off the particle goes
// at about 1 s.
TEST_F(TrailSystemTest, ADeadParticleStaysFrozenUntilItsLastPointExpiresUnlessItDiesWithIt)
{
    for (bool die : {true, false})
    {
        ParticleSystem* system = MakeStreak(die);
        ParticleSystemParticles& particles = system->GetParticles();
        float t = 0.0f;
        float diedAt = -1.0f;
        float x = 0.0f;
        while (particles.array_size() != 0 && t < 3.0f)
        {
            system->Update(particles, 0.02f, 0, 0);
            t += 0.02f;
            // Once the particle is gone, index 0 no longer names one; t already holds the time of
            // the removal.
            if (particles.array_size() == 0)
                break;
            if (particles.lifetime[0] > 100.0f)
            {
                if (diedAt < 0.0f)
                {
                    diedAt = t;
                    x = particles.position[0][0];
                }
                EXPECT_EQ(particles.position[0][0], x) << "frozen where it died";
                EXPECT_EQ(particles.velocity[0][0], 0.0f);
                EXPECT_EQ(particles.animatedVelocity[0][0], 0.0f);
            }
        }
        EXPECT_EQ(particles.array_size(), 0u);
        if (die)
        {
            // diedAt keeps its -1 when no step ever showed the particle dead.
            EXPECT_LT(diedAt, 0.0f) << "removed in the step it died";
            EXPECT_NEAR(t, 0.5f, 0.03f);
        }
        else
        {
            EXPECT_NEAR(diedAt, 0.5f, 0.03f);
            EXPECT_NEAR(t, 1.0f, 0.05f) << "its last point lasted 0.5 s after the death";
        }
        EXPECT_EQ(system->GetTrailModule().CountTrailVertices(particles), 0);
    }
}

TEST_F(TrailSystemTest, TurningTheModuleOffEmptiesEveryRingAtTheNextStep)
{
    ParticleSystem* system = MakeStreak(true);
    ParticleSystemParticles& particles = system->GetParticles();
    for (int i = 0; i < 10; ++i) // 0.4 along x: past minVertexDistance once
        system->Update(particles, 0.02f, 0, 0);
    ASSERT_GT(particles.trails.pointCount[0], 1u);
    system->GetTrailModule().SetEnabled(false);
    // One step with the module off must empty the ring but keep the particle, which is about 0.22
    // s into its 0.5 s.
    system->Update(particles, 0.02f, 0, 0);
    ASSERT_EQ(particles.array_size(), 1u);
    EXPECT_EQ(particles.trails.pointCount[0], 0u);
    system->GetTrailModule().SetEnabled(true);
    system->Update(particles, 0.02f, 0, 0);
    EXPECT_EQ(particles.trails.pointCount[0], 1u) << "the old points are not kept for re-enabling";
}

TEST_F(TrailSystemTest, ManyDeathsAtOnceKeepEveryParticleWhoseTrailHasPoints)
{
    for (bool die : {false, true})
    {
        ParticleSystem* system = MakeStreak(die);
        ParticleSystemParticles& particles = system->GetParticles();
        // 32 dead particles (well above the share that takes the mapped removal); the even ones
        // still hold a point.
        particles.Reserve(32);
        particles.Resize(32);
        for (size_t i = 0; i < 32; ++i)
        {
            // Without velocity the step leaves x at the index, so x still tells which particle an
            // entry was after the removal.
            for (int c = 0; c < 3; ++c)
                particles.position[c][i] = particles.velocity[c][i] = particles.animatedVelocity[c][i] = 0.0f;
            particles.position[0][i] = float(i);
            particles.lifetime[i] = 100.0000076f;
            particles.inverseStartLifetime[i] = 1.0f;
            particles.trails.ResetSlot(uint32_t(i));
            if (i % 2 == 0)
                particles.trails.pointCount[i] = 1;
        }
        system->Integrate(system->GetMainSettings(), system->GetState(), particles, 0, _mm_set1_ps(0.02f), nullptr);
        // Points only save a dead particle when dieWithParticles is off: 16 of 32 stay then, and
        // none otherwise.
        if (die)
        {
            EXPECT_EQ(particles.array_size(), 0u);
            continue;
        }
        ASSERT_EQ(particles.array_size(), 16u);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(int(particles.position[0][i]) % 2, 0) << "a kept particle holds a point";
    }
}
