// The audio manager's per-frame update with an open output and empty component lists, beside a
// plain loop calling the kit's System::update alone on the same system (SDL's dummy driver, which
// consumes the mixed blocks in real time), in the same run: the manager adds only the timing
// record, the empty list walks and the notification check.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// No device is touched: SDL plays into its dummy driver unless the caller chose another.
void UseDummyAudioDriver()
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

bool StartEngineOnce()
{
    static const bool started = []
    {
        const bool engine = InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return engine;
    }();
    return started;
}

// One manager for both benchmarks: the peer loop updates the very system the manager opened (its
// output, master DSP and four groups), so the two differ only by what the manager adds.
AudioManager* OpenManagerOnce()
{
    static AudioManager* manager = []
    {
        UseDummyAudioDriver();
        if (!StartEngineOnce())
            return static_cast<AudioManager*>(nullptr);
        auto* made = static_cast<AudioManager*>(
            Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->Reset();
        GetManagerContext().SetManager(kManagerAudioManager, made);
        made->AwakeFromLoad(kDefaultAwakeFromLoad);
        return made;
    }();
    return manager;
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
} // namespace
