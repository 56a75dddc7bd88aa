#include "Runtime/Networking/WWW.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/VersionUtilities.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/Cache/CacheDownloadJob.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/MemoryFileStream.h"
#include "Runtime/Networking/DownloadHandlerAssetBundle.h"
#include "Runtime/Networking/WWWCurl.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
std::atomic<WWWTransport*> g_Transport{nullptr};

// Enough for the longest container signature and its NUL.
constexpr size_t kSignatureBytes = 16;

bool StartsWithArchiveSignature(const uint8_t* data, size_t size)
{
    FileEntry entry;
    MakeMemoryFileEntry(entry, kMemFile, kFileRead, const_cast<uint8_t*>(data), size, false);
    File file;
    if (!file.Open(entry, kFileRead))
        return false;
    const bool signature = IsArchiveSignature(file);
    file.Close();
    return signature;
}
} // namespace

WWWTransport* SetWWWTransport(WWWTransport* transport)
{
    return g_Transport.exchange(transport);
}

bool IsSafeRequestHeader(const core::string& name, const core::string& value)
{
    if (name.empty() || name.find_first_of(":\r\n") != core::string::npos)
        return false;
    return value.find_first_of("\r\n") == core::string::npos;
}

// -----------------------------------------------------------------------------------------------
WWW* WWW::Create(const core::string& url, const uint8_t* postData, uint32_t postLength, const WWWHeaders& headers,
                 bool cached, const Hash128& hash, uint32_t crc)
{
    WWWRequest request;
    request.url = url;
    if (postData != nullptr && postLength != 0)
        request.postData.assign(postData, postData + postLength);
    for (const auto& [name, value] : headers)
    {
        if (IsSafeRequestHeader(name, value))
            request.headers[name] = value;
        else
            ErrorString(Format("WWW: dropped the request header '%s': a header name or value may not hold a line end, "
                               "nor a name a ':'", name.c_str()));
    }
    const core::string scheme = ToLower(url.substr(0, url.find(':')));
    if (url.find(':') != core::string::npos && (scheme == "http" || scheme == "https"))
        request.headers["X-Nimbo-Version"] = kEngineVersionText;
    // The cache job reaches the caching manager from the download's threads: it is made here.
    if (cached)
        GetCachingManager();
    return new WWWDownload(request, cached, hash, crc);
}

float WWW::GetETA()
{
    if (IsDone())
        return 0.0f;
    const float progress = GetProgress();
    const double received = double(GetSize());
    if (!(progress > 0.0f) || received <= 0.0)
        return 3.0e38f;
    const double elapsed =
        std::max(0.1, double(TicksToNanoseconds(GetTimeSinceStartupTicks() - m_StartTicks)) * 1e-9);
    const double missing = std::max(0.0, received / double(std::min(progress, 1.0f)) - received);
    return float(std::min(3.0e38, missing / (received / elapsed)));
}

void WWW::AddRef()
{
    m_ReferenceCount.fetch_add(1);
}

void WWW::Release()
{
    if (m_ReferenceCount.fetch_sub(1) == 1)
        delete this;
}

namespace
{
struct DoneWaiter
{
    WWW* download;
    WWW::DoneCallback callback;
    InstanceID object;
    void* userData;
    WWW::DoneCleanup cleanup;
};

std::vector<DoneWaiter>& DoneWaiters()
{
    static std::vector<DoneWaiter> waiters;
    return waiters;
}

// The frame slot of finished web requests.
constexpr int kReleaseFinishedWebRequestsSlot = 11;
} // namespace

void WWW::CallWhenDone(DoneCallback callback, Object* object, void* userData, DoneCleanup cleanup)
{
    AddRef();
    DoneWaiters().push_back({this, callback, GetInstanceIDSafe(object), userData, cleanup});
    // No networking module registers yet: the first waiter fills the frame slot.
    PlayerLoopHookTable& hooks = GetPlayerLoopHooks();
    if (hooks[kReleaseFinishedWebRequestsSlot] == nullptr)
        hooks[kReleaseFinishedWebRequestsSlot] = &ReleaseFinishedWebRequests;
}

