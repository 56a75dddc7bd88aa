/*
 * Builds, holds and releases the kit sound behind an audio clip, whose samples come from a stored
 * resource, a download, a movie's queue or a script callback. CreateSound picks the source, and
 * ReloadSound replaces m_Sound with its result. The presence of m_LegacyData separates the last
 * three sources from plain resource clips and changes where lengths, counts and readiness are
 * read. Kit callbacks find their clip through the sound's user data and take samples from the
 * locked byte queue or the managed reader. Threaded loading leaves an instance in
 * m_PendingInstance, which AwakeFromLoad hands to the sound manager.
 */
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/DownloadSound.h"

#include "Runtime/Audio/MoviePlayback.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioScriptingCache.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <cstring>

// The comparison is exact, so the extension must come without its dot and in lower case: "ogg"
// matches while "OGG" and ".ogg" give kAudioTypeUnknown. ResolveStreamAudioType lowercases before
// it calls.
int GetAudioTypeFromExtension(const core::string& extension)
{
    struct Entry
    {
        const char* extension;
        int type;
    };
    static const Entry kTypes[] = {{"ogg", kAudioTypeOggVorbis}, {"mp2", kAudioTypeMPEG}, {"mp3", kAudioTypeMPEG},
                                   {"wav", kAudioTypeWAV},       {"it", kAudioTypeIT},    {"xm", kAudioTypeXM},
                                   {"s3m", kAudioTypeS3M},       {"mod", kAudioTypeMOD}};
    for (const Entry& entry : kTypes)
        if (std::strcmp(extension.c_str(), entry.extension) == 0)
            return entry.type;
    return kAudioTypeUnknown;
}

// Tracker types pass this test; ResolveStreamAudioType refuses them on its own when streaming is
// asked for.
bool IsStreamableAudioType(int type)
{
    return type != kAudioTypeUnknown && type != kAudioTypeMPEG;
}

