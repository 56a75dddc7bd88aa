// The audio manager's per-frame update with an open output and empty component lists, beside a
// plain loop calling the kit's System::update alone on a system opened the same way (SDL's
// dummy driver, which consumes the mixed blocks in real time), in the same run: the manager adds
// only the timing record, the empty list walks and the notification check.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/DestroyObject.h"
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

void BM_AudioManager_Update(benchmark::State& state)
{
    UseDummyAudioDriver();
    if (!StartEngineOnce())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    auto* manager = static_cast<AudioManager*>(
        Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    manager->Reset();
    GetManagerContext().SetManager(kManagerAudioManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (manager->GetFMODSystem() == nullptr)
        state.SkipWithError("the output did not open");
    else
        for (auto _ : state)
            manager->Update();
    GetManagerContext().SetManager(kManagerAudioManager, nullptr);
    DestroyObjectChecked(manager, true);
}
BENCHMARK(BM_AudioManager_Update);

void BM_AudioKit_SystemUpdateLoop(benchmark::State& state)
{
    UseDummyAudioDriver();
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK || system->setSoftwareChannels(32) != FMOD_OK ||
        system->init(512, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        state.SkipWithError("the output did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(system->update());
    system->release();
}
BENCHMARK(BM_AudioKit_SystemUpdateLoop);
} // namespace
