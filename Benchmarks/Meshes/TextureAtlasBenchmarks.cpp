// The atlas packer's placement step beside stb_rect_pack on the same random rectangles (4 to 256
// pixels a side) and the same 2048 maximum. Fill is the placed area over the bounding box of what
// was placed, the same measure for both; "atlasFill" is ours over the atlas size it chose. stb
// packs into the whole 2048 x 2048 target and leaves out what does not fit ("placed" counts
// them); ours shrinks every rectangle until all fit.
#include "Runtime/Meshes/TextureAtlas.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kMaximum = 2048;

struct Size
{
    int width, height;
};

std::vector<Size> RandomSizes(int count)
{
    std::mt19937 random(1234u + static_cast<unsigned>(count));
    std::uniform_int_distribution<int> side(4, 256);
    std::vector<Size> sizes(static_cast<size_t>(count));
    for (Size& size : sizes)
        size = {side(random), side(random)};
    return sizes;
}

void BM_AtlasPlacement(benchmark::State& state)
{
    const std::vector<Size> sizes = RandomSizes(static_cast<int>(state.range(0)));
    const int count = static_cast<int>(sizes.size());
    std::vector<AtlasPlacement> placements(sizes.size());
    std::vector<int> order(sizes.size());
    int width = 0, height = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            placements[i] = AtlasPlacement{};
            placements[i].width = sizes[i].width;
            placements[i].height = sizes[i].height;
            order[i] = i;
        }
        // The sort by area is part of the packer's work, as stb sorts by height inside its call.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return int64_t(placements[a].width) * placements[a].height >
                   int64_t(placements[b].width) * placements[b].height;
        });
        bool alignTo4 = false;
        if (!PlaceAtlasRectangles(placements.data(), order.data(), count, kMaximum, 0, alignTo4, width, height))
            state.SkipWithError("the rectangles were not placed");
        benchmark::DoNotOptimize(placements.data());
    }
    double area = 0;
    float right = 0, top = 0;
    for (const AtlasPlacement& p : placements)
    {
        area += double(p.width) * p.height;
        right = std::max(right, p.x + p.width);
        top = std::max(top, p.y + p.height);
    }
    state.counters["fill"] = area / (double(right) * top);
    state.counters["atlasFill"] = area / (double(width) * height);
    state.counters["placed"] = count;
}

void BM_StbRectPack(benchmark::State& state)
{
    const std::vector<Size> sizes = RandomSizes(static_cast<int>(state.range(0)));
    std::vector<stbrp_rect> rects(sizes.size());
    std::vector<stbrp_node> nodes(kMaximum);
    for (auto _ : state)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            rects[i] = stbrp_rect{};
            rects[i].id = static_cast<int>(i);
            rects[i].w = sizes[i].width;
            rects[i].h = sizes[i].height;
        }
        stbrp_context context;
        stbrp_init_target(&context, kMaximum, kMaximum, nodes.data(), static_cast<int>(nodes.size()));
        stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
        benchmark::DoNotOptimize(rects.data());
    }
    double area = 0;
    int right = 0, top = 0, placed = 0;
    for (const stbrp_rect& r : rects)
        if (r.was_packed)
        {
            area += double(r.w) * r.h;
            right = std::max(right, r.x + r.w);
            top = std::max(top, r.y + r.h);
            ++placed;
        }
    state.counters["fill"] = area / (double(right) * top);
    state.counters["placed"] = placed;
}

BENCHMARK(BM_AtlasPlacement)->Name("TextureAtlas/Ours")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbRectPack)->Name("TextureAtlas/StbRectPack")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
