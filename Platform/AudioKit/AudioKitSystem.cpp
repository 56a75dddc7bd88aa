// The system object: set-up, the output, init and close, the DSP clock and the update that
// delivers queued callbacks.
#include "Platform/AudioKit/AudioKitSound.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace audiokit
{
namespace
{
// Process-wide and shared by the systems. The accessors below read and write it without a lock.
bool g_NonRealtime = false;
// Borrowed, not owned: nothing here deletes the source, so it has to outlive its use. Null means
// that none has been installed.
AudioDriverSource* g_DriverSource = nullptr;

SystemImpl* LiveSystem(FMOD::System* handle)
{
    return Live<SystemImpl>(handle, ObjectKind::System);
}

// The common gate of the System methods: it turns a raw handle into a SystemImpl and then runs the
// body with it. The body may take the system's locks itself, as none is held here.
template <class F>
FMOD_RESULT WithSystem(FMOD::System* handle, F&& body)
{
    SystemImpl* system = LiveSystem(handle);
    if (!system)
        return FMOD_ERR_INVALID_HANDLE;
    // MixBlock holds graphMutex while units run, and std::mutex is not recursive. A unit callback
    // that called back into the system from there could lock it a second time, so such calls are
    // refused before the body starts.
    if (IsMixerThread())
        return FMOD_ERR_INVALID_THREAD;
    return body(*system);
}

// Copies a name into a caller's buffer and cuts it to fit. A null buffer or a capacity of zero or
// less is accepted and writes nothing, which makes the name optional in the driver queries.
void CopyName(char* to, int capacity, const char* from)
{
    if (!to || capacity <= 0)
        return;
    // strncpy adds no terminator when the source fills the count, so the last byte is kept back
    // and set by hand. With capacity 4, "Speakers" becomes "Spe" and a zero byte.
    std::strncpy(to, from, static_cast<size_t>(capacity) - 1);
    to[capacity - 1] = '\0';
}

// Takes the whole graph down, for Close and for an Init that failed part way. The output must not
// be running a block that still needs the graph. Links are cut under graphMutex, while the final
// release of each unit waits until the lock is gone.
void FreeGraph(SystemImpl& system)
{
    KitVector<DSPImpl*> units;
    {
        std::lock_guard<std::mutex> lock(system.graphMutex);
        FreeReverbsLocked(system);
        FreeChannelsAndSoundsLocked(system);
        // Groups first (their head units with them), then every unit left, the root last.
        while (!system.groups.empty())
            DestroyGroupLocked(system.groups.back(), false);
        // Swapping takes the units off the system's list while the lock is held, so they can be
        // finished afterwards from a local list that no other thread sees.
        units.swap(system.dsps);
        for (DSPImpl* unit : units)
        {
            // Each unit loses its connections before any unit is finished, so no unit still alive
            // keeps a link to one that is gone.
            DisconnectAllLocked(unit, true, true);
            unit->inChainOf = nullptr;
        }
        if (system.root)
            DisconnectAllLocked(system.root, true, true);
    }
    // Release callbacks run outside the lock, on the caller's thread, like DSP::release's.
    for (DSPImpl* unit : units)
        FinishUnitRelease(unit);
    // The root is finished apart from the list. It can be null here, when Init failed before or
    // while creating it.
    if (system.root)
        FinishUnitRelease(system.root);
    // The cleared pointers mark the system as having no graph: MixBlock answers a null root with
    // silence, getMasterChannelGroup and createChannelGroup report an uninitialized system, and a
    // later Init can build everything anew.
    system.root = nullptr;
    system.master = nullptr;
    KitFree(system.scratch, FMOD_MEMORY_DSP_BUFFER);
    KitFree(system.silence, FMOD_MEMORY_DSP_BUFFER);
    KitFree(system.channelScratch, FMOD_MEMORY_DSP_BUFFER);
    system.scratch = nullptr;
    system.silence = nullptr;
    system.channelScratch = nullptr;
}
} // namespace

void SetAudioDriverSource(AudioDriverSource* source)
{
    g_DriverSource = source;
}

AudioDriverSource* GetAudioDriverSource()
{
    return g_DriverSource;
}

namespace
{
RecordDriverSource* g_RecordSource = nullptr;

// Chosen anew at each call: the installed source if there is one, otherwise the SDL one.
RecordDriverSource& RecordSource()
{
    return g_RecordSource ? *g_RecordSource : SdlRecordDriverSource();
}

// A driver's recording into a sound: the driver's thread writes at the position, the caller's
// threads read it, both under the recording's lock.
struct Recording : RecordSink
{
    SystemImpl* system = nullptr;
    int driver = 0;
    SoundImpl* sound = nullptr;
    bool loop = false;
    std::mutex mutex;
    // Between calls to Write this stays below the sound's dataBytes: a full sound either wraps to
    // 0 or parks on its last byte. That keeps size - position at 1 or more on entry to the loop.
    unsigned position = 0; // bytes
    bool running = true;

    // Copies in pieces that end at the sound's end at the latest. With 1000 bytes of sound,
    // position 900 and 250 bytes arriving, a looping recording copies 100, wraps, copies 150 and
    // ends at 150. A one-shot copies 100, stops with position 999 and drops the other 150.
    void Write(const void* bytes, unsigned length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        const unsigned char* from = static_cast<const unsigned char*>(bytes);
        const unsigned size = sound->dataBytes;
        // The test of size keeps an empty sound from looping forever, since each pass would copy
        // nothing. The test of running makes later deliveries to a finished one-shot do nothing.
        while (running && length > 0 && size > 0)
        {
            const unsigned n = std::min(length, size - position);
            std::memcpy(sound->data + position, from, n);
            from += n;
            length -= n;
            position += n;
            if (position == size)
            {
                if (!loop)
                {
                    running = false; // a one-shot recording ends with its sound
                    // Resting on the last byte keeps the position inside the sound. For 1000 bytes
                    // of 16-bit samples, 999 / 2 reads back as sample 499, the last of the 500.
                    position = size - 1;
                    break;
                }
                position = 0;
            }
        }
    }
};

// Guards the list below. Where a recording's own mutex is needed too, this one is taken first.
// Write takes just the recording's mutex, so the two orders cannot cross.
std::mutex g_RecordingsMutex;
// The list owns the recordings, while the driver holds a raw pointer to each. An entry stays after
// a one-shot has run full, with running false, until it is stopped or replaced, so its final
// position can still be read.
std::vector<std::unique_ptr<Recording>> g_Recordings;

// The caller holds g_RecordingsMutex and keeps it for as long as it uses the result, because the
// pointer belongs to the list and another thread could erase the entry. Null means that this
// system has no recording on that driver.
Recording* FindRecording(SystemImpl* system, int driver)
{
    for (auto& recording : g_Recordings)
        if (recording->system == system && recording->driver == driver)
            return recording.get();
    return nullptr;
}

// Stops and forgets the recordings that match (g_RecordingsMutex held).
template <class Match>
void StopRecordingsLocked(Match&& match)
{
    // The index moves on past kept entries alone: after an erase, the next entry has slid into
    // slot i and still has to be tested.
    for (size_t i = 0; i < g_Recordings.size();)
    {
        if (!match(*g_Recordings[i]))
        {
            ++i;
            continue;
        }
        // The driver is told to stop before the erase, because the erase destroys the sink it
        // writes into.
        RecordSource().Stop(g_Recordings[i]->driver);
        g_Recordings.erase(g_Recordings.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
} // namespace

// Null brings back the SDL source. The pointer is borrowed, so the caller keeps the source alive
// while it is installed.
void SetRecordDriverSource(RecordDriverSource* source)
{
    g_RecordSource = source;
}

// For use before a sound's data goes away: a Recording holds a raw pointer to its sound and copies
// into the data from the driver's thread. A sound with no recording is left as it is.
void StopRecordingsInto(FMOD::Sound* sound)
{
    std::lock_guard<std::mutex> lock(g_RecordingsMutex);
    StopRecordingsLocked([&](const Recording& recording) { return recording.sound == sound; });
}

void SetNonRealtimeMixing(bool on)
{
    g_NonRealtime = on;
}

bool IsNonRealtimeMixing()
{
    return g_NonRealtime;
}

// Runs the mixer on the caller's thread instead of waiting for a device. The out buffer must hold
// blocks * BlockSamples() floats. With blocks at 3, three blocks are written one after the other
// and the DSP clock moves on by 3 * bufferLength. Zero blocks succeeds and mixes nothing.
FMOD_RESULT MixBlocks(FMOD::System* handle, unsigned blocks, float* out)
{
    SystemImpl* system = LiveSystem(handle);
    if (!system)
        return FMOD_ERR_INVALID_HANDLE;
    if (!system->initialized)
        return FMOD_ERR_UNINITIALIZED;
    float* block = out;
    float* scratch = nullptr;
    // Without an out buffer the blocks are still mixed, each over the one before in a single
    // scratch block, so the clock and the voices advance while the sound is thrown away.
    if (!block)
    {
        scratch = static_cast<float*>(KitAllocate(system->BlockSamples() * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
        if (!scratch)
            return FMOD_ERR_MEMORY;
    }
    for (unsigned i = 0; i < blocks; ++i)
    {
        system->MixBlock(block ? block : scratch);
        if (block)
            block += system->BlockSamples();
    }
    KitFree(scratch, FMOD_MEMORY_DSP_BUFFER);
    return FMOD_OK;
}

// Queues the event and calls no user code here. Each system's callback hears of it in its next
// Update, on the thread that calls that. Systems not yet initialized are passed over.
void NotifyDeviceListChanged()
{
    ForEachLiveSystem(
        [](FMOD::System* handle, void*) {
            SystemImpl* system = static_cast<SystemImpl*>(handle);
            if (system->initialized)
                system->QueueEvent(FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED);
        },
        nullptr);
}

// The requested count matters for RAW alone, and there zero or less falls back to 2. In the other
// modes it is ignored: MONO with 6 requested still gives 1. Stereo and values not listed take the
// default of 2.
int ChannelsOfSpeakerMode(FMOD_SPEAKERMODE mode, int requested)
{
    switch (mode)
    {
    case FMOD_SPEAKERMODE_RAW: return requested > 0 ? requested : 2;
    case FMOD_SPEAKERMODE_MONO: return 1;
    case FMOD_SPEAKERMODE_QUAD: return 4;
    case FMOD_SPEAKERMODE_SURROUND: return 5;
    case FMOD_SPEAKERMODE_5POINT1: return 6;
    case FMOD_SPEAKERMODE_7POINT1: return 8;
    default: return 2;
    }
}

// Creates the output at first need, so that drivers can be listed and checked before init. A
// failed creation leaves null, and the next call tries again. setOutput drops the object when the
// type changes, and the next call here builds the new one.
Output* SystemImpl::EnsureOutput()
{
    if (!output)
        output = CreateOutput(*this, outputType);
    return output;
}

// Describes the selected driver. False means that there is no output or that it cannot describe
// that driver. The callers then leave out their driver-specific checks instead of failing.
bool SystemImpl::CurrentDriver(AudioDriverDescription& out)
{
    Output* current = EnsureOutput();
    return current && current->Describe(driver, out);
}

// Takes eventMutex rather than graphMutex, so queueing does not wait for a block being mixed. The
// events are kept in order of arrival until Update takes them.
void SystemImpl::QueueEvent(FMOD_SYSTEM_CALLBACKTYPE type)
{
    std::lock_guard<std::mutex> lock(eventMutex);
    pendingEvents.push_back(static_cast<int>(type));
}

// Produces one block of BlockSamples() floats. graphMutex is held from start to end, so changes to
// the graph made under it fall between blocks. The scope object comes first, so that calls back
// into the system are recognised as coming from the mixer.
void SystemImpl::MixBlock(float* out)
{
    MixerThreadScope onMixer;
    std::lock_guard<std::mutex> lock(graphMutex);
    // Without a graph the caller still gets a full block of zeros. The DSP clock stands still and
    // nothing is added to the capture.
    if (!root)
    {
        std::memset(out, 0, BlockSamples() * sizeof(float));
        return;
    }
    // The stamp is the clock at the start of the block and stays the same throughout it. A relaxed
    // load is enough, as the value is advanced further down under this same mutex.
    mixStamp = dspClock.load(std::memory_order_relaxed);
    if (sfxReverb)
    {
        // The sends of the block before are the reverb's input now; this block's start empty.
        sendWrite ^= 1;
        // Two buffers take turns. If sendWrite was 0 it is now 1: buffer 1 is cleared to collect
        // this block's sends, while buffer 0 holds those of the block before. The reverb therefore
        // hears its sends one block, or bufferLength samples, late.
        std::memset(reverbSends[sendWrite], 0, BlockSamples() * sizeof(float));
    }
    // Runs before the pull, so that the choice of voices is settled by the time the graph is
    // walked from the root.
    SelectVoices(*this);
    const float* mixed = PullUnit(*this, root);
    // Copied while the lock is still held, since the result belongs to the graph and not to the
    // caller.
    std::memcpy(out, mixed, BlockSamples() * sizeof(float));
    capture.Append(out, bufferLength);
    // The clock counts samples per channel, not floats. It moves after the block is complete, and
    // the release order pairs with the acquire load in getDSPClock.
    dspClock.fetch_add(bufferLength, std::memory_order_release);
}

namespace
{
// Builds the graph, then starts the output. The speaker mode, rate and buffer length must be
// settled beforehand, as the sizes below come from them. A failure once the buffers are being
// allocated undoes the work through FreeGraph, so init may be tried again.
FMOD_RESULT Init(SystemImpl& system, int maxchannels)
{
    if (system.initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 0 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    Output* output = system.EnsureOutput();
    if (!output)
        return FMOD_ERR_MEMORY;
    system.maxChannels = maxchannels;
    // The mixer's scratch lists are sized here, so the mixer thread does not allocate for them.
    system.voiceOrder.reserve(size_t(maxchannels));
    // Room for two events per channel and 16 spare: 32 channels reserve 80 entries.
    system.channelEvents.reserve(size_t(maxchannels) * 2 + 16);
    system.outputChannels = ChannelsOfSpeakerMode(system.speakerMode, system.requestedOutputChannels);
    // The clock starts again from zero at each init, so times read before a close do not carry
    // over.
    system.dspClock.store(0);
    system.scratch = static_cast<float*>(KitAllocate(system.BlockSamples() * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    system.silence = static_cast<float*>(KitAllocate(system.BlockSamples() * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    if (system.silence)
        std::memset(system.silence, 0, system.BlockSamples() * sizeof(float));
    system.channelScratch = static_cast<float*>(KitAllocate(system.bufferLength * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
    FMOD_DSP_DESCRIPTION rootDescription = {};
    std::strcpy(rootDescription.name, "Root");
    // The root is created when all three buffers exist. If one allocation failed, root stays null,
    // no master group is made, and the single test of master below catches the failure.
    system.root = system.scratch && system.silence && system.channelScratch ? CreateUnit(system, rootDescription, true) : nullptr;
    if (system.root)
    {
        system.root->isRoot = true;
        // CreateGroupLocked expects graphMutex to be held. The lock ends with this block, before
        // FreeGraph on the failure path takes the same mutex.
        std::lock_guard<std::mutex> lock(system.graphMutex);
        system.master = CreateGroupLocked(system, "master", nullptr);
    }
    if (!system.master)
    {
        FreeGraph(system);
        return FMOD_ERR_MEMORY;
    }
    // Capturing is off unless the variable is set and not empty. It is opened before the output
    // starts, so the first block is in the capture too.
    if (const char* capture = std::getenv("NIMBO_AUDIO_CAPTURE"); capture && *capture)
        system.capture.Open(capture, system.sampleRate, system.outputChannels);
    // Initialized before the output starts, so its first block finds the graph.
    system.initialized = true;
    FMOD_RESULT started = output->Start(system.driver);
    if (started != FMOD_OK)
    {
        // Undone in reverse: the system stops counting as initialized, the capture is closed and
        // the graph is freed. The output's own error goes back to the caller.
        system.initialized = false;
        system.capture.Close();
        FreeGraph(system);
        return started;
    }
    return FMOD_OK;
}

// Closing a system that is not initialized succeeds and does nothing. The output object and the
// settings stay, so the system can be initialized again.
FMOD_RESULT Close(SystemImpl& system)
{
    if (!system.initialized)
        return FMOD_OK;
    // The output stops first, so that it no longer asks for blocks while the capture is closed and
    // the graph is freed.
    system.output->Stop();
    system.initialized = false;
    system.capture.Close();
    FreeGraph(system);
    std::lock_guard<std::mutex> lock(system.eventMutex);
    // Events not delivered by now are dropped, so the callback does not hear of them after a later
    // init.
    system.pendingEvents.clear();
    system.pendingEvents.shrink_to_fit();
    system.channelEvents.clear();
    system.channelEvents.shrink_to_fit();
    system.voiceOrder.clear();
    system.voiceOrder.shrink_to_fit();
    return FMOD_OK;
}

// The regular work of the caller's thread: opens and seeks first, then channel callbacks, then 3D
// gains, reverb zones and queued system events. User callbacks run here and may call back into the
// system, so graphMutex and eventMutex are not held around the calls made directly below.
FMOD_RESULT Update(SystemImpl& system)
{
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    OpenPendingSounds(system);
    FinishPendingSeeks(system);
    DeliverChannelCallbacks(system);
    // The distance gain of every 3D channel, asked of the rolloff callback here on the caller's
    // thread; by index, as the callback may play or stop channels.
    for (size_t i = 0; i < system.channels.size(); ++i)
    {
        ChannelImpl* channel = system.channels[i];
        // Channels without a sound, with a sound that is not 3D, or already ended have no distance
        // to work out.
        if (!channel->sound || !(channel->sound->mode & FMOD_3D) || channel->ended.load())
            continue;
        if (system.rolloffCallback)
        {
            const float dx = channel->position3D.x - system.listenerPosition.x;
            const float dy = channel->position3D.y - system.listenerPosition.y;
            const float dz = channel->position3D.z - system.listenerPosition.z;
            const float answer = system.rolloffCallback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(channel)), std::sqrt(dx * dx + dy * dy + dz * dz));
            // The callback's answer is not taken as it comes: NaN and infinity become 0, and so
            // does a negative gain, so a bad answer silences the channel rather than spoiling the
            // mix. Gains above 1 are passed through.
            channel->distanceGain = std::isfinite(answer) ? std::max(answer, 0.0f) : 0.0f;
            channel->hasDistanceGain = true;
        }
        else
            channel->hasDistanceGain = false;
        if (i < system.channels.size() && system.channels[i] == channel)
            Publish3D(system, *channel);
    }
    UpdateReverbZones(system);
    KitVector<int> events;
    {
        std::lock_guard<std::mutex> lock(system.eventMutex);
        // Swapped out so that the callbacks run without eventMutex. An event queued during one of
        // them lands in the emptied list and waits for the next Update.
        events.swap(system.pendingEvents);
    }
    // The callback is tested for each event, because one call may replace or clear it. With no
    // callback set, the events taken here are discarded.
    for (int type : events)
        if (system.callback)
            system.callback(&system, static_cast<FMOD_SYSTEM_CALLBACKTYPE>(type), nullptr, nullptr);
    return FMOD_OK;
}

// Before init this just records the choice, and Init starts it. On a running system the output is
// stopped and started on the new driver, while the graph, the channels and the DSP clock stay as
// they are.
FMOD_RESULT SetDriver(SystemImpl& system, int driver)
{
    Output* output = system.EnsureOutput();
    if (!output)
        return FMOD_ERR_MEMORY;
    int count = output->DriverCount();
    // Driver 0 is accepted even when the output lists no drivers. With a count of 2, drivers 0 and
    // 1 pass and 2 is refused.
    if (driver < 0 || (driver >= count && driver != 0))
        return FMOD_ERR_INVALID_PARAM;
    if (!system.initialized)
    {
        system.driver = driver;
        return FMOD_OK;
    }
    int previous = system.driver;
    output->Stop();
    system.driver = driver;
    FMOD_RESULT started = output->Start(driver);
    if (started == FMOD_OK)
        return FMOD_OK;
    // The new driver did not start: the old number is restored and its driver is started again.
    // The caller gets an error although the earlier driver may be playing.
    system.driver = previous;
    output->Start(previous);
    return FMOD_ERR_OUTPUT_INIT;
}

// All values are checked before the first is stored, so a refused call leaves the earlier format
// whole. It is closed to an initialized system, as Init sizes its buffers and opens the capture
// from these settings.
FMOD_RESULT SetSoftwareFormat(SystemImpl& system, int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels,
                              int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod)
{
    if (system.initialized)
        return FMOD_ERR_INITIALIZED;
    AudioDriverDescription driver;
    // The widest range, used when the current driver cannot be described. Otherwise the driver's
    // own limits replace it.
    int minRate = 8000, maxRate = 192000;
    if (system.CurrentDriver(driver))
    {
        minRate = driver.minRate;
        maxRate = driver.maxRate;
    }
    if (samplerate < minRate || samplerate > maxRate || format <= FMOD_SOUND_FORMAT_NONE ||
        format > FMOD_SOUND_FORMAT_PCMFLOAT || numoutputchannels < 0 || numoutputchannels > 8 || maxinputchannels < 1 ||
        maxinputchannels > 16 || resamplemethod < FMOD_DSP_RESAMPLER_NOINTERP || resamplemethod >= FMOD_DSP_RESAMPLER_MAX)
        return FMOD_ERR_INVALID_PARAM;
    system.sampleRate = samplerate;
    system.format = format;
    // Kept as asked, zero included. ChannelsOfSpeakerMode decides at init whether it counts, which
    // it does in RAW mode alone.
    system.requestedOutputChannels = numoutputchannels;
    system.maxInputChannels = maxinputchannels;
    system.resampler = resamplemethod;
    return FMOD_OK;
}

// Bits of one sample. PCM32 and PCMFLOAT both give 32, and a format without a fixed sample size
// here gives 0.
int BitsOfFormat(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 8;
    case FMOD_SOUND_FORMAT_PCM16: return 16;
    case FMOD_SOUND_FORMAT_PCM24: return 24;
    case FMOD_SOUND_FORMAT_PCM32:
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 32;
    default: return 0;
    }
}

bool Finite(float value)
{
    return std::isfinite(value);
}
} // namespace
} // namespace audiokit

namespace FMOD
{
using namespace audiokit;

FMOD_RESULT System_Create(System** system)
{
    FMOD_RESULT result = FMOD_OK;
    if (!system)
        result = FMOD_ERR_INVALID_PARAM;
    else
    {
        *system = nullptr;
        // The handle reaches the caller after registration, because WithSystem looks each handle
        // up among the live objects and would refuse an unregistered one. On failure the caller's
        // pointer stays null.
        SystemImpl* created = KitNew<SystemImpl>(FMOD_MEMORY_NORMAL);
        if (!created)
            result = FMOD_ERR_MEMORY;
        else if (!RegisterObject(static_cast<System*>(created), ObjectKind::System))
        {
            KitDelete(created, FMOD_MEMORY_NORMAL);
            result = FMOD_ERR_MEMORY;
        }
        else
            *system = created;
    }
    return Traced("System_Create", result, system);
}

// Works from any state, initialized or not. The object is gone when the body returns, so nothing
// after WithSystem may touch the system. The trace is given the result alone.
FMOD_RESULT System::release()
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        {
            // Held for this block and not across Close: StopRecordingsInto takes the same mutex,
            // so sound clean-up that reached it would deadlock.
            std::lock_guard<std::mutex> lock(audiokit::g_RecordingsMutex);
            audiokit::StopRecordingsLocked([&](const audiokit::Recording& recording) { return recording.system == &system; });
        }
        Close(system);
        // Done apart from Close, which returns early on a system that was not initialized. Such a
        // system can still own an output, made by a driver query.
        DestroyOutput(system.output);
        system.output = nullptr;
        // Unregistered before the memory is freed, so that later look-ups of this handle fail
        // instead of reaching a deleted object.
        UnregisterObject(this);
        KitDelete(&system, FMOD_MEMORY_NORMAL);
        return FMOD_OK;
    });
    return Traced("System::release", result);
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE type)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (system.initialized)
            return FMOD_ERR_INITIALIZED;
        if (type != FMOD_OUTPUTTYPE_AUTODETECT && type != FMOD_OUTPUTTYPE_NOSOUND && type != FMOD_OUTPUTTYPE_SDL)
            return FMOD_ERR_INVALID_PARAM;
        // Setting the type already in use keeps both the output and the chosen driver. On a change
        // the driver goes back to 0, since the old number referred to the old output's list. The
        // new output is created when something first needs it.
        if (type != system.outputType)
        {
            DestroyOutput(system.output);
            system.output = nullptr;
            system.outputType = type;
            system.driver = 0;
        }
        return FMOD_OK;
    });
    return Traced("System::setOutput", result, type);
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* type)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        return Answer(type, system.outputType);
    });
    return Traced("System::getOutput", result, type);
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (!numdrivers)
            return FMOD_ERR_INVALID_PARAM;
        // This creates the output if need be, so drivers can be counted before init. If that
        // fails, the caller reads 0 drivers along with the memory error.
        Output* output = system.EnsureOutput();
        *numdrivers = output ? output->DriverCount() : 0;
        return output ? FMOD_OK : FMOD_ERR_MEMORY;
    });
    return Traced("System::getNumDrivers", result, numdrivers);
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        Output* output = system.EnsureOutput();
        AudioDriverDescription driver;
        // A failed output and an unknown id give the same error, and the caller's buffers are left
        // untouched in both cases.
        if (!output || !output->Describe(id, driver))
            return FMOD_ERR_INVALID_PARAM;
        CopyName(name, namelen, driver.name);
        if (guid)
            *guid = driver.guid;
        return FMOD_OK;
    });
    return Traced("System::getDriverInfo", result, id, name, namelen, guid);
}

