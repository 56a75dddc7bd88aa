// The force-over-lifetime and external-forces modules: acceleration in the module space, the
// per-particle and per-step fractions and the generator's seeding and reproduction, Reset, the
// closed form beside numeric integration and beside the stepped system, the lifetime bounds, the
// wind zones' pulse, directional pushes and spherical pulls with their limits, and the frame's
// snapshot of the zones through the two player-loop hooks on the job system's workers.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Terrain/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Builds a straight line: with both inner slopes equal to the rise over one unit of time, the
// cubic between the two keys has no bend. The scalar multiplies the curve, so a line from 0 to 1
// with scalar 3 gives 1.5 at half the life.
void ForceTestLine(MinMaxCurve& curve, float from, float to, float scalar)
{
    Keyframe keys[2] = {Keyframe(0.0f, from), Keyframe(1.0f, to)};
    keys[0].outSlope = keys[1].inSlope = to - from;
    curve.GetMaxCurve().Assign(keys, keys + 2);
    curve.SetMode(kMinMaxCurve);
    curve.SetScalar(scalar);
}

// Compares per axis, so a failure names the component. A tolerance of 0 demands equal values.
void ExpectForceNear(const Vector3f& got, const Vector3f& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// n steps of dt of the module's Update over the buffer.
void ForceSteps(ForceModule& module, ParticleModuleBuffer& buffer, size_t count, int n, float dt)
{
    // Update does not advance the particles' ages, so each step evaluates the curves at the same
    // age, and only the velocity and, with per-step randomness, the generator change.
    for (int i = 0; i < n; ++i)
        module.Update(buffer.main, buffer.state, buffer.particles, 0, count, Broadcast(dt));
}

// Checks the four pairings of simulation space and module space. Fifty steps of 0.02 add up to one
// second, so the velocity gained equals the force as seen in the simulation space.
TEST(ForceModule, AConstantForceAcceleratesLikeGravityInTheModuleSpace)
{
    struct Case
    {
        bool worldSimulation, inWorldSpace;
        Vector3f force, want;
        const char* what;
    } cases[] = {
        {false, false, Vector3f(0.0f, -9.81f, 0.0f), Vector3f(0.0f, -9.81f, 0.0f), "simulation space"},
        {true, true, Vector3f(0.0f, -9.81f, 0.0f), Vector3f(0.0f, -9.81f, 0.0f), "world space"},
        {true, false, Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -2.0f), "the emitter's X in world space"},
        {false, true, Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f), "world X in the emitter's space"},
    };
    for (const Case& c : cases)
    {
        ForceModule module;
        // The cases use no force along z, so setting x and y is enough.
        module.x.SetScalar(c.force.x);
        module.y.SetScalar(c.force.y);
        module.inWorldSpace = c.inWorldSpace;
        // Five particles leave the second group partly filled, which takes the rounding to whole
        // groups into the test.
        ParticleModuleBuffer buffer(5);
        buffer.TurnEmitterAboutY(c.worldSimulation);
        // Particle 3 starts with a velocity of its own, which shows that the force is added and
        // does not replace what is there.
        buffer.SetVelocity(3, Vector3f(1.0f, 1.0f, 1.0f));
        ForceSteps(module, buffer, 5, 50, 0.02f);
        ExpectForceNear(buffer.Velocity(0), c.want, 1e-4f, c.what);
        ExpectForceNear(buffer.Velocity(3), c.want + Vector3f(1.0f, 1.0f, 1.0f), 1e-4f, c.what);
        // The force belongs in the persistent velocity; the animated one must stay exactly zero.
        ExpectForceNear(buffer.Animated(0), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, c.what);
    }
}

