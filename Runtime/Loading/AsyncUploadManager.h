#pragma once
// What loading and the graphics device need of asynchronous texture uploads: the upload pump, the
// pending upload of a loaded object and its completion test, and the manager's per-frame step
// that the device runs. The texture code installs the hooks at start-up (InstallAsyncUploadHooks);
// until then nothing is uploaded asynchronously: the pump and the step do nothing, no object has
// a pending upload and every upload counts as done. Tests install hooks of their own. Main thread (the
// step: the thread that executes device commands), except GetPendingTextureUpload, which the
// loading thread asks about each object it read.
#include <cstdint>

class Object;
class GfxDevice;
struct AsyncUploadRequest;

// One request in flight: done once the request's generation differs from the one issued.
struct AsyncUploadHandle
{
    AsyncUploadRequest* request = nullptr;
    uint32_t generation = 0;
};

// Identifies one upload in flight; second 0 means none.
struct PendingTextureUpload
{
    uint32_t first = 0;
    uint32_t second = 0;
};

struct AsyncUploadHooks
{
    void (*processUploads)() = nullptr;
    PendingTextureUpload (*pendingUpload)(Object& object) = nullptr;
    bool (*isUploadDone)(uint32_t first, uint32_t second) = nullptr;
    void (*update)(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureId) = nullptr;
    bool (*isDone)(const AsyncUploadHandle& handle) = nullptr;
    void (*waitForCurrentRead)() = nullptr;
};

inline AsyncUploadHooks& GetAsyncUploadHooks()
{
    static AsyncUploadHooks hooks{};
    return hooks;
}

class AsyncUploadManager
{
public:
    // Lets the graphics device process the queued uploads.
    void ProcessQueuedUploads()
    {
        if (GetAsyncUploadHooks().processUploads != nullptr)
            GetAsyncUploadHooks().processUploads();
    }

    // One time-sliced step: reads, conversions and uploads until the slice is spent or the
    // request of the stop texture id has been uploaded.
    void Update(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureId)
    {
        if (GetAsyncUploadHooks().update != nullptr)
            GetAsyncUploadHooks().update(device, timeSliceMs, bufferSizeMB, stopTextureId);
    }
    bool IsDone(const AsyncUploadHandle& handle) const
    {
        return GetAsyncUploadHooks().isDone == nullptr || GetAsyncUploadHooks().isDone(handle);
    }
    void WaitForCurrentRead()
    {
        if (GetAsyncUploadHooks().waitForCurrentRead != nullptr)
            GetAsyncUploadHooks().waitForCurrentRead();
    }
};

inline AsyncUploadManager& GetAsyncUploadManager()
{
    static AsyncUploadManager manager;
    return manager;
}

inline PendingTextureUpload GetPendingTextureUpload(Object& object)
{
    return GetAsyncUploadHooks().pendingUpload != nullptr ? GetAsyncUploadHooks().pendingUpload(object)
                                                          : PendingTextureUpload{};
}

inline bool IsTextureUploadDone(uint32_t first, uint32_t second)
{
    return GetAsyncUploadHooks().isUploadDone == nullptr || GetAsyncUploadHooks().isUploadDone(first, second);
}
