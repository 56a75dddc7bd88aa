// Vertex format conversion beside Imath's half (which rounds to nearest where ours truncates, so
// only the speed compares), and a channel copy into the two-stream skinned layout beside a memcpy
// of the same bytes. 65,536 vertices each.
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexData/VertexFormatConversion.h"

#include <Imath/half.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Times three-component conversion from float to half and back, each direction once through
// ConvertVertexChannel and once through Imath, then a channel copy against a plain memcpy. Floats
// makes the numbers and Halves derives the half input from them, so both rivals in a direction
// read identical data. The buffers are built before the timed loop, and every benchmark reports
// vertices through SetCounters.
constexpr uint32_t kVertexDataVertices = 65536;
constexpr int kComponents = 3;

std::vector<float> Floats()
{
    std::vector<float> values(kVertexDataVertices * kComponents);
    // Cycles through 2,001 values from -370 to about 370: index 0 gives -370, index 1 gives
    // -369.63, and index 2001 starts again at -370. All lie well inside the half range of 65504
    // either way, so no conversion overflows to infinity.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 2001) * 0.37f - 370.0f;
    return values;
}

std::vector<uint16_t> Halves()
{
    const std::vector<float> floats = Floats();
    std::vector<uint16_t> halves(floats.size());
    // Imath makes the input for both half-to-float benchmarks, so the truncation in
    // ConvertVertexChannel does not affect what they read.
    for (size_t i = 0; i < floats.size(); ++i)
        halves[i] = Imath::half(floats[i]).bits();
    return halves;
}

void SetCounters(benchmark::State& state)
{
    // An item is a whole vertex, not a component: one iteration counts 65,536 items though a
    // conversion handles 196,608 numbers.
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexDataVertices);
}

void BM_ConvertVertexChannel_FloatToHalf(benchmark::State& state)
{
    const std::vector<float> source = Floats();
    std::vector<uint16_t> dest(source.size());
    for (auto _ : state)
    {
        // The strides are in bytes: three 4-byte floats make 12 and three 2-byte halves make 6, so
        // both arrays are tightly packed. A change to kComponents has to change these literals
        // too.
        ConvertVertexChannel(kChannelFormatFloat, kChannelFormatFloat16, kVertexDataVertices,
                             reinterpret_cast<const uint8_t*>(source.data()), 12, 3,
                             reinterpret_cast<uint8_t*>(dest.data()), 6, 3, 0.0f);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_ConvertVertexChannel_FloatToHalf);

void BM_ImathHalf_FloatToHalf(benchmark::State& state)
{
    const std::vector<float> source = Floats();
    std::vector<uint16_t> dest(source.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < source.size(); ++i)
            dest[i] = Imath::half(source[i]).bits();
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_ImathHalf_FloatToHalf);

void BM_ConvertVertexChannel_HalfToFloat(benchmark::State& state)
{
    const std::vector<uint16_t> source = Halves();
    std::vector<float> dest(source.size());
    for (auto _ : state)
    {
        ConvertVertexChannel(kChannelFormatFloat16, kChannelFormatFloat, kVertexDataVertices,
                             reinterpret_cast<const uint8_t*>(source.data()), 6, 3,
                             reinterpret_cast<uint8_t*>(dest.data()), 12, 3, 0.0f);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_ConvertVertexChannel_HalfToFloat);

void BM_ImathHalf_HalfToFloat(benchmark::State& state)
{
    const std::vector<uint16_t> source = Halves();
    std::vector<float> dest(source.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < source.size(); ++i)
        {
            Imath::half h;
            // The input is a bit pattern, so setBits has to load it: 0x3C00 means 1.0, while
            // building a half from the integer would convert the number 15360.
            h.setBits(source[i]);
            dest[i] = float(h);
        }
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_ImathHalf_HalfToFloat);

// Position, normal and one texture coordinate: 32 bytes in one stream.
constexpr uint32_t kCopiedChannels =
    1u << kShaderChannelVertex | 1u << kShaderChannelNormal | 1u << kShaderChannelTexCoord0;

void BM_CopyChannels_OneStreamToSkinnedLayout(benchmark::State& state)
{
    VertexData source, dest;
    source.Resize(kVertexDataVertices, kCopiedChannels, 0, kSingleStreamLayout, kDefaultVertexChannelFormats);
    dest.Resize(kVertexDataVertices, kCopiedChannels, 0, kSkinnedStreamLayout, kDefaultVertexChannelFormats);
    std::memset(source.GetDataPtr(), 0x3F, source.GetDataSize());
    for (auto _ : state)
    {
        CopyVertexDataChannels(kVertexDataVertices, kCopiedChannels, source, dest);
        benchmark::DoNotOptimize(dest.GetDataPtr());
        benchmark::ClobberMemory();
    }
    // The size is read before Deallocate releases the storage.
    state.SetBytesProcessed(int64_t(state.iterations()) * source.GetDataSize());
    SetCounters(state);
    source.Deallocate();
    dest.Deallocate();
}
BENCHMARK(BM_CopyChannels_OneStreamToSkinnedLayout);

void BM_Memcpy_SameBytes(benchmark::State& state)
{
    // dest takes its size from source, so source must stay first in this declaration. 65,536
    // vertices of 32 bytes make 2,097,152 bytes.
    std::vector<uint8_t> source(size_t(kVertexDataVertices) * 32, 0x3F), dest(source.size());
    for (auto _ : state)
    {
        std::memcpy(dest.data(), source.data(), source.size());
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.size());
    SetCounters(state);
}
BENCHMARK(BM_Memcpy_SameBytes);
} // namespace
