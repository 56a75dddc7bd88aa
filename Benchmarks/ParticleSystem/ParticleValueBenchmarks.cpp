// The particle value types beside plain peers, each pair drawing or evaluating the same number of
// values in one run (items per second):
// - ParticleRandom::NextFloat4 beside std::mt19937 with std::uniform_real_distribution<float>;
// - MinMaxCurve::Evaluate4 on its fast path and its curve path, and
//   SegmentedPolynomialCurve::EvaluateIntegrated4, beside a plain loop evaluating the same cubic
//   coefficients one value at a time over the same 4096 inputs;
// - MinMaxGradient::Evaluate4 in mode 1 (a keyed blend gradient) beside a plain loop lerping four
//   float channels per colour between the same keys.
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int kValues = 4096;

std::vector<float> Inputs()
{
    std::vector<float> t(kValues);
    for (int i = 0; i < kValues; ++i)
        t[i] = float((i * 2654435761u) % 10007u) / 10006.0f;
    return t;
}

void BM_ParticleRandomNextFloat4(benchmark::State& state)
{
    ParticleRandom random;
    random.Seed({1u, 2u, 3u, 4u});
    __m128 sum = _mm_setzero_ps();
    for (auto _ : state)
    {
        for (int i = 0; i < kValues / 4; ++i)
            sum = _mm_add_ps(sum, random.NextFloat4());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ParticleRandomNextFloat4);

void BM_Mt19937UniformFloat(benchmark::State& state)
{
    std::mt19937 engine(1u);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; ++i)
            sum += fraction(engine);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Mt19937UniformFloat);

// Three keys from 0 to 1: the fast form's two segments.
AnimationCurve ThreeKeyCurve()
{
    Keyframe keys[3] = {Keyframe(0.0f, 0.5f), Keyframe(0.35f, 2.0f), Keyframe(1.0f, -1.0f)};
    keys[0].outSlope = 3.0f;
    keys[1].inSlope = keys[1].outSlope = -1.0f;
    keys[2].inSlope = 2.0f;
    AnimationCurve curve;
    curve.Assign(keys, keys + 3);
    return curve;
}

void EvaluateCurve(benchmark::State& state, bool optimized)
{
    MinMaxCurve curve;
    curve.GetMaxCurve() = ThreeKeyCurve();
    curve.SetMode(kMinMaxCurve);
    if (optimized)
        curve.SetScalar(1.5f);
    const std::vector<float> t = Inputs();
    std::vector<float> out(kValues);
    const __m128 r = _mm_set1_ps(0.5f);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; i += 4)
            _mm_storeu_ps(out.data() + i, curve.Evaluate4(_mm_loadu_ps(t.data() + i), r));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_MinMaxCurveEvaluate4FastPath(benchmark::State& state)
{
    EvaluateCurve(state, true);
}
BENCHMARK(BM_MinMaxCurveEvaluate4FastPath);

void BM_MinMaxCurveEvaluate4CurvePath(benchmark::State& state)
{
    EvaluateCurve(state, false);
}
BENCHMARK(BM_MinMaxCurveEvaluate4CurvePath);

void BM_SegmentedEvaluateIntegrated4(benchmark::State& state)
{
    SegmentedPolynomialCurve segmented;
    segmented.BuildFromCurve(ThreeKeyCurve(), 1.5f);
    segmented.Integrate();
    const std::vector<float> t = Inputs();
    std::vector<float> out(kValues);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; i += 4)
            _mm_storeu_ps(out.data() + i, segmented.EvaluateIntegrated4(_mm_loadu_ps(t.data() + i)));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_SegmentedEvaluateIntegrated4);

// The peer: the same two cubic segments, one value at a time.
void BM_PlainScalarCubicLoop(benchmark::State& state)
{
    OptimizedPolynomialCurve poly;
    poly.BuildFromCurve(ThreeKeyCurve(), 1.5f);
    const std::vector<float> t = Inputs();
    std::vector<float> out(kValues);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; ++i)
        {
            const bool second = t[i] > poly.timeValue;
            const float* k = poly.segments[second ? 1 : 0];
            const float x = second ? t[i] - poly.timeValue : t[i];
            out[i] = ((k[0] * x + k[1]) * x + k[2]) * x + k[3];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainScalarCubicLoop);

// Four colour keys over the default alpha keys.
Gradient KeyedGradient()
{
    Gradient g;
    const Gradient::ColorKey keys[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f},
                                       {ColorRGBAf(0, 1, 0, 1), 0.3f},
                                       {ColorRGBAf(0, 0, 1, 1), 0.7f},
                                       {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 4);
    return g;
}

void BM_MinMaxGradientEvaluate4Blend(benchmark::State& state)
{
    MinMaxGradient gradient;
    gradient.maxGradient = KeyedGradient();
    gradient.minMaxState = kGradientGradient;
    const std::vector<float> t = Inputs();
    std::vector<uint32_t> out(kValues);
    const __m128 r = _mm_set1_ps(0.5f);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + i), gradient.Evaluate4(_mm_loadu_ps(t.data() + i), r));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_MinMaxGradientEvaluate4Blend);

// The keyed form the colour modules sample at render time, built once per pass.
void BM_OptimizedGradientEvaluateBlend4(benchmark::State& state)
{
    OptimizedGradient keyed;
    keyed.Init(KeyedGradient());
    const std::vector<float> t = Inputs();
    std::vector<uint32_t> out(kValues);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + i), keyed.EvaluateBlend4(_mm_loadu_ps(t.data() + i)));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_OptimizedGradientEvaluateBlend4);

// The peer: per colour, the segment found by a walk over the same keys, four float channels
// lerped and packed to bytes.
void BM_PlainFloatChannelLerpLoop(benchmark::State& state)
{
    const Gradient g = KeyedGradient();
    float times[4];
    float channels[4][4];
    for (int k = 0; k < 4; ++k)
    {
        times[k] = g.m_ColorTimes[k] / 65535.0f;
        channels[k][0] = g.m_Keys[k].r;
        channels[k][1] = g.m_Keys[k].g;
        channels[k][2] = g.m_Keys[k].b;
        channels[k][3] = 255.0f;
    }
    const std::vector<float> t = Inputs();
    std::vector<uint32_t> out(kValues);
    for (auto _ : state)
    {
        for (int i = 0; i < kValues; ++i)
        {
            int k = 1;
            while (k < 3 && t[i] > times[k])
                ++k;
            const float f = (t[i] - times[k - 1]) / (times[k] - times[k - 1]);
            uint32_t packed = 0;
            for (int c = 0; c < 4; ++c)
                packed |= uint32_t(channels[k - 1][c] + (channels[k][c] - channels[k - 1][c]) * f) << (8 * c);
            out[i] = packed;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_PlainFloatChannelLerpLoop);
} // namespace
