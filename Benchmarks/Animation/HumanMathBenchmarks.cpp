// The humanoid math primitives over 1,000,000 values: the quaternion product beside the core's
// Quaternionf product, xform composition, and the fixed polynomial sine, cosine and two-argument
// arctangent beside libm's sinf, cosf and atan2f. The ratio benchmark takes the fastest of
// interleaved rounds of each and reports each polynomial's time against libm's (goal: below 1).
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
// The length of each input array and the bound of each loop here, which index the arrays without
// checks: GetInputs must push exactly this many entries into each one. It is also the item count
// behind the reported rates.
constexpr size_t kCount = 1000000;

struct Inputs
{
    std::vector<float> angles, ys, xs;
    std::vector<float4> a, b;
    std::vector<Quaternionf> qa, qb;
    std::vector<xform> parents, children;
};

// The inputs are built once, on the first call, and later calls return the same object, so
// competing loops read identical values. The first call is costly, so a benchmark makes it before
// its timed loop.
const Inputs& GetInputs()
{
    static const Inputs inputs = []
    {
        Inputs in;
        uint32_t seed = 12345;
        // A linear congruential step that relies on unsigned wraparound at 32 bits. The upper 24
        // bits convert to float exactly and are scaled into [-1, 1): seed >> 8 equal to 12582912
        // gives 0.75, then 0.5. The fixed seed repeats the same sequence in each run.
        auto next = [&]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
        };
        for (size_t i = 0; i < kCount; ++i)
        {
            // Angles lie in [-20, 20), more than six full turns in all, so the sines and cosines
            // are not measured on one period alone.
            in.angles.push_back(next() * 20.0f);
            in.ys.push_back(next());
            in.xs.push_back(next());
            // C++ leaves the order of these four argument calls open, so which draw lands in which
            // component may differ between compilers.
            in.a.push_back(Normalize(float4(next(), next(), next(), next())));
            in.b.push_back(Normalize(float4(next(), next(), next(), next())));
            // Copies the components just normalised, so the core product multiplies the same
            // operands as QuatMul.
            in.qa.push_back(Quaternionf(in.a.back().x, in.a.back().y, in.a.back().z, in.a.back().w));
            in.qb.push_back(Quaternionf(in.b.back().x, in.b.back().y, in.b.back().z, in.b.back().w));
            xform p, c;
            p.t = float3(next(), next(), next());
            p.q = in.a.back();
            // The x scale stays in [0.5, 1.5), so it is never zero or negative.
            p.s = float3(1.0f + 0.5f * next(), 1.0f, 1.0f);
            c.t = float3(next(), next(), next());
            c.q = in.b.back();
            in.parents.push_back(p);
            in.children.push_back(c);
        }
        return in;
    }();
    return inputs;
}

// The functor's type is a template parameter, which lets the compiler inline each lambda into its
// own loop. Adding up the results makes the returned sum depend on every call.
template <typename F>
float SumOver(const std::vector<float>& values, F f)
{
    float sum = 0.0f;
    for (float v : values)
        sum += f(v);
    return sum;
}

// These runners share the signature float(), which both the macro below and the function pointers
// in Pair need.
float RunPolySin() { return SumOver(GetInputs().angles, [](float a) { return PolySin(a); }); }
float RunLibmSin() { return SumOver(GetInputs().angles, [](float a) { return sinf(a); }); }
float RunPolyCos() { return SumOver(GetInputs().angles, [](float a) { return PolyCos(a); }); }
float RunLibmCos() { return SumOver(GetInputs().angles, [](float a) { return cosf(a); }); }
// Takes two arrays in step, which SumOver cannot do; y comes first, as in atan2f.
float RunPolyAtan2()
{
    const Inputs& in = GetInputs();
    float sum = 0.0f;
    for (size_t i = 0; i < kCount; ++i)
        sum += PolyAtan2(in.ys[i], in.xs[i]);
    return sum;
}
float RunLibmAtan2()
{
    const Inputs& in = GetInputs();
    float sum = 0.0f;
    for (size_t i = 0; i < kCount; ++i)
        sum += atan2f(in.ys[i], in.xs[i]);
    return sum;
}

