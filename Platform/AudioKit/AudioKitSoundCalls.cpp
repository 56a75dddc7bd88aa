// The calls of sounds and channels, and the system's createSound, playSound and playDSP.
#include "Platform/AudioKit/AudioKitSound.h"

#include <algorithm>
#include <cmath>

namespace audiokit
{
namespace
{
// Entry gate of the sound calls: resolves the public handle to the live object and runs the body
// on it, or answers FMOD_ERR_INVALID_HANDLE for a handle that is no longer registered. Unlike
// WithChannel it lets the mixer thread through, so a body that takes the graph lock has to check
// the thread itself, as Sound::release does.
template <class F>
FMOD_RESULT WithSound(FMOD::Sound* handle, F&& body)
{
    SoundImpl* sound = Live<SoundImpl>(handle, ObjectKind::Sound);
    return sound ? body(*sound) : FMOD_ERR_INVALID_HANDLE;
}

// Entry gate of the channel calls. The mixer thread is turned away because several bodies lock
// graphMutex, which that thread already holds while it mixes; a std::mutex must not be locked
// twice by one thread. A channel that has ended still passes for as long as its handle is
// registered, so bodies must cope with a null sound or reader.
template <class F>
FMOD_RESULT WithChannel(FMOD::Channel* handle, F&& body)
{
    ChannelImpl* channel = Live<ChannelImpl>(handle, ObjectKind::Channel);
    if (!channel)
        return FMOD_ERR_INVALID_HANDLE;
    if (IsMixerThread())
        return FMOD_ERR_INVALID_THREAD;
    return body(*channel);
}

// Converts a caller's time to frames, rounding down: 1500 ms at 48000 Hz is 72000 frames, and 4000
// bytes at 4 bytes per frame are 1000. Units other than ms and PCM bytes pass through as frames,
// so a caller that must refuse them checks first. Milliseconds follow the sound's default
// frequency, not a channel's current one, so setDefaults changes what a given ms value means.
unsigned ToFrames(const SoundImpl& sound, unsigned value, FMOD_TIMEUNIT unit)
{
    if (unit == FMOD_TIMEUNIT_MS)
        return unsigned(double(value) * double(sound.frequency) / 1000.0);
    // The lower limit of 1 avoids a division by zero for a format without a fixed frame size.
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
        return value / std::max(1u, sound.BytesPerFrame());
    return value;
}

// The way back from ToFrames, also rounding down, so a round trip can lose a unit: 1 ms at 44100
// Hz becomes 44 frames, and 44 frames become 0 ms.
unsigned FromFrames(const SoundImpl& sound, unsigned frames, FMOD_TIMEUNIT unit)
{
    // Computed in double because frames * 1000 would wrap in 32 bits above 4294967 frames, about
    // 97 seconds at 44100 Hz.
    if (unit == FMOD_TIMEUNIT_MS)
        return unsigned(double(frames) * 1000.0 / double(sound.frequency));
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
        return frames * std::max(1u, sound.BytesPerFrame());
    return frames;
}

// The units that ToFrames and FromFrames really convert; calls that take a unit from the caller
// test it here before converting.
bool IsUnit(FMOD_TIMEUNIT unit)
{
    return unit == FMOD_TIMEUNIT_PCM || unit == FMOD_TIMEUNIT_MS || unit == FMOD_TIMEUNIT_PCMBYTES;
}

// Cuts the channels loose from a sound that is about to be freed. The channel objects stay in the
// system's list, ended and without a sound, until System::update has delivered their end callbacks
// and frees them. The caller holds the graph lock, so the mixer can't be using a reader that is
// destroyed here.
void EndChannelsOfSoundLocked(SystemImpl& system, SoundImpl& sound)
{
    for (ChannelImpl* channel : system.channels)
        if (channel->sound == &sound)
        {
            // The exchange lets one caller alone see the change to ended, and endQueued remembers
            // that the event is in the queue, so a channel that is stopped and then loses its
            // sound reports one end.
            if (!channel->ended.exchange(true) && !channel->endQueued)
            {
                channel->endQueued = true;
                // eventMutex is taken inside graphMutex here, in playSound and in Channel::stop.
                // Taking them the other way round elsewhere could deadlock.
                std::lock_guard<std::mutex> lock(system.eventMutex);
                system.channelEvents.push_back({channel, FMOD_CHANNEL_CALLBACKTYPE_END, 0});
            }
            DestroyFrameReader(channel->reader);
            channel->reader = nullptr;
            channel->sound = nullptr;
        }
}

// Undoes everything CreateSound may have set up, for a finished sound as well as for one whose
// opening failed or still waits. The caller holds the graph lock. For the subsounds and then the
// sound itself, the channels are ended before the data is freed, because their readers may still
// point into it. The reference is dead on return.
void ReleaseSoundLocked(SystemImpl& system, SoundImpl& sound)
{
    for (SoundImpl* subsound : sound.subsounds)
    {
        EndChannelsOfSoundLocked(system, *subsound);
        FreeSoundData(*subsound);
        // Unregistering comes before deletion, so that a handle the caller kept is refused by Live
        // instead of leading to freed memory.
        UnregisterObject(static_cast<FMOD::Sound*>(subsound));
        KitDelete(subsound, FMOD_MEMORY_NORMAL);
    }
    sound.subsounds.clear();
    EndChannelsOfSoundLocked(system, sound);
    system.sounds.erase(std::remove(system.sounds.begin(), system.sounds.end(), &sound), system.sounds.end());
    // A sound released while it still waits to be opened has to leave this list too, or the next
    // System::update would open freed memory.
    system.pendingSounds.erase(std::remove(system.pendingSounds.begin(), system.pendingSounds.end(), &sound),
                               system.pendingSounds.end());
    FreeSoundData(sound);
    UnregisterObject(static_cast<FMOD::Sound*>(&sound));
    KitDelete(&sound, FMOD_MEMORY_NORMAL);
}

// Creates and registers the sound first and then fills it, either at once on the caller's thread
// or, for a non-blocking file, at the coming System::update. On failure the out pointer stays
// null. On success in the non-blocking case the handle is valid but loading, and an error in the
// file shows later through getOpenState, not in this result.
FMOD_RESULT CreateSound(SystemImpl& system, const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, FMOD::Sound** out)
{
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    // A size other than the kit's own means that the caller's structure has a different layout, so
    // none of its other fields are read.
    if (info && info->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* sound = KitNew<SoundImpl>(FMOD_MEMORY_NORMAL);
    if (!sound)
        return FMOD_ERR_MEMORY;
    sound->system = &system;
    sound->mode = mode;
    // Until this succeeds the sound is in no list, so a plain delete is enough; after the push
    // below, undoing it takes ReleaseSoundLocked.
    if (!RegisterObject(static_cast<FMOD::Sound*>(sound), ObjectKind::Sound))
    {
        KitDelete(sound, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    system.sounds.push_back(sound);
    // Sounds opened from memory skip the waiting path even when non-blocking is asked for: they
    // are opened before the call returns, while the caller's buffer is sure to be there.
    if ((mode & FMOD_NONBLOCKING) && !(mode & FMOD_OPENMEMORY))
    {
        // Opened by the coming System::update: until then the sound is loading.
        if (name && info && info->useropen)
            sound->pendingHandle = name;
        else if (name)
        {
            // The caller's string may be gone by the next update, so it is copied with its
            // terminator: "a.ogg" takes 6 bytes.
            const size_t length = std::strlen(name) + 1;
            sound->pendingName = static_cast<char*>(KitAllocate(length, FMOD_MEMORY_NORMAL));
            if (!sound->pendingName)
            {
                std::lock_guard<std::mutex> lock(system.graphMutex);
                ReleaseSoundLocked(system, *sound);
                return FMOD_ERR_MEMORY;
            }
            std::memcpy(sound->pendingName, name, length);
        }
        if (info)
        {
            // This copies the structure but not what its pointers refer to; such memory has to
            // stay valid until the sound has been opened.
            sound->pendingInfo = *info;
            sound->pendingHasInfo = true;
            sound->userData = info->userdata;
        }
        // Set before the sound can be seen in the pending list or by the caller, so playSound
        // answers not ready instead of reading a sound without data.
        sound->openState.store(FMOD_OPENSTATE_LOADING);
        system.pendingSounds.push_back(sound);
        *out = sound;
        return FMOD_OK;
    }
    FMOD_RESULT result = OpenSound(*sound, name, mode, info);
    if (result != FMOD_OK)
    {
        // Nothing of a refused sound stays behind.
        std::lock_guard<std::mutex> lock(system.graphMutex);
        ReleaseSoundLocked(system, *sound);
        return result;
    }
    *out = sound;
    return FMOD_OK;
}

// Makes a registered channel that belongs to the master group but is in no list yet. The caller
// finishes it and adds it to the lists of the system and the group, or unregisters and deletes it.
// Null means that memory or the registration failed, with nothing left behind.
ChannelImpl* NewChannel(SystemImpl& system, bool paused)
{
    ChannelImpl* channel = KitNew<ChannelImpl>(FMOD_MEMORY_NORMAL);
    if (!channel)
        return nullptr;
    if (!RegisterObject(static_cast<FMOD::Channel*>(channel), ObjectKind::Channel))
    {
        KitDelete(channel, FMOD_MEMORY_NORMAL);
        return nullptr;
    }
    channel->system = &system;
    channel->group = system.master;
    channel->paused.store(paused);
    // A rising number per system, so that of two equally audible channels the older can be told
    // from the newer.
    channel->serial = ++system.channelSerial;
    return channel;
}

// Decides whether one more channel may start. Callers can't pick a slot, so an index other than
// FMOD_CHANNEL_FREE is refused. Ended channels still in the list don't count: with a limit of 32,
// a list of 40 with 9 ended holds 31 live ones, and one more may start.
FMOD_RESULT AllocationAnswer(SystemImpl& system, FMOD_CHANNELINDEX index)
{
    if (index != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    if (!system.initialized)
        return FMOD_ERR_UNINITIALIZED;
    size_t live = 0;
    for (const ChannelImpl* channel : system.channels)
        live += !channel->ended.load();
    return live >= size_t(system.maxChannels) ? FMOD_ERR_CHANNEL_ALLOC : FMOD_OK;
}
} // namespace
} // namespace audiokit

namespace FMOD
{
using namespace audiokit;

// ---- System ------------------------------------------------------------------------------------

FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    // The handle is checked first, then the thread. The mixer thread must not create sounds, since
    // undoing a failed one locks graphMutex.
    SystemImpl* system = Live<SystemImpl>(this, ObjectKind::System);
    FMOD_RESULT result = !system ? FMOD_ERR_INVALID_HANDLE
                         : IsMixerThread() ? FMOD_ERR_INVALID_THREAD
                                           : CreateSound(*system, name_or_data, mode, exinfo, sound);
    // For a memory sound the name is raw data, and with user file callbacks it is the caller's
    // handle. Neither need be a terminated string, so a fixed label stands in for it.
    return Traced("System::createSound", result,
                  (mode & FMOD_OPENMEMORY) ? "(memory)" : (exinfo && exinfo->useropen && name_or_data) ? "(user file)" : name_or_data, mode, exinfo, sound);
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    // A stream is a sound with FMOD_CREATESTREAM added, so the checks and the trace are those of
    // createSound.
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Builds a channel for the sound in two stages: the channel and its decode buffer are allocated
// without the graph lock, then the reader is made and the channel is linked into the lists under
// it. The mixer therefore sees a complete channel or none. The caller may pass a null channel
// pointer when it doesn't need the handle.
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    SystemImpl* system = Live<SystemImpl>(this, ObjectKind::System);
    FMOD_RESULT result = FMOD_ERR_INVALID_HANDLE;
    // Cleared before any check, so the caller holds no stale handle after a refusal.
    if (channel)
        *channel = nullptr;
    if (system && IsMixerThread())
        result = FMOD_ERR_INVALID_THREAD;
    else if (system)
    {
        SoundImpl* played = Live<SoundImpl>(sound, ObjectKind::Sound);
        // A sound belongs to the system that made it; a sound of another system is refused like a
        // dead handle.
        if (!played || played->system != system)
            result = FMOD_ERR_INVALID_PARAM;
        else if (played->openState.load() == FMOD_OPENSTATE_LOADING ||
                 played->openState.load() == FMOD_OPENSTATE_SETPOSITION)
            result = FMOD_ERR_NOTREADY;
        else if (played->openState.load() == FMOD_OPENSTATE_ERROR || (played->frames == 0 && !played->subsounds.empty()))
            result = FMOD_ERR_FORMAT;
        else if ((result = AllocationAnswer(*system, channelid)) == FMOD_OK)
        {
            ChannelImpl* made = NewChannel(*system, paused);
            // Room for one read of decodeFrames frames with the channels interleaved: 1024 stereo
            // frames are 2048 floats, or 8192 bytes.
            const unsigned bufferSamples = std::max(1u, played->decodeFrames) * unsigned(played->channels);
            if (made)
                made->decoded = static_cast<float*>(KitAllocate(bufferSamples * sizeof(float), FMOD_MEMORY_STREAM_DECODE));
            // Held to the end of the branch: taking over a stream, creating the reader and linking
            // the channel must be one step for the mixer.
            std::lock_guard<std::mutex> lock(system->graphMutex);
            // A stream has one reader: a second playback takes it over.
            if (made && played->source == SoundSource::Stream && played->streamChannel)
            {
                ChannelImpl* previous = played->streamChannel;
                // The channel that loses the stream ends like a stopped one, and its end callback
                // follows at the next update. If it has ended already, no second event is queued.
                if (!previous->ended.exchange(true) && !previous->endQueued)
                {
                    previous->endQueued = true;
                    std::lock_guard<std::mutex> events(system->eventMutex);
                    system->channelEvents.push_back({previous, FMOD_CHANNEL_CALLBACKTYPE_END, 0});
                }
                // The old reader has to go before the new one is made, since both would move the
                // position of the same open file.
                DestroyFrameReader(previous->reader);
                previous->reader = nullptr;
                previous->sound = nullptr;
            }
            if (made && made->decoded)
                made->reader = CreateFrameReader(*played);
            if (!made || !made->decoded || !made->reader)
            {
                // The channel hasn't reached any list yet, so it can be dismantled right here
                // without an end event.
                if (made)
                {
                    DestroyFrameReader(made->reader);
                    KitFree(made->decoded, FMOD_MEMORY_STREAM_DECODE);
                    UnregisterObject(static_cast<Channel*>(made));
                    KitDelete(made, FMOD_MEMORY_NORMAL);
                }
                result = made ? FMOD_ERR_FORMAT : FMOD_ERR_MEMORY;
            }
            else
            {
                made->sound = played;
                // The defaults are copied, so a later setDefaults, setMode or setLoopPoints on the
                // sound affects new playbacks and not this one.
                made->frequency.store(played->frequency);
                made->volume.store(played->defaultVolume);
                made->pan.store(played->defaultPan);
                made->priority.store(played->defaultPriority);
                made->loop.store((played->mode & FMOD_LOOP_NORMAL) != 0);
                made->loopStart = played->loopStart;
                made->loopEnd = played->loopEnd;
                // Computes the 3D gains before the channel is listed, so its first block is mixed
                // with values made from its own settings.
                Publish3D(*system, *made);
                if (played->source == SoundSource::Stream)
                    played->streamChannel = made;
                // Both lists are needed: the system's is used to count channels and to find those
                // of a released sound, the group's to mix them.
                system->channels.push_back(made);
                system->master->channels.push_back(made);
                if (channel)
                    *channel = made;
            }
        }
    }
    return Traced("System::playSound", result, channelid, sound, paused, channel);
}

// Plays a DSP unit as if it were a sound. The channel has no sound, reader or decode buffer, so
// calls that need frames, such as getPosition and setLoopPoints, answer FMOD_ERR_BADCOMMAND on it.
FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    SystemImpl* system = Live<SystemImpl>(this, ObjectKind::System);
    FMOD_RESULT result = FMOD_ERR_INVALID_HANDLE;
    if (channel)
        *channel = nullptr;
    if (system && IsMixerThread())
        result = FMOD_ERR_INVALID_THREAD;
    else if (system)
    {
        DSPImpl* played = Live<DSPImpl>(dsp, ObjectKind::DSP);
        // A unit can be played by one channel at a time, and one with headOf or isRoot set can't
        // be played at all. Such units are refused before a channel is made.
        if (!played || played->system != system || played->headOf || played->isRoot || played->playedBy)
            result = FMOD_ERR_INVALID_PARAM;
        else if ((result = AllocationAnswer(*system, channelid)) == FMOD_OK)
        {
            ChannelImpl* made = NewChannel(*system, paused);
            if (!made)
                result = FMOD_ERR_MEMORY;
            else
            {
                std::lock_guard<std::mutex> lock(system->graphMutex);
                made->dsp = played;
                // The unit produces its samples at the mixer's rate, so the channel starts at that
                // frequency.
                made->frequency.store(float(system->sampleRate));
                // Channel and unit point at each other: the channel to pull samples, the unit so
                // that its release can end the channel.
                played->playedBy = made;
                system->channels.push_back(made);
                system->master->channels.push_back(made);
                if (channel)
                    *channel = made;
            }
        }
    }
    return Traced("System::playDSP", result, channelid, dsp, paused, channel);
}

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    SystemImpl* system = Live<SystemImpl>(this, ObjectKind::System);
    FMOD_RESULT result = FMOD_ERR_INVALID_HANDLE;
    if (system)
    {
        int count = 0;
        // Counts as AllocationAnswer does: a channel that has ended but still waits for its
        // callback isn't playing.
        for (const ChannelImpl* channel : system->channels)
            count += !channel->ended.load();
        if (channels)
            *channels = count;
        result = channels ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    }
    return Traced("System::getChannelsPlaying", result, channels);
}

// ---- Sound -------------------------------------------------------------------------------------

FMOD_RESULT Sound::release()
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        // Checked here because WithSound doesn't: this body locks graphMutex, and a release from a
        // callback on the mixer thread would lock it twice.
        if (IsMixerThread())
            return FMOD_ERR_INVALID_THREAD;
        // The bank owns its subsounds. Releasing one succeeds without effect, and its handle stays
        // valid until the bank is released.
        if (sound.parent)
            return FMOD_OK; // a subsound goes with its bank
        // Recordings write into the sound's memory, so they have to stop before it is freed; this
        // runs before the graph lock is taken.
        StopRecordingsInto(&sound);
        SystemImpl& system = *sound.system;
        std::lock_guard<std::mutex> lock(system.graphMutex);
        ReleaseSoundLocked(system, sound);
        return FMOD_OK;
    });
    return Traced("Sound::release", result);
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        return Answer(system, sound.system);
    });
    return Traced("Sound::getSystemObject", result, system);
}

