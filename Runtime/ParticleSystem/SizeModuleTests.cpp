// The size modules: a curve over life halves the rendered size while the stored one stays, a
// negative factor renders 0, the axes with and without separate curves, the speed input, the
// four kernels against each other, and the random fraction shared by the array and one particle.
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleRenderModulesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/SizeModule.h"

#include <gtest/gtest.h>

// Ages are given in percent of the lifetime, so with a curve from 1 to 0 an age of 25 leaves a
// factor of 0.75.
TEST(SizeModule, ACurveToZeroHalvesTheRenderedSizeAtHalfLifeAndANegativeFactorRendersZero)
{
    SizeModule module;
    SetLinearCurve(module.curve, 1.0f, 0.0f);
    // Six particles make one full group and one partial one, so the rounding up to whole groups is
    // exercised too.
    RenderModuleBuffer buffer(6);
    const float ages[6] = {0.0f, 50.0f, 100.0f, 25.0f, 50.0f, 50.0f};
    for (size_t i = 0; i < 6; ++i)
        buffer.SetAge(i, ages[i]);
    // Evaluate multiplies in place, so it needs fresh copies of the stored sizes before each run.
    const ParticleRenderValues out = buffer.CopyOut();
    module.Evaluate(buffer.particles, out.sizes);
    EXPECT_FLOAT_EQ(buffer.sizes[0][0], 1.0f);
    EXPECT_NEAR(buffer.sizes[0][1], 0.5f, 1e-5f);
    EXPECT_NEAR(buffer.sizes[0][2], 0.0f, 1e-5f);
    EXPECT_NEAR(buffer.sizes[0][3], 0.75f, 1e-5f);
    EXPECT_EQ(buffer.particles.size[0][1], 1.0f) << "the stored size stays the start size";
    // The one-particle call takes the start size in and gives the scaled size back in the same
    // array.
    float one[3] = {1.0f, 0.0f, 0.0f};
    module.EvaluateParticle(buffer.Record(1), false, one);
    EXPECT_NEAR(one[0], 0.5f, 1e-5f);
    ParticleSystemParticle born = buffer.Record(1);
    // A start lifetime of 0 leaves no span to normalize the age by. The age must then read as 0,
    // where the curve is 1, so the size of 2 comes back unchanged.
    born.startLifetime = 0.0f;
    float atBirth[3] = {2.0f, 0.0f, 0.0f};
    module.EvaluateParticle(born, false, atBirth);
    EXPECT_FLOAT_EQ(atBirth[0], 2.0f) << "start lifetime 0 reads the curve at 0";

    // Constant −0.5 and a curve below 0: size 0, not mirrored, on both paths.
    for (bool constant : {true, false})
    {
        // The constant and the curve reach the clamp through different kernels, so each must cut
        // the factor to 0.
        SizeModule negative;
        if (constant)
        {
            negative.curve.SetMode(kMinMaxConstant);
            negative.curve.SetScalar(-0.5f);
        }
        else
            SetLinearCurve(negative.curve, -0.5f, -0.5f);
        // Copied again so that the sizes start from 1. Left over from the run before, they could
        // already be 0 and the check would prove nothing.
        const ParticleRenderValues again = buffer.CopyOut();
        negative.Evaluate(buffer.particles, again.sizes);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(buffer.sizes[0][i], 0.0f) << constant << " " << i;
        float single[3] = {1.0f, 1.0f, 1.0f};
        // With threeD set and one shared curve, the clamped factor of x must reach z as well.
        negative.EvaluateParticle(buffer.Record(0), true, single);
        EXPECT_EQ(single[0], 0.0f);
        EXPECT_EQ(single[2], 0.0f);
    }
}