FMOD_RESULT System::getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        Output* output = system.EnsureOutput();
        AudioDriverDescription driver;
        if (!output || !output->Describe(id, driver))
            return FMOD_ERR_INVALID_PARAM;
        if (caps)
            *caps = driver.caps;
        if (controlpaneloutputrate)
            *controlpaneloutputrate = driver.controlPanelRate;
        if (controlpanelspeakermode)
            *controlpanelspeakermode = driver.controlPanelSpeakerMode;
        return FMOD_OK;
    });
    return Traced("System::getDriverCaps", result, id, caps, controlpaneloutputrate, controlpanelspeakermode);
}

FMOD_RESULT System::setDriver(int driver)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) { return SetDriver(system, driver); });
    return Traced("System::setDriver", result, driver);
}

FMOD_RESULT System::getDriver(int* driver)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        return Answer(driver, system.driver);
    });
    return Traced("System::getDriver", result, driver);
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (system.initialized)
            return FMOD_ERR_INITIALIZED;
        if (numsoftwarechannels < 0 || numsoftwarechannels > 4095)
            return FMOD_ERR_INVALID_PARAM;
        system.softwareChannels = numsoftwarechannels;
        return FMOD_OK;
    });
    return Traced("System::setSoftwareChannels", result, numsoftwarechannels);
}

FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        return Answer(numsoftwarechannels, system.softwareChannels);
    });
    return Traced("System::getSoftwareChannels", result, numsoftwarechannels);
}

FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                      FMOD_DSP_RESAMPLER resamplemethod)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        return SetSoftwareFormat(system, samplerate, format, numoutputchannels, maxinputchannels, resamplemethod);
    });
    return Traced("System::setSoftwareFormat", result, samplerate, format, numoutputchannels, maxinputchannels, resamplemethod);
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                      int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (samplerate)
            *samplerate = system.sampleRate;
        if (format)
            *format = system.format;
        // After init this is the count the graph was built with. Before it, the count that an init
        // would use now, which can differ from the one requested: 6 requested in stereo mode reads
        // back as 2.
        if (numoutputchannels)
            *numoutputchannels = system.initialized
                                     ? system.outputChannels
                                     : ChannelsOfSpeakerMode(system.speakerMode, system.requestedOutputChannels);
        if (maxinputchannels)
            *maxinputchannels = system.maxInputChannels;
        if (resamplemethod)
            *resamplemethod = system.resampler;
        if (bits)
            *bits = BitsOfFormat(system.format);
        return FMOD_OK;
    });
    return Traced("System::getSoftwareFormat", result, samplerate, format, numoutputchannels, maxinputchannels,
                  resamplemethod, bits);
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // Init allocates the mixing buffers from bufferLength and MixBlock clears and copies by
        // it, so a change while initialized would no longer match the memory.
        if (system.initialized)
            return FMOD_ERR_INITIALIZED;
        // Both ends are allowed, 16 to 8192 samples and 1 to 32 buffers. The length need not be a
        // power of two.
        if (bufferlength < 16 || bufferlength > 8192 || numbuffers < 1 || numbuffers > 32)
            return FMOD_ERR_INVALID_PARAM;
        system.bufferLength = bufferlength;
        system.numBuffers = numbuffers;
        return FMOD_OK;
    });
    return Traced("System::setDSPBufferSize", result, bufferlength, numbuffers);
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (bufferlength)
            *bufferlength = system.bufferLength;
        if (numbuffers)
            *numbuffers = system.numBuffers;
        return FMOD_OK;
    });
    return Traced("System::getDSPBufferSize", result, bufferlength, numbuffers);
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                                  FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                                  FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel,
                                  int blockalign)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // All four or none: a reader with some of them would mix the callbacks' handles with the kit's.
        const int given = !!useropen + !!userclose + !!userread + !!userseek;
        // Three callbacks out of four are refused, while four nulls clear a reader set before. The
        // two asynchronous callbacks are not counted and may be null.
        if (given != 0 && given != 4)
            return FMOD_ERR_INVALID_PARAM;
        system.fileOpen = useropen;
        system.fileClose = userclose;
        system.fileRead = userread;
        system.fileSeek = userseek;
        system.fileAsyncRead = userasyncread;
        system.fileAsyncCancel = userasynccancel;
        system.fileBlockAlign = blockalign;
        return FMOD_OK;
    });
    return Traced("System::setFileSystem", result, reinterpret_cast<void*>(useropen), reinterpret_cast<void*>(userclose),
                  reinterpret_cast<void*>(userread), reinterpret_cast<void*>(userseek),
                  reinterpret_cast<void*>(userasyncread), reinterpret_cast<void*>(userasynccancel), blockalign);
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (system.initialized)
            return FMOD_ERR_INITIALIZED;
        if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode >= FMOD_SPEAKERMODE_MAX)
            return FMOD_ERR_INVALID_PARAM;
        AudioDriverDescription driver;
        // RAW has no fixed layout to look up, so it skips the driver's mask. In the other modes
        // bit number speakermode must be set. If the driver cannot be described, the mode is
        // accepted unchecked.
        if (speakermode != FMOD_SPEAKERMODE_RAW && system.CurrentDriver(driver) &&
            !(driver.speakerModeMask & (1u << speakermode)))
            return FMOD_ERR_INVALID_SPEAKER;
        system.speakerMode = speakermode;
        return FMOD_OK;
    });
    return Traced("System::setSpeakerMode", result, speakermode);
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        return Answer(speakermode, system.speakerMode);
    });
    return Traced("System::getSpeakerMode", result, speakermode);
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // Null turns delivery off. Events go on being queued, and Update then throws them away.
        system.callback = callback;
        return FMOD_OK;
    });
    return Traced("System::setCallback", result, reinterpret_cast<void*>(callback));
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // The size needs one of these four units to have a meaning, and zero is refused. Size and
        // unit are stored together, as either alone says nothing.
        if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_MS && filebuffersizetype != FMOD_TIMEUNIT_PCM &&
                                    filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES && filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES))
            return FMOD_ERR_INVALID_PARAM;
        system.streamBufferSize = filebuffersize;
        system.streamBufferUnit = filebuffersizetype;
        return FMOD_OK;
    });
    return Traced("System::setStreamBufferSize", result, filebuffersize, filebuffersizetype);
}