// Gives direct pointers into the PCM data, treated as a ring: a range that runs past the end
// continues at the start. With 1000 bytes, offset 900 and length 300, the first part is 100 bytes
// at 900 and the second 200 bytes at 0. Streams, compressed and user sounds have no such memory
// and answer FMOD_ERR_BADCOMMAND.
FMOD_RESULT Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if (!ptr1 || !ptr2 || !len1 || !len2)
            return FMOD_ERR_INVALID_PARAM;
        *ptr1 = *ptr2 = nullptr;
        *len1 = *len2 = 0;
        if (sound.source != SoundSource::Sample || !sound.data || sound.dataBytes == 0)
            return FMOD_ERR_BADCOMMAND;
        if (offset >= sound.dataBytes || length == 0)
            return FMOD_ERR_INVALID_PARAM;
        // A longer request is cut to one full round, so the second part ends where the first
        // begins and no byte is handed out twice.
        length = std::min(length, sound.dataBytes);
        *ptr1 = sound.data + offset;
        *len1 = std::min(length, sound.dataBytes - offset);
        if (*len1 < length)
        {
            *ptr2 = sound.data;
            *len2 = length - *len1;
        }
        return FMOD_OK;
    });
    return Traced("Sound::lock", result, offset, length, ptr1, ptr2, len1, len2);
}

