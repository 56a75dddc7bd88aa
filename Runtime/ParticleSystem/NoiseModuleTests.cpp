// The noise module: its tables, the octave sum and the frequency scale of the derivatives, the
// remap limit, determinism and the per-axis draws, the job ranges on the real workers (also from
// inside a job), the bad quality, the consistency clamps, and the scroll that moves once a step.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/NoiseModule.h"
#include "Runtime/ParticleSystem/ParticleModuleTestSupport.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
float Lane(__m128 v, int l)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[l];
}

// n particles spread over space (negative coordinates too), ages spread over life.
struct NoiseBuffer : ParticleModuleBuffer
{
    // Fills the padded length, not just n, because the jobs load and store whole groups of four. A
    // buffer for 3 particles gets 4 usable entries.
    explicit NoiseBuffer(size_t n) : ParticleModuleBuffer(n)
    {
        const size_t padded = (n + 3) & ~size_t(3);
        for (size_t i = 0; i < padded; ++i)
        {
            // The sine spans -9 to 5 on x, so samples fall on both sides of zero and the floor for
            // negative coordinates is exercised.
            particles.position[0][i] = std::sin(float(i) * 0.37f) * 7.0f - 2.0f;
            particles.position[1][i] = std::cos(float(i) * 0.11f) * 5.0f;
            particles.position[2][i] = float(i % 17) * 0.3f - 2.5f;
            particles.lifetime[i] = float(i % 100);
            // An odd multiplier maps different indices to different 32-bit seeds, so no two
            // particles share their random draws.
            particles.randomSeed[i] = uint32_t(i) * 2654435761u + 7u;
        }
        main.randomSeed = 1234;
    }
    // The module adds to animatedVelocity instead of overwriting it, so a test that runs a buffer
    // again has to zero it first or it would see the sum of both runs.
    void Clear()
    {
        for (auto& axis : particles.animatedVelocity)
            for (size_t i = 0; i < axis.size(); ++i)
                axis[i] = 0.0f;
    }
};

// Starts the workers only if no queue exists and leaves them running, so the tests can use it in
// any order without starting a second queue.
struct JobSystemOnce
{
    JobSystemOnce()
    {
        if (GetJobQueue() == nullptr)
            InitializeJobSystem(4);
    }
};

// CheckConsistency clamps the quality, so a test that wants a value outside 0 to 2 has to store it
// after this call.
NoiseModule MakeModule(int quality, bool separate)
{
    NoiseModule m;
    m.SetEnabled(true);
    m.quality = quality;
    m.separateAxes = separate;
    m.CheckConsistency();
    return m;
}
} // namespace

TEST(NoiseModule, TablesHoldThePermutationTwiceAndTheGradients)
{
    const int32_t begin[8] = {151, 160, 137, 91, 90, 15, 131, 13};
    std::vector<int> seen(256, 0);
    for (int i = 0; i < 256; ++i)
    {
        // Only the first eight entries are compared with literals. The rest are covered by
        // counting: 256 entries that hit each value exactly once can only be a permutation.
        if (i < 8)
        {
            EXPECT_EQ(kNoisePermutation[i], begin[i]);
        }
        EXPECT_EQ(kNoisePermutation[i + 256], kNoisePermutation[i]);
        ++seen[kNoisePermutation[i]];
    }
    for (int count : seen)
        EXPECT_EQ(count, 1) << "a permutation of 0 to 255";
    // Spot checks on the last rows, where a missing or shifted entry would show up.
    EXPECT_FLOAT_EQ(kNoiseGradients2D[7][0], -0.70710677f);
    EXPECT_EQ(kNoiseGradients3D[14][1], -1.0f);
    EXPECT_EQ(kNoiseGradients3D[15][2], -1.0f);
}

