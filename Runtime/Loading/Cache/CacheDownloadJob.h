#pragma once
// The job a download feeds while the bytes of a bundle arrive: it converts them on the fly into
// the bundle cache (or a "mem:/" folder when the download is not cached), so the bundle is ready
// once the last byte is in. Jobs live in one process-wide list from creation until the main
// thread integrates them (FinishCacheDownloadJobs, or WaitForJob at the end of a download) and
// the download lets go.
//
// Threads: OnReceiveData runs on the download's thread, the conversion on the converter's worker,
// integration and GetAssetBundle on the main thread. One mutex guards the list and every job's
// reference count; the flags are atomics, the error text has its own lock.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/BaseObject.h"

#include <atomic>
#include <cstdint>

class AssetBundleStreamCreateOperation;

class CacheDownloadJob
{
public:
    // Reference count 1 (the list's), linked into the global list. With useCache the bundle goes
    // to the active cache's item of (url, hash); the operation is named nameForMessages, which is
    // the URL without the secrets it may carry.
    static CacheDownloadJob* Create(const core::string& url, const core::string& nameForMessages,
                                    const Hash128& hash, uint32_t expectedCRC, bool useCache);

    void AddRef();
    void Release();

    void SetPriority(int priority);
    // The incoming container's archive size once its header is read, else 0.
    uint64_t GetArchiveSize() const;
    // The bytes received since the last call; last marks the end of the download.
    void OnReceiveData(const uint8_t* data, uint32_t size, bool last);
    // The download ended before its last chunk (an error or an abort): the job fails, so that
    // nobody waits for a last byte that never comes.
    void OnDownloadEnded(const core::string& error);

    // A reference on the download the job keeps alive, released with the job.
    void HoldReference(void* reference, void (*release)(void*));

    bool IsDone() const { return m_Done.load(); }
    bool IsFailed() const { return m_Failed.load(); }
    bool IsCached() const { return m_Cached.load(); }
    bool IsIntegrated() const { return m_Integrated.load(); }
    core::string GetError() const;
    uint32_t GetReceivedBytes() const { return m_Received.load(); }
    int GetReferenceCount() const;
    AssetBundleStreamCreateOperation* GetOperation() const { return m_Operation; }

private:
    friend void WaitForJob(CacheDownloadJob* job);
    friend InstanceID GetAssetBundle(CacheDownloadJob* job);
    friend void FinishCacheDownloadJobs();
    friend void DestroyCacheDownloadJobs();
    friend struct CacheDownloadJobList;
    friend size_t GetCacheDownloadJobCount();

    CacheDownloadJob() = default;
    ~CacheDownloadJob();
    bool IsFinishedOrEnded() const { return m_Done.load() || m_DownloadEnded.load(); }
    void SetError(const core::string& error);

    CacheDownloadJob* m_Previous = nullptr;
    CacheDownloadJob* m_Next = nullptr;
    int m_ReferenceCount = 1;
    std::atomic<uint32_t> m_Received{0};
    std::atomic<bool> m_Integrated{false};
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_Cached{false};
    std::atomic<bool> m_DownloadEnded{false};
    core::string m_Error;
    mutable Mutex m_ErrorMutex;
    void* m_HeldReference = nullptr;
    void (*m_ReleaseHeld)(void*) = nullptr;
    AssetBundleStreamCreateOperation* m_Operation = nullptr;
    InstanceID m_Bundle = 0;
};

// Waits, 1 ms at a time, until the job has its last byte or its download ended; a finished job
// is then integrated and drops the list's reference.
void WaitForJob(CacheDownloadJob* job);
// Main thread: the bundle made from the job, created on the first call; 0 after a failure.
InstanceID GetAssetBundle(CacheDownloadJob* job);
// Main thread, every frame: integrates and releases every finished job.
void FinishCacheDownloadJobs();
// Shutdown: drops the list's reference of every job still linked.
void DestroyCacheDownloadJobs();
// The jobs in the list (tests, diagnostics).
size_t GetCacheDownloadJobCount();