// The caller wrote straight into the sample memory, so there is nothing to copy back; the call
// just checks that the ranges lie inside the data. A null pointer passes, as lock gives one when
// the range doesn't wrap.
FMOD_RESULT Sound::unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        auto inside = [&](void* at, unsigned bytes) {
            const unsigned char* p = static_cast<const unsigned char*>(at);
            // The size is compared first so that dataBytes - bytes can't wrap below zero. With
            // 1000 bytes of data, a part of 100 may start at 900 at the latest.
            return !at || (p >= sound.data && bytes <= sound.dataBytes && p - sound.data <= std::ptrdiff_t(sound.dataBytes - bytes));
        };
        return sound.data && inside(ptr1, len1) && inside(ptr2, len2) ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    });
    return Traced("Sound::unlock", result, ptr1, ptr2, len1, len2);
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if (!length)
            return FMOD_ERR_INVALID_PARAM;
        if (sound.openState.load() != FMOD_OPENSTATE_READY)
            return FMOD_ERR_NOTREADY;
        // Raw bytes are the size of the encoded data and don't follow from the frame count, so
        // they bypass the conversion.
        if (lengthtype == FMOD_TIMEUNIT_RAWBYTES)
            *length = sound.rawBytes;
        else if (IsUnit(lengthtype))
            *length = sound.frames == 0xFFFFFFFFu ? 0xFFFFFFFFu : FromFrames(sound, sound.frames, lengthtype);
        else
            return FMOD_ERR_INVALID_PARAM;
        return FMOD_OK;
    });
    return Traced("Sound::getLength", result, length, lengthtype);
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if (type)
            *type = sound.type;
        if (format)
            *format = sound.format;
        if (channels)
            *channels = sound.channels;
        if (bits)
            *bits = BytesPerSample(sound.format) * 8;
        return FMOD_OK;
    });
    return Traced("Sound::getFormat", result, type, format, channels, bits);
}