TEST(NoiseModule, OneOctaveOrAZeroMultiplierIsTheFirstOctaveAndTheDerivativesScaleWithTheFrequency)
{
    // The lanes mix signs and sizes, including -0.01, which lies just below a cell border, so
    // floor and wrap are tested along with the blends.
    const __m128 a = _mm_setr_ps(-3.7f, 0.25f, 12.9f, -0.01f);
    const __m128 b = _mm_setr_ps(1.5f, -8.2f, 0.7f, 300.3f);
    const __m128 c = _mm_setr_ps(-0.5f, 4.4f, -99.9f, 2.0f);
    const __m128 f = _mm_set1_ps(0.8f);
    const NoiseDerivatives4 base[3] = {NoiseDerivative1D(a, f), NoiseDerivative2D(a, b, f),
                                       NoiseDerivative3D(a, b, c, f)};
    const NoiseDerivatives4 one[3] = {FractalNoiseDerivative(a, 1, 0.8f, 2.0f, 0.5f),
                                      FractalNoiseDerivative(a, b, 1, 0.8f, 2.0f, 0.5f),
                                      FractalNoiseDerivative(a, b, c, 1, 0.8f, 2.0f, 0.5f)};
    // With a multiplier of 0 the further octaves add 0 and the amplitudes still total 1, so the
    // comparison below can ask for exact equality.
    const NoiseDerivatives4 zero[3] = {FractalNoiseDerivative(a, 4, 0.8f, 2.0f, 0.0f),
                                       FractalNoiseDerivative(a, b, 4, 0.8f, 2.0f, 0.0f),
                                       FractalNoiseDerivative(a, b, c, 4, 0.8f, 2.0f, 0.0f)};
    const NoiseDerivatives4 four = FractalNoiseDerivative(a, b, c, 4, 0.8f, 2.0f, 0.5f);
    // Half the coordinates at twice the frequency: the same cells and fractions, twice the slope.
    const __m128 half = _mm_set1_ps(0.5f), f2 = _mm_set1_ps(1.6f);
    // At 1.6 with halved coordinates the product of coordinate and frequency is the same as at
    // 0.8, so only the chain rule factor differs.
    const NoiseDerivatives4 doubled = NoiseDerivative3D(_mm_mul_ps(a, half), _mm_mul_ps(b, half),
                                                        _mm_mul_ps(c, half), f2);
    bool octavesDiffer = false;
    for (int l = 0; l < 4; ++l)
    {
        for (int d = 0; d < 3; ++d)
        {
            EXPECT_EQ(Lane(one[d].d0, l), Lane(base[d].d0, l));
            EXPECT_EQ(Lane(one[d].d1, l), Lane(base[d].d1, l));
            EXPECT_EQ(Lane(zero[d].d0, l), Lane(base[d].d0, l));
            EXPECT_EQ(Lane(zero[d].d1, l), Lane(base[d].d1, l));
        }
        EXPECT_EQ(Lane(base[0].d1, l), 0.0f);
        EXPECT_NEAR(Lane(doubled.d0, l), 2.0f * Lane(base[2].d0, l), 1e-4f);
        EXPECT_NEAR(Lane(doubled.d1, l), 2.0f * Lane(base[2].d1, l), 1e-4f);
        // One lane that differs is enough. This guards against a sum that ignores its further
        // octaves, which the equality checks above would not notice.
        octavesDiffer |= Lane(four.d0, l) != Lane(base[2].d0, l);
    }
    EXPECT_TRUE(octavesDiffer);
}