// Rebuilds the expected random numbers with a separate generator and compares them with the forces
// seen in the velocities, first for fractions kept for life, then for fractions drawn in every
// step.
TEST(ForceModule, FractionsArePerParticleForLifeOrDrawnAnewEveryStepFromTheSeededGenerator)
{
    auto make = [](bool perFrame) {
        ForceModule module;
        SetTwoConstants(module.y, -1.0f, 1.0f);
        // Between 0 and 1 the force is the fraction itself, so with a step of 1 the x and z
        // velocities show the raw draws; y goes through -1 + 2 × fraction.
        SetTwoConstants(module.x, 0.0f, 1.0f);
        SetTwoConstants(module.z, 0.0f, 1.0f);
        module.randomizePerFrame = perFrame;
        return module;
    };
    // Kept for life: each step adds the same lerp(−1, 1, r2) × dt; x its r3, z its r1.
    ForceModule kept = make(false);
    ParticleModuleBuffer once(8);
    ForceSteps(kept, once, 8, 1, 1.0f);
    ParticleModuleBuffer twice(8);
    ForceSteps(kept, twice, 8, 2, 1.0f);
    for (size_t i = 0; i < 8; ++i)
    {
        ParticleRandom reference;
        // All four lanes get the same seed, so lane 0 alone gives the particle's outputs. The
        // buffer's particles are expected to carry their index as randomSeed.
        reference.Seed(_mm_set1_epi32(static_cast<int>(uint32_t(i) + kForceModuleSeedOffset)));
        const float r1 = FloatLanes(reference.NextFloat4())[0], r2 = FloatLanes(reference.NextFloat4())[0],
                    r3 = FloatLanes(reference.NextFloat4())[0];
        ExpectForceNear(once.Velocity(i), Vector3f(r3, -1.0f + 2.0f * r2, r1), 1e-6f, "per particle");
        // Two steps must give exactly double the one-step velocity, within rounding; a fraction
        // that changed between steps would break this.
        ExpectForceNear(twice.Velocity(i), once.Velocity(i) * 2.0f, 1e-5f, "the same value every step");
    }

    // Per step: group g of step k takes draws 3 (k·groups + g) .. + 2 of the generator, x q1, y q2,
    // z q3; a reseeded generator gives the same forces again.
    ForceModule drawn = make(true);
    ParticleSystemMainSettings main;
    main.randomSeed = 42;
    drawn.SeedRandom(main);
    ParticleRandom reference;
    // The lanes are written out here independently of SeedRandom, so the comparison below checks
    // its offsets and not merely its repeatability.
    const uint32_t lanes[4] = {42u, 42u + 367u, 42u + 734u, 42u + 1101u};
    reference.Seed(lanes);
    EXPECT_EQ(0, std::memcmp(&reference, &drawn.GetRandom(), sizeof(ParticleRandom))) << "lanes s + 367 i";
    ParticleModuleBuffer stepped(8);
    std::vector<float> firstStep;
    float yIncrement[2] = {0.0f, 0.0f};
    for (int step = 0; step < 2; ++step)
    {
        std::vector<float> before(8);
        for (size_t i = 0; i < 8; ++i)
            before[i] = stepped.particles.velocity[1][i];
        // Eight particles make two groups, so the first step takes draws 0 to 5 and the second 6
        // to 11; the reference must be advanced in the same order.
        drawn.Update(stepped.main, stepped.state, stepped.particles, 0, 8, Broadcast(1.0f));
        yIncrement[step] = stepped.particles.velocity[1][0] - before[0];
        for (size_t group = 0; group < 2; ++group)
        {
            const std::array<float, 4> q1 = FloatLanes(reference.NextFloat4()), q2 = FloatLanes(reference.NextFloat4()),
                                       q3 = FloatLanes(reference.NextFloat4());
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = group * 4 + lane;
                // Velocities accumulate, so the second step's force is the difference from the
                // value after the first: x subtracts the saved firstStep, y the value taken before
                // the update.
                EXPECT_NEAR(stepped.particles.velocity[0][i] - (step == 0 ? 0.0f : firstStep[i]), q1[lane], 1e-5f);
                EXPECT_NEAR(stepped.particles.velocity[1][i] - before[i], -1.0f + 2.0f * q2[lane], 1e-5f);
                if (step == 0)
                {
                    EXPECT_NEAR(stepped.particles.velocity[2][i], q3[lane], 1e-6f);
                }
            }
        }
        if (step == 0)
            for (size_t i = 0; i < 8; ++i)
                firstStep.push_back(stepped.particles.velocity[0][i]);
    }
    EXPECT_NE(yIncrement[0], yIncrement[1]) << "a new force in every step";
    // Seeding again takes the generator back to its first draw. Two steps on a fresh buffer must
    // then match the earlier run exactly, hence the tolerance of 0 below.
    drawn.SeedRandom(main);
    ParticleModuleBuffer again(8);
    drawn.Update(again.main, again.state, again.particles, 0, 8, Broadcast(1.0f));
    drawn.Update(again.main, again.state, again.particles, 0, 8, Broadcast(1.0f));
    for (size_t i = 0; i < 8; ++i)
        ExpectForceNear(again.Velocity(i), stepped.Velocity(i), 0.0f, "reseeded: the same forces");

    // A constant per-step kernel takes its three draws per group too.
    ForceModule constant;
    constant.y.SetScalar(-1.0f);
    constant.randomizePerFrame = true;
    constant.SeedRandom(main);
    ParticleRandom after;
    after.Seed(lanes);
    // Two groups with three draws each make six, although a constant force needs none of them. The
    // whole generator state is compared afterwards, so one draw too many or too few fails.
    for (int draw = 0; draw < 3 * 2; ++draw)
        after.NextFloat4();
    ParticleModuleBuffer plain(8);
    constant.Update(plain.main, plain.state, plain.particles, 0, 8, Broadcast(0.5f));
    EXPECT_EQ(0, std::memcmp(&after, &constant.GetRandom(), sizeof(ParticleRandom)));
    // The force stays -1 whatever was drawn: -1 × 0.5 = -0.5.
    EXPECT_FLOAT_EQ(plain.particles.velocity[1][5], -0.5f);
}

