#pragma once
// One playback of a sound. A SoundChannelInstance exists before the kit has given it a channel
// (while its sound loads or a start is deferred) and keeps every parameter set on it in its
// ParameterBuffer; when the kit channel arrives the buffer is applied in one fixed order. With a
// kit channel every setter stores its value and passes it on at once. A SoundChannel is the counted
// handle sources and movies hold; it answers null once the instance is gone. The instance lives
// until the kit reports its channel's end (inside System::update) or until its sound is destroyed.
// Main thread only.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"

#include <atomic>

class AudioSource;
class SoundChannelInstance;

uint32_t SoundChannelUserDataTag();
const char* SoundChannelTypeText();

class SoundChannel
{
public:
    struct Shared
    {
        std::atomic<int> count{1};
        SoundChannelInstance* instance = nullptr;
    };

    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    // A new instance playing the handle's sound, linked into the manager's channel list.
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    bool IsValid() const { return m_Shared != nullptr && m_Shared->instance != nullptr; }
    void Release() { *this = SoundChannel(); }
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return m_Shared != nullptr ? m_Shared->instance : nullptr; }

    static void ReleaseShared(Shared* shared);

private:
    Shared* m_Shared = nullptr;
};

class SoundChannelInstance
{
public:
    // Values set before the kit channel exists, each with its dirty flag; `dirty` marks that one is.
    struct ParameterBuffer
    {
        FMOD_VECTOR position = {};
        FMOD_VECTOR velocity = {};
        FMOD_VECTOR coneOrientation = {};
        float insideConeAngle = 0.0f;
        float outsideConeAngle = 0.0f;
        float outsideVolume = 0.0f;
        float dopplerLevel = 0.0f;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        float panLevel = 0.0f;
        float spread = 0.0f;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        FMOD::ChannelGroup* channelGroup = nullptr;
        unsigned delayHigh[FMOD_DELAYTYPE_MAX] = {};
        unsigned delayLow[FMOD_DELAYTYPE_MAX] = {};
        float pan = 0.0f;
        unsigned positionPCM = 0;
        unsigned positionMS = 0;
        int priority = 0;
        FMOD_REVERB_CHANNELPROPERTIES reverb = {};
        bool mute = false;
        bool loop = false;

        bool dirty = false;
        bool positionDirty = false;
        bool velocityDirty = false;
        bool coneOrientationDirty = false;
        bool coneSettingsDirty = false;
        bool dopplerLevelDirty = false;
        bool minMaxDistanceDirty = false;
        bool panLevelDirty = false;
        bool spreadDirty = false;
        bool callbackDirty = false;
        bool channelGroupDirty = false;
        bool delayDirty[FMOD_DELAYTYPE_MAX] = {};
        bool panDirty = false;
        bool positionPCMDirty = false;
        bool positionMSDirty = false;
        bool priorityDirty = false;
        bool reverbDirty = false;
        bool muteDirty = false;
        bool loopDirty = false;

        // Passes the dirty values in the fixed order, as stored (no clamping), clearing their flags.
        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT set3DConeOrientation(const FMOD_VECTOR& orientation);
    FMOD_RESULT set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minimum, float maximum);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned high, unsigned low);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES& properties);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT SetPositionPCM(unsigned samples);
    FMOD_RESULT SetPositionMS(unsigned milliseconds);

    void getDelay(FMOD_DELAYTYPE type, unsigned& high, unsigned& low) const;
    bool isPlaying() const;
    bool isVirtual() const;
    unsigned GetPositionPCM() const;
    unsigned GetPositionMS() const;
    FMOD_VECTOR get3DConeOrientation() const;
    FMOD_REVERB_CHANNELPROPERTIES getReverbProperties() const;
    const ParameterBuffer& GetBuffer() const { return m_Buffer; }

    // The owner's gain and pitch factors; each passes to the kit at once when a channel exists.
    void SetVolume(float volume);
    void SetOneShotVolumeScale(float scale, bool oneShot);
    void SetPitch(float pitch);
    void SetDopplerPitch(float pitch);
    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused; }
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();

    void Stop();
    // Retries the positions the kit refused while the stream was not ready.
    void Update();
    bool IsStoppedWhilePending() const { return m_StoppedWhilePending; }
    bool IsPending() const { return m_PendingNode.IsInList(); }
    const SoundHandle& GetSound() const { return m_Sound; }

    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                           void* data2);

    struct Node : IntrusiveListNode
    {
        SoundChannelInstance* owner = nullptr;
    };
    static SoundChannelInstance* OwnerOf(IntrusiveListNode* node) { return static_cast<Node*>(node)->owner; }

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_Sound;
    Node m_ChannelNode;  // in the sound instance's channel list
    Node m_PendingNode;  // in its pending list
    Node m_ManagerNode;  // in the manager's list of every channel instance
    float m_Volume = 1.0f;
    float m_OneShotVolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    bool m_Paused = false;
    bool m_StoppedWhilePending = false;
    AudioSource* m_AudioSource = nullptr; // the playing source's callbacks land with it
    unsigned m_Flags = 0;                 // bit 0: one-shot
    // Set once the owner source has sent its per-update values to the kit channel: from then on
    // it sends only those that changed.
    bool m_SourceParametersSent = false;
    SoundChannel::Shared* m_Shared = nullptr;
};