void ReleaseFinishedWebRequests()
{
    // Taken out before calling back: a callback may register a new waiter.
    std::vector<DoneWaiter> finished;
    std::vector<DoneWaiter>& waiters = DoneWaiters();
    for (size_t i = 0; i < waiters.size();)
    {
        if (waiters[i].download->IsDone())
        {
            finished.push_back(waiters[i]);
            waiters.erase(waiters.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
    for (const DoneWaiter& waiter : finished)
    {
        if (waiter.callback != nullptr)
            waiter.callback(Object::IDToPointer(waiter.object), waiter.userData);
        if (waiter.cleanup != nullptr)
            waiter.cleanup(waiter.userData);
        waiter.download->Release();
    }
}

core::string WWW::GetText()
{
    return core::string(reinterpret_cast<const char*>(m_Data.data()), m_Data.size());
}

AssetBundle* WWW::GetAssetBundle()
{
    return GetAssetBundleFromWWW(*this);
}

bool WWW::CheckDownloadUsable() const
{
    const core::string error = GetError();
    if (!error.empty())
    {
        ErrorString(Format("You are trying to load data from a www stream which had the following error when "
                           "downloading.\n%s",
                           error.c_str()));
        return false;
    }
    if (IsDone() || StartsWith(GetURL().c_str(), "file://"))
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou "
                "need to yield the download or wait until isDone returns true.");
    return false;
}

AssetBundle* GetAssetBundleFromWWW(WWW& www)
{
    if (!www.CheckDownloadUsable())
        return nullptr;
    www.WaitForBundleStream();
    if (!www.m_AssetBundleTaken)
    {
        www.m_AssetBundleTaken = true;
        if (CacheDownloadJob* job = www.GetCacheJob())
            www.m_AssetBundle = GetAssetBundle(job);
        else if (AssetBundleStreamCreateOperation* operation = www.GetBundleStream())
        {
            // The stream's pending-work reference goes with the synchronous end.
            operation->FinishSync();
            www.m_AssetBundle = operation->GetCreatedBundle();
        }
    }
    Object* object = InstanceIDToObject(www.m_AssetBundle);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<AssetBundle>()) ? static_cast<AssetBundle*>(object)
                                                                              : nullptr;
}

// -----------------------------------------------------------------------------------------------
WWWDownload::WWWDownload(const WWWRequest& request, bool cached, const Hash128& hash, uint32_t crc)
    : WWW(hash, crc, cached), m_Request(request)
{
    m_Thread = new Thread;
    m_Thread->SetName("WWW");
    m_Thread->Start(&WWWDownload::ThreadEntry, this);
}

WWWDownload::~WWWDownload()
{
    Abort();
    WaitForDownloadThread();
    delete m_Thread;
    if (CacheDownloadJob* job = m_Job.load())
        job->Release();
}

void* WWWDownload::ThreadEntry(void* download)
{
    static_cast<WWWDownload*>(download)->Run();
    return nullptr;
}

void WWWDownload::Run()
{
    WWWTransport* transport = g_Transport.load();
    if (transport == nullptr)
        transport = &GetWWWCurlTransport();
    transport->Perform(m_Request, *this);

    const core::string error = GetError();
    if (error.empty() && m_Aborted.load())
        OnError("WWW request was cancelled");
    if (GetError().empty())
    {
        if (!m_SignatureChecked)
            CreateJobIfBundle();
        if (CacheDownloadJob* job = m_Job.load())
        {
            const size_t rest = m_Data.size() - m_GivenToJob;
            job->OnReceiveData(m_Data.data() + m_GivenToJob, static_cast<uint32_t>(rest), true);
            m_GivenToJob = m_Data.size();
        }
    }
    else if (CacheDownloadJob* job = m_Job.load())
        job->OnDownloadEnded(GetError());
    WaitForJob(m_Job.load());
    m_Done = true;
}

void WWWDownload::OnContentLength(uint64_t bytes)
{
    m_ContentLength = bytes;
}

void WWWDownload::Grow(size_t incoming)
{
    const size_t needed = m_Data.size() + incoming;
    if (needed <= m_Data.capacity())
        return;
    // A size the download already knows, else the size the bundle's header states.
    uint64_t expected = m_ContentLength.load();
    CacheDownloadJob* job = m_Job.load();
    if (expected == 0 && job != nullptr)
        expected = job->GetArchiveSize();
    const uint64_t capacity = m_Data.capacity();
    const uint64_t target = expected >= capacity + incoming ? expected : capacity + capacity / 2 + incoming;
    try
    {
        m_Data.reserve(static_cast<size_t>(std::max<uint64_t>(target, needed)));
    }
    catch (const std::bad_alloc&)
    {
        m_OutOfMemory = true;
    }
    catch (const std::length_error&)
    {
        m_OutOfMemory = true;
    }
}

void WWWDownload::CreateJobIfBundle()
{
    m_SignatureChecked = true;
    if (!StartsWithArchiveSignature(m_Data.data(), m_Data.size()))
        return;
    CacheDownloadJob* job =
        CacheDownloadJob::Create(m_Request.url, RemoveURLUserInfo(m_Request.url), m_Hash, m_CRC, m_Cached);
    job->SetPriority(m_Priority);
    job->AddRef();
    m_Job = job;
}

bool WWWDownload::OnData(const uint8_t* data, size_t size)
{
    if (m_Aborted.load() || !GetError().empty())
        return false;
    if (size == 0)
        return true;
    {
        // A reader of the partial data may hold the buffer: it does not move while read.
        Mutex::AutoLock lock(m_PartialDataMutex);
        Grow(size);
        if (!m_OutOfMemory)
            m_Data.insert(m_Data.end(), data, data + size);
    }
    if (m_OutOfMemory)
    {
        OnError("WWW: out of memory");
        return false;
    }
    m_Received = m_Data.size();
    if (!m_SignatureChecked && m_Data.size() >= kSignatureBytes)
        CreateJobIfBundle();
    if (CacheDownloadJob* job = m_Job.load())
    {
        const size_t fresh = m_Data.size() - m_GivenToJob;
        job->OnReceiveData(m_Data.data() + m_GivenToJob, static_cast<uint32_t>(fresh), false);
        m_GivenToJob = m_Data.size();
    }
    return true;
}

void WWWDownload::OnError(const core::string& error)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_StoredError.empty())
        m_StoredError = error.empty() ? core::string("unknown error") : error;
}