namespace
{
void LogClipError(const core::string& text)
{
    ReportLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
}

core::string LowercasedExtension(const char* url)
{
    // The last separator is found first so that a dot in a folder name is not taken for an
    // extension: "a.b/Song.OGG" gives "ogg", and "a.b/song" gives an empty string.
    const char* name = url;
    for (const char* at = url; *at != 0; ++at)
        if (*at == '/' || *at == '\\')
            name = at + 1;
    const char* dot = std::strrchr(name, '.');
    core::string extension(dot != nullptr ? dot + 1 : "");
    // Only A to Z are changed, whatever the locale; other bytes stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}
} // namespace

// Settles the type for a download, or logs the reason and returns kAudioTypeUnknown. A type given
// by the caller wins over the extension, and a null url is treated as empty text.
int ResolveStreamAudioType(const char* url, int type, bool stream)
{
    const char* text = url != nullptr ? url : "";
    const core::string extension = LowercasedExtension(text);
    if (type == kAudioTypeUnknown)
        type = GetAudioTypeFromExtension(extension);
    if (type == kAudioTypeUnknown)
    {
        LogClipError(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.", text));
        return kAudioTypeUnknown;
    }
    // Trackers are refused only for streaming; the same file passes when stream is false. The MPEG
    // test below applies in both cases.
    if (stream && IsTrackerAudioType(type))
    {
        LogClipError("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                     "before they can play.");
        return kAudioTypeUnknown;
    }
    if (type == kAudioTypeMPEG)
    {
        LogClipError(Format("Streaming of '%s' on this platform is not supported", extension.c_str()));
        return kAudioTypeUnknown;
    }
    return type;
}

bool IsTrackerAudioType(int type)
{
    return type == kAudioTypeIT || type == kAudioTypeMOD || type == kAudioTypeS3M || type == kAudioTypeXM;
}

// Turns the stored settings into the kit's creation flags. The clip itself is not changed, but a
// tracker with background loading logs an error at each call, so a caller that already has the
// mode should keep it.
FMOD_MODE GetClipFMODMode(const AudioClipStoredSettings& clip, int32_t clipInstanceID)
{
    const int format = clip.m_CompressionFormat;
    FMOD_MODE mode = 0x2 | 0x10; // loop normal, 3D
    mode |= (format == 4 || format == 5 || format == 8) ? 0x20u : 0x40u; // hardware, else software
    // A tracker never gets FMOD_NONBLOCKING, even with m_LoadInBackground set: the request is
    // reported and the load blocks.
    if (clip.m_IsTrackerFormat)
    {
        mode |= 0x4000; // accurate time
        if (clip.m_LoadInBackground)
            ReportLogMessage("At present background loading of tracked music files is not supported and will "
                             "therefore block the system. Consider changing the load type of the AudioClip such "
                             "that it is loaded when the scene is initialized.",
                             0, "", 0, kLogModeError, clipInstanceID, 0, 0);
    }
    else if (clip.m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // This is a local copy, since the adjusted value counts only for the mode; other methods still
    // test the stored m_LoadType. Six channels with a non-zero format and load type 1 become 2, a
    // stream. A stereo clip of 0.3 seconds with load type 2 becomes 1, a compressed sample.
    int loadType = clip.m_LoadType;
    if (clip.m_Channels > 2 && format != 0 && loadType == 1)
        loadType = 2;
    else if (clip.m_Channels <= 2 && clip.m_Length < 0.5f && loadType == 2)
        loadType = 1;
    // A load type outside 0 to 2 adds none of the three creation flags.
    if (loadType == 0)
        mode |= 0x100; // create sample
    else if (loadType == 1)
        mode |= 0x200; // create compressed sample
    else if (loadType == 2)
        mode |= FMOD_CREATESTREAM;
    return mode;
}

// Takes the finished mode because GetClipFMODMode may have switched the load type: a 0.3 second
// stereo clip stored as a stream no longer has FMOD_CREATESTREAM and so gets no flag for that
// reason.
unsigned GetClipInstanceFlags(const AudioClipStoredSettings& clip, FMOD_MODE mode)
{
    return (mode & FMOD_CREATESTREAM) != 0 || (clip.m_IsTrackerFormat && clip.m_LoadType == 1)
               ? kSoundOnePerPlayback
               : 0u;
}

namespace
{
// One mutex guards the queues of all clips, so a producer on one clip can briefly hold up a reader
// on another. It is built at first use.
Mutex& ClipQueueLock()
{
    static Mutex lock;
    return lock;
}
} // namespace

// Appends the whole block or nothing. A false result leaves the queued bytes as they were, and the
// caller still has to deliver its block.
bool LegacyClipData::QueueAudioData(const void* bytes, size_t count)
{
    Mutex::AutoLock lock(ClipQueueLock());
    const size_t queued = queue.size();
    // Testing count by itself first keeps a huge value from wrapping the sum. Both tests use >=,
    // so the queue always stays below kQueueLimit and a block that would fill it exactly is
    // refused.
    if (bytes == nullptr || count >= kQueueLimit || queued + count >= kQueueLimit)
        return false;
    if (!queue.resize_uninitialized(queued + count))
        return false;
    std::memcpy(queue.data() + queued, bytes, count);
    return true;
}

// Takes exactly count bytes from the front or none at all. With 10 bytes queued, a request for 4
// copies the first 4 and keeps 6, while a request for 12 fails and keeps all 10.
bool LegacyClipData::GetQueuedAudioData(void* out, size_t count)
{
    Mutex::AutoLock lock(ClipQueueLock());
    const size_t queued = queue.size();
    if (out == nullptr || queued < count)
        return false;
    std::memcpy(out, queue.data(), count);
    // The kept bytes may overlap the place they move to, which memmove allows and memcpy does not.
    // The move must come before the resize, which cuts off the tail.
    std::memmove(queue.data(), queue.data() + count, queued - count);
    queue.resize_uninitialized(queued - count);
    return true;
}

void LegacyClipData::ClearQueue()
{
    Mutex::AutoLock lock(ClipQueueLock());
    queue.clear();
}

// Reserves the full limit up front, so appends accepted by QueueAudioData need not grow the buffer
// while they hold the lock.
void LegacyClipData::ReserveQueue()
{
    Mutex::AutoLock lock(ClipQueueLock());
    queue.reserve(kQueueLimit);
}

size_t LegacyClipData::QueuedBytes()
{
    Mutex::AutoLock lock(ClipQueueLock());
    return queue.size();
}

// ---- SampleClip and AudioClip ----

bool IsAudioDisabledForClips()
{
    // A missing manager counts as disabled audio, so code that has passed this test has seen a
    // manager.
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->m_DisableAudio;
}

TypeRecord SampleClip::s_TypeRecord{};
TypeRecord AudioClip::s_TypeRecord{};

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The list node carries a pointer back to its clip, so whoever walks the list can get from
    // node to clip.
    m_ModifiedNode.clip = this;
}

void SampleClip::CleanupOnMainThread()
{
    // The node is part of the clip, so it has to leave its list before the clip's memory goes
    // away.
    m_ModifiedNode.Unlink();
    NamedObject::CleanupOnMainThread();
}

// Drops the clip's handle only if it still shares the record of the given sound; a clip that has
// since been given another sound keeps it.
void SampleClip::ReleaseStreamInstance(const SoundHandle& sound)
{
    if (!m_Sound.IsNull() && m_Sound.SharesRecordWith(sound))
        m_Sound.Release();
}

template <typename TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SampleClip, "SampleClip")

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    // CleanupOnMainThread deletes the reader and clears the pointer, so this branch frees only a
    // reader which that call has not already handled.
    if (m_LegacyData != nullptr && m_LegacyData->streamReader != nullptr)
        NIMBO_DELETE(m_LegacyData->streamReader, kMemAudio);
    delete m_LegacyData;
    // A clip loaded but never awoken still holds the sound the loading thread made.
    if (m_PendingInstance != nullptr)
        NIMBO_DELETE(m_PendingInstance, kMemAudio);
}

// Created once and kept until the destructor. Calling it has a lasting effect: GetLength,
// GetSampleCount and GetChannelCount then ask the sound instead of the stored fields, unless audio
// is disabled.
LegacyClipData& AudioClip::CreateLegacyData()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = new LegacyClipData();
    return *m_LegacyData;
}