// The values set first all differ from the defaults, so each check shows that the reset reached
// its field, while the enabled flag must survive. The external forces module is only checked for
// its defaults.
TEST_F(ParticleSystemTest, APostResetLeavesAnEnabledForceModuleEnabledWithItsScalarsZero)
{
    ParticleSystem* system = MakeSystem("Reset");
    ForceModule& force = system->GetForceModule();
    force.SetEnabled(true);
    force.x.SetScalar(3.0f);
    force.randomizePerFrame = true;
    force.inWorldSpace = true;
    system->PostReset();
    EXPECT_TRUE(force.GetEnabled());
    EXPECT_EQ(force.x.GetScalar(), 0.0f);
    EXPECT_FALSE(force.randomizePerFrame);
    EXPECT_FALSE(force.inWorldSpace);
    EXPECT_FALSE(system->GetExternalForcesModule().GetEnabled());
    EXPECT_EQ(system->GetExternalForcesModule().multiplier, 1.0f);
}

// Compares IntegrateForce with a numeric integration of the same curve at four ages, for a
// constant, a line, a random range and a curve with several segments, then checks the lifetime
// bounds.
TEST(ForceModule, ClosedFormAddsTheDoubleIntegralToPositionAndTheIntegralToVelocity)
{
    struct Case
    {
        const char* what;
        void (*setY)(MinMaxCurve&);
    } cases[] = {
        {"constant -2", [](MinMaxCurve& c) { c.SetScalar(-2.0f); }},
        {"line 0 to 1 times 3", [](MinMaxCurve& c) { ForceTestLine(c, 0.0f, 1.0f, 3.0f); }},
        {"two constants", [](MinMaxCurve& c) { SetTwoConstants(c, -1.0f, 2.0f); }},
        {"four keys (segmented)",
         [](MinMaxCurve& c) {
             const Keyframe keys[4] = {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 2.0f), Keyframe(0.6f, -1.0f),
                                       Keyframe(1.0f, 1.0f)};
             c.GetMaxCurve().Assign(keys, keys + 4);
             c.SetMode(kMinMaxCurve);
             c.SetScalar(1.0f);
         }},
    };
    const float ages[4] = {0.0f, 30.0f, 60.0f, 100.0f};
    for (const Case& c : cases)
    {
        ForceModule module;
        c.setY(module.y);
        ParticleModuleBuffer buffer(4);
        for (size_t i = 0; i < 4; ++i)
        {
            // Ages are percentages, so with two seconds of life the particles are 0, 0.6, 1.2 and
            // 2 seconds old. The first one covers the case where nothing has been gained yet.
            buffer.particles.lifetime[i] = ages[i];
            buffer.particles.inverseStartLifetime[i] = 0.5f; // 2 s of life
        }
        module.IntegrateForce(buffer.main, buffer.state, buffer.particles);
        for (size_t i = 0; i < 4; ++i)
        {
            ParticleRandom reference;
            reference.Seed(_mm_set1_epi32(static_cast<int>(uint32_t(i) + kForceModuleSeedOffset)));
            // The first output belongs to z and is skipped; the second is the fraction of y, the
            // one axis with a force.
            reference.NextFloat4();
            const float r2 = FloatLanes(reference.NextFloat4())[0];
            // Numeric: v(τ) = L ∫0^τ a, p(τ) = L² ∫0^τ ∫0^u a, over normalized time.
            const float t = ages[i] * 0.01f;
            const int n = 4000;
            double v = 0.0, p = 0.0;
            for (int k = 0; k < n; ++k)
            {
                // The midpoint of each slice is sampled, which keeps the error small with 4000
                // slices.
                const double u = (k + 0.5) * t / n;
                const double a = module.y.Evaluate(float(u), r2);
                // Position has to advance before velocity, because it uses the velocity at the
                // start of the slice plus half of the slice's gain. In the other order each slice
                // would count its own gain once too often.
                p += (v + 0.5 * a * t / n) * t / n;
                v += a * t / n;
            }
            // The factors are L = 2 for velocity and L² = 4 for position. At the end of life a
            // constant -2 has the normalized integrals -2 and -1, so both results are -4.
            EXPECT_NEAR(buffer.particles.velocity[1][i], 2.0 * v, 2e-4) << c.what << " at " << t;
            EXPECT_NEAR(buffer.particles.position[1][i], 4.0 * p, 2e-4) << c.what << " at " << t;
            EXPECT_EQ(buffer.particles.position[0][i], 0.0f) << c.what;
        }
        // The lifetime box: the double integral's range times T².
        const MinMaxAABB box = module.CalculateProceduralBounds(buffer.state.worldToLocal, 3.0f);
        alignas(16) float range[4];
        _mm_store_ps(range, module.y.FindMinMaxDoubleIntegrated());
        // The expected value multiplies in the same order as the module, by 3 and then by 3 again.
        // The 3 seconds are independent of the particles' 2 seconds of life.
        EXPECT_FLOAT_EQ(box.m_Min.y, range[0] * 3.0f * 3.0f) << c.what;
        EXPECT_FLOAT_EQ(box.m_Max.y, range[1] * 3.0f * 3.0f) << c.what;
    }
    ForceModule constant;
    constant.y.SetScalar(-2.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    const MinMaxAABB box = constant.CalculateProceduralBounds(identity, 3.0f);
    // Half of -2 times 3² is -9. The upper end is 0 because the particle starts without
    // displacement and only falls from there.
    EXPECT_NEAR(box.m_Min.y, -9.0f, 1e-5f);
    EXPECT_NEAR(box.m_Max.y, 0.0f, 1e-6f);
}

