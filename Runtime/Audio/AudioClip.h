#pragma once
// Audio clips: the asset that describes its audio data by format facts and a StreamedResource
// (path, offset and size inside a ".resource" file) and gets its kit sound from the sound layer
// with a mode derived from its load type; the kit's sound-type codes clips and downloads name
// their data with, and what a file extension says about a download's type. Every operation
// answers its disabled value while audio is disabled. Main thread, but for PostLoadThreaded (the
// loading thread creates a preloaded clip's kit sound) and the PCM queue (under one process-wide
// lock).
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Loading/StreamedResource.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/NamedObject.h"

#include <atomic>
#include <cstdint>

// The kit's sound-type codes, also the codes scripts pass for a download's type (0: unknown).
enum AudioType
{
    kAudioTypeUnknown = 0,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOggVorbis = 14,
    kAudioTypeRawPCM = 16,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};

// A lowercased extension without its dot.
int GetAudioTypeFromExtension(const core::string& extension);
// A known type the player can stream as it downloads (MPEG it cannot).
bool IsStreamableAudioType(int type);
bool IsTrackerAudioType(int type);
// The type a download streams as: the given one, or when 0 the one its URL's extension names (the
// text after the last '.' of its last path element, lowercased). Unknown types, streamed
// trackers and MPEG are refused with their errors and answer 0.
int ResolveStreamAudioType(const char* url, int type, bool stream);

// A clip's stored settings, in the order its transfer writes them after its name.
struct AudioClipStoredSettings
{
    int32_t m_LoadType = 0; // 0 decompress on load, 1 compressed in memory, 2 streaming
    int32_t m_Channels = 0;
    int32_t m_Frequency = 0;
    int32_t m_BitsPerSample = 0;
    float m_Length = 0.0f; // seconds
    bool m_IsTrackerFormat = false;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;
};

// The kit mode a clip's sound is created with; a tracker asking to load in the background is
// reported (in the clip's context) and loads blocking.
FMOD_MODE GetClipFMODMode(const AudioClipStoredSettings& clip, int32_t clipInstanceID);
// The sound layer's flags for the clip: one kit sound per playback for streams and compressed
// trackers.
unsigned GetClipInstanceFlags(const AudioClipStoredSettings& clip, FMOD_MODE mode);

class MoviePlayback;

// The extension record of a clip made at run time (by script, from a download, a movie or the
// microphone). Its PCM queue is shared by the main thread and the kit's mixer thread under one
// process-wide lock.
struct LegacyClipData
{
    static constexpr size_t kQueueLimit = 65536; // bytes; a full queue refuses, the caller retries

    int audioType = kAudioTypeUnknown;
    int sampleFormat = 0;
    dynamic_array<unsigned char> queue{kMemAudioData};
    bool scriptMade = false;
    int scriptSampleCount = 0;
    bool scriptStream = true;
    AudioStreamSource* streamReader = nullptr; // the clip's: destroyed with label "Audio"
    bool streamed = false;
    MoviePlayback* movie = nullptr;
    int streamState = 3; // 0 once the stream's sound exists
    void* scriptingDomain = nullptr;
    void* pcmReaderCallback = nullptr;
    void* pcmSetPositionCallback = nullptr;
    bool stream = false;
    bool compressed = false;

    bool QueueAudioData(const void* bytes, size_t count);
    bool GetQueuedAudioData(void* out, size_t count);
    void ClearQueue();
    void ReserveQueue();
    size_t QueuedBytes();
};

class SoundChannel;

// The data fields of a clip; AudioClip adds the loading behaviour.
class SampleClip : public NamedObject, public AudioClipStoredSettings
{
public:
    SampleClip(MemoryLabel label, ObjectCreationMode mode);
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;