// The order of the calls and the align flags make up the stored layout, so moving, adding or
// dropping a field changes how existing data is read.
template <typename TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat", kMetaFlagAlignBytes);
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D", kMetaFlagAlignBytes);
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioClip, "AudioClip")

int AudioClip::GetLoadState() const
{
    if (IsAudioDisabledForClips())
        return 0;
    return m_Sound.IsValid() ? m_Sound->GetLoadState() : 0;
}

// When audio is disabled, the resource has no source or there is no manager, m_Sound keeps its
// present value. ReloadSound therefore releases the old sound before it comes here.
void AudioClip::LoadSoundFromResource()
{
    if (IsAudioDisabledForClips() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    const FMOD_MODE mode = GetFMODMode();
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, mode, GetInstanceFlags(mode), this);
}

namespace
{
// The clip of a kit sound whose user data is a sound-instance record, or null.
AudioClip* ClipOfSound(FMOD_SOUND* sound)
{
    void* userData = nullptr;
    auto* kitSound = reinterpret_cast<FMOD::Sound*>(sound);
    if (kitSound == nullptr || kitSound->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    // User data is an untyped pointer, so the tag is compared before the owner is cast to a
    // sound-instance record. A record with another tag yields null instead of a wrong cast.
    const auto* tagged = static_cast<const SoundUserDataGeneric*>(userData);
    if (tagged->tag != SoundInstanceUserDataTag() || tagged->owner == nullptr)
        return nullptr;
    return static_cast<AudioClip*>(static_cast<SoundHandle::Instance*>(tagged->owner)->m_Owner);
}

constexpr const char* kScriptPCMReadSignature =
    "FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, void*, unsigned int)";
constexpr const char* kScriptPCMSetPositionSignature =
    "FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND*, int, unsigned int, FMOD_TIMEUNIT)";
constexpr const char* kMoviePCMReadSignature =
    "FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, void*, unsigned int)";

// The domain stored by CacheScriptCallbacks comes first; the pool's own domain serves a clip whose
// record holds none.
ScriptingDomainPtr DomainOfClip(const LegacyClipData& data, const ScriptingBufferPool& pool)
{
    return data.scriptingDomain != nullptr ? static_cast<ScriptingDomainPtr>(data.scriptingDomain) : pool.Domain();
}

// A clip's stored invoker, an instance method of the managed clip.
ScriptingMethodHandle InvokerOf(void* method)
{
    ScriptingMethodHandle handle;
    handle.method = static_cast<ScriptingMethodPtr>(method);
    handle.isInstance = true;
    return handle;
}

void LogNonLegacy(const AudioClip& clip, const char* signature)
{
    ReportLogMessage(Format("Trying to call %s on non-legacy AudioClip!", signature), 0, "", 0, kLogModeError,
                     clip.GetInstanceID(), 0, 0);
}
} // namespace

// Fills the kit's buffer by calling the managed reader. Once the clip is found the result is
// FMOD_OK in every case, and whatever the script does not deliver is heard as silence.
FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int datalen)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return static_cast<FMOD_RESULT>(22);
    LegacyClipData* legacy = clip->GetLegacyData();
    if (legacy == nullptr)
    {
        LogNonLegacy(*clip, kScriptPCMReadSignature);
        std::memset(data, 0, datalen);
        return FMOD_OK;
    }
    AudioManager* manager = GetAudioManager();
    ScriptingBufferPool* pool = manager != nullptr ? manager->GetExistingScriptingBufferPool() : nullptr;
    ScriptingObjectPtr wrapper = clip->GetCachedScriptingObject();
    // Clearing the buffer before the remaining checks means that each early return or broken-off
    // loop below leaves silence in the part not written.
    std::memset(data, 0, datalen);
    if (pool == nullptr || wrapper == nullptr)
        return FMOD_OK;
    // Managed code may run on this thread only while it is attached to the domain. The object
    // lives to the end of the function, so the attachment covers every invocation in the loop.
    ScopedMixerThreadAttach attach(DomainOfClip(*legacy, *pool));
    if (!attach.Attached())
        return FMOD_OK;
    // The reader's array belongs to the pool and not to the clip. The lock is held from filling
    // the array to copying it out, so another clip's callback cannot overwrite the samples in
    // between.
    Mutex::AutoLock lock(pool->ReaderLock());
    // The kit's request follows the clip's decode buffer and may exceed the array: it is served
    // in chunks the array holds. Bytes after the last whole float stay silent.
    auto* out = static_cast<float*>(data);
    // A request of 10002 bytes is 2500 whole floats, with 2 bytes left silent. At a capacity of
    // 1024 it is served as 1024, 1024 and 452 floats.
    size_t remaining = datalen / sizeof(float);
    // A negative capacity becomes 0, and the loop then does not run at all instead of going round
    // with empty chunks.
    const size_t capacity = size_t(std::max(pool->ReaderCapacity(), 0));
    while (remaining > 0 && capacity > 0)
    {
        const size_t count = std::min(remaining, capacity);
        ScriptingArrayPtr array = pool->ReaderArray(count);
        if (array == nullptr)
            break;
        ScriptingInvocation invocation(wrapper, InvokerOf(legacy->pcmReaderCallback));
        invocation.contextInstanceID = clip->GetInstanceID();
        invocation.AddArray(array);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // A script exception ends the request: chunks already copied stay in the buffer and the
        // rest remains silent.
        if (exception != nullptr)
            break;
        std::memcpy(out, pool->Floats(array), count * sizeof(float));
        out += count;
        remaining -= count;
    }
    return FMOD_OK;
}