FMOD_RESULT System::getStreamBufferSize(unsigned int* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (filebuffersize)
            *filebuffersize = system.streamBufferSize;
        if (filebuffersizetype)
            *filebuffersizetype = system.streamBufferUnit;
        return FMOD_OK;
    });
    return Traced("System::getStreamBufferSize", result, filebuffersize, filebuffersizetype);
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // Tested first, because comparisons with NaN are false and would let it through the range
        // check below.
        if (!Finite(dopplerscale) || !Finite(distancefactor) || !Finite(rolloffscale))
            return FMOD_ERR_INVALID_FLOAT;
        // A scale of zero is allowed for doppler and rolloff, but the distance factor must be
        // above zero.
        if (dopplerscale < 0 || distancefactor <= 0 || rolloffscale < 0)
            return FMOD_ERR_INVALID_PARAM;
        system.dopplerScale = dopplerscale;
        system.distanceFactor = distancefactor;
        system.rolloffScale = rolloffscale;
        // Channels already playing were published with the old settings, so each is published
        // again.
        for (ChannelImpl* channel : system.channels)
            Publish3D(system, *channel);
        return FMOD_OK;
    });
    return Traced("System::set3DSettings", result, dopplerscale, distancefactor, rolloffscale);
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (dopplerscale)
            *dopplerscale = system.dopplerScale;
        if (distancefactor)
            *distancefactor = system.distanceFactor;
        if (rolloffscale)
            *rolloffscale = system.rolloffScale;
        return FMOD_OK;
    });
    return Traced("System::get3DSettings", result, dopplerscale, distancefactor, rolloffscale);
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // Takes effect at the next Update, which asks the new callback for each 3D channel's gain
        // or, with null, clears hasDistanceGain.
        system.rolloffCallback = callback;
        return FMOD_OK;
    });
    return Traced("System::set3DRolloffCallback", result, reinterpret_cast<void*>(callback));
}