TEST(NoiseModule, TheDerivativesAreTheGradientOfOneFieldAcrossCellsAndNegativeCoordinates)
{
    // The noise is 0 on every lattice point, so d0 summed along a line between two of them is 0
    // in 1D; in 2D and 3D the derivatives summed around a closed loop crossing cells (negative
    // coordinates included) vanish only if they are the two partials of one field.
    const int steps = 20000;
    const __m128 f = _mm_set1_ps(1.0f);
    double line = 0.0;
    for (int s = 0; s < steps; ++s)
    {
        // Midpoint rule from -3 to 2. Both ends are lattice points at frequency 1, so the integral
        // of the derivative has to come back to 0.
        const float u = -3.0f + 5.0f * (float(s) + 0.5f) / steps;
        line += Lane(NoiseDerivative1D(_mm_set1_ps(u), f).d0, 0) * (5.0 / steps);
    }
    EXPECT_NEAR(line, 0.0, 1e-3);
    // A rectangle from (-2.3, -1.6) to (1.7, 2.2), walked counter-clockwise.
    const float x0 = -2.3f, y0 = -1.6f, x1 = 1.7f, y1 = 2.2f;
    for (int dims = 2; dims <= 3; ++dims)
    {
        double loop = 0.0;
        const auto sample = [&](float x, float y) {
            // The third coordinate stays at 0.37, inside a cell, so the z parts of the gradients
            // take part in the corner values.
            return dims == 2 ? NoiseDerivative2D(_mm_set1_ps(x), _mm_set1_ps(y), f)
                             : NoiseDerivative3D(_mm_set1_ps(x), _mm_set1_ps(y), _mm_set1_ps(0.37f), f);
        };
        for (int s = 0; s < steps; ++s)
        {
            const float a = (float(s) + 0.5f) / steps;
            const double hx = (x1 - x0) / double(steps), hy = (y1 - y0) / double(steps);
            // The bottom and right sides are added and the top and left sides subtracted, which
            // closes the loop. Exchanged derivatives or a forgotten product-rule term would leave
            // a remainder.
            loop += Lane(sample(x0 + a * (x1 - x0), y0).d0, 0) * hx;
            loop += Lane(sample(x1, y0 + a * (y1 - y0)).d1, 0) * hy;
            loop -= Lane(sample(x0 + a * (x1 - x0), y1).d0, 0) * hx;
            loop -= Lane(sample(x0, y0 + a * (y1 - y0)).d1, 0) * hy;
        }
        EXPECT_NEAR(loop, 0.0, 2e-3) << dims;
    }
}

TEST(NoiseModule, TheDefaultRemapLimitsEachComponentToTwiceTheFrequency)
{
    JobSystemOnce jobs;
    for (float frequency : {0.5f, 3.0f})
    {
        NoiseBuffer buffer(64);
        NoiseModule plain = MakeModule(2, false);
        plain.frequency = frequency;
        // Damping would divide by the frequency and hide the limit. With it off and a strength of
        // 1, the velocity is the bare curl that the remap sees.
        plain.damping = false;
        plain.Update(buffer.main, buffer.particles, 0, 64, 0.0f, _mm_set1_ps(0.02f));
        std::vector<Vector3f> raw;
        for (size_t i = 0; i < 64; ++i)
            raw.push_back(buffer.Animated(i));
        buffer.Clear();
        // The copy differs from plain in one switch only, so the raw velocities serve as the
        // reference for the clamp.
        NoiseModule remapped = plain;
        remapped.remapEnabled = true;
        remapped.Update(buffer.main, buffer.particles, 0, 64, 0.0f, _mm_set1_ps(0.02f));
        bool clipped = false;
        for (size_t i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c)
            {
                // The remap covers -2f to 2f, so the limit is 1 at frequency 0.5 and 6 at
                // frequency 3.
                const float v = raw[i][c], limit = 2.0f * frequency;
                clipped |= std::fabs(v) > limit;
                EXPECT_NEAR(buffer.Animated(i)[c], std::fmax(-limit, std::fmin(limit, v)), 1e-3f * frequency);
            }
        // Without a component past the limit, the comparison above would also hold for a remap
        // that does nothing.
        if (frequency == 3.0f)
        {
            EXPECT_TRUE(clipped) << "some component passes the limit at this frequency";
        }
    }
}

