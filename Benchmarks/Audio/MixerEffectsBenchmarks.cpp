// The mixer's level math and its Duck Volume compressor beside their peers in the same run:
// FastPow and MixerDecibelToLinear beside libm's powf over the same 1,000,000 inputs (a plain
// loop summing the results), and Duck Volume's process beside libsox's compand effect
// (libsox-dev, through its public effect API) on the same 1024-frame stereo noise block, both
// detecting from the signal itself with the same attack, release and threshold. Each prints the
// sum of what it computed, so the pairs can be seen to do the same work.
#include "Runtime/Audio/mixer/audiomixerruntime/MixerEffects.h"

#include <benchmark/benchmark.h>
#include <sox.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mixereffectsbench
{
constexpr size_t kInputs = 1000000;
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;
constexpr unsigned kRate = 48000;

// Exponents of 10 for -80..+20 dB (x 0.05), the mixer's range.
const std::vector<float>& Exponents()
{
    static const std::vector<float> values = []
    {
        std::vector<float> made(kInputs);
        uint32_t seed = 12345;
        for (float& value : made)
        {
            seed = seed * 1664525u + 1013904223u;
            value = (-80.0f + 100.0f * float(seed >> 8) / float(1u << 24)) * 0.05f;
        }
        return made;
    }();
    return values;
}

void PowfOverInputs(benchmark::State& state)
{
    const std::vector<float>& inputs = Exponents();
    float sum = 0.0f;
    for (auto _ : state)
    {
        sum = 0.0f;
        for (float e : inputs)
            sum += powf(10.0f, e);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kInputs));
}

void FastPowOverInputs(benchmark::State& state)
{
    const std::vector<float>& inputs = Exponents();
    float sum = 0.0f;
    for (auto _ : state)
    {
        sum = 0.0f;
        for (float e : inputs)
            sum += FastPow(10.0f, e);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kInputs));
}

void DecibelToLinearOverInputs(benchmark::State& state)
{
    const std::vector<float>& inputs = Exponents();
    float sum = 0.0f;
    for (auto _ : state)
    {
        sum = 0.0f;
        for (float e : inputs)
            sum += MixerDecibelToLinear(e * 20.0f);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["sum"] = sum;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kInputs));
}

std::vector<float> NoiseBlock()
{
    std::vector<float> block(size_t(kFrames) * kChannels);
    uint32_t seed = 777;
    for (float& sample : block)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = 0.9f * (float(seed >> 8) / float(1u << 23) - 1.0f);
    }
    return block;
}

void DuckVolumeBlock(benchmark::State& state)
{
    NimboAudioEffectState effect{};
    effect.samplerate = kRate;
    DuckVolumeCreate(&effect);
    for (auto [index, value] : {std::pair{kDuckThreshold, -10.0f}, {kDuckRatio, 2.0f}, {kDuckAttackTime, 0.1f},
                                {kDuckReleaseTime, 0.3f}, {kDuckMakeUpGain, 0.0f}, {kDuckKnee, 10.0f},
                                {kDuckSidechainMix, 0.0f}})
        DuckVolumeSetFloatParameter(&effect, index, value);
    std::vector<float> in = NoiseBlock(), out(in.size());
    for (auto _ : state)
    {
        DuckVolumeProcess(&effect, in.data(), out.data(), kFrames, kChannels, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    double sum = 0.0;
    for (float sample : out)
        sum += std::fabs(sample);
    state.counters["sum"] = sum;
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kChannels);
    DuckVolumeRelease(&effect);
}

void SoxCompandBlock(benchmark::State& state)
{
    static const bool started = sox_init() == SOX_SUCCESS;
    const sox_effect_handler_t* handler = started ? sox_find_effect("compand") : nullptr;
    if (handler == nullptr)
    {
        state.SkipWithError("libsox has no compand");
        return;
    }
    sox_effect_t* effect = sox_create_effect(handler);
    // Attack and release per channel, a 2:1 curve above -10 dB with a 10 dB soft knee.
    char attackRelease[] = "0.1,0.3";
    char curve[] = "10:-80,-80,-10,-10,0,-5";
    char* argv[] = {attackRelease, curve};
    sox_signalinfo_t signal = {};
    signal.rate = kRate;
    signal.channels = kChannels;
    signal.precision = 32;
    signal.length = SOX_UNKNOWN_LEN;
    effect->in_signal = signal;
    effect->out_signal = signal;
    if (sox_effect_options(effect, 2, argv) != SOX_SUCCESS || effect->handler.start(effect) != SOX_SUCCESS)
    {
        state.SkipWithError("libsox refused compand's options");
        free(effect);
        return;
    }
    const std::vector<float> block = NoiseBlock();
    std::vector<sox_sample_t> in(block.size()), out(block.size());
    for (size_t i = 0; i < block.size(); ++i)
        in[i] = sox_sample_t(double(block[i]) * 2147483647.0);
    for (auto _ : state)
    {
        size_t inSamples = in.size(), outSamples = out.size();
        effect->handler.flow(effect, in.data(), out.data(), &inSamples, &outSamples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    double sum = 0.0;
    for (sox_sample_t sample : out)
        sum += std::fabs(double(sample) / 2147483647.0);
    state.counters["sum"] = sum;
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kChannels);
    effect->handler.stop(effect);
    sox_delete_effect(effect);
}
} // namespace mixereffectsbench

using namespace mixereffectsbench;
BENCHMARK(PowfOverInputs);
BENCHMARK(FastPowOverInputs);
BENCHMARK(DecibelToLinearOverInputs);
BENCHMARK(DuckVolumeBlock);
BENCHMARK(SoxCompandBlock);