// Sets what later playbacks start with; running channels keep their values. Values out of range
// are refused as a whole, unlike in the channel setters, which clamp. The frequency must be above
// zero because FromFrames divides by it.
FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if (!std::isfinite(frequency) || !std::isfinite(volume) || !std::isfinite(pan))
            return FMOD_ERR_INVALID_FLOAT;
        if (frequency <= 0.0f || volume < 0.0f || pan < -1.0f || pan > 1.0f || priority < 0 || priority > 256)
            return FMOD_ERR_INVALID_PARAM;
        sound.frequency = frequency;
        sound.defaultVolume = volume;
        sound.defaultPan = pan;
        sound.defaultPriority = priority;
        return FMOD_OK;
    });
    return Traced("Sound::setDefaults", result, frequency, volume, pan, priority);
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if (frequency)
            *frequency = sound.frequency;
        if (volume)
            *volume = sound.defaultVolume;
        if (pan)
            *pan = sound.defaultPan;
        if (priority)
            *priority = sound.defaultPriority;
        return FMOD_OK;
    });
    return Traced("Sound::getDefaults", result, frequency, volume, pan, priority);
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        return Answer(numsubsounds, int(sound.subsounds.size()));
    });
    return Traced("Sound::getNumSubSounds", result, numsubsounds);
}

