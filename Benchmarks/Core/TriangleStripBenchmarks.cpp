// Stripping a grid of 10^5 triangles, beside meshoptimizer's stripifier on the same list. The
// "strip_length" counter is the resulting index count (joins included) of each.
#include "Runtime/Core/Math/TriangleStrips.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <vector>

namespace
{
// Builds one index list for a regular grid of quads and times two stripifiers on it, each writing
// to a buffer that outlives its timing loop. Both fetch the same static list before timing starts,
// so building it is not measured. After the loop each reports the length of its last strip beside
// the triangle count.
constexpr unsigned kWidth = 250, kHeight = 200; // 2 × 250 × 200 = 100,000 triangles

const std::vector<uint32_t>& Grid()
{
    static const std::vector<uint32_t> indices = [] {
        std::vector<uint32_t> list;
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x)
            {
                // Rows lie kWidth + 1 = 251 vertices apart: the first cell gives 0, 1, 251 and
                // 252, and its two triangles share the edge from 1 to 251.
                const uint32_t a = y * (kWidth + 1) + x, b = a + 1, c = a + kWidth + 1, d = c + 1;
                list.insert(list.end(), {a, b, c, c, b, d});
            }
        return list;
    }();
    return indices;
}

void StripifyGrid(benchmark::State& state)
{
    const std::vector<uint32_t>& indices = Grid();
    dynamic_array<uint32_t> strip;
    for (auto _ : state)
    {
        if (!StripifyTriangleList(indices.data(), int(indices.size()), strip))
            state.SkipWithError("the grid did not strip");
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["strip_length"] = double(strip.size());
    state.counters["triangles"] = double(indices.size() / 3);
}
BENCHMARK(StripifyGrid)->Unit(benchmark::kMillisecond);

void StripifyGridMeshoptimizer(benchmark::State& state)
{
    const std::vector<uint32_t>& indices = Grid();
    // Sized for the library's worst case on 600,000 indices, so the real strip length is the
    // return value below, not strip.size().
    std::vector<unsigned int> strip(meshopt_stripifyBound(indices.size()));
    size_t length = 0;
    for (auto _ : state)
    {
        // Restart index 0: joined with degenerate triangles, as ours.
        length = meshopt_stripify(strip.data(), indices.data(), indices.size(), (kWidth + 1) * (kHeight + 1), 0);
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["strip_length"] = double(length);
    state.counters["triangles"] = double(indices.size() / 3);
}
BENCHMARK(StripifyGridMeshoptimizer)->Unit(benchmark::kMillisecond);
} // namespace