TEST(NoiseModule, DampingCancelsTheFrequencyAndEqualSettingsGiveEqualSteadyVelocities)
{
    JobSystemOnce jobs;
    NoiseBuffer a(32), b(32);
    NoiseModule damped = MakeModule(2, false), undamped = MakeModule(2, false), twin = MakeModule(2, false);
    undamped.damping = false;
    damped.Update(a.main, a.particles, 0, 32, 0.0f, _mm_set1_ps(0.02f));
    std::vector<Vector3f> first;
    for (size_t i = 0; i < 32; ++i)
        first.push_back(a.Animated(i));
    undamped.Update(b.main, b.particles, 0, 32, 0.0f, _mm_set1_ps(0.02f));
    // The damped run multiplies by 1 / 0.5 = 2, so the undamped velocity is half of it.
    for (size_t i = 0; i < 32; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(b.Animated(i)[c], first[i][c] * 0.5f, 1e-5f) << "D = 1 / f with f 0.5";
    // Standing still, no scroll: every step gives the same; a second module matches.
    for (int step = 0; step < 3; ++step)
    {
        a.Clear();
        // The time changes between steps, but the strength is constant and the scroll speed 0, so
        // the results must match bit for bit. A random draw carried over from one step to the next
        // would break this.
        damped.Update(a.main, a.particles, 0, 32, 0.02f * float(step), _mm_set1_ps(0.02f));
        b.Clear();
        twin.Update(b.main, b.particles, 0, 32, 0.02f * float(step), _mm_set1_ps(0.02f));
        for (size_t i = 0; i < 32; ++i)
        {
            EXPECT_EQ(a.Animated(i), first[i]);
            EXPECT_EQ(b.Animated(i), first[i]);
        }
    }
    EXPECT_EQ(damped.GetScrollOffset(), 0.0f);
}

TEST(NoiseModule, SeparateAxesTakeXFromTheThirdDrawAndZFromTheFirst)
{
    JobSystemOnce jobs;
    for (int quality : {0, 1, 2})
    {
        NoiseBuffer unit(16), split(16);
        NoiseModule whole = MakeModule(quality, false);
        whole.Update(unit.main, unit.particles, 0, 16, 0.0f, _mm_set1_ps(0.02f));
        NoiseModule separate = MakeModule(quality, true);
        // Strengths between 0 and 1 make the evaluated value equal to the random draw itself, so
        // dividing the work between axes can be read off the velocity.
        for (MinMaxCurve* c : {&separate.strength, &separate.strengthY, &separate.strengthZ})
        {
            c->SetMode(kMinMaxTwoConstants);
            c->GetMinCurve().GetKey(0).value = 0.0f;
            c->GetMaxCurve().GetKey(0).value = 1.0f;
            // The keys were edited directly, so the fast form has to be rebuilt before the module
            // evaluates the curve.
            c->RebuildOptimized();
        }
        separate.Update(split.main, split.particles, 0, 16, 0.0f, _mm_set1_ps(0.02f));
        for (size_t i = 0; i < 16; i += 4)
        {
            ParticleRandom random;
            random.Seed(_mm_add_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(split.particles.randomSeed.data() + i)),
                _mm_set1_epi32(static_cast<int>(kNoiseModuleSeedOffset))));
            // A braced list is evaluated from left to right, so r[0] is certain to hold the first
            // draw and r[2] the third.
            const __m128 r[3] = {random.NextFloat4(), random.NextFloat4(), random.NextFloat4()};
            for (int l = 0; l < 4; ++l)
            {
                const Vector3f full = unit.Animated(i + l), part = split.Animated(i + l);
                // The reference run used strength 1, so the ratio of the two velocities is the
                // draw for that axis.
                EXPECT_NEAR(part.x, full.x * Lane(r[2], l), 1e-4f) << quality;
                EXPECT_NEAR(part.y, full.y * Lane(r[1], l), 1e-4f) << quality;
                EXPECT_NEAR(part.z, full.z * Lane(r[0], l), 1e-4f) << quality;
            }
        }
    }
}

TEST(NoiseModule, JobsAreAtMost500ParticlesInMultiplesOfFour)
{
    const struct
    {
        // 501 splits into 2 jobs of 251, rounded up to 252. For 3 particles the job size of 4
        // exceeds the count, and RunNoiseJobs cuts the range at its end.
        size_t count, jobs, perJob;
    } cases[] = {{1200, 3, 400}, {1000, 2, 500}, {1001, 3, 336}, {501, 2, 252}, {4, 1, 4}, {3, 1, 4}, {10000, 20, 500}};
    for (const auto& c : cases)
    {
        size_t jobs = 0, perJob = 0;
        NoiseModule::GetJobLayout(c.count, jobs, perJob);
        EXPECT_EQ(jobs, c.jobs) << c.count;
        EXPECT_EQ(perJob, c.perJob) << c.count;
        // The last job starts at (jobs - 1) · perJob, which has to lie before the count: for 501
        // that is 252.
        EXPECT_LT((jobs - 1) * perJob, c.count) << "no empty job";
    }
}