FMOD_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if (!subsound || index < 0 || index >= int(sound.subsounds.size()))
            return FMOD_ERR_INVALID_PARAM;
        *subsound = sound.subsounds[size_t(index)];
        return FMOD_OK;
    });
    return Traced("Sound::getSubSound", result, index, subsound);
}

// Answers in every open state, so a caller can poll a non-blocking sound until it is ready or has
// failed.
FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        const int state = sound.openState.load();
        if (openstate)
            *openstate = static_cast<FMOD_OPENSTATE>(state);
        // There is no progress in between: a sound counts as 100 percent when ready and 0 in the
        // other states.
        if (percentbuffered)
            *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
        if (starving)
            *starving = false;
        return FMOD_OK;
    });
    return Traced("Sound::getOpenState", result, openstate, percentbuffered, starving);
}

// Both points are converted and checked before either is stored, so a refused call leaves the old
// loop in place.
FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if ((loopstarttype != FMOD_TIMEUNIT_PCM && loopstarttype != FMOD_TIMEUNIT_MS) ||
            (loopendtype != FMOD_TIMEUNIT_PCM && loopendtype != FMOD_TIMEUNIT_MS))
            return FMOD_ERR_INVALID_PARAM;
        const unsigned start = ToFrames(sound, loopstart, loopstarttype);
        const unsigned end = ToFrames(sound, loopend, loopendtype);
        // The end is the last frame played, not the one after it: a sound of 1000 frames takes an
        // end of 999 at most. An endless sound has no upper limit.
        if (start > end || (sound.frames != 0xFFFFFFFFu && end >= sound.frames))
            return FMOD_ERR_INVALID_PARAM;
        sound.loopStart = start;
        sound.loopEnd = end;
        return FMOD_OK;
    });
    return Traced("Sound::setLoopPoints", result, loopstart, loopstarttype, loopend, loopendtype);
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        if (loopstart)
            *loopstart = FromFrames(sound, sound.loopStart, loopstarttype);
        if (loopend)
            *loopend = FromFrames(sound, sound.loopEnd, loopendtype);
        return FMOD_OK;
    });
    return Traced("Sound::getLoopPoints", result, loopstart, loopstarttype, loopend, loopendtype);
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        const FMOD_MODE loops = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL;
        // Only the loop bits can change after creation; the others describe how the sound was
        // opened and are kept. Passing neither loop bit clears both.
        sound.mode = (sound.mode & ~loops) | (mode & loops);
        return FMOD_OK;
    });
    return Traced("Sound::setMode", result, mode);
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        return Answer(mode, sound.mode);
    });
    return Traced("Sound::getMode", result, mode);
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    FMOD_RESULT result = WithSound(this, [&](SoundImpl& sound) {
        sound.userData = userdata;
        return FMOD_OK;
    });
    return Traced("Sound::setUserData", result, userdata);
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    // Also from the mixer thread: the user sound callbacks read it there.
    SoundImpl* sound = Live<SoundImpl>(this, ObjectKind::Sound);
    FMOD_RESULT result = !sound ? FMOD_ERR_INVALID_HANDLE : !userdata ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    if (result == FMOD_OK)
        *userdata = sound->userData;
    return Traced("Sound::getUserData", result, userdata);
}

// ---- Channel -----------------------------------------------------------------------------------

namespace
{
// Shared by the float setters of a channel: a value out of range is pulled to the nearest limit
// and still succeeds, so a volume of 20 becomes 16. NaN and infinity are refused first, because
// std::clamp can't bring a NaN into the range. The mixer reads the field without a lock, which is
// why it is atomic.
FMOD_RESULT StoreClamped(std::atomic<float>& field, float value, float minimum, float maximum)
{
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    field.store(std::clamp(value, minimum, maximum), std::memory_order_relaxed);
    return FMOD_OK;
}
} // namespace

