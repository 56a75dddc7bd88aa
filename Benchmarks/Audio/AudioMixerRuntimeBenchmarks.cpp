// A mixer runtime's per-frame update (its values computed, the changed ones applied) for 100 and
// 1000 parameters, idle (nothing changes, nothing is applied) and during a transition (each
// frame turns towards the other snapshot, so every volume moves and is applied), beside plain
// loops making the same transition over the same snapshot arrays, in the same run; both print a
// hash of the values a new mixer holds after the same 64 frames. The runtime is built on the kit's
// non-realtime output, so no mixer thread competes. The kit calls alone (one per group) are timed
// beside them: the update cannot go below that floor.
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/AudioManagerTestSupport.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerRuntime.h"
#include "Runtime/Audio/mixer/audiomixerruntime/AudioMixerTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

// FNV-1a over the values' bits: both sides print it for the same frames, so a side computing
// something else shows.
std::string ValuesHash(const float* values, size_t count)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof(bits));
        for (int b = 0; b < 4; ++b)
            hash = (hash ^ ((bits >> (8 * b)) & 0xFFu)) * 16777619u;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "hash=%08x", hash);
    return text;
}

constexpr int kHashedFrames = 64;

// One frame of the transition: towards the other snapshot each frame, so every volume moves.
void MoveFrame(Mixer& mixer, int frame, bool moving)
{
    if (moving)
        AudioMixerRuntime::TransitionToSnapshot(*mixer.runtime, frame & 1, 1.0f);
    AudioMixerRuntime::Update(*mixer.constant, *mixer.runtime, 0.016f, mixer.system, 1e-8f);
}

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
    int frame = 0;
    for (auto _ : state)
    {
        MoveFrame(mixer, ++frame, moving);
        benchmark::DoNotOptimize(mixer.runtime->currentValues[0]);
    }
    // The values of a new mixer after the hashed frames, as the peer computes them.
    Mixer fresh(int(state.range(0)), state.range(2) != 0);
    for (int f = 1; f <= kHashedFrames && fresh.runtime != nullptr; ++f)
        MoveFrame(fresh, f, true);
    if (fresh.runtime != nullptr)
        state.SetLabel(ValuesHash(fresh.runtime->currentValues, fresh.runtime->parameterCount));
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

// The peer: the same transition in a plain loop over the same snapshot arrays (each frame starts
// from the current values, so they are its start, towards the other snapshot; a target equal to
// its start is taken as it is), with no overrides, no change detection and no graph.
void PlainFrame(const MixerSpec& spec, std::vector<float>& current, int frame)
{
    const float* target = spec.snapshots[size_t(frame & 1)].values.data();
    const float t = 0.016f / 1.0f;
    float* values = current.data();
    for (size_t i = 0; i < current.size(); ++i)
    {
        const float start = values[i];
        values[i] = start == target[i] ? target[i] : start + t * (target[i] - start);
    }
}

void BM_AudioMixer_PlainInterpolationLoop(benchmark::State& state)
{
    const MixerSpec spec = Spec(int(state.range(0)));
    std::vector<float> current = spec.snapshots[0].values;
    int frame = 0;
    for (auto _ : state)
    {
        PlainFrame(spec, current, ++frame);
        benchmark::DoNotOptimize(current.data());
        benchmark::ClobberMemory();
    }
    std::vector<float> fresh = spec.snapshots[0].values;
    for (int f = 1; f <= kHashedFrames; ++f)
        PlainFrame(spec, fresh, f);
    state.SetLabel(ValuesHash(fresh.data(), fresh.size()));
}
BENCHMARK(BM_AudioMixer_PlainInterpolationLoop)->Arg(100)->Arg(1000);
} // namespace
