#pragma once
// The kit's file callbacks over a download still arriving: the sound is created with these and
// the download in place of the file name. Reads and seeks stay within the bytes received so far
// (54: nothing yet, 22: a short read, 20: a seek past them); every access is under the
// download's lock.
#include "Platform/AudioKit/AudioKit.h"

class AudioStreamSource;

namespace DownloadSound
{
FMOD_RESULT Open(const char* name, int unicode, unsigned* filesize, void** handle, void** userdata);
FMOD_RESULT Close(void* handle, void* userdata);
FMOD_RESULT Read(void* handle, void* buffer, unsigned sizebytes, unsigned* bytesread, void* userdata);
FMOD_RESULT Seek(void* handle, unsigned pos, void* userdata);

// The name createSound passes to Open for the download.
inline const char* NameOf(AudioStreamSource* download)
{
    return reinterpret_cast<const char*>(download);
}
} // namespace DownloadSound
