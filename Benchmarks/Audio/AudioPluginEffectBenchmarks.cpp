// The process path of a native pass-through plug-in effect instance on one 1024-frame stereo
// block, beside a plain kit unit (createDSP) doing the same copy, in the same run: both sit on
// top of a unit writing the block in the master group's chain of a non-realtime system, so the
// two differ only by the plug-in layer (the state look-up, the timing refresh and the forward).
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"
#include "Runtime/Audio/AudioPluginEffect.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr unsigned kFrames = 1024;
constexpr int kChannels = 2;

FMOD_RESULT BlockRead(FMOD_DSP_STATE* state, float*, float* out, unsigned length, int, int channels)
{
    void* data = nullptr;
    state->instance->getUserData(&data);
    std::memcpy(out, data, size_t(length) * unsigned(channels) * sizeof(float));
    return FMOD_OK;
}

// The copy both sides make.
FMOD_RESULT PlainCopy(FMOD_DSP_STATE*, float* in, float* out, unsigned length, int, int channels)
{
    std::memcpy(out, in, size_t(length) * unsigned(channels) * sizeof(float));
    return FMOD_OK;
}
int PluginCopy(NimboAudioEffectState*, float* in, float* out, uint32_t length, int, int channels)
{
    std::memcpy(out, in, size_t(length) * unsigned(channels) * sizeof(float));
    return 0;
}

struct Chain
{
    FMOD::System* system = nullptr;
    std::vector<float> block = std::vector<float>(kFrames * kChannels, 0.25f);
    std::vector<float> out = std::vector<float>(kFrames * kChannels);
    AudioPluginEffectHandle handle;

    explicit Chain(bool plugin)
    {
        audiokit::SetNonRealtimeMixing(true);
        FMOD::System_Create(&system);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->setDSPBufferSize(kFrames, 4);
        system->init(32, FMOD_INIT_NORMAL, nullptr);
        FMOD::ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        FMOD_DSP_DESCRIPTION source = {};
        std::strcpy(source.name, "Block");
        source.read = &BlockRead;
        source.userdata = block.data();
        FMOD::DSP* unit = nullptr;
        system->createDSP(&source, &unit);
        master->addDSP(unit, nullptr);
        FMOD::DSP* effect = nullptr;
        if (plugin)
        {
            NimboAudioEffectDefinition definition = {};
            std::memcpy(definition.name, "Pass Through", sizeof("Pass Through"));
            definition.process = &PluginCopy;
            handle.definition = AudioPluginEffectDefinition::Build(definition);
            effect = handle.CreateInstance(system, nullptr, nullptr, nullptr);
        }
        else
        {
            FMOD_DSP_DESCRIPTION plain = {};
            std::strcpy(plain.name, "Copy");
            plain.read = &PlainCopy;
            system->createDSP(&plain, &effect);
        }
        master->addDSP(effect, nullptr);
    }
    ~Chain()
    {
        system->release();
        if (handle.definition != nullptr)
            handle.definition->Release();
        audiokit::SetNonRealtimeMixing(false);
    }
};

void Run(benchmark::State& state, bool plugin)
{
    Chain chain(plugin);
    audiokit::MixBlocks(chain.system, 16, nullptr);
    for (auto _ : state)
    {
        audiokit::MixBlocks(chain.system, 1, chain.out.data());
        benchmark::DoNotOptimize(chain.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kChannels);
}

void BM_AudioPluginEffect_PassThroughInstance(benchmark::State& state)
{
    Run(state, true);
}
void BM_AudioPluginEffect_PlainKitUnit(benchmark::State& state)
{
    Run(state, false);
}
} // namespace

BENCHMARK(BM_AudioPluginEffect_PassThroughInstance);
BENCHMARK(BM_AudioPluginEffect_PlainKitUnit);