core::string WWWDownload::GetError() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_StoredError;
}

float WWWDownload::GetProgress() const
{
    if (m_Done.load())
        return 1.0f;
    const uint64_t total = m_ContentLength.load();
    if (total == 0)
        return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(m_Received.load()) / static_cast<double>(total)));
}

float WWWDownload::GetUploadProgress() const
{
    // The request goes out whole before the answer arrives.
    return m_Done.load() || m_Received.load() != 0 || m_Request.postData.empty() ? 1.0f : 0.0f;
}

core::string WWWDownload::GetResponseHeaders() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_ResponseHeaders;
}

void WWWDownload::OnHeaderLine(const char* data, size_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // A redirect or an interim answer starts a new header block: keep only the last one.
    if (size >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
        m_ResponseHeaders.clear();
    m_ResponseHeaders.append(data, size);
}

void WWWDownload::Abort()
{
    m_Aborted = true;
}

bool WWWDownload::IsCached() const
{
    CacheDownloadJob* job = m_Job.load();
    return job != nullptr ? job->IsCached() : m_Cached;
}

void WWWDownload::WaitForDownloadThread()
{
    Mutex::AutoLock lock(m_JoinMutex);
    if (m_Thread != nullptr && m_Thread->HasHandle())
        m_Thread->Join();
}
