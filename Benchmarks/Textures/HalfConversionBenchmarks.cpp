// Half-float conversions over 2^20 values: ours (truncating, rounding, and half to float) beside
// Imath's float-to-half (round to nearest even) and half-to-float in the same run. Only the
// half-to-float results can match bit for bit, and the run checks that they do.
#include "Runtime/Textures/Formats/Blitter.h"

#include <Imath/half.h>
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Times each conversion over one fixed input array per direction, so the converters of a direction
// see identical data. The two templates own the timed loops and the output buffers, and the BM_
// functions only supply the converter. The inputs are built on first use, outside the timed loops.
// A separate comparison of both half-to-float converters runs during static initialisation and
// aborts the program on a mismatch.
constexpr size_t kValueCount = size_t(1) << 20;

// Finite floats across the half range and beyond, from a fixed linear congruential sequence.
const std::vector<float>& Floats()
{
    static const std::vector<float> values = []
    {
        std::vector<float> v(kValueCount);
        uint32_t state = 12345;
        for (float& value : v)
        {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float's significand exactly, so unit lies in [0, 1) and value
            // in about -70000 to 70000. The largest finite half is 65504, so some inputs are out
            // of range.
            const float unit = static_cast<float>(state >> 8) / 16777216.0f;
            value = (unit - 0.5f) * 140000.0f;
        }
        return v;
    }();
    return values;
}

const std::vector<uint16_t>& Halves()
{
    static const std::vector<uint16_t> values = []
    {
        std::vector<uint16_t> v(kValueCount);
        // The factor is odd, so multiplying modulo 65536 is a permutation: every half pattern
        // occurs 16 times, in scattered order. Index 1 gives 40503 and index 2 gives 15470.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<uint16_t>(i * 40503u);
        return v;
    }();
    return values;
}

// Each lambda has its own type, so the loop is instantiated per converter and the call can be
// inlined.
template <typename Convert>
void FloatsToHalves(benchmark::State& state, Convert convert)
{
    const std::vector<float>& in = Floats();
    std::vector<uint16_t> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = convert(in[i]);
        // Exposing the buffer and then clobbering memory forces the stores to happen in each
        // iteration.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

template <typename Convert>
void HalvesToFloats(benchmark::State& state, Convert convert)
{
    const std::vector<uint16_t>& in = Halves();
    std::vector<float> out(in.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = convert(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_FloatToHalf(benchmark::State& state)
{
    FloatsToHalves(state, [](float f) { return FloatToHalf(f); });
}
void BM_FloatToHalfRounded(benchmark::State& state)
{
    FloatsToHalves(state, [](float f) { return FloatToHalfRounded(f); });
}
void BM_ImathFloatToHalf(benchmark::State& state)
{
    FloatsToHalves(state, [](float f) { return imath_float_to_half(f); });
}
void BM_HalfToFloat(benchmark::State& state)
{
    HalvesToFloats(state, [](uint16_t h) { return HalfToFloat(h); });
}
void BM_ImathHalfToFloat(benchmark::State& state)
{
    HalvesToFloats(state, [](uint16_t h) { return imath_half_to_float(h); });
}

// Both exact conversions give the same bits for every pattern.
const bool kHalfToFloatMatches = []
{
    // The counter is wider than 16 bits so that it can reach 65536 and end the loop.
    for (uint32_t h = 0; h < 65536; ++h)
    {
        // Comparing bits instead of floats also tells -0 from +0.
        const uint32_t ours = std::bit_cast<uint32_t>(HalfToFloat(static_cast<uint16_t>(h)));
        const uint32_t theirs = std::bit_cast<uint32_t>(imath_half_to_float(static_cast<uint16_t>(h)));
        // An all-ones exponent with a nonzero mantissa is a NaN, whose payload may differ. 0x7C00
        // is infinity and must still match; 0x7C01 is exempt.
        const bool isNaN = (h & 0x7C00) == 0x7C00 && (h & 0x03FF) != 0;
        if (ours != theirs && !isNaN)
        {
            std::fprintf(stderr, "half %04x: ours %08x, Imath %08x\n", h, ours, theirs);
            std::abort();
        }
    }
    return true;
}();
} // namespace

BENCHMARK(BM_FloatToHalf);
BENCHMARK(BM_FloatToHalfRounded);
BENCHMARK(BM_ImathFloatToHalf);
BENCHMARK(BM_HalfToFloat);
BENCHMARK(BM_ImathHalfToFloat);
