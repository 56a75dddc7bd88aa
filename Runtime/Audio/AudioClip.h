#pragma once
// Audio clips: the kit's sound-type codes clips and downloads name their data with, and what a
// file extension says about a download's type.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Loading/StreamedResource.h"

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