// Marks the channel as ended and queues its end callback, but frees nothing: the object and its
// handle last until System::update delivers the event. Stopping an ended channel again succeeds
// without a second callback.
FMOD_RESULT Channel::stop()
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        std::lock_guard<std::mutex> lock(channel.system->graphMutex);
        if (!channel.ended.exchange(true) && !channel.endQueued)
        {
            channel.endQueued = true;
            std::lock_guard<std::mutex> events(channel.system->eventMutex);
            channel.system->channelEvents.push_back({&channel, FMOD_CHANNEL_CALLBACKTYPE_END, 0});
        }
        return FMOD_OK;
    });
    return Traced("Channel::stop", result);
}

FMOD_RESULT Channel::getSystemObject(System** system)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(system, channel.system);
    });
    return Traced("Channel::getSystemObject", result, system);
}

// Makes a setter and getter pair for an atomic flag that the mixer may read at any time. The
// setter stores the value even on an ended channel but then answers FMOD_ERR_INVALID_HANDLE, so
// the caller learns that the playback is over; the getter still returns the stored flag.
#define AUDIOKIT_CHANNEL_BOOL(SETTER, GETTER, FIELD)                                                          \
    FMOD_RESULT Channel::SETTER(bool value)                                                                   \
    {                                                                                                         \
        FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {                                    \
            channel.FIELD.store(value, std::memory_order_relaxed);                                            \
            return channel.ended.load() ? FMOD_ERR_INVALID_HANDLE : FMOD_OK;                                  \
        });                                                                                                   \
        return Traced("Channel::" #SETTER, result, value);                                                    \
    }                                                                                                         \
    FMOD_RESULT Channel::GETTER(bool* value)                                                                  \
    {                                                                                                         \
        FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {                                    \
            if (!value)                                                                                       \
                return FMOD_ERR_INVALID_PARAM;                                                                \
            *value = channel.FIELD.load(std::memory_order_relaxed);                                           \
            return FMOD_OK;                                                                                   \
        });                                                                                                   \
        return Traced("Channel::" #GETTER, result, value);                                                    \
    }
AUDIOKIT_CHANNEL_BOOL(setPaused, getPaused, paused)
AUDIOKIT_CHANNEL_BOOL(setMute, getMute, mute)
#undef AUDIOKIT_CHANNEL_BOOL

#define AUDIOKIT_CHANNEL_FLOAT(SETTER, GETTER, FIELD, MINIMUM, MAXIMUM)                                       \
    FMOD_RESULT Channel::SETTER(float value)                                                                  \
    {                                                                                                         \
        FMOD_RESULT result =                                                                                  \
            WithChannel(this, [&](ChannelImpl& channel) { return StoreClamped(channel.FIELD, value, MINIMUM, MAXIMUM); }); \
        return Traced("Channel::" #SETTER, result, value);                                                    \
    }                                                                                                         \
    FMOD_RESULT Channel::GETTER(float* value)                                                                 \
    {                                                                                                         \
        FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {                                    \
            if (!value)                                                                                       \
                return FMOD_ERR_INVALID_PARAM;                                                                \
            *value = channel.FIELD.load(std::memory_order_relaxed);                                           \
            return FMOD_OK;                                                                                   \
        });                                                                                                   \
        return Traced("Channel::" #GETTER, result, value);                                                    \
    }
AUDIOKIT_CHANNEL_FLOAT(setVolume, getVolume, volume, 0.0f, 16.0f)
AUDIOKIT_CHANNEL_FLOAT(setFrequency, getFrequency, frequency, 0.0f, 384000.0f)
AUDIOKIT_CHANNEL_FLOAT(setPan, getPan, pan, -1.0f, 1.0f)
#undef AUDIOKIT_CHANNEL_FLOAT

FMOD_RESULT Channel::setPriority(int priority)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        // The same range as in Sound::setDefaults. A value outside it is refused here, not clamped
        // as volume, frequency and pan are.
        if (priority < 0 || priority > 256)
            return FMOD_ERR_INVALID_PARAM;
        channel.priority.store(priority);
        return FMOD_OK;
    });
    return Traced("Channel::setPriority", result, priority);
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(priority, channel.priority.load());
    });
    return Traced("Channel::getPriority", result, priority);
}

// Changes the looping of this playback alone; the sound's own mode stays as it is. If both bits
// are given, looping wins, and if neither is given, the flag is left alone.
FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (mode & FMOD_LOOP_NORMAL)
            channel.loop.store(true);
        else if (mode & FMOD_LOOP_OFF)
            channel.loop.store(false);
        return FMOD_OK;
    });
    return Traced("Channel::setMode", result, mode);
}

// Puts together the sound's mode without its loop bits and the channel's own loop flag, since the
// two may have diverged since playback began. A channel without a sound reports FMOD_SOFTWARE in
// place of the sound's mode.
FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!mode)
            return FMOD_ERR_INVALID_PARAM;
        *mode = (channel.sound ? channel.sound->mode & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL) : FMOD_SOFTWARE) |
                (channel.loop.load() ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
        return FMOD_OK;
    });
    return Traced("Channel::getMode", result, mode);
}

FMOD_RESULT Channel::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!channel.sound)
            return FMOD_ERR_BADCOMMAND;
        const unsigned start = ToFrames(*channel.sound, loopstart, loopstarttype);
        const unsigned end = ToFrames(*channel.sound, loopend, loopendtype);
        // The same rule as in Sound::setLoopPoints: the end is inclusive and must lie inside the
        // sound.
        if (start > end || (channel.sound->frames != 0xFFFFFFFFu && end >= channel.sound->frames))
            return FMOD_ERR_INVALID_PARAM;
        // The two points are plain fields, so the lock keeps the mixer from seeing the new start
        // with the old end.
        std::lock_guard<std::mutex> lock(channel.system->graphMutex);
        channel.loopStart = start;
        channel.loopEnd = end;
        return FMOD_OK;
    });
    return Traced("Channel::setLoopPoints", result, loopstart, loopstarttype, loopend, loopendtype);
}

