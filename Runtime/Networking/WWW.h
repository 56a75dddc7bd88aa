#pragma once
// The part of the networking layer that bundle loading needs of a download: a reference-counted
// download on its own thread (WWW::Create) over a transport that is installed (tests install a
// double that replays bytes), its state, error, progress and priority, the cache job that its
// bundle bytes feed, and the readiness test run before its bundle is taken.
//
// The receive path: the first bytes that start with a container signature make the download
// create a CacheDownloadJob, which converts the bundle while it arrives (into the cache when the
// download is cached); every later arrival feeds the job the bytes it has not seen yet.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/BaseObject.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class AssetBundle;
class AssetBundleStreamCreateOperation;
class CacheDownloadJob;

using WWWHeaders = std::map<core::string, core::string>;

class WWW
{
public:
    // A download with reference count 1, already running on its own thread.
    static WWW* Create(const core::string& url, const uint8_t* postData, uint32_t postLength,
                       const WWWHeaders& headers, bool cached, const Hash128& hash, uint32_t crc);

    void AddRef();
    void Release();

    using DoneCallback = void (*)(Object* object, void* userData);
    using DoneCleanup = void (*)(void* userData);
    // Once the download is done, the pass of finished downloads calls back with the object (null
    // when it is gone), then the clean-up; the download is kept alive until then. Main thread.
    void CallWhenDone(DoneCallback callback, Object* object, void* userData, DoneCleanup cleanup);

    virtual bool IsDone() const = 0;
    // Empty when the download succeeded (or is still running).
    virtual core::string GetError() const = 0;
    virtual const core::string& GetURL() const = 0;
    virtual float GetProgress() const { return IsDone() ? 1.0f : 0.0f; }
    // Seconds still to wait: the bytes still missing (told by the progress) over the average rate
    // so far, the elapsed time counted as at least 0.1 s; 0 once done. Unknown (no bytes or no
    // progress yet): a very large value.
    virtual float GetETA();
    virtual float GetUploadProgress() const { return IsDone() ? 1.0f : 0.0f; }
    // 0 for an ordinary download, 2 for one through the bundle cache (its data is refused).
    virtual int GetType() const { return 0; }
    // The response's header lines as received so far.
    virtual core::string GetResponseHeaders() const { return core::string(); }
    virtual void SetPriority(int priority) { m_Priority = priority; }
    int GetPriority() const { return m_Priority.load(); }
    virtual void Abort() {}
    // The managed object that held the download is disposed; main thread.
    virtual void Cleanup() {}
    // The job's cached flag when a job exists, else the download's own.
    virtual bool IsCached() const { return m_Cached; }
    virtual CacheDownloadJob* GetCacheJob() const { return nullptr; }
    // Waits until the download's thread has ended.
    virtual void WaitForDownloadThread() {}
    // Lets the download finish feeding its bundle stream.
    virtual void WaitForBundleStream() { WaitForDownloadThread(); }
    // The download's bundle stream, or null when its bytes are no bundle or go to a cache job.
    virtual AssetBundleStreamCreateOperation* GetBundleStream() const { return nullptr; }
    // The "assetBundle" property; see GetAssetBundleFromWWW.
    virtual AssetBundle* GetAssetBundle();

    // The raw data of a finished download: its bytes, their count, as text, as a copy.
    virtual const uint8_t* GetData() { return m_Data.empty() ? nullptr : m_Data.data(); }
    virtual size_t GetSize() { return m_Data.size(); }
    virtual core::string GetText();
    virtual std::vector<uint8_t> GetBytes() { return m_Data; }

    // False, with the reason logged, when the download failed or has not completed; true when
    // done, and always for a "file://" URL.
    virtual bool CheckDownloadUsable() const;

    // What has arrived so far, for a reader while the download runs (an audio clip streaming from
    // it): read only between LockPartialData and UnlockPartialData, which keep the download's
    // thread from growing the buffer meanwhile.
    void LockPartialData() { m_PartialDataMutex.Lock(); }
    void UnlockPartialData() { m_PartialDataMutex.Unlock(); }
    virtual const uint8_t* GetPartialData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    virtual size_t GetPartialSize() const { return m_Data.size(); }

    // The audio clip streaming from the download (null forgets it); main thread.
    void SetAudioClip(Object* clip) { m_AudioClip = GetInstanceIDSafe(clip); }
    InstanceID GetAudioClip() const { return m_AudioClip; }