// Passes a seek on to the managed clip, attached to its domain in the same way as the read
// callback. The unit in postype is not looked at, so the script gets the number as the kit gave
// it.
FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned int position,
                                                    FMOD_TIMEUNIT postype)
{
    (void)subsound;
    (void)postype;
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return static_cast<FMOD_RESULT>(20);
    LegacyClipData* legacy = clip->GetLegacyData();
    if (legacy == nullptr)
    {
        LogNonLegacy(*clip, kScriptPCMSetPositionSignature);
        return FMOD_OK;
    }
    AudioManager* manager = GetAudioManager();
    ScriptingBufferPool* pool = manager != nullptr ? manager->GetExistingScriptingBufferPool() : nullptr;
    ScriptingObjectPtr wrapper = clip->GetCachedScriptingObject();
    if (pool == nullptr || wrapper == nullptr)
        return FMOD_OK;
    ScopedMixerThreadAttach attach(DomainOfClip(*legacy, *pool));
    if (!attach.Attached())
        return FMOD_OK;
    ScriptingInvocation invocation(wrapper, InvokerOf(legacy->pcmSetPositionCallback));
    invocation.contextInstanceID = clip->GetInstanceID();
    invocation.AddInt(int32_t(position));
    invocation.Invoke();
    return FMOD_OK;
}

// Feeds the kit from the byte queue. When fewer than datalen bytes are queued, nothing is consumed
// and the kit is told the data is not ready, so a later request can still get those bytes.
FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND* sound, void* data, unsigned int datalen)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return static_cast<FMOD_RESULT>(23);
    LegacyClipData* legacy = clip->GetLegacyData();
    if (legacy == nullptr)
    {
        LogNonLegacy(*clip, kMoviePCMReadSignature);
        return FMOD_ERR_NOTREADY;
    }
    return legacy->GetQueuedAudioData(data, datalen) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

SoundHandle::Instance* AudioManager::CreateFMODSoundFromMovie(AudioClip* clip, int frequency, int channels)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    // The amount of audio to come through the queue is not known here, so the largest 32-bit
    // length is given.
    info.length = 0xFFFFFFFFu;
    info.decodebuffersize = 4096;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.defaultfrequency = frequency;
    info.numchannels = channels;
    info.pcmreadcallback = &AudioClip::moviepcmread;
    info.userdata = clip;
    // With FMOD_OPENUSER the kit opens no file: format, rate and channels come from info and the
    // samples from the callback.
    const FMOD_MODE mode =
        FMOD_IGNORETAGS | FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSoundInstance(&instance, nullptr, mode, clip, 0, 0, &info);
    if (result != FMOD_OK)
    {
        m_LastFMODErrorString = FMOD_ErrorString(result);
        m_LastErrorCode = int(result);
    }
    if (instance != nullptr)
    {
        // Made from caller information: it plays as it is.
        instance->m_Sound = instance->m_FSB;
        instance->m_FSB = nullptr;
    }
    return instance;
}

