// A mixer runtime's per-frame update (its values computed, the changed ones applied) for 100 and
// 1000 parameters, idle (nothing changes, nothing is applied) and during a transition (each
// frame turns towards the other snapshot, so every volume moves and is applied), beside a plain loop interpolating the same start
// and target arrays into a current array, in the same run. The runtime is built on the kit's
// non-realtime output, so no mixer thread competes. The kit calls alone (one per group) are timed
// beside them: the update cannot go below that floor.
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerRuntime.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerTestSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace mixertests;

MixerSpec Spec(int parameters)
{
    MixerSpec spec;
    const int groups = parameters / 2;
    spec.groups.push_back({"Master", -1});
    for (int i = 1; i < groups; ++i)
        spec.groups.push_back({"Group", 0});
    std::vector<float> loud(size_t(parameters), 0.0f), quiet(size_t(parameters), -20.0f);
    for (int i = 1; i < parameters; i += 2)
        loud[size_t(i)] = quiet[size_t(i)] = 1.0f; // pitches
    spec.snapshots = {{"Loud", loud, {}}, {"Quiet", quiet, {}}};
    return spec;
}

struct Mixer
{
    LabelAllocator allocator{AudioMixer::kConstantLabel};
    AudioMixerConstant* constant = nullptr;
    AudioMixerRuntime* runtime = nullptr;
    FMOD::System* system = nullptr;

    Mixer(int parameters, bool suspend)
    {
        AudioManager* manager = audiotests::OpenAudioManagerOnce(true);
        system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
        if (system == nullptr)
            return;
        constant = MakeConstant(allocator, Spec(parameters));
        runtime = AudioMixerRuntime::BuildDSPGraph(*constant, system, allocator, 0, suspend);
    }
    ~Mixer()
    {
        AudioMixerRuntime::DestroyDSPGraph(runtime, *constant, system, allocator);
        if (constant != nullptr)
            DestroyAudioMixerConstant(constant, allocator);
    }
};

void BM_AudioMixerRuntime_Update(benchmark::State& state)
{
    // With suspension the update also walks the group tree for playing channels.
    Mixer mixer(int(state.range(0)), state.range(2) != 0);
    if (mixer.runtime == nullptr)
    {
        state.SkipWithError("the runtime was not built");
        return;
    }
    const bool moving = state.range(1) != 0;
    AudioMixerRuntime& runtime = *mixer.runtime;
    int frame = 0;
    for (auto _ : state)
    {
        // Moving: each frame turns towards the other snapshot, so every volume moves and is applied.
        if (moving)
            AudioMixerRuntime::TransitionToSnapshot(runtime, ++frame & 1, 1.0f);
        AudioMixerRuntime::Update(*mixer.constant, runtime, 0.016f, mixer.system, 1e-8f);
        benchmark::DoNotOptimize(runtime.currentValues[0]);
    }
}
BENCHMARK(BM_AudioMixerRuntime_Update)->ArgsProduct({{100, 1000}, {0, 1}, {0, 1}});

// The floor the update stands on: the one kit call per group it must make when every volume
// moves (setAudibilityFactor with the group's gain), alone in a loop over the same groups.
void BM_AudioMixer_KitCallFloor(benchmark::State& state)
{
    Mixer mixer(int(state.range(0)), false);
    if (mixer.runtime == nullptr)
    {
        state.SkipWithError("the runtime was not built");
        return;
    }
    const AudioMixerRuntime& runtime = *mixer.runtime;
    float gain = 0.5f;
    for (auto _ : state)
    {
        gain = gain == 0.5f ? 0.25f : 0.5f;
        for (uint32_t i = 0; i < runtime.groupCount; ++i)
            runtime.groups[i]->setAudibilityFactor(gain);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AudioMixer_KitCallFloor)->Arg(100)->Arg(1000);

// The peer: the same arrays interpolated by a plain loop (no overrides, no change detection, no
// graph).
void BM_AudioMixer_PlainInterpolationLoop(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<float> start(n, 0.0f), target(n, -20.0f), current(n, 0.0f);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1e-10f;
        for (size_t i = 0; i < n; ++i)
            current[i] = start[i] + t * (target[i] - start[i]);
        benchmark::DoNotOptimize(current.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AudioMixer_PlainInterpolationLoop)->Arg(100)->Arg(1000);
} // namespace
