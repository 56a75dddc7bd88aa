/*
 * Serves a kit stream from a download through a small read state made for each opened file. Open
 * allocates the state and hands it back as userdata, Read and Seek move its position, and Close
 * frees it. The download is only borrowed, so it has to outlive the open file.
 */
#include "Runtime/Audio/DownloadSound.h"

#include "Runtime/Objects/AudioModuleInterface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace DownloadSound
{
namespace
{
struct ReadState
{
    AudioStreamSource* download = nullptr;
    size_t position = 0;
    unsigned fileSize = 0;
};

// Holds the download's lock for a scope.
class PartialLock
{
public:
    explicit PartialLock(AudioStreamSource& download) : m_Download(download) { m_Download.LockPartialData(); }
    ~PartialLock() { m_Download.UnlockPartialData(); }
    PartialLock(const PartialLock&) = delete;
    PartialLock& operator=(const PartialLock&) = delete;

private:
    AudioStreamSource& m_Download;
};
} // namespace

FMOD_RESULT Open(const char* name, int, unsigned* filesize, void** handle, void** userdata)
{
    // The name must come from NameOf: it is turned back into the object pointer and not read as
    // text.
    auto* download = reinterpret_cast<AudioStreamSource*>(const_cast<char*>(name));
    if (download == nullptr || filesize == nullptr || handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    PartialLock lock(*download);
    // Returning here allocates nothing and leaves the outputs untouched, so the same open can be
    // tried again later.
    if (download->GetPartialSize() == 0)
        return FMOD_ERR_NOTREADY;
    // Lengths beyond what the kit can address are clamped: reads stop at the received bytes anyway.
    const unsigned size = static_cast<unsigned>(std::min<size_t>(download->GetExpectedLength(), 0xFFFFFFFFu));
    auto* state = new (std::nothrow) ReadState{download, 0, size};
    if (state == nullptr)
        return FMOD_ERR_MEMORY;
    *filesize = size;
    *handle = download;
    *userdata = state;
    return FMOD_OK;
}

FMOD_RESULT Close(void* handle, void* userdata)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Frees the state alone; the handle is the download, which is not owned here.
    delete static_cast<ReadState*>(userdata);
    return FMOD_OK;
}

FMOD_RESULT Read(void* handle, void* buffer, unsigned sizebytes, unsigned* bytesread, void* userdata)
{
    auto* state = static_cast<ReadState*>(userdata);
    if (handle == nullptr || state == nullptr || bytesread == nullptr || (buffer == nullptr && sizebytes > 0))
        return FMOD_ERR_INVALID_PARAM;
    *bytesread = 0;
    PartialLock lock(*state->download);
    const size_t received = state->download->GetPartialSize();
    // Checked first because the subtraction below is unsigned and would wrap.
    if (received < state->position)
        return FMOD_ERR_NOTREADY;
    const unsigned n = static_cast<unsigned>(std::min<size_t>(received - state->position, sizebytes));
    if (n > 0)
        std::memcpy(buffer, state->download->GetPartialData() + state->position, n);
    state->position += n;
    *bytesread = n;
    // A short read still delivers and advances: with 40 bytes received and the position at 30,
    // asking for 30 copies 10 and moves to 40.
    return n < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT Seek(void* handle, unsigned pos, void* userdata)
{
    auto* state = static_cast<ReadState*>(userdata);
    if (handle == nullptr || state == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    PartialLock lock(*state->download);
    // The end itself is a valid position: with 60 bytes received, 60 is accepted and 61 is not.
    if (pos > state->download->GetPartialSize() || pos > state->fileSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    state->position = pos;
    return FMOD_OK;
}
} // namespace DownloadSound
