#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Word.h"

#include <cstring>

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
    const char* name = url;
    for (const char* at = url; *at != 0; ++at)
        if (*at == '/' || *at == '\\')
            name = at + 1;
    const char* dot = std::strrchr(name, '.');
    core::string extension(dot != nullptr ? dot + 1 : "");
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}
} // namespace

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

FMOD_MODE GetClipFMODMode(const AudioClipStoredSettings& clip, int32_t clipInstanceID)
{
    const int format = clip.m_CompressionFormat;
    FMOD_MODE mode = 0x2 | 0x10; // loop normal, 3D
    mode |= (format == 4 || format == 5 || format == 8) ? 0x20u : 0x40u; // hardware, else software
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
    int loadType = clip.m_LoadType;
    if (clip.m_Channels > 2 && format != 0 && loadType == 1)
        loadType = 2;
    else if (clip.m_Channels <= 2 && clip.m_Length < 0.5f && loadType == 2)
        loadType = 1;
    if (loadType == 0)
        mode |= 0x100; // create sample
    else if (loadType == 1)
        mode |= 0x200; // create compressed sample
    else if (loadType == 2)
        mode |= FMOD_CREATESTREAM;
    return mode;
}

unsigned GetClipInstanceFlags(const AudioClipStoredSettings& clip, FMOD_MODE mode)
{
    return (mode & FMOD_CREATESTREAM) != 0 || (clip.m_IsTrackerFormat && clip.m_LoadType == 1)
               ? kSoundOnePerPlayback
               : 0u;
}

namespace
{
Mutex& ClipQueueLock()
{
    static Mutex lock;
    return lock;
}
} // namespace

bool LegacyClipData::QueueAudioData(const void* bytes, size_t count)
{
    Mutex::AutoLock lock(ClipQueueLock());
    const size_t queued = queue.size();
    if (bytes == nullptr || count >= kQueueLimit || queued + count >= kQueueLimit)
        return false;
    if (!queue.resize_uninitialized(queued + count))
        return false;
    std::memcpy(queue.data() + queued, bytes, count);
    return true;
}

bool LegacyClipData::GetQueuedAudioData(void* out, size_t count)
{
    Mutex::AutoLock lock(ClipQueueLock());
    const size_t queued = queue.size();
    if (out == nullptr || queued < count)
        return false;
    std::memcpy(out, queue.data(), count);
    std::memmove(queue.data(), queue.data() + count, queued - count);
    queue.resize_uninitialized(queued - count);
    return true;
}

void LegacyClipData::ClearQueue()
{
    Mutex::AutoLock lock(ClipQueueLock());
    queue.clear();
}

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
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->m_DisableAudio;
}

TypeRecord SampleClip::s_TypeRecord{};
TypeRecord AudioClip::s_TypeRecord{};

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_ModifiedNode.clip = this;
}

void SampleClip::CleanupOnMainThread()
{
    m_ModifiedNode.Unlink();
    NamedObject::CleanupOnMainThread();
}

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
    delete m_LegacyData;
    // A clip loaded but never awoken still holds the sound the loading thread made.
    if (m_PendingInstance != nullptr)
        NIMBO_DELETE(m_PendingInstance, kMemAudio);
}

LegacyClipData& AudioClip::CreateLegacyData()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = new LegacyClipData();
    return *m_LegacyData;
}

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

SoundHandle AudioClip::CreateSound()
{
    if (IsAudioDisabledForClips())
        return SoundHandle();
    // Run-time clips (script-made, downloaded, movie) create their sounds with their own kinds.
    LoadSoundFromResource();
    return m_Sound;
}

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

bool AudioClip::LoadAudioData()
{
    if (IsAudioDisabledForClips())
        return true;
    LoadSoundFromResource();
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

void AudioClip::ReleaseSound()
{
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(*this);
}

bool AudioClip::ReloadFromDisk()
{
    m_ModifiedNode.Unlink();
    if (!IsPersistent())
        return false;
    PathTablePersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->ReloadFromDisk(this);
}

bool AudioClip::IsReadyToPlay()
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData == nullptr)
        return m_Sound.IsValid() && m_Sound->GetLoadState() == SoundHandleShared::kLoaded;
    return true;
}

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
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(*this);
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startClock)
{
    if (IsAudioDisabledForClips())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadSoundFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startClock != 0)
        CheckFMODResult(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, uint32_t(startClock >> 32),
                                          uint32_t(startClock)),
                        __FILE__, __LINE__,
                        "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Nimbo_HiWord(startTime), "
                        "Nimbo_LoWord(startTime))");
    return channel;
}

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
    if ((int(mode) & 2) != 0)
    {
        if (m_PendingInstance != nullptr)
        {
            SoundHandle::Instance* instance = m_PendingInstance;
            m_PendingInstance = nullptr;
            if (SoundManager* manager = GetSoundManager())
            {
                const FMOD_MODE fmodMode = GetFMODMode();
                m_Sound = manager->IntegrateFMODSound(instance, m_Resource, GetInstanceFlags(fmodMode),
                                                      m_SubsoundIndex, SoundHandleShared::kLoadingContainer);
            }
            else
                NIMBO_DELETE(instance, kMemAudio);
        }
        return;
    }
    if (m_PreloadAudioData && m_LoadType != 2)
        ReloadSound();
}

void AudioClip::CleanupOnMainThread()
{
    if (!IsAudioDisabledForClips())
        ReleaseSound();
    // The reader stays the download code's and the movie detaches itself until both land.
    SampleClip::CleanupOnMainThread();
}
