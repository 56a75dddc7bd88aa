#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/modules/Audio/AudioBindings.h"
#include "Runtime/Audio/modules/Audio/AudioMixerBindings.h"
#include "Runtime/Audio/modules/Audio/VideoTextureBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/audiomixerruntime/MixerEffects.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"

#include <new>

namespace
{
constexpr int kAudioFixedUpdateSlot = PlayerLoopSlotOfHook("AudioModuleFixedUpdateHook");
constexpr int kAudioUpdateSlot = PlayerLoopSlotOfHook("AudioModuleUpdateHook");
constexpr int kVideoTextureUpdateSlot = PlayerLoopSlotOfHook("VideoTextureUpdateHook");
static_assert(kAudioFixedUpdateSlot == 34 && kAudioUpdateSlot == 68 && kVideoTextureUpdateSlot == 77);

// The interface the module publishes: every operation forwards to the audio manager and answers
// as the base does while there is none. Script filters are AudioCustomFilters; video textures
// answer through VideoTextures.
class AudioModule final : public AudioModuleInterface
{
public:
    void SetListenerPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->SetListenerPause(paused);
    }
    void SetApplicationPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->SetApplicationPause(paused);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->FixedUpdate();
    }
    void Update() override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->Update();
    }
    FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
    }
    AudioCustomFilter* CreateCustomFilter(Object& behaviour) override
    {
        return new AudioCustomFilter(static_cast<MonoBehaviour*>(&behaviour));
    }
    void DestroyCustomFilter(AudioCustomFilter* filter) override { delete filter; }
    FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? filter->GetDSP() : nullptr;
    }
    FMOD_RESULT SetDSPBypass(FMOD::DSP* dsp, bool bypass) override
    {
        return dsp != nullptr ? dsp->setBypass(bypass) : FMOD_ERR_INVALID_PARAM;
    }
    void AwakeAudioManager(AwakeFromLoadMode mode) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->AwakeFromLoad(mode);
    }
    bool SetOutputDevice(const void* guid) override
    {
        AudioManager* manager = GetAudioManager();
        return manager != nullptr && manager->SetOutputDevice(guid);
    }
    void SetRecordDevice(const void* guid) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->SetRecordDevice(guid);
    }
    int GetNumOutputDrivers() override
    {
        AudioManager* manager = GetAudioManager();
        return manager != nullptr ? manager->GetNumOutputDrivers() : 0;
    }
    bool IsAudioDisabled() override
    {
        AudioManager* manager = GetAudioManager();
        return manager == nullptr || manager->m_DisableAudio;
    }
    void StopAndReloadVideoTextures() override { VideoTextures::StopAndReloadAll(); }
    void UpdateVideoTextures() override { VideoTextures::UpdateAll(); }
    void PauseVideoTextures() override { VideoTextures::PauseAll(); }
    void VideoTexturesHookA() override { VideoTextures::HookAAll(); }
    void VideoTexturesHookB() override { VideoTextures::HookBAll(); }
    Object* CreateMovieTextureFromWWW(WWW& download) override
    {
        auto* movie = static_cast<MovieTexture*>(
            Object::Produce(TypeOf<MovieTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        if (movie == nullptr)
            return nullptr;
        movie->Reset();
        // Awoken before the download is attached: its first load finds no bytes (and says so).
        movie->AwakeFromLoad(kDidLoadFromCode);
        movie->SetMovieStream(&download);
        return movie;
    }
    Object* CreateAudioClipFromStream(AudioStreamSource* source, const char* url, bool stream, bool compressed,
                                      int32_t audioType) override
    {
        auto* clip = static_cast<AudioClip*>(
            Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        if (clip == nullptr)
        {
            NIMBO_DELETE(source, kMemAudio);
            return nullptr;
        }
        clip->Reset();
        // A refused type destroys the source; the clip goes with it.
        if (!clip->InitStream(source, url, stream, compressed, audioType))
        {
            DestroyObjectChecked(clip, true);
            return nullptr;
        }
        return clip;
    }
    bool IsStreamableAudioURL(const char* extension) override
    {
        // The caller passes any case; the type table is lowercase.
        core::string lowered(extension != nullptr ? extension : "");
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return IsStreamableAudioType(GetAudioTypeFromExtension(lowered));
    }
};

} // namespace

void AudioModuleFixedUpdateHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->FixedUpdate();
}

void AudioModuleUpdateHook()
{
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->Update();
}

void VideoTextureUpdateHook()
{
    if (!GetRenderThisFrame())
        return;
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->UpdateVideoTextures();
}

void RegisterClasses_Audio()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Audio/AudioClasses.inc"
#undef ENGINE_CLASS
}

void RegisterICalls_Audio()
{
    RegisterAudioScriptingCalls();
    RegisterAudioMixerInternalCalls();
    RegisterVideoTextureScriptingCalls();
}

void CreateAudioModuleInterface()
{
    if (GetAudioModule() != nullptr)
        return;
    void* memory = AllocateWithLabel(sizeof(AudioModule), kMemAudio, 16, __FILE__, __LINE__);
    SetAudioModule(new (memory) AudioModule());
    PlayerLoopHookTable& hooks = GetPlayerLoopHooks();
    hooks[kAudioFixedUpdateSlot] = &AudioModuleFixedUpdateHook;
    hooks[kAudioUpdateSlot] = &AudioModuleUpdateHook;
    hooks[kVideoTextureUpdateSlot] = &VideoTextureUpdateHook;
}

void DestroyAudioModuleInterface()
{
    PlayerLoopHookTable& hooks = GetPlayerLoopHooks();
    hooks[kAudioFixedUpdateSlot] = nullptr;
    hooks[kAudioUpdateSlot] = nullptr;
    hooks[kVideoTextureUpdateSlot] = nullptr;
    ReleaseMixerEffectDefinitions();
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr)
        return;
    SetAudioModule(nullptr);
    audio->~AudioModuleInterface();
    FreeWithLabel(audio, kMemAudio);
}

void RegisterModule_Audio()
{
    RegisterClasses_Audio();
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterICalls_Audio);
    registry.initializeCallbacks.Register(&CreateAudioModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyAudioModuleInterface);
}