// Moves a playback to a frame. The checks run from the state of the channel to the value given, so
// a stream that is still seeking answers not ready before its new position is looked at. An
// ordinary sound is moved before the call returns; a non-blocking stream is moved at the next
// System::update.
FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        // Without a sound there are two cases: a channel that plays a unit has no position to set,
        // while one whose sound was released or taken over is finished.
        if (!channel.sound)
            return channel.dsp ? FMOD_ERR_BADCOMMAND : FMOD_ERR_INVALID_HANDLE;
        if (channel.sound->openState.load() != FMOD_OPENSTATE_READY || !channel.reader)
            return FMOD_ERR_NOTREADY;
        if (!IsUnit(postype))
            return FMOD_ERR_INVALID_PARAM;
        const unsigned frame = ToFrames(*channel.sound, position, postype);
        // A position equal to the length is already past the last frame: 1000 frames allow 0 to
        // 999. Endless sounds accept any frame.
        if (channel.sound->frames != 0xFFFFFFFFu && frame >= channel.sound->frames)
            return FMOD_ERR_INVALID_POSITION;
        std::lock_guard<std::mutex> lock(channel.system->graphMutex);
        if (channel.sound->source == SoundSource::Stream && (channel.sound->mode & FMOD_NONBLOCKING) != 0)
        {
            // A non-blocking stream seeks in the background: until the next update it is silent
            // and answers not ready, so a position set again waits for the retry.
            channel.seekFrame = frame;
            // The state belongs to the sound, so playSound and getLength on it also answer not
            // ready until FinishPendingSeeks has done the move.
            channel.sound->openState.store(FMOD_OPENSTATE_SETPOSITION);
            return FMOD_OK;
        }
        return SeekChannelLocked(channel, frame);
    });
    return Traced("Channel::setPosition", result, position, postype);
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!position || !IsUnit(postype))
            return FMOD_ERR_INVALID_PARAM;
        if (!channel.sound)
            return FMOD_ERR_BADCOMMAND;
        *position = FromFrames(*channel.sound, channel.position.load(), postype);
        return FMOD_OK;
    });
    return Traced("Channel::getPosition", result, position, postype);
}

// Stores a time on the DSP clock, which the caller passes as two 32-bit halves. A high half of 1
// and a low half of 5 make 4294967301.
FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        // The cast has to come before the shift: shifting a 32-bit value by 32 is undefined.
        const unsigned long long clock = (static_cast<unsigned long long>(delayhi) << 32) | delaylo;
        switch (delaytype)
        {
        case FMOD_DELAYTYPE_DSPCLOCK_START: channel.startClock.store(clock); return FMOD_OK;
        case FMOD_DELAYTYPE_DSPCLOCK_END: channel.endClock.store(clock); return FMOD_OK;
        case FMOD_DELAYTYPE_DSPCLOCK_PAUSE: channel.pauseClock.store(clock); return FMOD_OK;
        default: return FMOD_ERR_INVALID_PARAM;
        }
    });
    return Traced("Channel::setDelay", result, delaytype, delayhi, delaylo);
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        unsigned long long clock = 0;
        switch (delaytype)
        {
        case FMOD_DELAYTYPE_DSPCLOCK_START: clock = channel.startClock.load(); break;
        case FMOD_DELAYTYPE_DSPCLOCK_END: clock = channel.endClock.load(); break;
        case FMOD_DELAYTYPE_DSPCLOCK_PAUSE: clock = channel.pauseClock.load(); break;
        default: return FMOD_ERR_INVALID_PARAM;
        }
        // Splits the clock the way setDelay joins it. Either half may be left out with a null
        // pointer.
        if (delayhi)
            *delayhi = unsigned(clock >> 32);
        if (delaylo)
            *delaylo = unsigned(clock & 0xFFFFFFFFu);
        return FMOD_OK;
    });
    return Traced("Channel::getDelay", result, delaytype, delayhi, delaylo);
}

// Moves the channel from its present group's list to the new one. Both edits happen under the
// graph lock, because the mixer walks these lists and would otherwise mix the channel twice, or
// not at all, in a block.
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        ChannelGroupImpl* group = Live<ChannelGroupImpl>(channelgroup, ObjectKind::ChannelGroup);
        // Groups of another system are refused: their lists are guarded by that system's lock, not
        // by the one taken here.
        if (!group || group->system != channel.system)
            return FMOD_ERR_INVALID_PARAM;
        std::lock_guard<std::mutex> lock(channel.system->graphMutex);
        if (channel.group)
        {
            KitVector<ChannelImpl*>& list = channel.group->channels;
            // Removal comes before the push, so setting the group the channel is already in moves
            // it to the end of the list and doesn't enter it twice.
            list.erase(std::remove(list.begin(), list.end(), &channel), list.end());
        }
        channel.group = group;
        group->channels.push_back(&channel);
        return FMOD_OK;
    });
    return Traced("Channel::setChannelGroup", result, channelgroup);
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(channelgroup, channel.group);
    });
    return Traced("Channel::getChannelGroup", result, channelgroup);
}

// Between its end and the next System::update a channel answers false here; once the update has
// freed it, the handle itself is refused.
FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(isplaying, !channel.ended.load());
    });
    return Traced("Channel::isPlaying", result, isplaying);
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(isvirtual, channel.isVirtual.load());
    });
    return Traced("Channel::isVirtual", result, isvirtual);
}

