#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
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