// Runs each mix of flags through the array path and the one-particle path, with a different factor
// per axis so that a swapped curve shows up.
TEST(SizeModule, ThreeDimensionalSizesShareTheFactorUnlessTheAxesAreSeparate)
{
    RenderModuleBuffer buffer(4, true);
    for (size_t i = 0; i < 4; ++i)
        buffer.SetAge(i, 50.0f);
    struct Case
    {
        // Shared: 2 × 0.5 = 1 and 3 × 0.5 = 1.5. Separate: 2 × 2 = 4 and 3 × 3 = 9. In the last
        // case separate is set without 3D, so only x is scaled.
        bool separate, threeD;
        float want[3]; // stored sizes 1, 2, 3
    };
    // curve 1 → 0 (0.5 at half life), y constant 2, z constant 3.
    for (const Case& c : {Case{false, true, {0.5f, 1.0f, 1.5f}}, Case{true, true, {0.5f, 4.0f, 9.0f}},
                          Case{true, false, {0.5f, 2.0f, 3.0f}}})
    {
        SizeModule module;
        SetLinearCurve(module.curve, 1.0f, 0.0f);
        module.y.SetMode(kMinMaxConstant);
        module.y.SetScalar(2.0f);
        module.z.SetMode(kMinMaxConstant);
        module.z.SetScalar(3.0f);
        module.separateAxes = c.separate;
        // The one buffer serves all cases: the flag alone decides how many axes Evaluate scales.
        buffer.particles.usesSize3D = c.threeD;
        const ParticleRenderValues out = buffer.CopyOut();
        module.Evaluate(buffer.particles, out.sizes);
        for (int axis = 0; axis < 3; ++axis)
        {
            const float want = c.threeD || axis == 0 ? c.want[axis] : 0.0f; // untouched copies stay 0
            EXPECT_NEAR(buffer.sizes[axis][2], want, 1e-5f) << c.separate << c.threeD << " axis " << axis;
        }
        // Here y and z come from the caller, so without 3D they must stay 2 and 3, where the array
        // copies are expected to be 0.
        float one[3] = {1.0f, 2.0f, 3.0f};
        module.EvaluateParticle(buffer.Record(2), c.threeD, one);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(one[axis], c.want[axis], 1e-5f) << c.separate << c.threeD << " one, axis " << axis;
    }
    // The last case cleared the flag; it goes back to the state the buffer was built with.
    buffer.particles.usesSize3D = true;
}

// The speed is the length of the velocity and the animated velocity added as vectors, then
// remapped by range and clamped to [0, 1].
TEST(SizeBySpeedModule, SpeedsThroughTheRangeSampleTheCurveWithAnimatedVelocity)
{
    SizeBySpeedModule module;
    module.range = Vector2f(0.0f, 10.0f);
    SetLinearCurve(module.curve, 0.0f, 1.0f); // the factor is the input itself
    RenderModuleBuffer buffer(4);
    // Particle 1 moves at (3, 4, 0), a speed of 5 and an input of 0.5; adding the two lengths
    // would give 7 instead. Particle 2 reaches 20, which is clamped to 1, and particle 3 gives 1 /
    // 10 = 0.1.
    const Vector3f velocities[4] = {Vector3f(0, 0, 0), Vector3f(3, 0, 0), Vector3f(0, 0, 12), Vector3f(1, 0, 0)};
    const Vector3f animated[4] = {Vector3f(0, 0, 0), Vector3f(0, 4, 0), Vector3f(0, 0, 8), Vector3f(0, 0, 0)};
    const float want[4] = {0.0f, 0.5f, 1.0f, 0.1f};
    for (size_t i = 0; i < 4; ++i)
    {
        buffer.SetVelocity(i, velocities[i]);
        buffer.SetAnimated(i, animated[i]);
    }
    const ParticleRenderValues out = buffer.CopyOut();
    module.Evaluate(buffer.particles, out.sizes);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(buffer.sizes[0][i], want[i], 1e-5f) << i;
        float one[3] = {1.0f, 0.0f, 0.0f};
        module.EvaluateParticle(buffer.Record(i), false, one);
        EXPECT_NEAR(one[0], want[i], 1e-5f) << i;
    }
    // Ends that coincide: the curve at 1 from range.x on, at 0 below, never NaN.
    module.range = Vector2f(5.0f, 5.0f);
    // The range was set directly, without CheckConsistency, so the remapping itself has to cope
    // with a width of 0.
    const ParticleRenderValues again = buffer.CopyOut();
    module.Evaluate(buffer.particles, again.sizes);
    // The speeds are 0, 5, 20 and 1. The second lies exactly on range.x and counts as reached.
    const float stepped[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(buffer.sizes[0][i], stepped[i]) << i;
}

