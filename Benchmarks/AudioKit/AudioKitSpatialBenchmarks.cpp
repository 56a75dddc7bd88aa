// Mixing 32 real 3D channels through the panner per 1024-frame stereo block at 48 kHz: the kit's
// channels placed on a circle around listener 0 (constant-power panning, inverse distance gain),
// beside OpenAL Soft rendering 32 sources at the same positions on its loopback device (HRTF off,
// inverse clamped distance model). Both play one second of mono noise in a loop at unit pitch and
// move every source a little each block, so both recompute their pans.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Times one moving 3D scene in two mixers, one benchmark each. Both take their samples from
// SpatialNoise and their path from SpatialPosition, which depends on nothing but the source index
// and the block count, so the two sides mix equal input at equal places. Setup and teardown stay
// outside the timed loop, where each pass moves the sources and then renders one block.
constexpr unsigned kSpatialFrames = 1024;
constexpr int kSpatialRate = 48000;
constexpr int kSpatialSources = 32;

std::vector<float> SpatialNoise()
{
    std::vector<float> samples(kSpatialRate);
    unsigned seed = 777;
    for (float& sample : samples)
    {
        // The seed is fixed, so both sides get the same samples, and the unsigned arithmetic wraps
        // modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 23 bits, 0 to 8388607; subtracting 4194304 and dividing by 8388608
        // gives -0.5 to just under 0.5. Scaled by 0.05, a sample stays within 0.025 of zero, so 32
        // of them at full gain sum to 0.8 at most.
        sample = 0.05f * float(int(seed >> 9) - (1 << 22)) / float(1 << 23);
    }
    return samples;
}

// Source i of the circle at block b: radius 2 to 10, turning slowly.
void SpatialPosition(int i, unsigned long long block, float& x, float& z)
{
    // 0.19634954 is 2 pi / 32, an even spread round the circle. The turn reaches 0.999 radian and
    // falls back to 0 at block 1000. At block 0, source 8 has angle pi / 2 and radius 10, so it
    // sits at x = 10 and z near 0.
    const float angle = float(i) * 0.19634954f + float(block % 1000) * 0.001f;
    const float radius = 2.0f + float(i % 9);
    x = radius * std::sin(angle);
    z = radius * std::cos(angle);
}

void BM_AudioKit_Mix32Real3DChannels(benchmark::State& state)
{
    // This setting takes no system, so it outlives this one and is put back to false at the end.
    audiokit::SetNonRealtimeMixing(true);
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setDSPBufferSize(kSpatialFrames, 4);
    system->setSoftwareChannels(kSpatialSources);
    system->init(kSpatialSources, FMOD_INIT_NORMAL, nullptr);
    // A Doppler scale of 0 keeps the pitch at one while the channels move.
    system->set3DSettings(0.0f, 1.0f, 1.0f);
    const FMOD_VECTOR origin = {0, 0, 0}, forward = {0, 0, 1}, up = {0, 1, 0};
    system->set3DListenerAttributes(0, &origin, &origin, &forward, &up);
    const std::vector<float> samples = SpatialNoise();
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    // The length is in bytes: 48000 floats make 192000.
    info.length = unsigned(samples.size() * sizeof(float));
    info.numchannels = 1;
    info.defaultfrequency = kSpatialRate;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(samples.data()),
                        FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_3D, &info, &sound);
    std::vector<FMOD::Channel*> channels(kSpatialSources, nullptr);
    for (int i = 0; i < kSpatialSources; ++i)
    {
        if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channels[size_t(i)]) != FMOD_OK)
        {
            // After SkipWithError the timed loop runs no iterations, so channels still null here
            // are not used, and the release below still happens.
            state.SkipWithError("the kit did not play 32 channels");
            break;
        }
        // Every radius, 2 to 10, lies between these distances, so the inverse law gives gains from
        // 1/2 down to 1/10. The OpenAL sources get the same two limits.
        channels[size_t(i)]->set3DMinMaxDistance(1.0f, 500.0f);
    }
    std::vector<float> block(kSpatialFrames * 2);
    unsigned long long blocks = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kSpatialSources; ++i)
        {
            FMOD_VECTOR position = {0, 0, 0};
            SpatialPosition(i, blocks, position.x, position.z);
            // The origin doubles as a zero velocity.
            channels[size_t(i)]->set3DAttributes(&position, &origin);
        }
        // In the FMOD API, 3D changes take effect at update, so it comes between the moves and the
        // mix.
        system->update();
        audiokit::MixBlocks(system, 1, block.data());
        benchmark::DoNotOptimize(block.data());
        ++blocks;
    }
    // Items are frames: 48 million per second would be 1000 times real time.
    state.SetItemsProcessed(state.iterations() * kSpatialFrames);
    system->release();
    audiokit::SetNonRealtimeMixing(false);
}
BENCHMARK(BM_AudioKit_Mix32Real3DChannels);

void BM_OpenALSoft_Render32PositionedSources(benchmark::State& state)
{
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !render)
    {
        state.SkipWithError("OpenAL Soft has no loopback device");
        return;
    }
    ALCdevice* device = openLoopback(nullptr);
    // Key and value pairs, ended by a zero.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kSpatialRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MONO_SOURCES,
                                 kSpatialSources, 0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context || !alcMakeContextCurrent(context))
    {
        state.SkipWithError("OpenAL Soft's loopback context did not open");
        if (device)
            alcCloseDevice(device);
        return;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    const std::vector<float> samples = SpatialNoise();
    // One buffer serves all the sources, as one sound serves all the kit's channels.
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), ALsizei(samples.size() * sizeof(float)), kSpatialRate);
    std::vector<ALuint> sources(kSpatialSources);
    alGenSources(kSpatialSources, sources.data());
    for (ALuint source : sources)
    {
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(source, AL_MAX_DISTANCE, 500.0f);
        alSourcePlay(source);
    }
    std::vector<float> block(kSpatialFrames * 2);
    unsigned long long blocks = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kSpatialSources; ++i)
        {
            float x = 0.0f, z = 0.0f;
            SpatialPosition(i, blocks, x, z);
            // OpenAL is right-handed: ahead is -z.
            alSource3f(sources[size_t(i)], AL_POSITION, x, 0.0f, -z);
        }
        // The count is in frames, so the block holds twice as many floats.
        render(device, block.data(), kSpatialFrames);
        benchmark::DoNotOptimize(block.data());
        ++blocks;
    }
    state.SetItemsProcessed(state.iterations() * kSpatialFrames);
    // Sources go before the buffer, because OpenAL refuses to delete a buffer still attached to a
    // source.
    alDeleteSources(kSpatialSources, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_OpenALSoft_Render32PositionedSources);
} // namespace