TEST(NoiseModule, JobsCoverTheRangeFromItsFirstIndexOnTheWorkersAndFromInsideAJob)
{
    JobSystemOnce jobs;
    ASSERT_GT(GetWorkerThreadCount(), 0);
    // The whole buffer in one call (3 jobs of 400) against the same work group by group.
    NoiseBuffer whole(1200), groups(1200);
    NoiseModule module = MakeModule(2, false);
    module.octaves = 2;
    module.Update(whole.main, whole.particles, 0, 1200, 0.0f, _mm_set1_ps(0.02f));
    // A particle's result depends only on its own data and the module, so splitting the range
    // differently may not change a single bit, and the comparison is exact.
    for (size_t i = 0; i < 1200; i += 4)
        module.Update(groups.main, groups.particles, i, i + 4, 0.0f, _mm_set1_ps(0.02f));
    for (size_t i = 0; i < 1200; ++i)
        ASSERT_EQ(whole.Animated(i), groups.Animated(i)) << i;
    // New particles from index 8: those before stay untouched.
    NoiseBuffer tail(1200);
    // The 1192 particles left make jobs that start at 8, 408 and 808 instead of 0, 400 and 800, so
    // an offset counted from 0 would show.
    module.Update(tail.main, tail.particles, 8, 1200, 0.0f, _mm_set1_ps(0.02f));
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(tail.Animated(i), Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t i = 8; i < 1200; ++i)
        ASSERT_EQ(tail.Animated(i), whole.Animated(i)) << i;
    // The call made from a worker, as the system's update job makes it: the nested wait ends.
    struct Work
    {
        NoiseModule* module;
        NoiseBuffer* buffer;
    };
    NoiseBuffer nested(1200);
    Work work{&module, &nested};
    JobGroupFence fence;
    // The lambda captures nothing, so it can serve as a plain job function; its data arrives
    // through the pointer. work and nested live on this stack until the fence below is passed.
    SubmitJob(fence, [](void* raw) {
        Work& w = *static_cast<Work*>(raw);
        w.module->Update(w.buffer->main, w.buffer->particles, 0, 1200, 0.0f, _mm_set1_ps(0.02f));
    }, &work);
    WaitForFence(fence);
    for (size_t i = 0; i < 1200; ++i)
        ASSERT_EQ(nested.Animated(i), whole.Animated(i)) << i;
}

TEST(NoiseModule, AnOctaveCountPastTheCheckMovesParticlesAsTheMostTheCheckAllows)
{
    // A script stores the count unchanged; equal weights make every further octave show.
    JobSystemOnce jobs;
    NoiseBuffer checked(64), stored(64);
    NoiseModule module = MakeModule(2, false);
    module.octaveMultiplier = 1.0f;
    module.octaveScale = 2.0f;
    // Set after MakeModule, so neither this count nor the 1000 below goes through the clamp, and
    // the limit inside the job is what gets tested.
    module.octaves = kNoiseMaxOctaves;
    module.Update(checked.main, checked.particles, 0, 64, 0.0f, _mm_set1_ps(0.02f));
    module.octaves = 1000;
    module.Update(stored.main, stored.particles, 0, 64, 0.0f, _mm_set1_ps(0.02f));
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(stored.Animated(i), checked.Animated(i)) << i;
}

TEST(NoiseModule, AQualityPastTheCheckLogsAndChangesNoParticle)
{
    JobSystemOnce jobs;
    for (int quality : {3, -1, 7})
    {
        // Created anew for each quality, so a message from an earlier round cannot satisfy the
        // check.
        LogCapture log;
        NoiseBuffer buffer(8);
        NoiseModule module = MakeModule(2, false);
        // Written after MakeModule, whose check would have turned 3 into 2 and -1 into 0 and so
        // hidden the error path.
        module.quality = quality;
        module.Update(buffer.main, buffer.particles, 0, 8, 0.0f, _mm_set1_ps(0.02f));
        EXPECT_TRUE(log.Contains("Unexpected number of dimensions passed to particle noise"));
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(buffer.Animated(i), Vector3f(0.0f, 0.0f, 0.0f));
    }
}

