// The captured-frame conversion of a 1280 x 720 frame beside libyuv's ARGBToBGRA on the same
// buffer in the same run: both turn memory order B, G, R, x into x, R, G, B (libyuv writes the
// alpha byte too, we leave it as it was).
#include "Runtime/Audio/VideoCapture.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>

#include <cstdint>
#include <vector>

namespace
{
std::vector<uint8_t> CaptureFrame(int width, int height)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return frame;
}

void BM_ConvertCaptureFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> source = CaptureFrame(width, height);
    std::vector<uint8_t> dest(source.size());
    for (auto _ : state)
    {
        ConvertCaptureFrame(source.data(), width, height, dest.data(), width * 4);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_ConvertCaptureFrame)->Args({1280, 720});

void BM_LibyuvARGBToBGRA(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<uint8_t> source = CaptureFrame(width, height);
    std::vector<uint8_t> dest(source.size());
    for (auto _ : state)
    {
        libyuv::ARGBToBGRA(source.data(), width * 4, dest.data(), width * 4, width, height);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_LibyuvARGBToBGRA)->Args({1280, 720});
} // namespace
