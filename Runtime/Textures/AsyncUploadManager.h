#pragma once
// What loading needs of asynchronous texture uploads, until the texture code lands: the upload
// pump, the pending upload of a loaded object and its completion test. Without texture code
// nothing is ever uploaded asynchronously: the pump does nothing, no object has a pending upload
// and every upload counts as done. Tests install hooks to play the texture code. Main thread,
// except GetPendingTextureUpload, which the loading thread asks about each object it read.
#include <cstdint>

class Object;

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
