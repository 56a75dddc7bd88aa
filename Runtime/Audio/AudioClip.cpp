#include "Runtime/Audio/AudioClip.h"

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

bool IsTrackerAudioType(int type)
{
    return type == kAudioTypeIT || type == kAudioTypeMOD || type == kAudioTypeS3M || type == kAudioTypeXM;
}
