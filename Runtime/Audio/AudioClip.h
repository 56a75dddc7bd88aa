#pragma once
// Audio clips: the kit's sound-type codes clips and downloads name their data with, and what a
// file extension says about a download's type.
#include "Runtime/Core/Containers/String.h"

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
