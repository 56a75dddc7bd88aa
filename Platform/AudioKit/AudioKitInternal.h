#pragma once
// The kit's inside: the objects behind the handles, its memory, its list of live handles, the
// outputs and the call trace. Only the kit's own files include this.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitControl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace audiokit
{
// ---- Memory: everything through the Memory_Initialize callbacks -------------------------------
void* KitAllocate(size_t size, FMOD_MEMORY_TYPE type);
void KitFree(void* block, FMOD_MEMORY_TYPE type);

template <class T, class... Args>
T* KitNew(FMOD_MEMORY_TYPE type, Args&&... args)
{
    void* block = KitAllocate(sizeof(T), type);
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void KitDelete(T* object, FMOD_MEMORY_TYPE type)
{
    if (object)
    {
        object->~T();
        KitFree(object, type);
    }
}

template <class T>
struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t count)
    {
        void* block = KitAllocate(count * sizeof(T), FMOD_MEMORY_NORMAL);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { KitFree(block, FMOD_MEMORY_NORMAL); }
    template <class U>
    bool operator==(const KitAllocator<U>&) const noexcept
    {
        return true;
    }
};
template <class T>
using KitVector = std::vector<T, KitAllocator<T>>;

template <class T>
void EraseValue(KitVector<T>& values, T value)
{
    values.erase(std::remove(values.begin(), values.end(), value), values.end());
}

// ---- Live handles ------------------------------------------------------------------------------
enum class ObjectKind : unsigned char
{
    System = 1,
    ChannelGroup,
    DSP,
    Connection,
    Sound,
    Channel,
    Reverb,
};
bool RegisterObject(const void* handle, ObjectKind kind);
void UnregisterObject(const void* handle);
bool IsLiveObject(const void* handle, ObjectKind kind);
int CountLiveSystems();
// Calls visit for every live system (under the list's lock: visit must not register objects).
void ForEachLiveSystem(void (*visit)(FMOD::System*, void*), void* context);

// ---- The calling thread ------------------------------------------------------------------------
// True while the thread mixes (inside a block and its read callbacks).
bool IsMixerThread();
struct MixerThreadScope
{
    MixerThreadScope();
    ~MixerThreadScope();
    bool previous;
};

// ---- Call trace --------------------------------------------------------------------------------
extern std::atomic<AudioCallListener*> g_CallListener;
inline bool IsTracing()
{
    return g_CallListener.load(std::memory_order_relaxed) != nullptr;
}
void TraceArgument(std::string& out, int value);
void TraceArgument(std::string& out, unsigned int value);
void TraceArgument(std::string& out, unsigned long long value);
void TraceArgument(std::string& out, float value);
void TraceArgument(std::string& out, bool value);
void TraceArgument(std::string& out, const char* value);
void TraceArgument(std::string& out, const void* value);
// A vector given to the kit: its three values, "(x y z)", or null.
void TraceArgument(std::string& out, const FMOD_VECTOR* value);
template <class Enum, std::enable_if_t<std::is_enum_v<Enum>, int> = 0>
void TraceArgument(std::string& out, Enum value)
{
    TraceArgument(out, static_cast<int>(value));
}
template <class Pointee>
void TraceArgument(std::string& out, Pointee* value)
{
    TraceArgument(out, static_cast<const void*>(value));
}
void EmitTrace(const std::string& text);

template <class... Args>
[[gnu::noinline]] FMOD_RESULT TraceCall(const char* name, FMOD_RESULT result, const Args&... args)
{
    std::string text(name);
    text += '(';
    bool first = true;
    ((text += first ? "" : ", ", first = false, TraceArgument(text, args)), ...);
    text += ") = ";
    text += std::to_string(static_cast<int>(result));
    EmitTrace(text);
    return result;
}

// Every call's result passes here: with no listener it is one load, kept in the call itself.
template <class... Args>
inline FMOD_RESULT Traced(const char* name, FMOD_RESULT result, const Args&... args)
{
    if (__builtin_expect(!IsTracing(), 1))
        return result;
    return TraceCall(name, result, args...);
}

// ---- Outputs -----------------------------------------------------------------------------------
struct SystemImpl;

class Output
{
public:
    virtual ~Output() = default;
    virtual int DriverCount() = 0;
    virtual bool Describe(int index, AudioDriverDescription& out) = 0;
    // Starts mixing the system's blocks on driver (the graph exists by then).
    virtual FMOD_RESULT Start(int driver) = 0;
    // Returns once no block is being mixed and none will be.
    virtual void Stop() = 0;
};
// The output of a type: NOSOUND, or the default one (the driver source when one is installed,
// else SDL).
Output* CreateOutput(SystemImpl& system, FMOD_OUTPUTTYPE type);
Output* CreateSdlOutput(SystemImpl& system);
void DestroyOutput(Output* output);
AudioDriverSource* GetAudioDriverSource();
// SDL's capture devices (the SDL back-end file).
RecordDriverSource& SdlRecordDriverSource();
// Ends the recordings into a sound being released.
void StopRecordingsInto(FMOD::Sound* sound);

// The capture tap: every block mixed, appended to a 32-bit float WAV file.
struct CaptureFile
{
    std::FILE* file = nullptr;
    int rate = 0;
    int channels = 0;
    unsigned long long frames = 0;

    void Open(const char* path, int sampleRate, int channelCount);
    void Append(const float* samples, unsigned frameCount);
    void Close();
};

// ---- The graph ---------------------------------------------------------------------------------
struct ChannelGroupImpl;
struct DSPImpl;
struct SoundImpl;
struct ChannelImpl;

struct ConnectionImpl : FMOD::DSPConnection
{
    SystemImpl* system = nullptr;
    DSPImpl* input = nullptr;  // the unit that feeds
    DSPImpl* output = nullptr; // the unit that reads
    std::atomic<float> mix{1.0f};
    // The connection that carries a group's chain to its parent: scaled by the group's volume.
    ChannelGroupImpl* carries = nullptr;
    void* userData = nullptr;
};

// A group's history of its chain's output for getWaveData and getSpectrum.
struct AnalysisHistory
{
    float* samples = nullptr; // capacity x channels
    unsigned capacity = 0;    // frames, a power of two
    int channels = 0;
    unsigned long long written = 0; // frames appended since the history started
};

struct DSPImpl : FMOD::DSP
{
    SystemImpl* system = nullptr;
    FMOD_DSP_DESCRIPTION description = {};
    FMOD_DSP_STATE state = {};
    KitVector<ConnectionImpl*> inputs;
    KitVector<ConnectionImpl*> outputs;
    std::atomic<bool> active{true};
    std::atomic<bool> bypass{false};
    void* userData = nullptr;
    ChannelGroupImpl* headOf = nullptr;    // the head unit of this group (the kit's own)
    ChannelGroupImpl* inChainOf = nullptr; // put into this group's chain by addDSP
    ChannelImpl* playedBy = nullptr;       // the channel playDSP made for it
    bool isRoot = false;
    bool readsSends = false; // the internal "SFX Reverb": its input is the channels' reverb sends
    float* buffer = nullptr; // block length x mixing channels
    unsigned long long mixedAt = ~0ull;
    bool silentThisBlock = false;
    KitVector<float> parameters; // the values set, for units without a get-parameter callback
};

struct ChannelGroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    DSPImpl* head = nullptr;
    DSPImpl* top = nullptr;
    ChannelGroupImpl* parent = nullptr;
    KitVector<ChannelGroupImpl*> children;
    std::atomic<float> volume{1.0f};
    std::atomic<float> pitch{1.0f};
    std::atomic<float> audibility{1.0f};
    std::atomic<bool> mute{false};
    std::atomic<bool> paused{false};
    AnalysisHistory* history = nullptr;
    void* userData = nullptr;
    KitVector<ChannelImpl*> channels; // the channels its head mixes (ended ones until update)

    float Gain() const
    {
        return mute.load(std::memory_order_relaxed) ? 0.0f : volume.load(std::memory_order_relaxed);
    }
};