// The kit sound of a download, read through its reader; null when it cannot be made yet.
SoundHandle::Instance* AudioManager::CreateFMODSoundFromWWW(AudioStreamSource* reader, int audioType,
                                                            int sampleFormat, int frequency, int channels,
                                                            bool stream, bool compressed)
{
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.defaultfrequency = frequency;
    info.format = static_cast<FMOD_SOUND_FORMAT>(sampleFormat);
    info.numchannels = channels;
    info.decodebuffersize = 16384;
    info.suggestedsoundtype = static_cast<FMOD_SOUND_TYPE>(audioType);
    // The kit does its file access through these four callbacks, and the name passed below is made
    // from the reader so that they work on this download.
    info.useropen = &DownloadSound::Open;
    info.userclose = &DownloadSound::Close;
    info.userread = &DownloadSound::Read;
    info.userseek = &DownloadSound::Seek;
    FMOD_MODE mode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    mode |= audioType == kAudioTypeMPEG ? FMOD_MPEGSEARCH : FMOD_IGNORETAGS;
    // Streaming takes precedence: compressed matters only when stream is false.
    mode |= stream ? FMOD_CREATESTREAM : compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE;
    // Raw PCM has no header to read, so the format, rate and channels in info are what describe
    // the data.
    if (audioType == kAudioTypeRawPCM)
        mode |= FMOD_OPENRAW;
    SoundHandle::Instance* instance = nullptr;
    CreateFMODSoundInstance(&instance, DownloadSound::NameOf(reader), mode, nullptr, 0, 0, &info);
    if (instance != nullptr)
    {
        // A sound made from caller information is complete: it plays as it is.
        instance->m_Sound = instance->m_FSB;
        instance->m_FSB = nullptr;
    }
    return instance;
}

