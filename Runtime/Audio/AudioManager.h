#pragma once
// The project-wide audio manager (manager slot 3): its stored settings, and the one kit system it
// owns with its output, the master DSP and the fixed channel-group tree every sound is routed
// into. It re-creates the output on a configuration change or a failed device switch, keeps the
// pause accounting and the DSP clock scheduled playback is measured against, drives the lists of
// live audio components each frame and hosts the kit's memory and file callbacks. Main thread
// only, but for the callbacks named below.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

// What the native effects read of the mixer: written here and by the master DSP on the mixer
// thread, read on the main thread, so every field is an atomic read and written relaxed.
struct HostTimingRecord
{
    std::atomic<uint64_t> dspTick{0};
    std::atomic<uint32_t> flags{0}; // bit 0 playing, bit 1 paused
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferLength{0};
};
inline constexpr uint32_t kHostTimingPlaying = 1;
inline constexpr uint32_t kHostTimingPaused = 2;
HostTimingRecord& GetHostTimingRecord();

// A component's link in one of the manager's lists. The component owns the node and fills in its
// calls; a null call is skipped. Linking a node that is in a list moves it.
struct AudioListNode : IntrusiveListNode
{
    void* owner = nullptr;
    void (*update)(void* owner) = nullptr;
    void (*fixedUpdate)(void* owner) = nullptr;
    // A scheduled source: its start on the DSP clock, then the per-frame channel and pause update.
    void (*startAt)(void* owner, uint64_t dspClock) = nullptr;
    void (*updateChannels)(void* owner) = nullptr;
    double scheduledTime = 0.0; // seconds: > 0 on the DSP-time scale, < 0 a delay from now
    // A listener: its world position and velocity, as sources read them for distance and Doppler.
    void (*getPositionAndVelocity)(void* owner, float position[3], float velocity[3]) = nullptr;
};

class AudioClip;
class SoundManager;
class AudioStreamSource;
class AudioMixer;
class ScriptingBufferPool;

struct AudioConfiguration
{
    int32_t speakerMode = 0;
    int32_t dspBufferSize = 0;
    int32_t sampleRate = 0;
    int32_t realVoiceCount = 0;
    int32_t virtualVoiceCount = 0;
};

class AudioManager : public GlobalGameManager
{
public:
    AudioManager(MemoryLabel label, ObjectCreationMode mode);
    ~AudioManager() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CleanupOnMainThread() override;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // The pinned buffers of script audio callbacks, made on first use (main thread). The mixer
    // thread only reads the existing one.
    ScriptingBufferPool* GetScriptingBufferPool();
    ScriptingBufferPool* GetExistingScriptingBufferPool() const { return m_ScriptingBufferPool; }
    // After every reload of the managed assemblies: the pool's arrays belong to the new domain.
    void OnAssemblyReload();

    bool InitFMOD();
    bool InitOutput();
    void CloseFMOD();
    void ReloadFMOD();
    bool SetConfiguration(const AudioConfiguration& configuration);
    AudioConfiguration GetConfiguration() const;
    int GetNumOutputDrivers() const;
    bool SetOutputDevice(const void* guid);
    void SetRecordDevice(const void* guid);

    void Update();
    void FixedUpdate();
    void SetListenerPause(bool paused);
    void SetApplicationPause(bool paused);
    bool IsPaused(bool ignoreListenerPause = false) const
    {
        return m_IsApplicationPaused || (!ignoreListenerPause && m_IsListenerPaused);
    }
    double GetDSPTime() const;
    uint64_t GetDSPClock() const;
    void SetVolume(float volume);
    float GetVolume() const { return m_ActiveVolume; }
    bool GetListenerPause() const { return m_IsListenerPaused; }
    // The speaker mode the output driver's control panel reported at init.
    int32_t GetControlPanelSpeakerMode() const { return m_ControlPanelSpeakerMode; }
    int32_t GetProfilerCaptureFlags() const { return m_ProfilerCaptureFlags; }
    // Microphone recording. The record drivers under unique names (empty without a system or the
    // microphone authorization); the driver of a name (-1: no driver; a name not listed: the
    // driver of the record-device GUID, else 0).
    std::vector<core::string> GetRecordDevices();
    int GetRecordDeviceIndex(const core::string& name);
    void GetRecordDeviceNames(std::vector<core::string>& names) { names = GetRecordDevices(); }
    // The instance id of a new clip named "Microphone" that the driver records into, or 0.
    InstanceID StartMicrophone(int deviceID, bool loop, int lengthSec, int frequency);
    bool EndMicrophone(int deviceID);
    bool IsMicrophoneRecording(int deviceID) const;
    unsigned GetMicrophonePosition(int deviceID) const;
    void GetMicrophoneDeviceCaps(int deviceID, int* minFreq, int* maxFreq) const;
    // The one-channel user sound a recording fills, owned by the clip; null on failure (logged).
    SoundHandle::Instance* CreateRecordSound(int deviceID, unsigned lengthSec, int frequency, AudioClip* clip);
    uint64_t GetPausedTicks() const { return m_PausedTicks; }

