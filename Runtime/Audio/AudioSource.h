#pragma once
// A Behaviour that plays sound at its game object's position: one main channel (its clip) and any
// number of one-shot channels, each a SoundChannel of the sound layer, playing into the source's
// own "ASrcDryGroup" under "ASrcWetGroup" (which carries the filter components' effects) under the
// output group its routing flags pick. Play schedules the main channel paused; the audio manager
// starts it on the DSP clock at its next update and from then on the source's per-frame (or
// fixed-step, for a body) update sends every channel its position, velocity, rolloff, pan, reverb
// send and Doppler pitch. Setters clamp what scripts and files give them. Main thread only; the
// rolloff callback runs inside the kit's update on the main thread too.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class AudioClip;
class AudioMixerGroup;
class AudioLowPassFilter;
class Transform;
class MessageHandler;

// The abstract base of sources and listeners; adds nothing.
class AudioBehaviour : public Behaviour
{
public:
    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static TypeRecord s_TypeRecord;
};

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

enum AudioVelocityUpdateMode
{
    kVelocityUpdateAuto = 0,
    kVelocityUpdateFixed = 1,
    kVelocityUpdateDynamic = 2,
};

class AudioSource : public AudioBehaviour
{
public:
    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ~AudioSource() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);

    // Playback. time 0: at the manager's next update; negative: after -time seconds; positive: at
    // that time of the DSP clock, in seconds (pauses excluded).
    void Play(double time = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    bool IsPlaying() const;
    bool IsVirtual() const;
    bool IsPaused() const { return m_Paused; }
    float GetTime() const;
    void SetTime(float seconds);
    unsigned GetTimeSamples() const;
    void SetTimeSamples(unsigned samples);
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerPause(bool ignore);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass);
    void SetBypassReverbZones(bool bypass);
    void SetSpatialize(bool spatialize);
    void SetSpatializePostEffects(bool post);
    // The dry group's last samples of one output channel and their spectrum (numSamples a power
    // of two from 64 to 8192, windowType a kit FFT window); zeros before the source has groups.
    bool GetOutputData(float* samples, int numSamples, int channelOffset);
    bool GetSpectrumData(float* samples, int numSamples, int channelOffset, int windowType);
    // A parameter of the spatializer effect: false without one (no plug-in) or when the kit refuses.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value) const;

    // Channel parameters.
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetDopplerLevel(float level);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetPanStereo(float pan);
    float GetPanStereo() const { return m_Pan2D; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetSpatialBlend(float blend);
    void SetReverbZoneMix(float mix);
    void SetSpread(float degrees);
    bool GetBypassEffects() const { return m_BypassEffects; }
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    bool GetSpatialize() const { return m_Spatialize; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }

    enum CurveKind
    {
        kCurveRolloff,
        kCurveSpatialBlend,
        kCurveSpread,
        kCurveReverbZoneMix,
    };
    const AnimationCurve& GetCustomCurve(CurveKind kind) const;
    void SetCustomCurve(CurveKind kind, const AnimationCurve& curve);
    // The curve's value at distance d: its first key with one key or no positive MaxDistance, else
    // the curve at d / MaxDistance; a curve without keys answers its consistency default.
    float EvaluateCurve(const AnimationCurve& curve, float distance) const;

    void ApplyAllParameters();
    void UpdateAllChannels();
    void UpdateChannel(SoundChannelInstance& channel, const Vector3f& velocity);
    float GetRolloffGain(float distance) const;
    float GetAttenuation() const;
    static float RolloffCallback(FMOD_CHANNEL* channel, float distance);

    // Engine hooks.
    void OnChannelEnded(SoundChannelInstance* channel);
    void UpdateEffectsActive(bool force);
    void UpdatePauseState();
    void ApplyFilters();
    // The units of the game object's filter components in component order (made on demand when
    // create is set); whether there is any.
    bool GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create);
    // Without a clip: plays the first filter as the sound's generator when it is a script
    // filter; false when nothing plays.
    bool PlayScriptFilter(AudioManager& manager);
    void UpdateLowPassFromDistance(float distance);
    // The spatializer's data block: the transform's and the listener's matrices.
    void UpdateSpatializerData();
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const NimboAudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    void ForgetComponents() { m_ComponentsOwner = nullptr; }
    void Refresh3D();
    void UpdateRouting();
    AudioMixerGroup* GetOutputAudioMixerGroup() const;
    // The group of that instance id (0: none), routed at once when the source has its groups.
    void SetOutputAudioMixerGroup(InstanceID group);
    void ReleaseAudioResources();
    void StartAt(uint64_t dspClock);

    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    size_t GetOneShotCount() const;
    bool IsScheduled() const;
    bool IsInPlayingList() const;
    bool WasUpgraded() const { return m_Upgraded; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    bool GetSpatializePostEffects() const { return m_SpatializePostEffects; }

    static TypeRecord s_TypeRecord;

private:
    void SetScheduledTime(FMOD_DELAYTYPE type, double time, bool& scheduled);

    struct OneShot : IntrusiveListNode
    {
        AudioSource* source = nullptr;
        SoundChannel channel;
    };

    bool IsActiveAndEnabled() const;
    void CreateChannelGroups();
    struct ChannelValues
    {
        FMOD_VECTOR position{};
        FMOD_VECTOR velocity{};
        float panLevel = 0.0f;
        float spread = 0.0f;
        float pan = 0.0f;
        int room = -10000;
        float doppler = 1.0f;
        float distance = 0.0f; // to the listener
        bool spatializer = false;
    };
    ChannelValues ComputeChannelValues(const Vector3f& position, const Vector3f& velocity) const;
    // Blend, spread (degrees) and stereo pan into the spatializer's data block, when there is one.
    void ApplySpatializerValues(float distance);
    void SetSpatializerGain(float gain);
    // The blend, spread and reverb-mix curves are nearly always one key (or none): their value
    // is kept beside the source whenever a curve changes, so an update reads no key array.
    struct CurveConstant
    {
        bool constant = false;
        float value = 0.0f;
    };
    void RefreshCurveConstants();
    float EvaluateCachedCurve(const CurveConstant& cached, const AnimationCurve& curve, float distance) const;
    int ReverbRoom(float mix) const;
    void RefreshComponents();
    void SendChannelValues(SoundChannelInstance& channel, const ChannelValues& values);
    void ShiftScheduledDelays(uint64_t ticks);
    void ConvertLegacyRolloff(float minVolume, float maxVolume, float rolloffFactor);
    void ScaleCurveTimes(float maxDistance);
    template <typename Fn>
    void ForEachChannel(Fn&& fn);
    template <typename Fn>
    bool ForEachFilterDSP(bool create, Fn&& fn);
    Vector3f GetWorldPosition() const;
    float GetListenerDistance() const;
    int ResolveVelocityUpdateMode();

    IntrusiveListNode m_OneShots;
    PPtr<AudioClip> m_AudioClip;
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    AudioListNode m_Node; // playing or scheduled list
    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_dryGroup = nullptr;
    FMOD::ChannelGroup* m_wetGroup = nullptr;
    bool m_IgnoreListenerVolume = false;
    bool m_PlayOnAwake = true;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    int m_VelocityUpdateMode = kVelocityUpdateAuto;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    uint64_t m_PauseStartClock = 0;
    uint32_t m_StoredPCMPosition = 0;
    bool m_Paused = true;
    FMOD::DSP* m_PlayingDSP = nullptr;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    NimboAudioSpatializerData* m_SpatializerData = nullptr; // the spatializer instance's block
    bool m_Upgraded = false;
    float m_AudibilityFactor = -1.0f; // last set on the dry group; -1 before the first
    // The game object's Transform and Rigidbody (or null), found again after a component is added
    // or removed, after a load, and whenever the game object or its component count is not the
    // one they were found for.
    Transform* m_Transform = nullptr;
    Component* m_Rigidbody = nullptr;
    AudioLowPassFilter* m_LowPassFilter = nullptr; // the game object's, found with the transform
    const GameObject* m_ComponentsOwner = nullptr;
    int m_ComponentsCount = -1;
    CurveConstant m_SpatialBlendConstant;
    CurveConstant m_SpreadConstant;
    CurveConstant m_ReverbZoneMixConstant;
    // The last reverb mix and the Room it gave: the logarithm runs only when the mix changes.
    mutable float m_LastReverbMix = 0.0f;
    mutable int m_LastRoom = -10000;
    mutable bool m_LastRoomKnown = false;
    // The listener distance and the Doppler shift are functions of the two positions, the two
    // velocities and the two Doppler scales only: kept with the inputs (compared bit for bit) they
    // came from, so a source and a listener that hold still take no square root or division.
    struct MotionInputs
    {
        Vector3f position;
        Vector3f velocity;
        Vector3f listener;
        Vector3f listenerVelocity;
        float dopplerFactor = 0.0f;
        float dopplerLevel = 0.0f;
    };
    mutable MotionInputs m_LastMotion{};
    mutable float m_LastDistance = 0.0f;
    mutable float m_LastDoppler = 1.0f;
    mutable bool m_LastMotionKnown = false;

    // Serialized (class version 4); the numeric fields and the flags, then the curves, each group
    // in the order the layout gives. The numbers sit beside the caches above and ahead of the
    // curves' key arrays, which a channel update reads only for curves of several keys.
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    bool m_IgnoreListenerPause = false;
    AnimationCurve m_SpatialBlendCurve;
    AnimationCurve m_ReverbZoneMixCurve;
    AnimationCurve m_SpreadCurve;
    AnimationCurve m_RolloffCurve;
};

// 1 (fixed) when the game object or an ancestor has a Rigidbody (found by class name: absent
// while physics is not built), else 2 (dynamic).
int GetAutomaticUpdateMode(const GameObject& gameObject);
