// The kit's built-in effects on one 1024-frame stereo block at 48 kHz, beside libsox's effects
// of the same kind on the same block (libsox-dev, a benchmark peer of scripts/install-deps.sh):
// low-pass and high-pass (a two-pole section at 1000 Hz, Q 1), echo (100 ms, decay 0.5), chorus
// (three taps at 40 ms, 0.8 Hz) and reverb (the kit's SFX reverb at its generic room; sox's
// reverb at its defaults). Ours runs through the mixer: a unit writing the block in the master
// group's chain, the effect on top of it (so its figure also carries the block's copies through
// the graph); sox's runs its effect's flow on the block already in its sample type, one effect
// per channel unless the effect takes both. Both count samples per second.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C"
{
#include <sox.h>
}

namespace
{
constexpr unsigned kEffectFrames = 1024;
constexpr int kEffectRate = 48000;
constexpr int kChannels = 2;

// The block both sides take: noise at a quarter of full scale, a different stream per channel.
std::vector<float> NoiseBlock()
{
    std::vector<float> block(kEffectFrames * kChannels);
    unsigned seed = 2463534242u;
    for (float& sample : block)
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        sample = (float(seed % 20001) / 10000.0f - 1.0f) * 0.25f;
    }
    return block;
}

// A unit that writes the block every time it is pulled.
FMOD_RESULT BlockRead(FMOD_DSP_STATE* state, float*, float* out, unsigned length, int, int channels)
{
    void* data = nullptr;
    state->instance->getUserData(&data);
    std::memcpy(out, static_cast<const float*>(data), size_t(length) * unsigned(channels) * sizeof(float));
    return FMOD_OK;
}

struct KitEffect
{
    FMOD::System* system = nullptr;
    std::vector<float> block = NoiseBlock();
    std::vector<float> out = std::vector<float>(kEffectFrames * kChannels);