TEST(NoiseModule, CheckConsistencyClampsEachSetting)
{
    // The first six values are stored in the module and the last six are expected back. The rows
    // go below the lower limits, above the upper ones, and inside them, where nothing may change;
    // the scalar tries its upper limit first.
    struct Case
    {
        float frequency, multiplier, scale, scalar;
        int octaves, quality;
        float wantFrequency, wantMultiplier, wantScale, wantScalar;
        int wantOctaves, wantQuality;
    };
    const Case cases[] = {
        {0.0f, -1.0f, 0.5f, 1e9f, 0, -1, 0.0001f, 0.0f, 1.0f, 100000.0f, 1, 0},
        {1e9f, 2.0f, 9.0f, -1e9f, 9, 7, 100000.0f, 1.0f, 4.0f, -100000.0f, 4, 2},
        {0.5f, 0.5f, 2.0f, 3.0f, 2, 1, 0.5f, 0.5f, 2.0f, 3.0f, 2, 1},
    };
    for (const Case& c : cases)
    {
        NoiseModule m;
        m.frequency = c.frequency;
        m.octaveMultiplier = c.multiplier;
        m.octaveScale = c.scale;
        m.octaves = c.octaves;
        m.quality = c.quality;
        // remapZ is the last of the seven curves the check walks, so a loop that stops early would
        // fail here.
        m.remapZ.SetScalar(c.scalar);
        m.CheckConsistency();
        EXPECT_EQ(m.frequency, c.wantFrequency);
        EXPECT_EQ(m.octaveMultiplier, c.wantMultiplier);
        EXPECT_EQ(m.octaveScale, c.wantScale);
        EXPECT_EQ(m.octaves, c.wantOctaves);
        EXPECT_EQ(m.quality, c.wantQuality);
        EXPECT_EQ(m.remapZ.GetScalar(), c.wantScalar);
        EXPECT_TRUE(m.remapZ.IsOptimized());
    }
    float offsets[3];
    NoiseModule::GetAxisOffsets(1234u, offsets);
    for (float o : offsets)
    {
        EXPECT_GE(o, 0.0f);
        // The upper end is included because the largest draw rounds to exactly 1.
        EXPECT_LE(o, 1.0f);
    }
}

class NoiseFrameTest : public ParticleLiveFrameTest
{
protected:
    // Prepares a playing system with a scroll speed of 1, so the offset grows by the length of the
    // step. The high particle limit keeps the emission rate from being cut off.
    ParticleSystem* MakeScrolling(const char* name, float rate)
    {
        ParticleSystem* system = MakeSystem(name);
        system->GetInitialModule().startLifetime.SetScalar(5.0f);
        system->GetInitialModule().maxNumParticles = 100000;
        system->GetEmissionModule().rateOverTime.SetScalar(rate);
        system->GetNoiseModule().SetEnabled(true);
        system->GetNoiseModule().scrollSpeed.SetScalar(1.0f);
        system->Play(false);
        return system;
    }
};

TEST_F(NoiseFrameTest, TheScrollMovesOncePerStepHoweverManyParticlesAreBorn)
{
    ParticleSystem* busy = MakeScrolling("Busy", 5000.0f);
    ParticleSystem* idle = MakeScrolling("Idle", 0.0f);
    // Both systems get one particle by hand, since a rate of 0 would leave the idle one without a
    // particle to process.
    busy->EmitCount(1);
    idle->EmitCount(1);
    for (int i = 0; i < 5; ++i)
        Frame();
    // Confirms that many particles were really born during the five frames; otherwise the two
    // systems would not differ enough for the comparison to mean something.
    EXPECT_GT(busy->GetParticles().array_size(), 300u);
    // Two offsets that never moved would be equal as well, so the scroll must be shown to advance.
    EXPECT_GT(idle->GetNoiseModule().GetScrollOffset(), 0.0f);
    EXPECT_FLOAT_EQ(busy->GetNoiseModule().GetScrollOffset(), idle->GetNoiseModule().GetScrollOffset());
}