    void AddAudioSource(AudioListNode& node) { node.InsertBefore(m_Sources); }
    void RemoveAudioSource(AudioListNode& node) { node.Unlink(); }
    void ScheduleSource(AudioListNode& node, double time);
    void UnscheduleSource(AudioListNode& node) { node.Unlink(); }
    bool IsScheduledSource(const AudioListNode& node) const;
    // At the front: the listener enabled last is the active one.
    void AddAudioListener(AudioListNode& node) { node.InsertBefore(*m_Listeners.GetNext()); }
    void RemoveAudioListener(AudioListNode& node) { node.Unlink(); }
    AudioListNode* GetFirstListener() const;
    void AddAudioMixer(AudioListNode& node) { node.InsertBefore(m_Mixers); }
    void RemoveAudioMixer(AudioListNode& node) { node.Unlink(); }
    // Every listed mixer whose output group belongs to mixer unloads its runtime (AudioMixer.cpp).
    void UnloadMixersRoutedTo(const AudioMixer& mixer);
    // Every listed source whose output group belongs to mixer resolves its channel group again.
    void RerouteSourcesOfMixer(const AudioMixer& mixer);
    void AddReverbZone(AudioListNode& node) { node.InsertBefore(m_ReverbZones); }
    void RemoveReverbZone(AudioListNode& node) { node.Unlink(); }

    // The system callback (device-list changes), registered with System::setCallback.
    static FMOD_RESULT OnDeviceChanged(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1,
                                       void* data2);
    void InvokeConfigurationChanged();
    // Moves the kit's "SFX Reverb" units from the root under the master group's first chain
    // (after init and whenever a zone makes the kit create its reverb).
    void RerouteSFXReverb();
    // What SetConfiguration and the device switch leave for the next notification.
    void RequestConfigurationChanged(bool deviceWasChanged)
    {
        m_ConfigurationChangedPending = true;
        m_DeviceWasChanged = m_DeviceWasChanged || deviceWasChanged;
    }

    // The known plug-in effect definitions (refreshed by GetAudioPluginEffectDefinitions); reserved
    // for 1024 on first use.
    dynamic_array<AudioPluginEffectHandle>& GetPluginEffectHandles() { return m_PluginEffectHandles; }
    // The spatializer definition named exactly so, or null.
    AudioPluginEffectHandle* FindSpatializerDefinition(const core::string& name);

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // The kit sound of a download read through its reader (AudioClip.cpp, beside the download's
    // file callbacks); null when the kit refuses it (logged).
    SoundHandle::Instance* CreateFMODSoundFromWWW(AudioStreamSource* reader, int audioType, int sampleFormat,
                                                  int frequency, int channels, bool stream, bool compressed);
    // The kit sound of a movie's clip, fed from the clip's PCM queue; null when refused (logged).
    SoundHandle::Instance* CreateFMODSoundFromMovie(AudioClip* clip, int frequency, int channels);
    const core::string& GetLastFMODErrorString() const { return m_LastFMODErrorString; }
    int GetLastFMODErrorCode() const { return m_LastErrorCode; }

    // The stored settings, as read from "globalgamemanagers".
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = 2;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

    static TypeRecord s_TypeRecord;

private:
    struct ActiveConfiguration
    {
        int32_t speakerMode = 2;
        int32_t sampleRate = 0;
        int32_t dspBufferSize = 0;
        int32_t virtualVoiceCount = 512;
        int32_t realVoiceCount = 32;
        bool virtualizeEffects = false;
    };

    bool CheckInitResult(FMOD_RESULT result, const char* message);
    void UpdatePauseAccounting();
    void UpdateComponents();
    void FinishUpdate();
    void ProcessScheduledSources();
    void ApplyActiveConfigurationFromSettings();

    float m_ActiveVolume = 1.0f;
    bool m_IsListenerPaused = false;
    bool m_IsApplicationPaused = false;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStartTicks = 0;
    bool m_PauseRecorded = false;

    IntrusiveListNode m_Sources;
    IntrusiveListNode m_Listeners;
    IntrusiveListNode m_ScheduledSources;
    IntrusiveListNode m_Mixers;
    IntrusiveListNode m_ReverbZones;

    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    SoundManager* m_SoundManager = nullptr; // from InitFMOD to CloseFMOD

    FMOD_CAPS m_DriverCaps = FMOD_CAPS_NONE;
    int32_t m_ProfilerCaptureFlags = 0;
    int32_t m_ControlPanelSpeakerMode = 2;
    ActiveConfiguration m_ActiveConfig;
    unsigned int m_DefaultDSPBufferSize = 0;

    core::string m_LastFMODErrorString;
    int m_LastErrorCode = 0;
    FMOD_RESULT m_LastDriverResult = FMOD_OK; // of the last driver switch, for the device-change warning

    bool m_ConfigurationChangedPending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_NotificationDepth = 0;

    dynamic_array<AudioPluginEffectHandle> m_PluginEffectHandles{kMemAudio};
    ScriptingBufferPool* m_ScriptingBufferPool = nullptr;
    uint8_t m_OutputDeviceGUID[16] = {};
    uint8_t m_RecordDeviceGUID[16] = {};
    std::map<core::string, int> m_RecordDevices; // unique name -> record driver
};

// The manager in its slot, or null while none is loaded.
AudioManager* GetAudioManager();

// The kit's results as the audio code reports them: a failure is logged as
// "%s(%d) : Error executing %s (%s)" and handed back unchanged.
FMOD_RESULT CheckFMODResult(FMOD_RESULT result, const char* file, int line, const char* callText);
#define CHECK_FMOD_RESULT(call) CheckFMODResult((call), __FILE__, __LINE__, #call)
// Logs "%s. result=%d (%s)"; for failures only.
void CheckFMODResultWithMessage(const char* message, FMOD_RESULT result);

// The kit's callbacks over the engine's allocator and file system (exposed for their tests).
namespace audiocallbacks
{
void* Alloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void* Realloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void Free(void* ptr, FMOD_MEMORY_TYPE type, const char* source);
FMOD_RESULT Open(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
FMOD_RESULT Close(void* handle, void* userData);
FMOD_RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
FMOD_RESULT Seek(void* handle, unsigned int position, void* userData);
} // namespace audiocallbacks
