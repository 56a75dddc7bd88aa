#pragma once
// Parallel render jobs: each job records on a job thread into a device client of its own (a job
// client) that shares the main client's worker and real device. The worker reads the job
// streams in the order the main client's stream names them, so the real device sees the jobs'
// commands in list order whatever order the jobs finish in.
//
// Job clients are made on demand and kept for later frames: a client is in use from its
// acquisition until the worker has read the end of its stream, then free again. The pool is
// process-wide and guarded by one mutex.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>

class GfxDeviceClient;

// What one scheduled job needs on its thread; the job client is the job data's device.
struct RenderJobRecord
{
    RenderJobFunction function = nullptr;
    RenderJobData* job = nullptr;
    void* shared = nullptr;
};

class RenderJobClientPool
{
public:
    static RenderJobClientPool& Get();

    // A free job client of main's worker, else a new one; null when none can be made.
    GfxDeviceClient* Acquire(GfxDeviceClient& main);
    // The worker has read the client's stream to its end. A client no longer listed (destroyed
    // meanwhile by DestroyAll) is left alone.
    void GiveBack(GfxDeviceClient& client);
    // Destroys every job client of main's worker, free or in use, once the worker has read
    // everything main and they recorded. Main's thread, with no job of main still running.
    void DestroyAll(GfxDeviceClient& main);

    size_t GetFreeCount();
    size_t GetInUseCount();

private:
    Mutex m_Mutex;
    dynamic_array<GfxDeviceClient*> m_Free{kMemGfxDevice};
    dynamic_array<GfxDeviceClient*> m_InUse{kMemGfxDevice};
};

// The body of one render job on a job thread (data is a RenderJobRecord, freed here).
void ExecuteRenderJob(void* data);