// Tries the sources in a fixed order: download, movie, script, then resource. An empty handle
// means the sound cannot be made now, and IsReadyToPlay may try again later. The resource and
// script paths write m_Sound themselves, while the download and movie paths only return a handle,
// so the caller has to store the result.
SoundHandle AudioClip::CreateSound()
{
    if (IsAudioDisabledForClips())
        return SoundHandle();
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManager();
    if (m_LegacyData == nullptr || manager == nullptr || audio == nullptr)
    {
        LoadSoundFromResource();
        return m_Sound;
    }
    LegacyClipData& data = *m_LegacyData;
    if (data.streamed && data.streamReader != nullptr)
    {
        // Opened once the download is done: an open over a header still arriving fails and would
        // log at every attempt.
        if (!data.streamReader->IsDone())
            return SoundHandle();
        SoundHandle::Instance* instance =
            audio->CreateFMODSoundFromWWW(data.streamReader, data.audioType, data.sampleFormat, m_Frequency,
                                          m_Channels, data.stream, data.compressed);
        if (instance == nullptr)
            return SoundHandle();
        instance->m_Owner = this;
        // A streamed download gets one instance per playback; a fully loaded one can be shared.
        const unsigned flags = data.stream ? kSoundOnePerPlayback : 0u;
        return manager->GetHandleFromFMODSound(instance, flags, this);
    }
    if (data.streamed && data.movie != nullptr)
    {
        // Before the movie has loaded its audio there is nothing to describe to the kit yet.
        if (m_Channels < 1 || m_Frequency < 1)
            return SoundHandle();
        SoundHandle::Instance* instance = audio->CreateFMODSoundFromMovie(this, m_Frequency, m_Channels);
        if (instance == nullptr)
            return SoundHandle();
        instance->m_Owner = this;
        return manager->GetHandleFromFMODSound(instance, 0, this);
    }
    if (data.scriptMade)
    {
        // The reader's array exists before the kit first asks the script for samples.
        audio->GetScriptingBufferPool();
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        // The length is in bytes, with 4 per float: 44100 frames in stereo give 352800. Negative
        // counts are taken as 0, and the 64-bit product is capped, so 600 million stereo frames
        // give 0xFFFFFFFF instead of a wrapped value.
        const uint64_t length = uint64_t(std::max(data.scriptSampleCount, 0)) * uint64_t(std::max(m_Channels, 0)) * 4u;
        info.length = length > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(length);
        info.numchannels = m_Channels;
        info.defaultfrequency = m_Frequency;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.suggestedsoundtype = static_cast<FMOD_SOUND_TYPE>(data.audioType);
        info.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
        info.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
        const FMOD_MODE mode = FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL |
                               (data.scriptStream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
        CheckFMODResult(manager->CreateSoundInternal(GetName(), mode, &info, m_Sound, 0, this), __FILE__, __LINE__,
                        "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)");
        return m_Sound;
    }
    // A clip with legacy data but no usable source of its own still plays from its resource if it
    // has one.
    LoadSoundFromResource();
    return m_Sound;
}

// Sets the clip up as 32-bit float audio supplied by script. True means the clip was set up;
// whether a sound was made has to be read from m_Sound.
bool AudioClip::CreateUserSound(const char* name, int sampleCount, int channels, int frequency, bool stream)
{
    if (IsAudioDisabledForClips())
        return false;
    CreateLegacyData();
    Reset();
    ReleaseSound();
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    m_LegacyData->scriptMade = true;
    m_LegacyData->scriptSampleCount = sampleCount;
    m_LegacyData->scriptStream = stream;
    m_LegacyData->sampleFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    SetName(name != nullptr ? name : "");
    // This must come before CreateSound, because the kit can call the read callback while the
    // sound is still being created, and that callback uses the stored invokers and domain.
    CacheScriptCallbacks();
    m_Sound = CreateSound();
    return true;
}

// Adopts a sound made elsewhere in place of the present one. With audio disabled it returns false
// before touching the instance, which then stays with the caller.
bool AudioClip::InitWithSound(SoundHandle::Instance* sound)
{
    if (IsAudioDisabledForClips())
        return false;
    CreateLegacyData();
    ReleaseSound();
    CacheScriptCallbacks();
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandleFromFMODSound(sound, 0, this);
    // State 0 keeps IsReadyToPlay from replacing the adopted sound with one built from a reader or
    // movie.
    m_LegacyData->streamState = 0;
    return true;
}

// Takes over the reader: it is deleted here if its type is refused, and otherwise belongs to the
// clip. A null reader only creates the legacy data and still returns true.
bool AudioClip::InitStream(AudioStreamSource* reader, const char* url, bool stream, bool compressed, int audioType)
{
    LegacyClipData& data = CreateLegacyData();
    if (reader != nullptr)
    {
        const int type = ResolveStreamAudioType(url, audioType, stream);
        if (type == kAudioTypeUnknown)
        {
            NIMBO_DELETE(reader, kMemAudio);
            return false;
        }
        // The comparison lets the same reader be passed again without being deleted while still in
        // use.
        if (data.streamReader != nullptr && data.streamReader != reader)
            NIMBO_DELETE(data.streamReader, kMemAudio);
        data.streamReader = reader;
        data.audioType = type;
        data.streamed = true;
        data.stream = stream;
        data.compressed = compressed;
        data.ReserveQueue();
        // The result is not checked, since CreateSound returns an empty handle until the download
        // is done.
        ReloadSound();
    }
    return true;
}

void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    if (IsAudioDisabledForClips())
        return;
    LegacyClipData& data = CreateLegacyData();
    // The movie is only borrowed: the clip clears this pointer in CleanupOnMainThread but never
    // deletes the movie. Passing null stops here and leaves the other settings as they are.
    data.movie = movie;
    if (movie == nullptr)
        return;
    data.streamed = true;
    // CreateSound looks at the reader before the movie, so a reader left in place would keep the
    // movie from being used.
    if (data.streamReader != nullptr)
    {
        NIMBO_DELETE(data.streamReader, kMemAudio);
        data.streamReader = nullptr;
    }
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_BitsPerSample = 16;
    data.sampleFormat = FMOD_SOUND_FORMAT_PCM16;
    data.audioType = kAudioTypeRawPCM;
    // A non-zero state makes IsReadyToPlay try to build the sound, which can succeed once the
    // movie reports its channels and rate.
    data.streamState = 3;
}

MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (IsAudioDisabledForClips())
        return nullptr;
    if (m_LegacyData == nullptr)
    {
        LogNonLegacy(*this, "MoviePlayback* AudioClip::GetMoviePlayback()");
        return nullptr;
    }
    return m_LegacyData->movie;
}

bool AudioClip::InitMovieStream(MoviePlayback* movie)
{
    CreateLegacyData();
    SetMoviePlayback(movie);
    // SetMoviePlayback returns early when audio is disabled, so the stored pointer is compared
    // before a sound is built for it.
    if (movie != nullptr && m_LegacyData->movie == movie)
    {
        m_LegacyData->streamed = true;
        ReloadSound();
    }
    return true;
}

bool AudioClip::QueueAudioData(const void* bytes, size_t count)
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData == nullptr)
    {
        LogNonLegacy(*this, "bool AudioClip::QueueAudioData(const void*, size_t)");
        return false;
    }
    return m_LegacyData->QueueAudioData(bytes, count);
}

bool AudioClip::GetQueuedAudioData(void* out, size_t count)
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData == nullptr)
    {
        LogNonLegacy(*this, "bool AudioClip::GetQueuedAudioData(void*, size_t)");
        return false;
    }
    return m_LegacyData->GetQueuedAudioData(out, count);
}