// Guards the agreement between the SIMD and the scalar route: same seed offset, same generator,
// same blend of the two ends.
TEST(SizeModule, TheFourKernelsAgreeAndTheArrayAndOneParticleDrawTheSameFraction)
{
    // Two constants 0 and 1: the factor is the fraction itself, on the fast form and (the fast
    // form left unbuilt) on the keyframe path; the one-particle path must give it bit for bit.
    RenderModuleBuffer buffer(64);
    for (size_t i = 0; i < 64; ++i)
    {
        // The product wraps modulo 2^32 and spreads the seeds over the whole range: 17 for i = 0,
        // 2654435778 for i = 1.
        buffer.particles.randomSeed[i] = uint32_t(i) * 2654435761u + 17u;
        // Nine ages from 0 to 100. Both ends are flat over life, so the age must not change the
        // factor.
        buffer.SetAge(i, float(i % 9) * 12.5f);
    }
    // Round 0 blends two constants, round 1 two keyframed curves of the same values, so both
    // expect the same fractions.
    for (int kernel = 0; kernel < 2; ++kernel)
    {
        SizeModule overLifetime;
        SizeBySpeedModule bySpeed;
        for (MinMaxCurve* c : {&overLifetime.curve, &bySpeed.curve})
        {
            SetTwoConstants(*c, 0.0f, 1.0f);
            if (kernel == 1)
            {
                // Two curves of the same constants, evaluated on the keyframe path.
                const Keyframe lo[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.0f)};
                const Keyframe hi[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)};
                *c = MinMaxCurve();
                // The minimum curve gets 0 and the maximum 1; swapped, the factor would be 1 − r.
                c->GetMinCurve().Assign(lo, lo + 2);
                c->GetMaxCurve().Assign(hi, hi + 2);
                c->SetMode(kMinMaxTwoCurves);
                // Makes sure this round really runs the keyframe kernel. If the selection changed,
                // both rounds could test the same one unnoticed.
                ASSERT_EQ(SelectCurveKernel(*c), kParticleKernelCurves);
            }
            else
                ASSERT_EQ(SelectCurveKernel(*c), kParticleKernelOptimizedRandom);
        }
        for (int m = 0; m < 2; ++m)
        {
            const ParticleRenderValues out = buffer.CopyOut();
            if (m == 0)
                overLifetime.Evaluate(buffer.particles, out.sizes);
            else
                bySpeed.Evaluate(buffer.particles, out.sizes);
            // Each module has its own offset, so one particle draws unrelated fractions for the
            // two modules.
            const uint32_t offset = m == 0 ? kSizeModuleSeedOffset : kSizeBySpeedModuleSeedOffset;
            for (size_t i = 0; i < 64; ++i)
            {
                float one[3] = {1.0f, 0.0f, 0.0f};
                if (m == 0)
                    overLifetime.EvaluateParticle(buffer.Record(i), false, one);
                else
                    bySpeed.EvaluateParticle(buffer.Record(i), false, one);
                // The stored size is 1, so the rendered size is the fraction itself.
                const float r = RandomFloatFromSeed(buffer.particles.randomSeed[i] + offset);
                // Against the generator a few units of rounding are allowed, since the blend may
                // round; between the two routes the match must be exact.
                ASSERT_FLOAT_EQ(buffer.sizes[0][i], r) << kernel << m << " " << i;
                ASSERT_EQ(one[0], buffer.sizes[0][i]) << kernel << m << " " << i;
            }
        }
    }
}

// A system reset must reach both modules and undo every field changed here.
TEST_F(ParticleSystemTest, ResetSizeModulesHoldTheFlatCurveOnTheKeyframePath)
{
    ParticleSystem* system = MakeSystem("Sizes");
    SizeModule& size = system->GetSizeModule();
    // Had this curve survived the reset, it would read 0.6 at 0.3 instead of 1.
    SetLinearCurve(size.y, 0.0f, 2.0f);
    size.separateAxes = true;
    system->GetSizeBySpeedModule().range = Vector2f(3.0f, 4.0f);
    system->PostReset();
    for (const MinMaxCurve* c : {&size.curve, &size.y, &size.z, &system->GetSizeBySpeedModule().z})
    {
        EXPECT_EQ(c->GetMode(), kMinMaxCurve);
        EXPECT_EQ(c->GetScalar(), 1.0f);
        // The fast form is left unbuilt, so the value below comes from the keyframes.
        EXPECT_FALSE(c->IsOptimized());
        EXPECT_EQ(c->Evaluate(0.3f, 0.0f), 1.0f);
    }
    EXPECT_FALSE(size.separateAxes);
    // The range goes back to (0, 1) from (3, 4), which shows that the reset covers more than the
    // curves.
    EXPECT_EQ(system->GetSizeBySpeedModule().range.x, 0.0f);
    EXPECT_EQ(system->GetSizeBySpeedModule().range.y, 1.0f);
}