namespace
{
// The unit vector of a listener direction, or false for a zero or non-finite one.
bool UnitVector(const FMOD_VECTOR* vector, FMOD_VECTOR& out)
{
    // Null counts as no direction. On each false return out is left as it was, and the listener
    // code relies on that to keep its previous vectors.
    if (!vector || !Finite(vector->x) || !Finite(vector->y) || !Finite(vector->z))
        return false;
    const float length = std::sqrt(vector->x * vector->x + vector->y * vector->y + vector->z * vector->z);
    // Written as a negated comparison so that NaN fails too. Large finite components can overflow
    // to infinity when squared, hence the second test of the length.
    if (!(length > 1e-6f) || !Finite(length))
        return false;
    // For (3, 0, 4) the length is 5 and the result is (0.6, 0, 0.8).
    out = {vector->x / length, vector->y / length, vector->z / length};
    return true;
}
} // namespace

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (listener != 0)
            return FMOD_ERR_INVALID_PARAM;
        // Position and velocity are both checked before either is stored, so a refused call
        // changes nothing. A non-finite forward or up is no error and is treated below like a zero
        // one.
        for (const FMOD_VECTOR* vector : {pos, vel})
            if (vector && (!Finite(vector->x) || !Finite(vector->y) || !Finite(vector->z)))
                return FMOD_ERR_INVALID_FLOAT;
        if (pos)
            system.listenerPosition = *pos;
        if (vel)
            system.listenerVelocity = *vel;
        // A zero forward or up (a transform scaled flat) keeps the previous orientation, so the
        // image does not collapse or flip for the frames it lasts.
        FMOD_VECTOR newForward = system.listenerForward, newUp = system.listenerUp;
        // The result is ignored on purpose: when the direction is unusable, newForward keeps the
        // value it was started with.
        UnitVector(forward, newForward);
        UnitVector(up, newUp);
        // Left-handed: right = up x forward.
        const FMOD_VECTOR cross = {newUp.y * newForward.z - newUp.z * newForward.y,
                                   newUp.z * newForward.x - newUp.x * newForward.z,
                                   newUp.x * newForward.y - newUp.y * newForward.x};
        FMOD_VECTOR right;
        // Forward (0, 0, 1) and up (0, 1, 0) give right (1, 0, 0). Parallel vectors give a zero
        // cross product, and then all three old axes are kept, so that the stored set stays
        // usable. Up is stored as given, not turned to be square to forward.
        if (UnitVector(&cross, right))
        {
            system.listenerForward = newForward;
            system.listenerUp = newUp;
            system.listenerRight = right;
        }
        // Every channel is published again, since its place relative to the listener may have
        // changed although the channel itself did not move.
        for (ChannelImpl* channel : system.channels)
            Publish3D(system, *channel);
        return FMOD_OK;
    });
    return Traced("System::set3DListenerAttributes", result, listener, pos, vel, forward, up);
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                            FMOD_VECTOR* up)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (listener != 0)
            return FMOD_ERR_INVALID_PARAM;
        if (pos)
            *pos = system.listenerPosition;
        if (vel)
            *vel = system.listenerVelocity;
        if (forward)
            *forward = system.listenerForward;
        if (up)
            *up = system.listenerUp;
        return FMOD_OK;
    });
    return Traced("System::get3DListenerAttributes", result, listener, pos, vel, forward, up);
}

FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) { return Init(system, maxchannels); });
    return Traced("System::init", result, maxchannels, flags, extradriverdata);
}

FMOD_RESULT System::close()
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        {
            // Its sounds go with it: no driver writes into them any more.
            std::lock_guard<std::mutex> lock(audiokit::g_RecordingsMutex);
            audiokit::StopRecordingsLocked([&](const audiokit::Recording& recording) { return recording.system == &system; });
        }
        return Close(system);
    });
    return Traced("System::close", result);
}

FMOD_RESULT System::update()
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) { return Update(system); });
    return Traced("System::update", result);
}

FMOD_RESULT System::getVersion(unsigned int* version)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl&) {
        return Answer(version, FMOD_VERSION);
    });
    return Traced("System::getVersion", result, version);
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // Read once and then split, so the two halves belong to the same moment. A clock of
        // 4294968320 gives hi 1 and lo 1024.
        const unsigned long long clock = system.dspClock.load(std::memory_order_acquire);
        if (hi)
            *hi = static_cast<unsigned>(clock >> 32);
        if (lo)
            *lo = static_cast<unsigned>(clock & 0xFFFFFFFFu);
        return FMOD_OK;
    });
    return Traced("System::getDSPClock", result, hi, lo);
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (!channelgroup)
            return FMOD_ERR_INVALID_PARAM;
        *channelgroup = system.master;
        // Before init and after close the caller receives null along with the error.
        return system.master ? FMOD_OK : FMOD_ERR_UNINITIALIZED;
    });
    return Traced("System::getMasterChannelGroup", result, channelgroup);
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (!channelgroup)
            return FMOD_ERR_INVALID_PARAM;
        *channelgroup = nullptr;
        // New groups hang below the master group, which exists between init and close.
        if (!system.master)
            return FMOD_ERR_UNINITIALIZED;
        std::lock_guard<std::mutex> lock(system.graphMutex);
        ChannelGroupImpl* group = CreateGroupLocked(system, name ? name : "", system.master);
        *channelgroup = group;
        return group ? FMOD_OK : FMOD_ERR_MEMORY;
    });
    return Traced("System::createChannelGroup", result, name, channelgroup);
}