void AudioClip::ClearQueue()
{
    if (IsAudioDisabledForClips())
        return;
    if (m_LegacyData == nullptr)
    {
        LogNonLegacy(*this, "void AudioClip::ClearQueue()");
        return;
    }
    m_LegacyData->ClearQueue();
}

void AudioClip::CacheScriptCallbacks()
{
    // The mixer thread reads the domain and the two invokers from the record, never the cache,
    // which a domain reload frees on the main thread.
    LegacyClipData& data = CreateLegacyData();
    // Without a cache all three fields become null, and DomainOfClip then falls back to the pool's
    // domain.
    const AudioScriptingCache* cache = GetAudioScriptingCache();
    data.scriptingDomain = cache != nullptr ? ScriptingDomainGet() : nullptr;
    data.pcmReaderCallback = cache != nullptr ? cache->invokePCMReaderCallback.method : nullptr;
    data.pcmSetPositionCallback = cache != nullptr ? cache->invokePCMSetPositionCallback.method : nullptr;
}

// On failure the old sound is already gone and streamState is unchanged, so a clip that was
// waiting goes on waiting and is tried again by IsReadyToPlay.
bool AudioClip::ReloadSound()
{
    if (IsAudioDisabledForClips())
        return false;
    ReleaseSound();
    m_Sound = CreateSound();
    if (!m_Sound.IsValid())
        return false;
    if (m_LegacyData != nullptr)
        m_LegacyData->streamState = 0;
    return true;
}

// True does not mean the data is loaded; GetLoadState tells how far the sound has come.
bool AudioClip::LoadAudioData()
{
    if (IsAudioDisabledForClips())
        return true;
    LoadSoundFromResource();
    // The clip is registered when its state departs from its preload setting: here one loaded
    // without preload, and in UnloadAudioData a preloaded one that is unloaded.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(*this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (IsAudioDisabledForClips())
        return true;
    if (m_Sound.IsValid())
    {
        const int state = m_Sound->GetLoadState();
        // An unfinished load only brings a warning; the unload below goes ahead all the same.
        if (state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
            ReportLogMessage("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a "
                             "lot, some scripts may be doing too many dynamic load/unload operations which will "
                             "negatively affect performance.",
                             0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
    }
    if (SoundManager* manager = GetSoundManager())
    {
        manager->UnloadClip(*this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(*this);
    }
    return true;
}

// The clip's own handle is dropped first. Only a clip with a resource source also goes through the
// manager's UnloadClip.
void AudioClip::ReleaseSound()
{
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(*this);
}

bool AudioClip::ReloadFromDisk()
{
    // The node is unlinked even when the clip is not persistent and the call goes on to return
    // false.
    m_ModifiedNode.Unlink();
    if (!IsPersistent())
        return false;
    PathTablePersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->ReloadFromDisk(this);
}

// More than a query: for a download or movie with a non-zero streamState it tries to build the
// sound. While the download runs, each call fails and leaves state 3; the first call after it is
// done makes the sound, sets state 0 and returns true.
bool AudioClip::IsReadyToPlay()
{
    if (IsAudioDisabledForClips())
        return false;
    // A plain resource clip is ready only when its sound is fully loaded; nothing is started here
    // for one that is not.
    if (m_LegacyData == nullptr)
        return m_Sound.IsValid() && m_Sound->GetLoadState() == SoundHandleShared::kLoaded;
    LegacyClipData& data = *m_LegacyData;
    if ((data.streamReader != nullptr || data.movie != nullptr) && !data.scriptMade && data.streamState != 0)
    {
        ReloadSound();
        if (!m_Sound.IsValid())
        {
            data.streamState = 3;
            return false;
        }
        data.streamState = 0;
    }
    return true;
}

// Stored seconds serve a plain clip. With legacy data the sound's milliseconds are converted, so
// 2500 gives 2.5.
float AudioClip::GetLength() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return m_Length;
    return m_Sound->GetLengthMS() * 0.001f;
}

int AudioClip::GetSampleCount() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
    {
        // Counts frames, not single channel values: 44100 Hz for 2.5 seconds gives 110250 in mono
        // and stereo alike. The range test runs on the double, because converting a value too
        // large for int is undefined; NaN fails it too and gives 0.
        const double count = double(m_Frequency) * double(m_Length);
        return count > 0.0 && count < 2147483647.0 ? static_cast<int>(count) : 0;
    }
    return static_cast<int>(m_Sound->GetLengthPCM());
}

int AudioClip::GetChannelCount() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return m_Channels;
    return m_Sound->GetNumChannels();
}

