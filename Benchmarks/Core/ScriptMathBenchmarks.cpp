// The math behind the scripts' calls beside GLM 0.9.9.8 over the same inputs: slerp, look and
// from-to rotations, the general inverse, TRS, noise and half conversion; the scripts' random
// draws beside std::minstd_rand; curve evaluation with sequential times (the cache hits) beside
// random times, whose ratio is reported as a counter. The from-to rotation and the inverse are
// also timed beside GLM's in alternating turns in one benchmark, with their ratios as counters.
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Random.h"

#include <benchmark/benchmark.h>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/noise.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <time.h>

namespace
{
// Measures the math on shared sets of inputs, most of it on 256 random values that Get builds once
// and holds in both libraries' types. The benchmarks that use this set fetch it before their timed
// loops. For the from-to rotation and the inverse, Sums also runs each side once, and CheckSums
// stops a row whose totals differ; the same pass functions then serve the separate rows and the
// alternating ratio row. The random-draw and curve benchmarks make their own generators and inputs
// instead.
constexpr int kScriptMathCount = 256;

// Index i holds the same value in both arrays of a pair, so the two sides work on equal numbers.
// The arrays must be filled together.
struct ScriptMathInputs
{
    std::array<Quaternionf, kScriptMathCount> quaternions;
    std::array<glm::quat, kScriptMathCount> glmQuaternions;
    std::array<Vector3f, kScriptMathCount> vectors;
    std::array<glm::vec3, kScriptMathCount> glmVectors;
    std::array<Matrix4x4f, kScriptMathCount> matrices;
    std::array<glm::mat4, kScriptMathCount> glmMatrices;
    std::array<float, kScriptMathCount> floats;
};

const ScriptMathInputs& Get()
{
    // The initialiser runs on the first call only, and the fixed seed gives the same generator
    // sequence in each run.
    static const ScriptMathInputs inputs = [] {
        ScriptMathInputs in;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int i = 0; i < kScriptMathCount; ++i)
        {
            const Vector3f euler(unit(random) * 3.0f, unit(random) * 3.0f, unit(random) * 3.0f);
            in.quaternions[i] = EulerToQuaternion(euler);
            const Quaternionf& q = in.quaternions[i];
            // GLM's constructor takes w first, then x, y and z. Its copy comes from the finished
            // quaternion, not from new draws, which would give the two sides different inputs.
            in.glmQuaternions[i] = glm::quat(q.w, q.x, q.y, q.z);
            in.vectors[i] = Vector3f(unit(random), unit(random), unit(random));
            in.glmVectors[i] = glm::vec3(in.vectors[i].x, in.vectors[i].y, in.vectors[i].z);
            // Translations reach 10 on each axis. The scale factors multiply to 1.5 * 2 * 0.5 =
            // 1.5, the size of the determinant, so the inverse has no singular input to deal with.
            in.matrices[i].SetTRS(in.vectors[i] * 10.0f, q, Vector3f(1.5f, 2.0f, 0.5f));
            // Copied by flat index, which relies on both types numbering their 16 elements in the
            // same column-by-column order.
            for (int e = 0; e < 16; ++e)
                glm::value_ptr(in.glmMatrices[i])[e] = in.matrices[i][e];
            // At most 1000 in size, well below 65504, the largest finite half, so the half
            // conversions meet no overflow.
            in.floats[i] = unit(random) * 1000.0f;
        }
        return in;
    }();
    return inputs;
}

// Sums of every component both sides computed over the inputs, printed beside each time so a
// side that does less is caught; the two sums must agree to single precision.
struct ResultSums
{
    double fromTo = 0.0, glmFromTo = 0.0, inverse = 0.0, glmInverse = 0.0;
};

// Evaluated once, on the first call, over the same neighbouring pairs and matrices that the timed
// passes visit.
const ResultSums& Sums()
{
    static const ResultSums sums = [] {
        const ScriptMathInputs& in = Get();
        ResultSums s;
        for (int i = 0; i + 1 < kScriptMathCount; ++i)
        {
            Quaternionf q;
            FromToQuaternion(in.vectors[i], in.vectors[i + 1], q);
            // q and -q are the same rotation: both sides are summed with w >= 0.
            const double sign = q.w < 0.0f ? -1.0 : 1.0;
            // With the sign applied, (0, 0, -0.6, -0.8) and its negative both add 1.4. Casting q.x
            // first makes the whole sum run in double.
            s.fromTo += sign * (double(q.x) + q.y + q.z + q.w);
            // glm::rotation expects unit vectors, so both are normalised for it, while
            // FromToQuaternion is handed the raw ones. GLMRotationPass does the same, which puts
            // the two normalisations into GLM's time.
            const glm::quat g = glm::rotation(glm::normalize(in.glmVectors[i]), glm::normalize(in.glmVectors[i + 1]));
            const double glmSign = g.w < 0.0f ? -1.0 : 1.0;
            s.glmFromTo += glmSign * (double(g.x) + g.y + g.z + g.w);
        }
        for (int i = 0; i < kScriptMathCount; ++i)
        {
            Matrix4x4f out;
            InvertMatrix4x4Full(in.matrices[i], out);
            const glm::mat4 g = glm::inverse(in.glmMatrices[i]);
            for (int e = 0; e < 16; ++e)
            {
                s.inverse += out[e];
                s.glmInverse += glm::value_ptr(g)[e];
            }
        }
        return s;
    }();
    return sums;
}

