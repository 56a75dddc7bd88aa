#pragma once
// The kit's inside of sounds and channels: the readers of sound data (samples in memory, streams
// over the file callbacks, user callbacks, compressed Vorbis), the sounds, and the channels the
// group heads mix. Only the kit's own files include this.
#include "Platform/AudioKit/AudioKitInternal.h"

namespace audiokit
{
struct SoundImpl;

// Where a sound's frames come from, read in order as floats (the sound's channels interleaved).
class FrameReader
{
public:
    virtual ~FrameReader() = default;
    // Reads up to frames frames; fewer at the end. FMOD_ERR_NOTREADY: nothing to read yet.
    virtual FMOD_RESULT Read(float* out, unsigned frames, unsigned* read) = 0;
    virtual FMOD_RESULT Seek(unsigned frame) = 0;
};

// A file as the kit reads it: through the system's (or the sound's) file callbacks, or stdio.
struct KitFile
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
    void* handle = nullptr;
    void* userData = nullptr;
    std::FILE* stdioFile = nullptr;
    unsigned size = 0;
    // Memory in place of a file (FMOD_OPENMEMORY, and compressed samples).
    const unsigned char* memory = nullptr;
    unsigned position = 0;
    // The sound's own file callbacks (a download still arriving): a short read starves.
    bool userCallbacks = false;

    FMOD_RESULT Open(const char* name);
    FMOD_RESULT ReadAt(unsigned offset, void* buffer, unsigned bytes, unsigned* got);
    void Close();
};

enum class SoundSource : unsigned char
{
    Sample,     // PCM in memory
    Compressed, // Vorbis bytes in memory, decoded per channel
    Stream,     // read from the file as it plays
    User,       // the PCM read callback, as it plays
};

struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    FMOD_MODE mode = 0;
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    SoundSource source = SoundSource::Sample;
    int channels = 1;
    float frequency = 44100.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    unsigned frames = 0;       // the length in frames (0xFFFFFFFF: endless)
    unsigned rawBytes = 0;     // the encoded data's bytes
    unsigned loopStart = 0;
    unsigned loopEnd = 0;      // inclusive
    unsigned char* data = nullptr; // samples: PCM; compressed: the Vorbis file
    unsigned dataBytes = 0;
    // Streams: the open file and where the PCM starts in it (WAV, raw) or the Vorbis file.
    KitFile file;
    unsigned dataOffset = 0;
    FMOD_SOUND_PCMREADCALLBACK pcmRead = nullptr;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmSetPosition = nullptr;
    unsigned decodeFrames = 1024;
    void* userData = nullptr;
    std::atomic<int> openState{FMOD_OPENSTATE_READY};
    SoundImpl* parent = nullptr; // a bank's subsound
    KitVector<SoundImpl*> subsounds;
    // Non-blocking opens wait for System::update with what they need.
    char* pendingName = nullptr;
    // With user file callbacks the name is the caller's handle, passed on as it is and never read.
    const char* pendingHandle = nullptr;
    FMOD_CREATESOUNDEXINFO pendingInfo = {};
    bool pendingHasInfo = false;
    struct ChannelImpl* streamChannel = nullptr; // a stream plays on one channel at a time

    unsigned BytesPerFrame() const;
};

// A reader for a channel starting at frame 0 (null when the sound cannot be read).
FrameReader* CreateFrameReader(SoundImpl& sound);
void DestroyFrameReader(FrameReader* reader);
int BytesPerSample(FMOD_SOUND_FORMAT format);
void ConvertToFloat(const unsigned char* from, FMOD_SOUND_FORMAT format, size_t samples, float* to);

// Opens what createSound names into the sound (the caller's thread or System::update).
FMOD_RESULT OpenSound(SoundImpl& sound, const char* name, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info);
void FreeSoundData(SoundImpl& sound);

