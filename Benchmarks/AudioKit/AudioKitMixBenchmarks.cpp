// Mixing one 1024-frame stereo block at 48 kHz: our kit through the master group and the audio
// manager's four-group tree with 32 generator units, beside OpenAL Soft rendering 32 playing
// sources of the same block on its loopback device (HRTF off), at unit pitch and at the pitches of
// the channel benchmark's 32 real channels. Both run on the caller's thread.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace
{
constexpr unsigned kMixFrames = 1024;
constexpr int kMixRate = 48000;
constexpr int kSources = 32;

// One second of a mono sine of a source's own frequency: what both sides play.
std::vector<float> SineSecond(int source)
{
    std::vector<float> wave(kMixRate);
    const double step = 2.0 * 3.141592653589793 * (110.0 + 20.0 * source) / kMixRate;
    for (int s = 0; s < kMixRate; ++s)
        wave[size_t(s)] = 0.05f * float(std::sin(step * s));
    return wave;
}

// A generator unit: plays its second of sine in a loop on every channel, as a source plays its
// buffer.
struct Generator
{
    std::vector<float> wave;
    unsigned position = 0;
};

FMOD_RESULT GeneratorRead(FMOD_DSP_STATE* state, float*, float* out, unsigned length, int, int channels)
{
    void* data = nullptr;
    state->instance->getUserData(&data);
    Generator& generator = *static_cast<Generator*>(data);
    const unsigned size = unsigned(generator.wave.size());
    unsigned done = 0;
    while (done < length)
    {
        // A run up to the end of the wave or of the block, then round to the start.
        const unsigned run = std::min(length - done, size - generator.position);
        const float* from = generator.wave.data() + generator.position;
        float* to = out + size_t(done) * unsigned(channels);
        if (channels == 2)
        {
            unsigned i = 0;
            for (; i + 4 <= run; i += 4)
            {
                const __m128 mono = _mm_loadu_ps(from + i);
                _mm_storeu_ps(to + 2 * i, _mm_unpacklo_ps(mono, mono));
                _mm_storeu_ps(to + 2 * i + 4, _mm_unpackhi_ps(mono, mono));
            }
            for (; i < run; ++i)
                to[2 * i] = to[2 * i + 1] = from[i];
        }
        else
            for (unsigned i = 0; i < run; ++i)
                for (int c = 0; c < channels; ++c)
                    to[i * unsigned(channels) + unsigned(c)] = from[i];
        done += run;
        generator.position = (generator.position + run) % size;
    }
    return FMOD_OK;
}

void BM_AudioKit_MixBlock32Generators(benchmark::State& state)
{
    audiokit::SetNonRealtimeMixing(true);
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setDSPBufferSize(kMixFrames, 4);
    system->setSoftwareFormat(kMixRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    if (system->init(kSources, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        state.SkipWithError("the kit did not initialize");
        return;
    }
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    FMOD::ChannelGroup* groups[4];
    const char* names[4] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
    for (int i = 0; i < 4; ++i)
        system->createChannelGroup(names[i], &groups[i]);
    master->addGroup(groups[0]);
    groups[0]->addGroup(groups[1]);
    master->addGroup(groups[2]);
    groups[2]->addGroup(groups[3]);
    groups[1]->setVolume(0.8f);
    groups[3]->setVolume(0.8f);
    std::vector<Generator> generators(kSources);
    for (int i = 0; i < kSources; ++i)
    {
        generators[size_t(i)].wave = SineSecond(i);
        FMOD_DSP_DESCRIPTION description = {};
        std::strcpy(description.name, "Generator");
        description.read = &GeneratorRead;
        description.userdata = &generators[size_t(i)];
        FMOD::DSP* dsp = nullptr;
        system->createDSP(&description, &dsp);
        // Each group's head mixes its generators as it would mix its channels.
        FMOD::DSP* head = nullptr;
        groups[i % 4]->getDSPHead(&head);
        head->addInput(dsp, nullptr);
    }
    std::vector<float> block(kMixFrames * 2);
    for (auto _ : state)
    {
        audiokit::MixBlocks(system, 1, block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kMixFrames);
    system->release();
    audiokit::SetNonRealtimeMixing(false);
}
BENCHMARK(BM_AudioKit_MixBlock32Generators);

// The 32 sources at unit pitch (OpenAL's copy without resampling), or, pitched, at the pitches the
// kit's 32 real channels of 512 play at (0.9 + 0.0004 i for i = 480..511) through OpenAL's linear
// resampler, as the kit's channels are: the two then compute the same mix.
void RenderOpenALSources(benchmark::State& state, bool pitched)
{
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !render)
    {
        state.SkipWithError("OpenAL Soft has no loopback device");
        return;
    }
    ALCdevice* device = openLoopback(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kMixRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES, kSources, 0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context || !alcMakeContextCurrent(context))
    {
        state.SkipWithError("OpenAL Soft's loopback context did not open");
        if (device)
            alcCloseDevice(device);
        return;
    }
    // One second of a mono sine per source, looping.
    std::vector<ALuint> buffers(kSources), sources(kSources);
    // The index of the resampler named "Linear" (AL_SOFT_source_resampler), or -1.
    ALint linear = -1;
    auto resamplerName = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    if (pitched && resamplerName && alIsExtensionPresent("AL_SOFT_source_resampler"))
        for (ALint index = 0; index < alGetInteger(AL_NUM_RESAMPLERS_SOFT); ++index)
            if (const ALchar* name = resamplerName(AL_RESAMPLER_NAME_SOFT, index); name && std::strcmp(name, "Linear") == 0)
                linear = index;
    alGenBuffers(kSources, buffers.data());
    alGenSources(kSources, sources.data());
    for (int i = 0; i < kSources; ++i)
    {
        const std::vector<float> wave = SineSecond(i);
        alBufferData(buffers[size_t(i)], AL_FORMAT_MONO_FLOAT32, wave.data(),
                     ALsizei(wave.size() * sizeof(float)), kMixRate);
        alSourcei(sources[size_t(i)], AL_BUFFER, ALint(buffers[size_t(i)]));
        alSourcei(sources[size_t(i)], AL_LOOPING, AL_TRUE);
        alSourcef(sources[size_t(i)], AL_GAIN, 0.8f);
        if (pitched)
        {
            alSourcef(sources[size_t(i)], AL_PITCH, 0.9f + 0.0004f * float(480 + i));
            if (linear < 0)
            {
                state.SkipWithError("OpenAL Soft has no linear resampler");
                break;
            }
            alSourcei(sources[size_t(i)], AL_SOURCE_RESAMPLER_SOFT, linear);
        }
        alSourcePlay(sources[size_t(i)]);
    }
    std::vector<float> block(kMixFrames * 2);
    for (auto _ : state)
    {
        render(device, block.data(), kMixFrames);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kMixFrames);
    alDeleteSources(kSources, sources.data());
    alDeleteBuffers(kSources, buffers.data());
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

void BM_OpenALSoft_Render32Sources(benchmark::State& state)
{
    RenderOpenALSources(state, false);
}
BENCHMARK(BM_OpenALSoft_Render32Sources);

void BM_OpenALSoft_Render32PitchedSources(benchmark::State& state)
{
    RenderOpenALSources(state, true);
}
BENCHMARK(BM_OpenALSoft_Render32PitchedSources);
} // namespace