FMOD_RESULT System::createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // A description that claims parameters must bring their table. With zero parameters the
        // table may be null.
        if (!description || !dsp || description->numparameters < 0 || (description->numparameters > 0 && !description->paramdesc))
            return FMOD_ERR_INVALID_PARAM;
        *dsp = nullptr;
        DSPImpl* unit = CreateUnit(system, *description);
        if (!unit)
            return FMOD_ERR_MEMORY;
        if (unit->description.create)
        {
            // The unit's own create callback runs without graphMutex, on the caller's thread. If
            // it fails, its code goes back to the caller unchanged and the dsp pointer stays null.
            FMOD_RESULT created = unit->description.create(&unit->state);
            if (created != FMOD_OK)
            {
                {
                    std::lock_guard<std::mutex> lock(system.graphMutex);
                    // The same two steps as in FreeGraph: the unit leaves the graph under the lock
                    // and is finished after it is released.
                    DestroyUnitLocked(unit);
                }
                unit->description.release = nullptr; // never created: nothing to release
                FinishUnitRelease(unit);
                return created;
            }
        }
        *dsp = unit;
        return FMOD_OK;
    });
    return Traced("System::createDSP", result, description ? description->name : "", dsp);
}

FMOD_RESULT System::setUserData(void* userdata)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        system.userData = userdata;
        return FMOD_OK;
    });
    return Traced("System::setUserData", result, userdata);
}

