#pragma once
// The sound layer between clips and the kit: an instance wraps one kit sound (or a sample bank and
// the subsound picked from it) with its load state; a SoundHandle is a counted reference that
// outlives its instance safely; the SoundManager owns every instance and moves it through its
// loading, loaded and disposed lists, releasing a kit sound only once the kit has finished
// opening it. Main thread only, but for CreateFMODSoundInstance (the loading thread creates the
// sounds of preloaded clips).
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Loading/StreamedResource.h"

#include <atomic>
#include <cstdint>

class SampleClip;
class SoundChannel;
class SoundChannelInstance;

// Logs that the named function was called off the main thread; true when on it.
bool AssertMainThread(const char* signature);
#define SOUND_ASSERT_MAIN_THREAD() AssertMainThread(__PRETTY_FUNCTION__)

// The record the kit keeps for a sound or channel: a callback accepts it only with its type's tag.
struct SoundUserDataGeneric
{
    uint32_t tag = 0;
    void* owner = nullptr;
    const char* typeText = nullptr;
};
uint32_t SoundInstanceUserDataTag();
const char* SoundInstanceTypeText();

namespace SoundHandleShared
{
enum LoadState
{
    kUnloaded = 0,
    kLoadingContainer = 1,
    kLoadingSubsound = 2,
    kLoaded = 3,
    kFailed = 4,
};
}

constexpr unsigned kSoundOnePerPlayback = 2; // flag bit 1: streams and compressed trackers

class SoundHandleAPI;

class SoundHandle
{
public:
    class Instance;
    struct Shared
    {
        std::atomic<int> count{1};
        Instance* instance = nullptr;
    };

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release() { *this = SoundHandle(); }
    bool IsValid() const { return m_Shared != nullptr && m_Shared->instance != nullptr; }
    bool IsNull() const { return m_Shared == nullptr; }
    bool SharesRecordWith(const SoundHandle& other) const { return m_Shared == other.m_Shared; }
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const { return m_Shared != nullptr ? m_Shared->instance : nullptr; }
    // A playback of the sound: empty for an empty or failed handle. A sound played once per kit
    // sound (a stream) that already plays gets a new instance of its asset, and this handle then
    // refers to it.
    SoundChannel CreateChannel(bool paused);

private:
    static void ReleaseShared(Shared* shared);
    Shared* m_Shared = nullptr;
};

class SoundHandle::Instance
{
public:
    explicit Instance(SampleClip* owner);
    struct EmptyTag
    {
    };
    // What an empty handle shows: no sound, state 0, no shared record.
    explicit Instance(EmptyTag) {}
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Steps a loading instance: the container's open state, then the subsound's. A kit error is
    // returned unchanged.
    FMOD_RESULT UpdateLoadState();
    void ReleaseIfNotReferenced();
    void Dispose();
    void DetachShared();
    void JoinRing(Instance& other);
    void LeaveRing();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    // Starts a pending channel on the loaded sound: the Part's messages per attempt; false leaves
    // it pending.
    bool StartPendingChannel(SoundChannelInstance& channel);
    bool HasPendingChannels() const { return m_Pending.GetNext() != &m_Pending; }

    struct Node : IntrusiveListNode
    {
        Instance* owner = nullptr;
    };
    Node m_Node;
    SoundUserDataGeneric m_UserData;
    int m_SubsoundIndex = -1;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    int m_LoadState = SoundHandleShared::kUnloaded;
    FMOD_MODE m_Mode = 0;
    SampleClip* m_Owner = nullptr;
    unsigned m_Flags = 0;
    StreamedResource m_Resource;
    IntrusiveListNode m_Channels; // SoundChannelInstance::m_ChannelNode
    IntrusiveListNode m_Pending;  // SoundChannelInstance::m_PendingNode
    Instance* m_RingPrevious = this;
    Instance* m_RingNext = this;
    int m_FramesSpentLoading = 0;
    bool m_Disposed = false;
    Shared* m_Shared = nullptr;
};

// The instance as a handle shows it: every query answers 0 for a missing instance.
class SoundHandleAPI : public SoundHandle::Instance
{
public:
    SoundHandleAPI() : Instance(EmptyTag()) {}

    int GetLoadState() const;
    unsigned GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    float GetFrequency() const;
    // Writes frames of interleaved floats at a frame offset, wrapping at the sound's end.
    bool SetData(const float* samples, int frameCount, int frameOffset);
    bool GetData(float* samples, int frameCount, int frameOffset) const;
};

// Creates a kit sound into a new instance (state 1 when non-blocking, else 2); on failure logs why
// and leaves the out pointer null. Any thread.
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, FMOD_MODE mode, SampleClip* owner,
                                    unsigned length, unsigned fileOffset, FMOD_CREATESOUNDEXINFO* exinfo);

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    SoundHandle GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, unsigned flags,
                          SampleClip* owner);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, unsigned flags,
                                   int subsoundIndex, int state);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, unsigned flags, SampleClip* owner);
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                    SoundHandle& out, unsigned flags, SampleClip* owner);
    void Update();
    // Whether an update has anything to do: the frame skips the call on idle frames.
    bool HasWork() const
    {
        return m_Loading.GetNext() != &m_Loading || m_Disposed.GetNext() != &m_Disposed ||
               m_Channels.GetNext() != &m_Channels || m_RetryPending;
    }
    void FlushDisposedSounds();
    void DisposeSound(SoundHandle::Instance* instance);
    // What unloading a clip does to its sounds: every loading or loaded instance of the resource
    // is disposed (its handles empty at once) and the disposed sounds are released.
    void UnloadResource(const StreamedResource& resource);
    // UnloadResource of the clip's resource, then the clip leaves the modified-clip list.
    void UnloadClip(SampleClip& clip);
    // Clips whose loaded state changed at run time, restored at the exit-play-mode event.
    void RegisterModifiedClip(SampleClip& clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    IntrusiveListNode& GetChannelList() { return m_Channels; }
    // A channel left pending on a loaded sound is tried again at the next update.
    void RetryPendingChannels() { m_RetryPending = true; }

    struct Counters
    {
        int loadingProcessed = 0;
        int loaded = 0;
        int disposedDestroyed = 0;
        int disposedStillLoading = 0;
    };
    // The loaded count is taken when asked, so an idle frame walks no list.
    Counters GetCounters() const
    {
        Counters counters = m_Counters;
        counters.loaded = CountLoaded();
        return counters;
    }
    bool IsLoading(const SoundHandle::Instance& instance) const;
    int CountLoaded() const;

private:
    IntrusiveListNode m_Channels;
    IntrusiveListNode m_Loading;
    IntrusiveListNode m_Loaded;
    IntrusiveListNode m_Disposed;
    Counters m_Counters;
    IntrusiveListNode m_ModifiedClips; // SampleClip::m_ModifiedNode
    bool m_RetryPending = false;

    void UpdateChannels();
    // Starts the pending channels of a loaded instance; false while only stopped ones were found
    // and none was attempted (the instance then waits for the next update).
    bool StartPendingChannels(SoundHandle::Instance& instance);
};

// The audio manager's sound manager; null while the output is closed.
SoundManager* GetSoundManager();