// Defines and registers one benchmark per runner. GetInputs is called ahead of the loop so that
// building the arrays is not timed, and DoNotOptimize keeps the otherwise unused sum alive. The
// closing semicolon comes from the place of use.
#define TIMED_BENCHMARK(name, run)                                                                                      \
    void name(benchmark::State& state)                                                                                 \
    {                                                                                                                  \
        GetInputs();                                                                                                   \
        for (auto _ : state)                                                                                           \
            benchmark::DoNotOptimize(run());                                                                           \
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));                                   \
    }                                                                                                                  \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)

TIMED_BENCHMARK(BM_HumanMath_PolySin, RunPolySin);
TIMED_BENCHMARK(BM_HumanMath_LibmSinf, RunLibmSin);
TIMED_BENCHMARK(BM_HumanMath_PolyCos, RunPolyCos);
TIMED_BENCHMARK(BM_HumanMath_LibmCosf, RunLibmCos);
TIMED_BENCHMARK(BM_HumanMath_PolyAtan2, RunPolyAtan2);
TIMED_BENCHMARK(BM_HumanMath_LibmAtan2f, RunLibmAtan2);

void BM_HumanMath_QuatMul(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    // Allocated once before the loop, so the timing covers the products and their stores but no
    // allocation.
    std::vector<float4> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            out[i] = QuatMul(in.a[i], in.b[i]);
        // Passing the pointer out makes the array visible outside the loop, so the stores count as
        // used.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_HumanMath_QuatMul)->Unit(benchmark::kMillisecond);

void BM_HumanMath_CoreQuaternionfProduct(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<Quaternionf> out(kCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kCount; ++i)
            out[i] = in.qa[i] * in.qb[i];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_HumanMath_CoreQuaternionfProduct)->Unit(benchmark::kMillisecond);

void BM_HumanMath_XFormMul(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<xform> out(kCount);
    for (auto _ : state)
    {
        // The parent is the left operand and the child the right.
        for (size_t i = 0; i < kCount; ++i)
            out[i] = XFormMul(in.parents[i], in.children[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_HumanMath_XFormMul)->Unit(benchmark::kMillisecond);

// The fastest of interleaved rounds of each pair (thread processor time, so preempted rounds do
// not count), as ratios to libm.
void BM_HumanMath_PolynomialsOverLibm(benchmark::State& state)
{
    // Builds the inputs before timing starts; otherwise the first PolySin round would include that
    // work.
    GetInputs();
    auto now = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    auto seconds = [&](float (*run)())
    {
        const double start = now();
        // The result is consumed before the clock is read again, which keeps the work between the
        // two readings. The call through a pointer happens once per million values, so its cost
        // hardly shows.
        benchmark::DoNotOptimize(run());
        return now() - start;
    };
    struct Pair
    {
        const char* name;
        float (*poly)();
        float (*libm)();
        // Starts above any real time, so the first round replaces it; the table below sets only
        // the first three members.
        double polyBest = 1e30, libmBest = 1e30;
    };
    Pair pairs[] = {{"sin", RunPolySin, RunLibmSin}, {"cos", RunPolyCos, RunLibmCos}, {"atan2", RunPolyAtan2, RunLibmAtan2}};
    for (auto _ : state)
        for (int round = 0; round < 10; ++round)
            for (Pair& pair : pairs)
            {
                // The two sides run back to back in each round, so a slow spell tends to touch
                // both. The loop takes each pair by reference, so the minimum is kept in the table
                // across rounds.
                pair.polyBest = std::min(pair.polyBest, seconds(pair.poly));
                pair.libmBest = std::min(pair.libmBest, seconds(pair.libm));
            }
    for (const Pair& pair : pairs)
    {
        // For example, 4 ms against 8 ms gives sinPolyOverLibm = 0.5. The ratio is only reported;
        // nothing fails when it is above 1.
        state.counters[std::string(pair.name) + "PolyOverLibm"] = pair.polyBest / pair.libmBest;
    }
}
// One iteration is enough, as it already holds ten rounds of all three pairs.
BENCHMARK(BM_HumanMath_PolynomialsOverLibm)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
