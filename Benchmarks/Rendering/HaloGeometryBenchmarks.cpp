// The halo geometry job's body over 1,000 halos in front of a camera (21 vertices of 24 bytes
// each, camera-facing axes, near fade and colour conversion), beside the peer: a plain loop
// writing the same vertex count and bytes into a buffer. Counter: vertices per iteration.
#include "Runtime/Rendering/Halo.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kHaloBenchmarkCount = 1000;

std::vector<HaloEntry> MakeBenchmarkHalos()
{
    std::vector<HaloEntry> halos;
    for (int i = 0; i < kHaloBenchmarkCount; ++i)
        halos.push_back(HaloEntry{Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 5.0f + float(i % 7)),
                                  ColorRGBA32(200, 180, 160, 255), 1.0f + float(i % 3), i + 1, 1u});
    return halos;
}

void BM_HaloGeometryJob(benchmark::State& state)
{
    const std::vector<HaloEntry> halos = MakeBenchmarkHalos();
    std::vector<uint8_t> out(size_t(kHaloBenchmarkCount) * kHaloVertexCount * kHaloVertexStride);
    for (auto _ : state)
    {
        for (int i = 0; i < kHaloBenchmarkCount; ++i)
            WriteHaloVertices(halos[size_t(i)], -halos[size_t(i)].position.z, Vector3f(0.0f, 0.0f, 0.0f), 0, false,
                              out.data() + size_t(i) * kHaloVertexCount * kHaloVertexStride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(kHaloBenchmarkCount * kHaloVertexCount);
    state.SetItemsProcessed(state.iterations() * kHaloBenchmarkCount * kHaloVertexCount);
}
BENCHMARK(BM_HaloGeometryJob);

// Peer: the same vertices, each position, colour and texture coordinate stored as they are.
void BM_HaloGeometryPlainLoopPeer(benchmark::State& state)
{
    const std::vector<HaloEntry> halos = MakeBenchmarkHalos();
    std::vector<uint8_t> out(size_t(kHaloBenchmarkCount) * kHaloVertexCount * kHaloVertexStride);
    for (auto _ : state)
    {
        uint8_t* at = out.data();
        for (const HaloEntry& halo : halos)
            for (int v = 0; v < kHaloVertexCount; ++v)
            {
                const float uv[2] = {float(v) * 0.05f, 0.5f};
                std::memcpy(at, &halo.position, 12);
                std::memcpy(at + 12, &halo.color, 4);
                std::memcpy(at + 16, uv, 8);
                at += kHaloVertexStride;
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(kHaloBenchmarkCount * kHaloVertexCount);
    state.SetItemsProcessed(state.iterations() * kHaloBenchmarkCount * kHaloVertexCount);
}
BENCHMARK(BM_HaloGeometryPlainLoopPeer);
} // namespace