struct ChannelImpl : FMOD::Channel
{
    SystemImpl* system = nullptr;
    SoundImpl* sound = nullptr;
    DSPImpl* dsp = nullptr; // playDSP
    ChannelGroupImpl* group = nullptr;
    FrameReader* reader = nullptr;
    // The resampler: the frame before and after the position, and the fraction between them.
    float previous[8] = {};
    float next[8] = {};
    double fraction = 0.0;
    unsigned nextFrame = 0;    // the sound's frame held in next
    bool sourceEnded = false;  // the reader has no frame left
    bool nextIsPastEnd = false;  // next holds no frame of the sound (past its end)
    bool previousIsEnd = false;  // previous is past the end: the channel played out
    double resumeFraction = 0.0; // the fraction to take up after a virtual voice skipped ahead
    float score = 0.0f;          // audibility weighed by priority, for picking the voices
    unsigned long long serial = 0; // the order channels were made in: breaks ties between voices
    float* decoded = nullptr;  // frames read ahead from the reader
    unsigned decodedCount = 0;
    unsigned decodedUsed = 0;
    bool primed = false;
    std::atomic<float> frequency{44100.0f};
    std::atomic<float> volume{1.0f};
    std::atomic<float> pan{0.0f};
    std::atomic<bool> mute{false};
    std::atomic<bool> paused{false};
    std::atomic<int> priority{128};
    std::atomic<bool> loop{false};
    std::atomic<unsigned long long> startClock{0};
    std::atomic<unsigned long long> endClock{0};
    std::atomic<unsigned long long> pauseClock{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> isVirtual{false};
    unsigned loopStart = 0;
    unsigned loopEnd = 0;
    std::atomic<unsigned> position{0}; // the current frame, for getPosition
    unsigned seekFrame = 0;            // where a non-blocking stream goes at the next System::update
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
    FMOD_VECTOR position3D = {}, velocity3D = {}, coneOrientation = {0, 0, 1};
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    float dopplerLevel = 1.0f, minDistance = 1.0f, maxDistance = 10000.0f, panLevel = 1.0f, spread = 0.0f;
    FMOD_REVERB_CHANNELPROPERTIES reverb = {0, 0, 0};
    std::atomic<float> reverbSend{1.0f}; // the Room as a gain, for the mixer
    bool endQueued = false;
    // The 3D mix, made on the main thread and read by the mixer: per output channel the 3D part
    // (pan level x distance gain x speaker gain) and the weight of the 2D pan beside it.
    float distanceGain = 1.0f; // the rolloff callback's answer at the last System::update
    bool hasDistanceGain = false;
    std::atomic<float> spatial[8] = {};
    std::atomic<float> weight2D{1.0f};
};

// Makes the channel's 3D mix from its 3D values and listener 0 (main thread).
void Publish3D(const SystemImpl& system, ChannelImpl& channel);
// The speaker gains of a direction in listener space (x right, z forward) for the output
// channels, at constant power; spread in degrees widens the image towards every speaker.
void SpeakerGains(FMOD_SPEAKERMODE mode, int outputChannels, float x, float z, float spread, float* gains);

// Mixes the channels of a group into a block (the mixer thread, under the graph lock); any says
// whether the block holds something already.
void MixGroupChannels(SystemImpl& system, ChannelGroupImpl& group, float* block, bool& any);
// Decides which channels are mixed for the coming block (the mixer thread, under the graph lock).
void SelectVoices(SystemImpl& system);
// Frees every channel and sound of a closing system (the graph lock held).
void FreeChannelsAndSoundsLocked(SystemImpl& system);
// Moves the channels of a group that goes to another group (the graph lock held).
void MoveChannelsLocked(ChannelGroupImpl& from, ChannelGroupImpl* to);
// Delivers the queued channel callbacks and frees the channels that ended (System::update).
void DeliverChannelCallbacks(SystemImpl& system);
// Ends the channel that plays a unit being released (the graph lock held).
void EndChannelOfUnitLocked(DSPImpl* unit);
// Opens the non-blocking sounds that wait (System::update).
void OpenPendingSounds(SystemImpl& system);
// Moves the channel's reader to the frame, which the caller checked (the graph lock held).
FMOD_RESULT SeekChannelLocked(ChannelImpl& channel, unsigned frame);
// Does the seeks of the non-blocking streams and makes them ready again (System::update).
void FinishPendingSeeks(SystemImpl& system);
} // namespace audiokit
