// The audio manager's per-frame update with an open output and empty component lists, beside a
// plain loop calling the kit's System::update alone on the same system (SDL's dummy driver, which
// consumes the mixed blocks in real time), in the same run: the manager adds only the timing
// record, the empty list walks and the notification check.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/SampleBankWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One manager for both benchmarks: the peer loop updates the very system the manager opened (its
// output, master DSP and four groups), so the two differ only by what the manager adds. No device
// is touched: SDL plays into its dummy driver unless the caller chose another.
AudioManager* OpenManagerOnce()
{
    return audiotests::OpenAudioManagerOnce(false);
}

void BM_AudioManager_Update(benchmark::State& state)
{
    AudioManager* manager = OpenManagerOnce();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
    {
        state.SkipWithError("the output did not open");
        return;
    }
    for (auto _ : state)
        manager->Update();
}
BENCHMARK(BM_AudioManager_Update);

void BM_AudioKit_SystemUpdateLoop(benchmark::State& state)
{
    AudioManager* manager = OpenManagerOnce();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        state.SkipWithError("the output did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(system->update());
}
BENCHMARK(BM_AudioKit_SystemUpdateLoop);

// The run's resource files, removed at exit.
const std::string& BankFolder()
{
    static const TemporaryFolder folder("nimbo-sound-bench-XXXXXX");
    return folder.Path();
}

// A sample bank of one 16-bit subsound, written once into a temporary resource file.
StreamedResource WriteBankResource(int frames, int channels)
{
    std::vector<audiokit::SampleBankSubsound> subsounds(1);
    subsounds[0].format = 2;
    subsounds[0].channels = channels;
    subsounds[0].data.resize(size_t(frames) * size_t(channels) * 2);
    const std::vector<unsigned char> bank = audiokit::WriteSampleBank(subsounds);
    if (BankFolder().empty())
        return StreamedResource();
    static int s_Written = 0;
    const std::string path = BankFolder() + "/bank" + std::to_string(s_Written++) + ".resource";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
    StreamedResource resource;
    resource.m_Source = path;
    resource.m_Size = bank.size();
    return resource;
}

constexpr int kEditFrames = 1000000;
constexpr FMOD_MODE kSampleMode = 0x2 | 0x10 | 0x40 | 0x100;

std::vector<float> EditSamples()
{
    std::vector<float> samples(size_t(kEditFrames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin(float(i) * 0.001f);
    return samples;
}

SoundHandle& EditSound()
{
    static SoundHandle handle;
    if (!handle.IsValid() && OpenManagerOnce() != nullptr && GetSoundManager() != nullptr)
        handle = GetSoundManager()->GetHandle(WriteBankResource(kEditFrames, 2), 0, kSampleMode, 0, nullptr);
    return handle;
}

// One million stereo frames into a 16-bit sample, and back out.
void BM_SoundHandle_SetData16Stereo(benchmark::State& state)
{
    SoundHandle& sound = EditSound();
    if (!sound.IsValid())
    {
        state.SkipWithError("the sound did not open");
        return;
    }
    const std::vector<float> samples = EditSamples();
    for (auto _ : state)
        benchmark::DoNotOptimize(sound->SetData(samples.data(), kEditFrames, 0));
}
BENCHMARK(BM_SoundHandle_SetData16Stereo)->Unit(benchmark::kMillisecond);

void BM_SoundHandle_GetData16Stereo(benchmark::State& state)
{
    SoundHandle& sound = EditSound();
    if (!sound.IsValid())
    {
        state.SkipWithError("the sound did not open");
        return;
    }
    std::vector<float> samples(size_t(kEditFrames) * 2);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sound->GetData(samples.data(), kEditFrames, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SoundHandle_GetData16Stereo)->Unit(benchmark::kMillisecond);

// The peer: a plain clamped float-to-16-bit loop and its reverse over buffers of the same size.
void BM_PlainLoop_FloatTo16Stereo(benchmark::State& state)
{
    const std::vector<float> samples = EditSamples();
    std::vector<int16_t> pcm(samples.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const float scaled = samples[i] * 32768.0f;
            pcm[i] = static_cast<int16_t>(scaled >= 32767.0f ? 32767 : scaled <= -32768.0f ? -32768 : int(scaled));
        }
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop_FloatTo16Stereo)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_16StereoToFloat(benchmark::State& state)
{
    std::vector<int16_t> pcm(size_t(kEditFrames) * 2, 1234);
    std::vector<float> samples(pcm.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < pcm.size(); ++i)
            samples[i] = float(pcm[i]) * (1.0f / 32768.0f);
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop_16StereoToFloat)->Unit(benchmark::kMillisecond);

// 100 preloaded clips as a scene load takes them: each clip's kit sound created on a loading
// thread (PostLoadThreaded), then integrated at awake on the main thread, and released.
void BM_SoundLayer_HundredPreloadedClips(benchmark::State& state)
{
    if (OpenManagerOnce() == nullptr || GetSoundManager() == nullptr)
    {
        state.SkipWithError("the output did not open");
        return;
    }
    static const StreamedResource resource = WriteBankResource(22050, 2);
    std::vector<AudioClip*> clips;
    for (int i = 0; i < 100; ++i)
    {
        auto* clip = static_cast<AudioClip*>(
            Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        clip->m_Channels = 2;
        clip->m_Frequency = 44100;
        clip->m_Length = 0.5f;
        clip->m_Resource = resource;
        clips.push_back(clip);
    }
    for (auto _ : state)
    {
        std::thread loader([&] {
            for (AudioClip* clip : clips)
                clip->PostLoadThreaded();
        });
        loader.join();
        for (AudioClip* clip : clips)
            clip->AwakeFromLoad(kDidLoadFromDisk);
        state.PauseTiming();
        if (clips.back()->GetLoadState() != SoundHandleShared::kLoaded)
        {
            state.SkipWithError("a clip's sound did not open");
            break;
        }
        for (AudioClip* clip : clips)
            clip->m_Sound.Release();
        GetSoundManager()->Update();
        state.ResumeTiming();
    }
    for (AudioClip* clip : clips)
        DestroyObjectChecked(clip, true);
}
BENCHMARK(BM_SoundLayer_HundredPreloadedClips)->Unit(benchmark::kMillisecond);
} // namespace
