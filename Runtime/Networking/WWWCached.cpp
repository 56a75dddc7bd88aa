#include "Runtime/Networking/WWWCached.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/Cache/CacheDownloadJob.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Networking/DownloadHandlerAssetBundle.h"

namespace
{
constexpr double kWaitSleepSeconds = 0.05;

// A failed operation reports done as soon as its result is set, while its worker may still be
// throwing the damaged item away: only an integrated operation has left the item alone.
bool IsFinished(const AssetBundleCacheCreateOperation* operation)
{
    return operation->PreloadManagerOperation::IsDone();
}
constexpr const char* kRawDataMessage = "WWWCached data can only be accessed using the assetBundle property!";
} // namespace

WWWCached::WWWCached(const core::string& url, const Hash128& hash, uint32_t crc) : WWW(hash, crc, true), m_URL(url)
{
    if (!GetCachingManager().GetEnabled())
    {
        m_Cached = false;
        StartDownload(false);
        return;
    }
    StartCacheOperation();
}

WWWCached::~WWWCached()
{
    ReleaseCacheOperation();
    ReleaseDownload();
}

void WWWCached::StartCacheOperation()
{
    auto* operation = new AssetBundleCacheCreateOperation(m_URL, m_Hash, m_CRC);
    operation->SetName(RemoveURLUserInfo(m_URL));
    operation->SetPriority(m_Priority.load());
    m_CacheOperation = operation;
    // The worker queues the operation there: the manager is made here, on the main thread.
    GetPreloadManager();
    operation->StartAsync();
}

void WWWCached::StartDownload(bool cache)
{
    ReleaseDownload();
    PrintToConsole("starting www download: %s\n", RemoveURLUserInfo(m_URL).c_str());
    m_Download = WWW::Create(m_URL, nullptr, 0, WWWHeaders(), cache, m_Hash, m_CRC);
    m_DownloadWithCache = cache;
    m_Download->SetPriority(m_Priority.load());
}

void WWWCached::ReleaseDownload()
{
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

void WWWCached::ReleaseCacheOperation()
{
    if (m_CacheOperation != nullptr)
        m_CacheOperation->Release();
    m_CacheOperation = nullptr;
}

void WWWCached::StoreError(const core::string& error)
{
    Mutex::AutoLock lock(m_Mutex);
    m_StoredError = error;
}

bool WWWCached::Update()
{
    if (m_Done)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        const core::string error = m_Download->GetError();
        CacheDownloadJob* job = m_Download->GetCacheJob();
        const core::string jobError = job != nullptr ? job->GetError() : core::string();
        if (!m_Download->IsCached())
        {
            // The bundle is taken from the download's data when it is asked for.
            if (error.empty() && jobError.empty())
                return true;
            // A job that failed while caching is given one more try without the cache.
            if (!jobError.empty() && m_DownloadWithCache)
                StartDownload(false);
            else
            {
                StoreError(error.empty() ? jobError : error);
                m_Done = true;
                ReleaseDownload();
            }
        }
        else if (error.empty())
        {
            PrintToConsole("loading from cache: %s\n", RemoveURLUserInfo(m_URL).c_str());
            m_TriedCache = true;
            ReleaseDownload();
            StartCacheOperation();
        }
        else
        {
            if (!jobError.empty())
                StartDownload(false);
            else
            {
                StoreError(error);
                m_Done = true;
                ReleaseDownload();
            }
        }
        return false;
    }
    if (m_CacheOperation != nullptr)
    {
        if (!IsFinished(m_CacheOperation))
            return false;
        AssetBundle* bundle = m_CacheOperation->GetCreatedAssetBundle();
        const int result = m_CacheOperation->GetResult();
        if (result != kAssetBundleLoadOk || bundle == nullptr)
        {
            if (result == kAssetBundleLoadAlreadyLoaded || result == kAssetBundleLoadIncompatible)
            {
                StoreError(m_CacheOperation->GetResultMessage());
                m_Done = true;
            }
            else if (!m_TriedCache)
            {
                Cache* cache = GetCachingManager().GetActiveCache();
                StartDownload(cache != nullptr && cache->IsReady());
            }
            else
                StartDownload(false);
            ReleaseCacheOperation();
            return false;
        }
        core::string error;
        if (!CheckRuntimeCompatibility(bundle, m_CacheOperation->GetName(), error))
            StoreError(error);
        m_Done = true;
        return true;
    }
    return m_Done;
}

bool WWWCached::IsDone() const
{
    return const_cast<WWWCached*>(this)->Update();
}

core::string WWWCached::GetError() const
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_StoredError.empty())
            return m_StoredError;
    }
    return m_Download != nullptr ? m_Download->GetError() : core::string();
}

float WWWCached::GetProgress() const
{
    if (m_Done || (m_CacheOperation != nullptr && m_CacheOperation->IsDone() &&
                   m_CacheOperation->GetResult() == kAssetBundleLoadOk && m_CacheOperation->GetCreatedBundle() != 0))
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

float WWWCached::GetUploadProgress() const
{
    return m_Download != nullptr ? m_Download->GetUploadProgress() : 0.0f;
}

void WWWCached::SetPriority(int priority)
{
    WWW::SetPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetPriority(priority);
    if (m_CacheOperation != nullptr)
        m_CacheOperation->SetPriority(priority);
}

CacheDownloadJob* WWWCached::GetCacheJob() const
{
    return m_Download != nullptr ? m_Download->GetCacheJob() : nullptr;
}

bool WWWCached::CheckDownloadUsable() const
{
    const core::string error = GetError();
    if (!error.empty())
    {
        ErrorString(Format("You are trying to load data from a www stream which had the following error when "
                           "downloading.\n%s",
                           error.c_str()));
        return false;
    }
    return m_Download != nullptr ? m_Download->CheckDownloadUsable() : true;
}

AssetBundle* WWWCached::GetAssetBundle()
{
    if (!Update())
        WaitUntilDone();
    if (m_Download != nullptr)
        return m_Download->GetAssetBundle();
    if (m_CacheOperation != nullptr)
    {
        m_BundleTaken = true;
        return m_CacheOperation->GetCreatedAssetBundle();
    }
    return nullptr;
}

void WWWCached::WaitUntilDone()
{
    while (!IsDone())
    {
        if (m_Download != nullptr)
            m_Download->WaitForDownloadThread();
        else
            GetPreloadManager().UpdatePreloading();
        Thread::Sleep(kWaitSleepSeconds);
    }
}

void WWWCached::Cleanup()
{
    if (m_Download != nullptr)
        m_Download->Abort();
    if (m_CacheOperation != nullptr && !m_BundleTaken)
    {
        while (!IsFinished(m_CacheOperation))
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(kWaitSleepSeconds);
        }
        if (AssetBundle* bundle = m_CacheOperation->GetCreatedAssetBundle())
            if (AssetBundleUnloadFunction unload = GetAssetBundleUnloadFunction())
                unload(bundle, true);
    }
    m_Done = true;
}

const uint8_t* WWWCached::GetData()
{
    ErrorString(kRawDataMessage);
    return nullptr;
}

size_t WWWCached::GetSize()
{
    ErrorString(kRawDataMessage);
    return 0;
}

core::string WWWCached::GetText()
{
    ErrorString(kRawDataMessage);
    return core::string();
}

std::vector<uint8_t> WWWCached::GetBytes()
{
    ErrorString(kRawDataMessage);
    return std::vector<uint8_t>();
}