int AudioClip::GetFrequency() const
{
    // Unlike the length, the rate falls back to the stored field while a legacy clip has no valid
    // sound.
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr || !m_Sound.IsValid())
        return m_Frequency;
    return static_cast<int>(m_Sound->GetFrequency());
}

bool AudioClip::GetData(float* samples, int frameCount, int frameOffset) const
{
    if (IsAudioDisabledForClips())
        return false;
    return m_Sound->GetData(samples, frameCount, frameOffset);
}

bool AudioClip::SetData(const float* samples, int frameCount, int frameOffset)
{
    if (IsAudioDisabledForClips())
        return false;
    if (!m_Sound->SetData(samples, frameCount, frameOffset))
        return false;
    // Registered only after the write has succeeded, so a failed SetData does not mark the clip as
    // modified.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(*this);
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startClock)
{
    if (IsAudioDisabledForClips())
        return SoundChannel();
    // A clip that was not preloaded, such as a stream, gets its sound here at first play. Only the
    // resource is tried; downloads, movies and script clips are built through ReloadSound or
    // CreateUserSound.
    if (!m_Sound.IsValid())
        LoadSoundFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start clock of 0 sets no delay. The kit takes the 64-bit clock as two halves, high first:
    // 0x100000002 is passed as 1 and 2.
    if (channel.IsValid() && startClock != 0)
        CheckFMODResult(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(startClock >> 32),
                                          uint32_t(startClock)),
                        __FILE__, __LINE__,
                        "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Nimbo_HiWord(startTime), "
                        "Nimbo_LoWord(startTime))");
    return channel;
}

// Runs off the main thread, so it only makes the kit sound and parks it in m_PendingInstance;
// m_Sound and the sound manager are left to AwakeFromLoad. Streams and clips without preload are
// skipped.
void AudioClip::PostLoadThreaded()
{
    if (IsAudioDisabledForClips() || !m_PreloadAudioData || m_LoadType == 2 || m_Resource.m_Source.empty())
        return;
    // The kit's offsets and lengths are 32-bit; a larger one is refused when the handle is made.
    if (m_Resource.m_Offset > 0xFFFFFFFFull || m_Resource.m_Size > 0xFFFFFFFFull)
        return;
    CreateFMODSoundInstance(&m_PendingInstance, m_Resource.m_Source.c_str(), GetFMODMode(), this,
                            static_cast<unsigned>(m_Resource.m_Size), static_cast<unsigned>(m_Resource.m_Offset),
                            nullptr);
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    SampleClip::AwakeFromLoad(mode);
    // This bit marks the load that PostLoadThreaded prepared. If it left no instance, nothing is
    // loaded here and m_Sound stays as it is.
    if ((int(mode) & 2) != 0)
    {
        if (m_PendingInstance != nullptr)
        {
            SoundHandle::Instance* instance = m_PendingInstance;
            // Cleared before the hand-over, so the destructor cannot delete an instance that the
            // manager now holds.
            m_PendingInstance = nullptr;
            if (SoundManager* manager = GetSoundManager())
            {
                // The mode the loading thread used: asking again would report a tracker twice.
                m_Sound = manager->IntegrateFMODSound(instance, m_Resource, GetInstanceFlags(instance->m_Mode),
                                                      m_SubsoundIndex, SoundHandleShared::kLoadingContainer);
            }
            else
                NIMBO_DELETE(instance, kMemAudio);
        }
        return;
    }
    // Other loads build the sound at once on this thread. Load type 2 is left out, and
    // CreateChannel opens it when it is first played.
    if (m_PreloadAudioData && m_LoadType != 2)
        ReloadSound();
}

// The order matters: release the clip's sound, flush the disposed sounds, then delete the reader
// they may read from. The base cleanup comes last.
void AudioClip::CleanupOnMainThread()
{
    if (!IsAudioDisabledForClips())
        ReleaseSound();
    if (m_LegacyData != nullptr && m_LegacyData->streamReader != nullptr)
    {
        // The kit may still read the download: its sound goes first.
        if (SoundManager* manager = GetSoundManager())
            manager->FlushDisposedSounds();
        NIMBO_DELETE(m_LegacyData->streamReader, kMemAudio);
        // Set to null so that the destructor does not delete the reader a second time.
        m_LegacyData->streamReader = nullptr;
    }
    if (m_LegacyData != nullptr && m_LegacyData->movie != nullptr)
    {
        MoviePlayback* movie = m_LegacyData->movie;
        m_LegacyData->movie = nullptr;
        // The movie may have been given another clip since, so its link is cut only if it still
        // points to this one.
        if (movie->GetAudioClip() == this)
            movie->SetAudioClip(nullptr);
    }
    SampleClip::CleanupOnMainThread();
}