// The margin is 1e-4 plus 1e-4 of the peer's sum: a peer sum of 100 allows a difference of 0.0101,
// and one near 0 still allows 0.0001. On false the row is already marked as failed, and the caller
// must return without timing anything.
bool CheckSums(benchmark::State& state, double ours, double peer)
{
    state.counters["sum_ours"] = ours;
    state.counters["sum_peer"] = peer;
    if (std::abs(ours - peer) > 1e-4 * (1.0 + std::abs(peer)))
    {
        state.SkipWithError("ours and the peer computed different results");
        return false;
    }
    return true;
}

// Takes 255 neighbouring pairs at a fixed 0.3, the same pairs and weight as GLM's row, so items
// per second compare directly.
void BM_Slerp(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    for (auto _ : state)
        for (int i = 0; i + 1 < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(Slerp(in.quaternions[i], in.quaternions[i + 1], 0.3f));
    state.SetItemsProcessed(state.iterations() * (kScriptMathCount - 1));
}

void BM_GLMSlerp(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    for (auto _ : state)
        for (int i = 0; i + 1 < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(glm::slerp(in.glmQuaternions[i], in.glmQuaternions[i + 1], 0.3f));
    state.SetItemsProcessed(state.iterations() * (kScriptMathCount - 1));
}

void BM_LookRotation(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
        {
            Quaternionf q;
            // The rotation arrives through the reference argument, so both the return value and q
            // are marked as used.
            benchmark::DoNotOptimize(LookRotationToQuaternion(in.vectors[i], Vector3f(0, 1, 0), q));
            benchmark::DoNotOptimize(q);
        }
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

void BM_GLMQuatLookAt(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    // The direction is normalised inside the loop, so that cost is part of GLM's figure.
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(glm::quatLookAt(glm::normalize(in.glmVectors[i]), glm::vec3(0, 1, 0)));
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

// One pass of each side over the inputs: what the separate benchmarks time, and what the in-run
// ratio below times in turns.
[[gnu::always_inline]] inline void FromToPass(const ScriptMathInputs& in)
{
    for (int i = 0; i + 1 < kScriptMathCount; ++i)
    {
        Quaternionf q;
        FromToQuaternion(in.vectors[i], in.vectors[i + 1], q);
        // Nothing else reads q, so without this the compiler could drop the work of an inlined
        // call.
        benchmark::DoNotOptimize(q);
    }
}

[[gnu::always_inline]] inline void GLMRotationPass(const ScriptMathInputs& in)
{
    for (int i = 0; i + 1 < kScriptMathCount; ++i)
        benchmark::DoNotOptimize(
            glm::rotation(glm::normalize(in.glmVectors[i]), glm::normalize(in.glmVectors[i + 1])));
}

[[gnu::always_inline]] inline void InversePass(const ScriptMathInputs& in)
{
    for (int i = 0; i < kScriptMathCount; ++i)
    {
        Matrix4x4f out;
        benchmark::DoNotOptimize(InvertMatrix4x4Full(in.matrices[i], out));
        benchmark::DoNotOptimize(out);
    }
}

[[gnu::always_inline]] inline void GLMInversePass(const ScriptMathInputs& in)
{
    for (int i = 0; i < kScriptMathCount; ++i)
        benchmark::DoNotOptimize(glm::inverse(in.glmMatrices[i]));
}

void BM_FromToRotation(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    // The first call to Sums does all its work here, ahead of the loop, so none of it is timed.
    if (!CheckSums(state, Sums().fromTo, Sums().glmFromTo))
        return;
    for (auto _ : state)
        FromToPass(in);
    state.SetItemsProcessed(state.iterations() * (kScriptMathCount - 1));
}

void BM_GLMRotation(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    if (!CheckSums(state, Sums().fromTo, Sums().glmFromTo))
        return;
    for (auto _ : state)
        GLMRotationPass(in);
    state.SetItemsProcessed(state.iterations() * (kScriptMathCount - 1));
}

void BM_InverseGeneral(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    if (!CheckSums(state, Sums().inverse, Sums().glmInverse))
        return;
    for (auto _ : state)
        InversePass(in);
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

void BM_GLMInverse(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    if (!CheckSums(state, Sums().inverse, Sums().glmInverse))
        return;
    for (auto _ : state)
        GLMInversePass(in);
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

// Reads the processor time of the calling thread, which leaves out time spent descheduled. Only
// the difference between two calls on the same thread is meaningful. A reading of 2 s and
// 500,000,000 ns gives 2.5.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The from-to and inverse rows in one benchmark: ours and GLM's passes in alternating turns of
// eight passes each (about 40 us), the fastest turn of each side in the thread's own processor
// time, so a slow phase of the machine lands on both sides instead of on one side's repetitions.
void BM_ScriptMath_RatioToGlm(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    // Both calls write sum_ours and sum_peer, so the second pair replaces the first; this is why
    // the two names are erased and all four sums stored again under distinct ones.
    if (!CheckSums(state, Sums().fromTo, Sums().glmFromTo) ||
        !CheckSums(state, Sums().inverse, Sums().glmInverse))
        return;
    // Both rows' sums, each pair under its own name.
    state.counters.erase("sum_ours");
    state.counters.erase("sum_peer");
    state.counters["fromToSum_ours"] = Sums().fromTo;
    state.counters["fromToSum_peer"] = Sums().glmFromTo;
    state.counters["inverseSum_ours"] = Sums().inverse;
    state.counters["inverseSum_peer"] = Sums().glmInverse;
    constexpr int kPassesPerTurn = 8;
    // Fastest turn so far by side: 0 is our from-to, 1 GLM's rotation, 2 our inverse, 3 GLM's
    // inverse. The huge start value lets the first turn win the minimum.
    double seconds[4] = {1e30, 1e30, 1e30, 1e30};
    auto turn = [&](int side, auto pass)
    {
        const double start = ThreadSeconds();
        for (int p = 0; p < kPassesPerTurn; ++p)
            pass(in);
        // Interruptions and cold caches can only lengthen a turn, so the minimum is the steadiest
        // estimate; a mean would carry them along.
        seconds[side] = std::min(seconds[side], ThreadSeconds() - start);
    };
    // Each side gets 500 turns of 8 passes, 4,000 passes per iteration. The two sides of a ratio
    // run directly after one another within a round.
    for (auto _ : state)
        for (int round = 0; round < 500; ++round)
        {
            // Each pass through a closure of its own, so the pass inlines into its turn at
            // every optimisation level (a function pointer would leave an indirect call).
            turn(0, [](const ScriptMathInputs& inputs) { FromToPass(inputs); });
            turn(1, [](const ScriptMathInputs& inputs) { GLMRotationPass(inputs); });
            turn(2, [](const ScriptMathInputs& inputs) { InversePass(inputs); });
            turn(3, [](const ScriptMathInputs& inputs) { GLMInversePass(inputs); });
        }
    // Below 1 means ours is faster: 20 us against 40 us gives 0.5. Both sides of a ratio do the
    // same number of operations per turn, so the raw turn times can be divided directly.
    state.counters["fromToOverGlm"] = seconds[0] / seconds[1];
    state.counters["inverseOverGlm"] = seconds[2] / seconds[3];
    // A from-to turn holds 8 * 255 = 2,040 rotations, so a fastest turn of 20.4 us comes out as 10
    // ns each.
    state.counters["fromTo_ns"] = 1e9 * seconds[0] / (kPassesPerTurn * (kScriptMathCount - 1));
    state.counters["glmRotation_ns"] = 1e9 * seconds[1] / (kPassesPerTurn * (kScriptMathCount - 1));
    // The inverse passes visit all 256 matrices, so the divisor here is 8 * 256 = 2,048.
    state.counters["inverse_ns"] = 1e9 * seconds[2] / (kPassesPerTurn * kScriptMathCount);
    state.counters["glmInverse_ns"] = 1e9 * seconds[3] / (kPassesPerTurn * kScriptMathCount);
}

void BM_TRS(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
        {
            Matrix4x4f m;
            m.SetTRS(in.vectors[i], in.quaternions[i], Vector3f(1.5f, 2.0f, 0.5f));
            benchmark::DoNotOptimize(m);
        }
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

void BM_GLMTRS(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(glm::scale(glm::translate(glm::mat4(1.0f), in.glmVectors[i]) * glm::mat4_cast(in.glmQuaternions[i]),
                                                glm::vec3(1.5f, 2.0f, 0.5f)));
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

void BM_PerlinNoise(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    // Neighbouring floats serve as x and y; the factor 0.01 brings them from within 1000 to within
    // 10 of zero.
    for (auto _ : state)
        for (int i = 0; i + 1 < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(PerlinNoise2D(in.floats[i] * 0.01f, in.floats[i + 1] * 0.01f));
    state.SetItemsProcessed(state.iterations() * (kScriptMathCount - 1));
}

void BM_GLMPerlin(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    // GLM's row evaluates three-dimensional noise with z held at 0, and takes absolute values, so
    // its points lie between 0 and 10.
    for (auto _ : state)
        for (int i = 0; i + 1 < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(glm::perlin(glm::vec3(std::abs(in.floats[i] * 0.01f), std::abs(in.floats[i + 1] * 0.01f), 0.0f)));
    state.SetItemsProcessed(state.iterations() * (kScriptMathCount - 1));
}

void BM_FloatToHalf(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(FloatToHalf(in.floats[i]));
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

void BM_GLMPackHalf(benchmark::State& state)
{
    const ScriptMathInputs& in = Get();
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(glm::packHalf1x16(in.floats[i]));
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

void BM_RandomValue(benchmark::State& state)
{
    // Created and seeded once outside the loop, so the sequence runs on across iterations and each
    // draw starts from the state the last one left.
    Rand random;
    random.SetSeed(42);
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(random.GetFloat());
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

void BM_MinstdRand(benchmark::State& state)
{
    std::minstd_rand random(42);
    // std::minstd_rand yields integers, so the distribution's conversion to a float is timed as
    // part of each draw.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto _ : state)
        for (int i = 0; i < kScriptMathCount; ++i)
            benchmark::DoNotOptimize(unit(random));
    state.SetItemsProcessed(state.iterations() * kScriptMathCount);
}

AnimationCurve MakeCurve()
{
    AnimationCurve curve;
    // One key per unit of time from 0 to 31, with values cycling through 0, 2, 4, 1, 3, so
    // neighbouring keys always differ and no segment is flat.
    for (int k = 0; k < 32; ++k)
        curve.AddKey(Keyframe(static_cast<float>(k), static_cast<float>((k * 7) % 5)));
    // A second loop, so that a key's neighbours are already in the curve when its tangents are
    // smoothed.
    for (int k = 0; k < 32; ++k)
        curve.SmoothTangents(k, 0.0f);
    return curve;
}

// One pass over the times; sequential steps stay in the cached segment most of the time.
double EvaluateSeconds(const AnimationCurve& curve, const std::array<float, 4096>& times)
{
    const auto start = std::chrono::steady_clock::now();
    float sum = 0.0f;
    for (float t : times)
        sum += curve.Evaluate(t);
    // Summing the results and marking the sum as used keeps every Evaluate call alive at the cost
    // of one addition each.
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CurveEvaluateSequentialOverRandom(benchmark::State& state)
{
    const AnimationCurve curve = MakeCurve();
    std::array<float, 4096> sequential, scattered;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> span(0.0f, 31.0f);
    for (size_t i = 0; i < sequential.size(); ++i)
    {
        // Steps of 31 / 4096, about 0.0076, put some 132 samples in a row into each one-unit
        // segment. The last is about 30.99, so both arrays stay within the curve's keys.
        sequential[i] = 31.0f * static_cast<float>(i) / sequential.size();
        scattered[i] = span(random);
    }
    double sequentialSeconds = 0.0, randomSeconds = 0.0;
    for (auto _ : state)
    {
        // Both orders are timed in every iteration on the same curve, so a slow phase of the
        // machine tends to affect both totals.
        sequentialSeconds += EvaluateSeconds(curve, sequential);
        randomSeconds += EvaluateSeconds(curve, scattered);
    }
    // Totals of 30 ms random and 20 ms sequential give 1.5; above 1 means scattered times cost
    // more. A sequential total of zero reports 0 instead of dividing by it.
    state.counters["random_over_sequential"] = sequentialSeconds > 0.0 ? randomSeconds / sequentialSeconds : 0.0;
    // Each iteration evaluates both arrays, 2 * 4,096 = 8,192 calls.
    state.SetItemsProcessed(state.iterations() * 2 * sequential.size());
}
} // namespace

BENCHMARK(BM_Slerp);
BENCHMARK(BM_GLMSlerp);
BENCHMARK(BM_LookRotation);
BENCHMARK(BM_GLMQuatLookAt);
BENCHMARK(BM_FromToRotation);
BENCHMARK(BM_GLMRotation);
BENCHMARK(BM_InverseGeneral);
BENCHMARK(BM_GLMInverse);
// A single iteration is enough because the body repeats its own 500 rounds. More iterations would
// only add turns to the same minimums.
BENCHMARK(BM_ScriptMath_RatioToGlm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TRS);
BENCHMARK(BM_GLMTRS);
BENCHMARK(BM_PerlinNoise);
BENCHMARK(BM_GLMPerlin);
BENCHMARK(BM_FloatToHalf);
BENCHMARK(BM_GLMPackHalf);
BENCHMARK(BM_RandomValue);
BENCHMARK(BM_MinstdRand);
BENCHMARK(BM_CurveEvaluateSequentialOverRandom);