// The callback is run from System::update, not by the mixer, so a callback set after the end but
// before that update can still receive the end event.
FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        channel.callback = callback;
        return FMOD_OK;
    });
    return Traced("Channel::setCallback", result, reinterpret_cast<void*>(callback));
}

// Gives null for a channel that plays a unit, and for one whose sound was released or whose stream
// was taken over.
FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(sound, channel.sound);
    });
    return Traced("Channel::getCurrentSound", result, sound);
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        channel.userData = userdata;
        return FMOD_OK;
    });
    return Traced("Channel::setUserData", result, userdata);
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(userdata, channel.userData);
    });
    return Traced("Channel::getUserData", result, userdata);
}

namespace
{
// Accepts a null pointer as finite, because set3DAttributes takes null to mean "leave this one as
// it is". A caller that needs a vector checks for null itself.
bool FiniteVector(const FMOD_VECTOR* vector)
{
    return !vector || (std::isfinite(vector->x) && std::isfinite(vector->y) && std::isfinite(vector->z));
}
} // namespace

// Both vectors are checked before either is stored, so a bad velocity doesn't leave a new position
// behind.
FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!FiniteVector(pos) || !FiniteVector(vel))
            return FMOD_ERR_INVALID_FLOAT;
        if (pos)
            channel.position3D = *pos;
        if (vel)
            channel.velocity3D = *vel;
        // The mixer doesn't read these plain fields but the atomic gains that Publish3D makes from
        // them. A setter that changes a 3D value and skips this call would have no effect until
        // something else publishes.
        Publish3D(*channel.system, channel);
        return FMOD_OK;
    });
    return Traced("Channel::set3DAttributes", result, pos, vel);
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (pos)
            *pos = channel.position3D;
        if (vel)
            *vel = channel.velocity3D;
        return FMOD_OK;
    });
    return Traced("Channel::get3DAttributes", result, pos, vel);
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!orientation)
            return FMOD_ERR_INVALID_PARAM;
        // Null is refused before this check because FiniteVector would let it pass.
        if (!FiniteVector(orientation))
            return FMOD_ERR_INVALID_FLOAT;
        channel.coneOrientation = *orientation;
        Publish3D(*channel.system, channel);
        return FMOD_OK;
    });
    return Traced("Channel::set3DConeOrientation", result, orientation);
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(orientation, channel.coneOrientation);
    });
    return Traced("Channel::get3DConeOrientation", result, orientation);
}

FMOD_RESULT Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!std::isfinite(insideconeangle) || !std::isfinite(outsideconeangle) || !std::isfinite(outsidevolume))
            return FMOD_ERR_INVALID_FLOAT;
        // The inner cone has to lie within the outer one. Equal angles are allowed and are the
        // default, 360 and 360.
        if (insideconeangle > outsideconeangle)
            return FMOD_ERR_INVALID_PARAM;
        channel.coneInside = insideconeangle;
        channel.coneOutside = outsideconeangle;
        channel.coneOutsideVolume = outsidevolume;
        Publish3D(*channel.system, channel);
        return FMOD_OK;
    });
    return Traced("Channel::set3DConeSettings", result, insideconeangle, outsideconeangle, outsidevolume);
}

// Makes a setter for a single 3D value: it refuses NaN and infinity, stores the value and
// publishes the mix again. No range is enforced, so a finite value is stored just as it was given.
#define AUDIOKIT_CHANNEL_3D(SETTER, FIELD)                                                                    \
    FMOD_RESULT Channel::SETTER(float value)                                                                  \
    {                                                                                                         \
        FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {                                    \
            if (!std::isfinite(value))                                                                        \
                return FMOD_ERR_INVALID_FLOAT;                                                                \
            channel.FIELD = value;                                                                            \
            Publish3D(*channel.system, channel);                                                              \
            return FMOD_OK;                                                                                   \
        });                                                                                                   \
        return Traced("Channel::" #SETTER, result, value);                                                    \
    }
AUDIOKIT_CHANNEL_3D(set3DDopplerLevel, dopplerLevel)
AUDIOKIT_CHANNEL_3D(set3DPanLevel, panLevel)
AUDIOKIT_CHANNEL_3D(set3DSpread, spread)
#undef AUDIOKIT_CHANNEL_3D

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!std::isfinite(mindistance) || !std::isfinite(maxdistance))
            return FMOD_ERR_INVALID_FLOAT;
        // Equal distances are accepted, and so is a minimum of 0; code that divides by the minimum
        // or by the difference has to allow for that.
        if (mindistance < 0.0f || maxdistance < mindistance)
            return FMOD_ERR_INVALID_PARAM;
        channel.minDistance = mindistance;
        channel.maxDistance = maxdistance;
        Publish3D(*channel.system, channel);
        return FMOD_OK;
    });
    return Traced("Channel::set3DMinMaxDistance", result, mindistance, maxdistance);
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        if (!prop)
            return FMOD_ERR_INVALID_PARAM;
        channel.reverb = *prop;
        // The Room level is turned into a gain here, once per change, so the mixer just loads one
        // atomic float per channel. The full structure is kept beside it for getReverbProperties.
        channel.reverbSend.store(MillibelsToGain(float(prop->Room)), std::memory_order_relaxed);
        return FMOD_OK;
    });
    return Traced("Channel::setReverbProperties", result, prop);
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    FMOD_RESULT result = WithChannel(this, [&](ChannelImpl& channel) {
        return Answer(prop, channel.reverb);
    });
    return Traced("Channel::getReverbProperties", result, prop);
}
} // namespace FMOD
