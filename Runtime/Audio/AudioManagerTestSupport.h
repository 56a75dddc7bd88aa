#pragma once
// The engine started once with the local file system (the kit opens resource files through it)
// and an audio manager made in its slot: what the audio tests, fuzz targets and benchmarks all
// start from. No test framework here; AudioTestSupport.h adds the test fixture.
#include "Platform/AudioKit/AudioKitControl.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"

#include <cstdlib>

namespace audiotests
{
inline bool StartEngineOnce()
{
    static const bool started = []
    {
        SetLocalFileSystemHandlerFactory([]() -> LocalFileSystemHandlerInterface*
                                         { return NIMBO_NEW(LocalFileSystemHandler, kMemFile); });
        CreateFileSystem();
        const bool engine = InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return engine;
    }();
    return started;
}

// A manager with its defaults in its slot, not yet woken (its output is opened at awake).
inline AudioManager* ProduceAudioManager()
{
    auto* made = static_cast<AudioManager*>(
        Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    made->Reset();
    GetManagerContext().SetManager(kManagerAudioManager, made);
    return made;
}

// One woken manager for the process, over SDL's dummy driver (no device is touched), mixing on
// the caller's thread when nonRealtime (the first call decides); null when the engine did not start.
inline AudioManager* OpenAudioManagerOnce(bool nonRealtime)
{
    static AudioManager* manager = [nonRealtime]
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (nonRealtime)
            audiokit::SetNonRealtimeMixing(true);
        if (!StartEngineOnce())
            return static_cast<AudioManager*>(nullptr);
        AudioManager* made = ProduceAudioManager();
        made->AwakeFromLoad(kDefaultAwakeFromLoad);
        return made;
    }();
    return manager;
}
} // namespace audiotests
