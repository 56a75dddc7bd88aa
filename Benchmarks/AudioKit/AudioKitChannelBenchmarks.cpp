// A channel's resampling (linear interpolation) in output frames per second at playback ratios
// 0.5, 1.1 and 2.0, beside libsamplerate's SRC_LINEAR on the same mono buffer; and mixing 32 real
// of 512 playing channels (the rest virtual) per 1024-frame stereo block, beside OpenAL Soft
// rendering 32 sources of the same block, at unit pitch and at the real channels' pitches through
// its linear resampler (AudioKitMixBenchmarks.cpp).
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <vector>

namespace
{
// Times single 1024-frame blocks drawn from one deterministic noise generator, so the kit and
// libsamplerate read identical mono input. The kit benchmarks build a fixture that owns the system
// and its looping sound, start channels on it, then pull one block per iteration by hand. The
// libsamplerate benchmark walks the same second of noise itself. Setup stays outside the timed
// loops, and throughput is counted in output frames.
constexpr unsigned kBlock = 1024;
constexpr int kRate = 48000;

std::vector<float> Noise(size_t frames)
{
    std::vector<float> samples(frames);
    unsigned seed = 12345;
    for (float& sample : samples)
    {
        // Unsigned arithmetic wraps, and the fixed starting seed gives the same samples on every
        // call.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 23 bits, 0 to 8388607; centring and dividing by 8388608 gives -0.5 up
        // to just under 0.5.
        sample = float(int(seed >> 9) - (1 << 22)) / float(1 << 23);
    }
    return samples;
}

// Holds the non-realtime mixing switch on for its lifetime; the destructor releases the system
// before turning it off.
struct KitWithSound
{
    FMOD::System* system = nullptr;
    FMOD::Sound* sound = nullptr;
    std::vector<float> samples;

    KitWithSound(FMOD_SPEAKERMODE speakers, int channels, int softwareChannels, size_t frames)
    {
        audiokit::SetNonRealtimeMixing(true);
        FMOD::System_Create(&system);
        // Output, block size, speaker mode and software channel count are configured before init,
        // which opens the system with them.
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->setDSPBufferSize(kBlock, 4);
        system->setSpeakerMode(speakers);
        system->setSoftwareChannels(softwareChannels);
        system->init(channels, FMOD_INIT_NORMAL, nullptr);
        samples = Noise(frames);
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        // Length is in bytes, not frames: 48000 mono floats give 192000. Raw data has no header,
        // so channels, rate and format must be given too.
        info.length = unsigned(samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = kRate;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        system->createSound(reinterpret_cast<const char*>(samples.data()),
                            FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, &sound);
    }
    ~KitWithSound()
    {
        system->release();
        audiokit::SetNonRealtimeMixing(false);
    }
};

void BM_AudioKit_ResampleChannel(benchmark::State& state)
{
    // Arguments are tenths, since benchmark ranges are integers: 11 becomes 1.1, and the channel
    // then plays at 52800 Hz.
    const double ratio = double(state.range(0)) / 10.0;
    KitWithSound kit(FMOD_SPEAKERMODE_MONO, 4, 4, kRate);
    FMOD::Channel* channel = nullptr;
    if (kit.system->playSound(FMOD_CHANNEL_FREE, kit.sound, false, &channel) != FMOD_OK)
    {
        state.SkipWithError("the kit did not play the sound");
        return;
    }
    channel->setFrequency(float(kRate * ratio));
    std::vector<float> block(kBlock);
    for (auto _ : state)
    {
        audiokit::MixBlocks(kit.system, 1, block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_AudioKit_ResampleChannel)->Arg(5)->Arg(11)->Arg(20);

void BM_LibSampleRate_Linear(benchmark::State& state)
{
    const double ratio = double(state.range(0)) / 10.0;
    const std::vector<float> input = Noise(kRate);
    int error = 0;
    SRC_STATE* converter = src_new(SRC_LINEAR, 1, &error);
    std::vector<float> block(kBlock);
    size_t at = 0;
    for (auto _ : state)
    {
        // One block of output, as the kit makes one, from the input it consumes.
        SRC_DATA data = {};
        // Input for one block plus two spare frames: at 1.1, 1126.4 rounds up to 1127, so 1129.
        const size_t needed = size_t(std::ceil(kBlock * ratio)) + 2;
        if (at + needed > input.size())
            at = 0;
        data.data_in = input.data() + at;
        data.input_frames = long(needed);
        data.data_out = block.data();
        data.output_frames = kBlock;
        data.src_ratio = 1.0 / ratio; // output rate / input rate
        src_process(converter, &data);
        // Advances only by what was consumed, so unused spare frames are offered again next time.
        at += size_t(data.input_frames_used);
        benchmark::DoNotOptimize(block.data());
    }
    src_delete(converter);
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_LibSampleRate_Linear)->Arg(5)->Arg(11)->Arg(20);

void BM_AudioKit_Mix32RealOf512Channels(benchmark::State& state)
{
    KitWithSound kit(FMOD_SPEAKERMODE_STEREO, 512, 32, kRate);
    for (int i = 0; i < 512; ++i)
    {
        FMOD::Channel* channel = nullptr;
        if (kit.system->playSound(FMOD_CHANNEL_FREE, kit.sound, false, &channel) != FMOD_OK)
        {
            state.SkipWithError("the kit did not play 512 channels");
            return;
        }
        // Each channel gets its own volume, 0.05 to 0.561, and its own pitch, 0.9 to about 1.104.
        channel->setVolume(0.05f + 0.001f * float(i));
        channel->setFrequency(float(kRate) * (0.9f + 0.0004f * float(i)));
    }
    // Stereo needs two floats per frame, yet the item count below stays in frames.
    std::vector<float> block(kBlock * 2);
    for (auto _ : state)
    {
        audiokit::MixBlocks(kit.system, 1, block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_AudioKit_Mix32RealOf512Channels);
} // namespace