TEST(ExternalForcesModule, ThePulseAtTimeZeroIsOnePlusNearlyTheMagnitude)
{
    // At time 0 all three cosines are 1, so their sum is 3 and the pulse factor 3 × 0.333 = 0.999.
    // With magnitude 0.5 the strength is 2 × 1.4995 = 2.999.
    EXPECT_FLOAT_EQ(ParticleWindZoneStrength(2.0f, 0.5f, 0.3f, 0.0f), 2.0f * (1.0f + 0.999f * 0.5f));
    // With magnitude 0 the pulse drops out, and the strength is windMain at whatever time.
    EXPECT_FLOAT_EQ(ParticleWindZoneStrength(2.0f, 0.0f, 0.3f, 7.0f), 2.0f);
    const float b = 7.0f * 3.1415927f * 0.3f;
    const float sum = std::cos(0.375f * b) + std::cos(b) + std::cos(0.05f * b);
    EXPECT_NEAR(ParticleWindZoneStrength(1.0f, 1.0f, 0.3f, 7.0f), 1.0f + 0.333f * sum, 1e-6f);
}

// Records as the frame's snapshot holds them, 16-byte aligned.
struct alignas(16) ForceTestZones
{
    ParticleWindZone zones[2];
};

TEST(ExternalForcesModule, DirectionalZonesPushAlongTheirAxisAndSphericalOnesPullTowardTheirCentre)
{
    ExternalForcesModule module;
    module.multiplier = 0.5f;
    // Directional: strength 2 × 0.5 along its axis, in every step.
    {
        ForceTestZones records{};
        // The position is far from the origin and the radius is 0, yet neither may matter for a
        // directional zone: the push is the same for all particles.
        records.zones[0] = ParticleWindZone{Vector3f(5.0f, 5.0f, 5.0f), Vector3f(0.0f, 0.0f, 1.0f), 0, 0.0f, 2.0f};
        ParticleModuleBuffer buffer(5);
        // The state only points at the records, so they have to outlive the updates.
        buffer.state.windZones = records.zones;
        buffer.state.windZoneCount = 1;
        // Three steps of 0.1 with a strength of 2 × 0.5 = 1 give 0.3 along z.
        for (int step = 0; step < 3; ++step)
            module.Update(buffer.main, buffer.state, buffer.particles, 0, 5, Broadcast(0.1f));
        for (size_t i = 0; i < 5; ++i)
            ExpectForceNear(buffer.Velocity(i), Vector3f(0.0f, 0.0f, 0.3f), 1e-6f, "directional");
    }
    // Spherical, radius 10 at the origin, strength 1 × 0.5: particles along x at the given
    // distances, the bounds holding them.
    struct Case
    {
        const char* what;
        int32_t mode;
        float radius;
        Vector3f boundsMin, boundsMax;
        bool world;
        Vector3f centre; // in world space
    } cases[] = {
        {"spherical", 1, 10.0f, Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(20.0f, 1.0f, 1.0f), true, Vector3f(0, 0, 0)},
        {"bounds out of reach", 1, 10.0f, Vector3f(30.0f, 30.0f, 30.0f), Vector3f(40.0f, 40.0f, 40.0f), true,
         Vector3f(0, 0, 0)},
        {"mode 2", 2, 10.0f, Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(20.0f, 1.0f, 1.0f), true, Vector3f(0, 0, 0)},
        {"radius 0", 1, 0.0f, Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(20.0f, 1.0f, 1.0f), true, Vector3f(0, 0, 0)},
        // The emitter turned about Y: the zone at world (0, 0, −1) acts at worldToLocal × P,
        // local (1, 0, 0).
        {"local simulation", 1, 10.0f, Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(20.0f, 1.0f, 1.0f), false,
         Vector3f(0.0f, 0.0f, -1.0f)},
    };
    // One particle halfway to the radius, one exactly on it, one beyond it and one almost at the
    // centre; only the first may be pulled.
    const float xs[4] = {5.0f, 10.0f, 12.0f, 0.001f};
    for (const Case& c : cases)
    {
        ForceTestZones records{};
        records.zones[0] = ParticleWindZone{c.centre, Vector3f(0.0f, 0.0f, 1.0f), c.mode, c.radius, 1.0f};
        ParticleModuleBuffer buffer(4);
        if (!c.world)
            buffer.TurnEmitterAboutY(false);
        // The particles are placed around the centre in the simulation space. In the local case
        // the centre is (1, 0, 0), so they lie at x = 6, 11, 13 and 1.001.
        const Vector3f local = c.world ? c.centre : buffer.state.worldToLocal.MultiplyPoint3(c.centre);
        for (size_t i = 0; i < 4; ++i)
            buffer.particles.position[0][i] = local.x + xs[i];
        // The bounds are set by hand and need not hold the particles. In the out of reach case the
        // first particle is still 5 units from the centre, so the missing pull shows that the zone
        // was ruled out by the bounds.
        buffer.state.boundsMin = c.boundsMin;
        buffer.state.boundsMax = c.boundsMax;
        buffer.state.windZones = records.zones;
        buffer.state.windZoneCount = 1;
        module.Update(buffer.main, buffer.state, buffer.particles, 0, 4, Broadcast(1.0f));
        // A pull needs mode 1, a radius above 0 and bounds within reach. The comparison with 10
        // merely tells the case whose bounds start at 30 from the others.
        const bool acts = c.mode == 1 && c.radius > 0.0f && c.boundsMin.x < 10.0f;
        // 5 of 10 units: (1 − 0.25) × 0.5 toward the centre; at or past the radius or at the
        // centre nothing.
        EXPECT_NEAR(buffer.particles.velocity[0][0], acts ? -0.375f : 0.0f, 1e-5f) << c.what;
        for (size_t i = 1; i < 4; ++i)
            ExpectForceNear(buffer.Velocity(i), Vector3f(0.0f, 0.0f, 0.0f), 1e-6f, c.what);
        EXPECT_NEAR(buffer.particles.velocity[1][0], 0.0f, 1e-6f) << c.what;
    }
}