    // What the sound manager's exit-play-mode restore asks of a modified clip.
    virtual bool ReloadFromDisk() { return false; }
    virtual bool UnloadAudioData() { return true; }
    // Lets go of the clip's handle when it refers to the same shared record (a resource stream's
    // channel ended, so the next playback opens a new stream).
    void ReleaseStreamInstance(const SoundHandle& sound);

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    SoundHandle m_Sound;
    struct ModifiedNode : IntrusiveListNode
    {
        SampleClip* clip = nullptr;
    };
    ModifiedNode m_ModifiedNode;
};

class AudioClip : public SampleClip
{
public:
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostLoadThreaded() override;
    // The load state of the clip's sound (0 while it has none).
    virtual int GetLoadState() const;

    FMOD_MODE GetFMODMode() const { return GetClipFMODMode(*this, GetInstanceID()); }
    unsigned GetInstanceFlags(FMOD_MODE mode) const { return GetClipInstanceFlags(*this, mode); }
    void LoadSoundFromResource();
    SoundHandle CreateSound();
    bool ReloadSound();
    bool LoadAudioData();
    bool UnloadAudioData() override;
    void ReleaseSound();
    bool ReloadFromDisk() override;

    bool IsReadyToPlay();
    float GetLength() const;
    int GetSampleCount() const;
    int GetChannelCount() const;
    int GetFrequency() const;
    bool GetData(float* samples, int frameCount, int frameOffset) const;
    bool SetData(const float* samples, int frameCount, int frameOffset);

    // A playback, started at the DSP clock when it is not 0.
    SoundChannel CreateChannel(bool paused, uint64_t startClock);
    // Playbacks sources started of this clip (a main channel or a one-shot each), counted
    // atomically.
    void IncrementPlayCount() { m_PlayCount.fetch_add(1, std::memory_order_relaxed); }
    uint32_t GetPlayCount() const { return m_PlayCount.load(std::memory_order_relaxed); }

    LegacyClipData* GetLegacyData() const { return m_LegacyData; }

    // The kit's callbacks of the clip's user sound, on the mixer thread. The user data must be a
    // sound-instance record owned by a clip; without one each fails with its own code.
    static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int datalen);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned int position,
                                                    FMOD_TIMEUNIT postype);
    static FMOD_RESULT moviepcmread(FMOD_SOUND* sound, void* data, unsigned int datalen);
    LegacyClipData& CreateLegacyData();

    // Run-time clips. A script's clip: its user sound reads through the PCM callbacks (silence
    // until the script callbacks land). False when disabled.
    bool CreateUserSound(const char* name, int sampleCount, int channels, int frequency, bool stream);
    // The microphone's sound.
    bool InitWithSound(SoundHandle::Instance* sound);
    // A download read through its reader (the clip's from here on), typed by audioType or, when
    // 0, by the URL's extension; unknown, streamed tracker and MPEG types are refused.
    bool InitStream(AudioStreamSource* reader, const char* url, bool stream, bool compressed, int audioType);
    // The movie whose audio the clip plays (null detaches it): the clip takes the movie's channel
    // count and rate and plays 16-bit PCM from its queue.
    void SetMoviePlayback(MoviePlayback* movie);
    MoviePlayback* GetMoviePlayback() const;
    // The stream initialisation for a movie: the extension record, the movie, then the sound.
    bool InitMovieStream(MoviePlayback* movie);
    // The PCM queue of a run-time clip; a clip without an extension record refuses, naming the call.
    bool QueueAudioData(const void* bytes, size_t count);
    bool GetQueuedAudioData(void* out, size_t count);
    void ClearQueue();
    void CacheScriptCallbacks();

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

private:
    LegacyClipData* m_LegacyData = nullptr;
    // Made on the loading thread, integrated at awake.
    SoundHandle::Instance* m_PendingInstance = nullptr;
    std::atomic<uint32_t> m_PlayCount{0};
};

// Whether clips answer their disabled values: no audio manager, or its "m_DisableAudio".
bool IsAudioDisabledForClips();