struct ReverbImpl : FMOD::Reverb
{
    SystemImpl* system = nullptr;
    FMOD_VECTOR position = {};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    FMOD_REVERB_PROPERTIES properties = {};
    bool active = false;
    void* userData = nullptr;
};

struct SystemImpl : FMOD::System
{
    // Set-up, before init.
    FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
    Output* output = nullptr;
    int driver = 0;
    int softwareChannels = 64;
    int sampleRate = 48000;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int requestedOutputChannels = 0;
    int maxInputChannels = 8;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    unsigned bufferLength = 1024;
    int numBuffers = 4;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
    FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
    FMOD_FILE_READCALLBACK fileRead = nullptr;
    FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
    FMOD_FILE_ASYNCREADCALLBACK fileAsyncRead = nullptr;
    FMOD_FILE_ASYNCCANCELCALLBACK fileAsyncCancel = nullptr;
    int fileBlockAlign = 0;
    FMOD_SYSTEM_CALLBACK callback = nullptr;
    unsigned streamBufferSize = 16384;
    FMOD_TIMEUNIT streamBufferUnit = FMOD_TIMEUNIT_RAWBYTES;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    void* userData = nullptr;
    // Listener 0 (main thread): forward, up and right are unit vectors kept valid.
    FMOD_VECTOR listenerPosition = {}, listenerVelocity = {};
    FMOD_VECTOR listenerForward = {0, 0, 1}, listenerUp = {0, 1, 0}, listenerRight = {1, 0, 0};