FMOD_RESULT System::getUserData(void** userdata)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        return Answer(userdata, system.userData);
    });
    return Traced("System::getUserData", result, userdata);
}

FMOD_RESULT System::getRecordNumDrivers(int* numdrivers)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl&) {
        if (!numdrivers)
            return FMOD_ERR_INVALID_PARAM;
        *numdrivers = std::max(0, audiokit::RecordSource().Count());
        return FMOD_OK;
    });
    return Traced("System::getRecordNumDrivers", result, numdrivers);
}

FMOD_RESULT System::getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl&) {
        audiokit::RecordDriverDescription driver;
        if (id < 0 || !audiokit::RecordSource().Describe(id, driver))
            return FMOD_ERR_INVALID_PARAM;
        CopyName(name, namelen, driver.name);
        if (guid)
            *guid = driver.guid;
        return FMOD_OK;
    });
    return Traced("System::getRecordDriverInfo", result, id, name, namelen, guid);
}

FMOD_RESULT System::getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl&) {
        audiokit::RecordDriverDescription driver;
        if (id < 0 || !audiokit::RecordSource().Describe(id, driver))
            return FMOD_ERR_INVALID_PARAM;
        if (caps)
            *caps = driver.caps;
        if (minfrequency)
            *minfrequency = driver.minFrequency;
        if (maxfrequency)
            *maxfrequency = driver.maxFrequency;
        return FMOD_OK;
    });
    return Traced("System::getRecordDriverCaps", result, id, caps, minfrequency, maxfrequency);
}

FMOD_RESULT System::recordStart(int id, Sound* sound, bool loop)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        // The sound handle is checked among the live objects, so null or a released sound ends in
        // an error here instead of a write into freed memory.
        SoundImpl* target = Live<SoundImpl>(sound, ObjectKind::Sound);
        audiokit::RecordDriverDescription driver;
        if (!target || id < 0 || !audiokit::RecordSource().Describe(id, driver))
            return FMOD_ERR_INVALID_PARAM;
        // Write copies raw bytes straight into the sound, so it needs sample data in memory, one
        // channel and a size above zero.
        if (target->source != SoundSource::Sample || target->channels != 1 || !target->data || target->dataBytes == 0)
            return FMOD_ERR_FORMAT;
        // Held from the stop of the old recording to the entry of the new one, so no other thread
        // sees the list between the two or starts on the same driver meanwhile.
        std::lock_guard<std::mutex> lock(audiokit::g_RecordingsMutex);
        // A driver records into one sound: a new start replaces the recording it has.
        audiokit::StopRecordingsLocked(
            [&](const audiokit::Recording& recording) { return recording.system == &system && recording.driver == id; });
        auto recording = std::make_unique<audiokit::Recording>();
        recording->system = &system;
        recording->driver = id;
        recording->sound = target;
        recording->loop = loop;
        // The fields are all set before this call, as the driver's thread may call Write as soon
        // as it starts. If the start fails, the new recording is dropped, and the one it replaced
        // does not come back.
        const FMOD_RESULT started = audiokit::RecordSource().Start(id, int(target->frequency), target->format, recording.get());
        if (started != FMOD_OK)
            return started;
        // Moving the unique_ptr leaves the Recording at the same address, so the pointer given to
        // the driver stays good, even when the vector grows.
        audiokit::g_Recordings.push_back(std::move(recording));
        return FMOD_OK;
    });
    return Traced("System::recordStart", result, id, sound, loop);
}

FMOD_RESULT System::recordStop(int id)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        std::lock_guard<std::mutex> lock(audiokit::g_RecordingsMutex);
        // Stopping a driver that records nothing succeeds as well. The position reads 0 from then
        // on, as the entry is gone.
        audiokit::StopRecordingsLocked(
            [&](const audiokit::Recording& recording) { return recording.system == &system && recording.driver == id; });
        return FMOD_OK;
    });
    return Traced("System::recordStop", result, id);
}

FMOD_RESULT System::isRecording(int id, bool* recording)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (!recording)
            return FMOD_ERR_INVALID_PARAM;
        std::lock_guard<std::mutex> lock(audiokit::g_RecordingsMutex);
        audiokit::Recording* found = audiokit::FindRecording(&system, id);
        if (!found)
        {
            *recording = false;
            return FMOD_OK;
        }
        // The driver's thread changes running inside Write, so it is read under the recording's
        // own lock. A one-shot that has run full reads false here although its entry is still
        // listed.
        std::lock_guard<std::mutex> recordingLock(found->mutex);
        *recording = found->running;
        return FMOD_OK;
    });
    return Traced("System::isRecording", result, id, recording);
}

FMOD_RESULT System::getRecordPosition(int id, unsigned int* position)
{
    FMOD_RESULT result = WithSystem(this, [&](SystemImpl& system) {
        if (!position)
            return FMOD_ERR_INVALID_PARAM;
        std::lock_guard<std::mutex> lock(audiokit::g_RecordingsMutex);
        audiokit::Recording* found = audiokit::FindRecording(&system, id);
        if (!found)
        {
            *position = 0;
            return FMOD_OK;
        }
        // Taken after the list's lock, which also keeps the entry from being erased while it is
        // read.
        std::lock_guard<std::mutex> recordingLock(found->mutex);
        *position = found->position / static_cast<unsigned>(BytesPerSample(found->sound->format));
        return FMOD_OK;
    });
    return Traced("System::getRecordPosition", result, id, position);
}
} // namespace FMOD