using ForceFrameTest = ParticleLiveFrameTest;

TEST_F(ForceFrameTest, AZoneMovedOrDestroyedWhileTheJobsRunChangesNothingOfThatFrame)
{
    GameObject* windObject = CreateGameObject("Wind", true, 0, "Transform", "WindZone", nullptr);
    auto* zone = static_cast<WindZone*>(windObject->QueryComponentByType(WindZone::s_TypeRecord));
    ASSERT_NE(zone, nullptr);
    // A zone that is not registered with the manager would push nothing, and the later checks
    // would fail for a misleading reason.
    ASSERT_TRUE(zone->IsInWindManager());
    zone->m_WindMain = 1.0f;
    // Without a pulse the strength is 1 at every time, so each push adds the same 0.02.
    zone->m_WindPulseMagnitude = 0.0f;
    ParticleSystem* system = MakeQuiet("Blown");
    // In world simulation the velocity has the same axes as the zone, so no turn of the emitter
    // enters the expected numbers.
    system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
    system->GetExternalForcesModule().SetEnabled(true);
    system->EmitCount(1);
    // A frame with the zone's axis +Z: the particle gains 1 × 0.02 along z.
    Frame();
    EXPECT_NEAR(system->GetParticles().velocity[2][0], 0.02f, 1e-6f);
    EXPECT_EQ(system->GetState().windZones, nullptr) << "the records go at the end of the frame";
    // The zone turned to +X while the jobs run: this frame still pushes along +Z.
    GetTimeManager()->Update();
    // Beginning and ending the update separately opens the gap in which the zone is changed, after
    // its snapshot was taken.
    ParticleSystem::BeginUpdateAll();
    Transform* windTransform = static_cast<Transform*>(windObject->QueryComponentByType(*TypeOf<Transform>()));
    // This is a quarter turn about Y, which takes the forward axis from +Z to +X.
    windTransform->SetLocalRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    ParticleSystem::EndUpdateAll();
    // The second push still goes along z, 0.02 + 0.02, and x has gained nothing, so the snapshot
    // was used and not the turned transform.
    EXPECT_NEAR(system->GetParticles().velocity[2][0], 0.04f, 1e-6f);
    EXPECT_NEAR(system->GetParticles().velocity[0][0], 0.0f, 1e-6f);
    // The next frame sees the turn; then the zone is destroyed while the jobs run.
    Frame();
    EXPECT_NEAR(system->GetParticles().velocity[0][0], 0.02f, 1e-5f);
    GetTimeManager()->Update();
    ParticleSystem::BeginUpdateAll();
    DestroyObjectChecked(windObject, true);
    ParticleSystem::EndUpdateAll();
    // The zone no longer exists here, yet its recorded push arrives: x goes from 0.02 to 0.04. The
    // frame after that leaves x unchanged.
    EXPECT_NEAR(system->GetParticles().velocity[0][0], 0.04f, 1e-5f);
    Frame();
    EXPECT_NEAR(system->GetParticles().velocity[0][0], 0.04f, 1e-5f) << "no zone, no push";
}