    // Running.
    bool initialized = false;
    int maxChannels = 0;
    int outputChannels = 2;
    std::mutex graphMutex; // held by the mixer for a whole block, and by every graph change
    std::atomic<unsigned long long> dspClock{0};
    unsigned long long mixStamp = 0;
    DSPImpl* root = nullptr;
    ChannelGroupImpl* master = nullptr;
    float* scratch = nullptr; // one block of mixing channels
    float* silence = nullptr; // one block of zeros: the input of a unit nothing feeds
    float* channelScratch = nullptr; // one block of one channel: a channel's frames before its gains
    KitVector<DSPImpl*> dsps;
    KitVector<ChannelGroupImpl*> groups;
    CaptureFile capture;
    std::mutex eventMutex;
    KitVector<int> pendingEvents; // system callback types queued for update
    struct ChannelEvent
    {
        ChannelImpl* channel;
        int type;
        int data;
    };
    KitVector<ChannelEvent> channelEvents; // queued by the mixer, delivered by update
    KitVector<SoundImpl*> sounds;
    KitVector<SoundImpl*> pendingSounds; // non-blocking opens
    KitVector<ChannelImpl*> channels;    // every channel, ended ones until update
    KitVector<ChannelImpl*> voiceOrder;  // the mixer's scratch for picking voices
    unsigned long long channelSerial = 0;
    // Reverb zones and the internal unit they drive. The sends of the block being mixed go into
    // reverbSends[sendWrite]; the unit reads the other buffer, the sends of the block before.
    KitVector<ReverbImpl*> reverbs;
    DSPImpl* sfxReverb = nullptr;
    float* reverbSends[2] = {nullptr, nullptr};
    float* sendScratch = nullptr; // one block: a sending channel's frames before the sum
    int sendWrite = 0;
    std::atomic<bool> sendsOn{false}; // some zone weighs more than 0 at the listener

    unsigned BlockSamples() const { return bufferLength * static_cast<unsigned>(outputChannels); }
    Output* EnsureOutput();
    // Mixes one block into out (block samples floats); the mixer thread's one entry.
    void MixBlock(float* out);
    void QueueEvent(FMOD_SYSTEM_CALLBACKTYPE type);
    bool CurrentDriver(AudioDriverDescription& out);
};

int ChannelsOfSpeakerMode(FMOD_SPEAKERMODE mode, int requested);

// ---- Built-in effects and reverb zones ----------------------------------------------------------
// A built-in unit of the type (listed in the system's units unless internal); null for a type
// the kit does not make or when memory runs out (*refused tells which).
DSPImpl* CreateBuiltInUnit(SystemImpl& system, FMOD_DSP_TYPE type, bool internal, FMOD_RESULT* refused);
// Sets a built-in unit's parameter without the range check (the value is clamped to it): the
// zones' blend drives the internal reverb unit this way.
void SetBuiltInParameter(DSPImpl& unit, int index, float value);
// Weighs the zones at listener 0 and drives the internal unit (System::update).
void UpdateReverbZones(SystemImpl& system);
// Frees every zone, the internal unit and the send buffers (close; the graph lock held for the unit).
void FreeReverbsLocked(SystemImpl& system);
// to += from x gain, for count samples.
void AccumulateBlock(float* to, const float* from, float gain, unsigned count);
// Millibels as a linear gain; -10000 and below are silence.
inline float MillibelsToGain(float millibels)
{
    return millibels <= -10000.0f ? 0.0f : std::pow(10.0f, millibels / 2000.0f);
}

// Graph operations (caller's thread, under the graph lock).
ChannelGroupImpl* CreateGroupLocked(SystemImpl& system, const char* name, ChannelGroupImpl* parent);
void DestroyGroupLocked(ChannelGroupImpl* group, bool moveChildrenToMaster);
// A unit of the user's (listed in the system's units) or, internal, a group head or the root.
DSPImpl* CreateUnit(SystemImpl& system, const FMOD_DSP_DESCRIPTION& description, bool internal = false);
void DestroyUnitLocked(DSPImpl* unit);
void FinishUnitRelease(DSPImpl* unit);
void DisconnectAllLocked(DSPImpl* unit, bool inputs, bool outputs);
// Pulls a unit for the current block (mixer thread, under the graph lock).
float* PullUnit(SystemImpl& system, DSPImpl* unit);
void AppendHistory(AnalysisHistory& history, const float* samples, unsigned frames, int channels);

// A getter's answer: the value into out, or FMOD_ERR_INVALID_PARAM without out.
template <class T, class V>
FMOD_RESULT Answer(T* out, const V& value)
{
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    *out = value;
    return FMOD_OK;
}

template <class Impl, class Api>
Impl* Live(Api* handle, ObjectKind kind)
{
    return IsLiveObject(handle, kind) ? static_cast<Impl*>(handle) : nullptr;
}
} // namespace audiokit