    KitEffect(FMOD_DSP_TYPE type, std::initializer_list<std::pair<int, float>> parameters)
    {
        audiokit::SetNonRealtimeMixing(true);
        FMOD::System_Create(&system);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->setDSPBufferSize(kEffectFrames, 4);
        system->setSoftwareFormat(kEffectRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
        system->init(32, FMOD_INIT_NORMAL, nullptr);
        FMOD::ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        FMOD_DSP_DESCRIPTION description = {};
        std::strcpy(description.name, "Block");
        description.read = &BlockRead;
        description.userdata = block.data();
        FMOD::DSP* source = nullptr;
        system->createDSP(&description, &source);
        master->addDSP(source, nullptr);
        FMOD::DSP* effect = nullptr;
        system->createDSPByType(type, &effect);
        for (const auto& [index, value] : parameters)
            effect->setParameter(index, value);
        master->addDSP(effect, nullptr);
    }
    ~KitEffect()
    {
        system->release();
        audiokit::SetNonRealtimeMixing(false);
    }
};

void RunKit(benchmark::State& state, FMOD_DSP_TYPE type, std::initializer_list<std::pair<int, float>> parameters)
{
    KitEffect kit(type, parameters);
    audiokit::MixBlocks(kit.system, 64, nullptr); // past the first blocks' set-up
    for (auto _ : state)
    {
        audiokit::MixBlocks(kit.system, 1, kit.out.data());
        benchmark::DoNotOptimize(kit.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEffectFrames * kChannels);
}

struct SoxEffect
{
    std::vector<sox_effect_t*> effects; // one per channel, or one for both
    bool interleaved = false;
    std::vector<sox_sample_t> in;  // interleaved, or channel after channel
    std::vector<sox_sample_t> out;

    SoxEffect(const char* name, std::vector<const char*> arguments)
    {
        static const bool started = sox_init() == SOX_SUCCESS;
        (void)started;
        const sox_effect_handler_t* handler = sox_find_effect(name);
        if (handler == nullptr)
            return;
        interleaved = (handler->flags & SOX_EFF_MCHAN) != 0;
        const int instances = interleaved ? 1 : kChannels;
        for (int c = 0; c < instances; ++c)
        {
            sox_effect_t* effect = sox_create_effect(handler);
            std::vector<char*> argv;
            for (const char* argument : arguments)
                argv.push_back(const_cast<char*>(argument));
            if (sox_effect_options(effect, int(argv.size()), argv.data()) != SOX_SUCCESS)
            {
                free(effect);
                continue;
            }
            sox_signalinfo_t signal = {};
            signal.rate = kEffectRate;
            signal.channels = unsigned(interleaved ? kChannels : 1);
            signal.precision = 32;
            signal.length = SOX_UNKNOWN_LEN;
            effect->in_signal = signal;
            effect->out_signal = signal;
            if (effect->handler.start(effect) != SOX_SUCCESS)
            {
                sox_delete_effect(effect);
                continue;
            }
            effects.push_back(effect);
        }
        const std::vector<float> block = NoiseBlock();
        in.resize(block.size());
        out.resize(block.size());
        for (unsigned i = 0; i < kEffectFrames; ++i)
            for (int c = 0; c < kChannels; ++c)
            {
                const sox_sample_t value = sox_sample_t(double(block[i * kChannels + unsigned(c)]) * 2147483647.0);
                if (interleaved)
                    in[i * kChannels + unsigned(c)] = value;
                else
                    in[size_t(c) * kEffectFrames + i] = value;
            }
    }
    ~SoxEffect()
    {
        for (sox_effect_t* effect : effects)
        {
            effect->handler.stop(effect);
            sox_delete_effect(effect);
        }
    }
    bool Ready() const { return !effects.empty() && effects.size() == size_t(interleaved ? 1 : kChannels); }

    void Flow()
    {
        const size_t perEffect = interleaved ? kEffectFrames * kChannels : kEffectFrames;
        for (size_t e = 0; e < effects.size(); ++e)
        {
            size_t inSamples = perEffect;
            size_t outSamples = perEffect;
            effects[e]->handler.flow(effects[e], in.data() + e * perEffect, out.data() + e * perEffect, &inSamples,
                                     &outSamples);
        }
    }
};

void RunSox(benchmark::State& state, const char* name, std::vector<const char*> arguments)
{
    SoxEffect sox(name, std::move(arguments));
    if (!sox.Ready())
    {
        state.SkipWithError("libsox refused the effect");
        return;
    }
    for (int i = 0; i < 64; ++i)
        sox.Flow();
    for (auto _ : state)
    {
        sox.Flow();
        benchmark::DoNotOptimize(sox.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEffectFrames * kChannels);
}

void KitLowPass(benchmark::State& state)
{
    RunKit(state, FMOD_DSP_TYPE_LOWPASS, {{FMOD_DSP_LOWPASS_CUTOFF, 1000.0f}, {FMOD_DSP_LOWPASS_RESONANCE, 1.0f}});
}
void SoxLowPass(benchmark::State& state)
{
    RunSox(state, "lowpass", {"-2", "1000", "1q"});
}
void KitHighPass(benchmark::State& state)
{
    RunKit(state, FMOD_DSP_TYPE_HIGHPASS, {{FMOD_DSP_HIGHPASS_CUTOFF, 1000.0f}, {FMOD_DSP_HIGHPASS_RESONANCE, 1.0f}});
}
void SoxHighPass(benchmark::State& state)
{
    RunSox(state, "highpass", {"-2", "1000", "1q"});
}
void KitEcho(benchmark::State& state)
{
    RunKit(state, FMOD_DSP_TYPE_ECHO, {{FMOD_DSP_ECHO_DELAY, 100.0f}, {FMOD_DSP_ECHO_DECAYRATIO, 0.5f}});
}
void SoxEcho(benchmark::State& state)
{
    RunSox(state, "echo", {"0.8", "0.8", "100", "0.5"});
}
void KitChorus(benchmark::State& state)
{
    RunKit(state, FMOD_DSP_TYPE_CHORUS, {});
}
void SoxChorus(benchmark::State& state)
{
    RunSox(state, "chorus",
           {"0.5", "0.5", "40", "0.5", "0.8", "2", "-s", "40", "0.5", "0.8", "2", "-s", "40", "0.5", "0.8", "2", "-s"});
}
void KitReverb(benchmark::State& state)
{
    // The generic room (preset 1's values).
    RunKit(state, FMOD_DSP_TYPE_SFXREVERB,
           {{FMOD_DSP_SFXREVERB_ROOM, -1000.0f}, {FMOD_DSP_SFXREVERB_ROOMHF, -100.0f},
            {FMOD_DSP_SFXREVERB_DECAYTIME, 1.49f}, {FMOD_DSP_SFXREVERB_DECAYHFRATIO, 0.83f},
            {FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL, -2602.0f}, {FMOD_DSP_SFXREVERB_REFLECTIONSDELAY, 0.007f},
            {FMOD_DSP_SFXREVERB_REVERBLEVEL, 200.0f}, {FMOD_DSP_SFXREVERB_REVERBDELAY, 0.011f}});
}
void SoxReverb(benchmark::State& state)
{
    RunSox(state, "reverb", {});
}
} // namespace

BENCHMARK(KitLowPass);
BENCHMARK(SoxLowPass);
BENCHMARK(KitHighPass);
BENCHMARK(SoxHighPass);
BENCHMARK(KitEcho);
BENCHMARK(SoxEcho);
BENCHMARK(KitChorus);
BENCHMARK(SoxChorus);
BENCHMARK(KitReverb);
BENCHMARK(SoxReverb);