// Runs two equal systems to one second, one re-created in closed form and one stepped, and
// compares them with each other and with the exact motion.
TEST_F(ForceFrameTest, ProceduralRecreationMatchesTheSteppedSystemUnderAForceCurve)
{
    // A step of 0.001 keeps the stepped system's error small: under an acceleration of 1 the
    // position is off by about half a step, 0.0005 after one second, within the 0.001 allowed
    // below.
    GetTimeManager()->SetFixedDeltaTime(0.001f);
    auto make = [&](const char* name) {
        ParticleSystem* system = MakeQuiet(name);
        system->GetInitialModule().startLifetime.SetScalar(2.0f);
        EmissionModule& emission = system->GetEmissionModule();
        emission.SetEnabled(true);
        // With no continuous rate, the burst at time 0 is the sole source, so both systems hold
        // four particles of the same age.
        emission.rateOverTime.SetScalar(0.0f);
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0f;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = 4;
        ForceModule& force = system->GetForceModule();
        force.SetEnabled(true);
        ForceTestLine(force.x, 0.0f, 1.0f, 1.0f);
        force.y.SetScalar(-1.0f);
        system->Stop(false);
        return system;
    };
    ParticleSystem* recreated = make("Recreated");
    ParticleSystem* stepped = make("Stepped");
    // If the system were not procedural, the comparison would set stepping against stepping and
    // say nothing about the closed form.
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
        // The age in percent of a 2 second life becomes seconds: 50 × 0.02 = 1.
        const float age = a.lifetime[i] * 0.02f;
        // y under −1: v = −age, p = −age² / 2.
        EXPECT_NEAR(a.velocity[1][i], -age, 1e-5f);
        EXPECT_NEAR(a.position[1][i], -0.5f * age * age, 1e-5f);
        // Only x and y carry a force, so z is left out of the comparison.
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_NEAR(a.position[c][i], b.position[c][i], 1e-3f) << c;
            EXPECT_NEAR(a.velocity[c][i], b.velocity[c][i], 1e-3f) << c;
        }
    }
    // The predicted bounds take the force box: y down to −L²/2 = −2 less the size margin.
    EXPECT_NEAR(recreated->GetState().boundsMin.y, -2.0f - 0.71f, 1e-4f);
    // A per-step random force is not procedural.
    recreated->GetForceModule().randomizePerFrame = true;
    // Forces drawn anew in each step cannot be recovered from a particle's seed and age, so this
    // switch alone must end the procedural mode.
    EXPECT_FALSE(recreated->ComputeIsProcedural());
}
} // namespace