    // The bundle kept after the first request.
    InstanceID m_AssetBundle = 0;
    bool m_AssetBundleTaken = false;

protected:
    WWW() = default;
    WWW(const Hash128& hash, uint32_t crc, bool cached) : m_Hash(hash), m_CRC(crc), m_Cached(cached) {}
    virtual ~WWW() = default;
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    Hash128 m_Hash;
    uint32_t m_CRC = 0;
    std::atomic<int> m_Priority{2};
    bool m_Cached = false;
    core::string m_StoredError;
    mutable Mutex m_Mutex;
    // The received bytes, complete once the download is done; grown under the partial data lock.
    std::vector<uint8_t> m_Data;
    Mutex m_PartialDataMutex;
    InstanceID m_AudioClip = 0;
    // When the download began, in the high-resolution clock's ticks (GetETA's average rate).
    uint64_t m_StartTicks = GetTimeSinceStartupTicks();

private:
    std::atomic<int> m_ReferenceCount{1};
};

// The per-frame pass that tells the waiters of finished downloads and lets go of those downloads.
// Main thread.
void ReleaseFinishedWebRequests();

// The "assetBundle" property of a download: null when the download is not usable, else the
// bundle made from its cache job or stream on the first call.
AssetBundle* GetAssetBundleFromWWW(WWW& www);

// What the download's thread hands its transport, and how the transport answers.
struct WWWRequest
{
    core::string url;
    std::vector<uint8_t> postData;
    WWWHeaders headers;
};

class WWWTransportSink
{
public:
    virtual ~WWWTransportSink() = default;
    virtual void OnContentLength(uint64_t bytes) = 0;
    // False: stop delivering (the download was aborted or failed).
    virtual bool OnData(const uint8_t* data, size_t size) = 0;
    virtual void OnError(const core::string& error) = 0;
    virtual bool IsAborted() const = 0;
    // One response header line with its line end, as the server sent it.
    virtual void OnHeaderLine(const char* data, size_t size) { (void)data; (void)size; }
};

class WWWTransport
{
public:
    virtual ~WWWTransport() = default;
    // Runs on the download's thread until the body is delivered, fails or is aborted.
    virtual void Perform(const WWWRequest& request, WWWTransportSink& sink) = 0;
};

// The transport of every new download (not owned); returns the previous one. Without one
// downloads go through libcurl (WWWCurl.h).
WWWTransport* SetWWWTransport(WWWTransport* transport);

// False for a request header a script could use to add headers or split the request: a CR or LF
// anywhere, or a ':' or nothing in the name.
bool IsSafeRequestHeader(const core::string& name, const core::string& value);

// The concrete download WWW::Create makes; public for its tests.
class WWWDownload : public WWW, private WWWTransportSink
{
public:
    WWWDownload(const WWWRequest& request, bool cached, const Hash128& hash, uint32_t crc);

    bool IsDone() const override { return m_Done.load(); }
    core::string GetError() const override;
    const core::string& GetURL() const override { return m_Request.url; }
    float GetProgress() const override;
    float GetUploadProgress() const override;
    core::string GetResponseHeaders() const override;
    void Abort() override;
    bool IsCached() const override;
    CacheDownloadJob* GetCacheJob() const override { return m_Job.load(); }
    void WaitForDownloadThread() override;
    // While the download runs, the count received so far (the buffer is the thread's until done).
    size_t GetSize() override { return m_Done.load() ? m_Data.size() : static_cast<size_t>(m_Received.load()); }

    // The receive buffer's capacity (its growth follows the sizes the download knows).
    size_t GetBufferCapacity() const { return m_Data.capacity(); }

protected:
    ~WWWDownload() override;

private:
    static void* ThreadEntry(void* download);
    void Run();
    void Grow(size_t incoming);
    void CreateJobIfBundle();
    void OnContentLength(uint64_t bytes) override;
    bool OnData(const uint8_t* data, size_t size) override;
    void OnError(const core::string& error) override;
    bool IsAborted() const override { return m_Aborted.load(); }
    void OnHeaderLine(const char* data, size_t size) override;

    WWWRequest m_Request;
    core::string m_ResponseHeaders;
    class Thread* m_Thread = nullptr;
    Mutex m_JoinMutex;
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Aborted{false};
    std::atomic<uint64_t> m_ContentLength{0};
    std::atomic<uint64_t> m_Received{0};
    std::atomic<CacheDownloadJob*> m_Job{nullptr};
    bool m_SignatureChecked = false;
    size_t m_GivenToJob = 0;
    bool m_OutOfMemory = false;
};
