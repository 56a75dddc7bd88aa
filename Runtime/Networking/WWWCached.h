#pragma once
// A download that goes through the bundle cache: it first tries the cached item of (URL, version
// hash); on a miss it downloads with caching, then reopens the item it wrote; when caching fails
// it downloads again without it. It hands out only the asset bundle: its raw data is refused.
// Main thread only; the download and the cache operation do their work on their own threads.
//
// The URL may carry "user:password@": logged text and the operations' names leave it out, while
// the download and the item name use the URL as given.
#include "Runtime/Networking/WWW.h"

class AssetBundleCacheCreateOperation;

class WWWCached : public WWW
{
public:
    WWWCached(const core::string& url, const Hash128& hash, uint32_t crc);

    // Advances the state; true once done (also the answer of IsDone).
    bool Update();
    bool IsDone() const override;
    int GetType() const override { return 2; }
    core::string GetError() const override;
    const core::string& GetURL() const override { return m_URL; }
    float GetProgress() const override;
    float GetUploadProgress() const override;
    void SetPriority(int priority) override;
    bool IsCached() const override { return m_CacheOperation != nullptr || m_TriedCache; }
    CacheDownloadJob* GetCacheJob() const override;
    AssetBundle* GetAssetBundle() override;
    void WaitUntilDone();
    bool CheckDownloadUsable() const override;
    // The managed object is disposed: the download stops, a bundle nobody took is unloaded.
    void Cleanup() override;

    const uint8_t* GetData() override;
    size_t GetSize() override;
    core::string GetText() override;
    std::vector<uint8_t> GetBytes() override;

    // Tests: what the object is doing now.
    WWW* GetDownload() const { return m_Download; }
    AssetBundleCacheCreateOperation* GetCacheOperation() const { return m_CacheOperation; }
    bool HasTriedCache() const { return m_TriedCache; }

protected:
    ~WWWCached() override;

private:
    void StartDownload(bool cache);
    void StartCacheOperation();
    void ReleaseDownload();
    void ReleaseCacheOperation();
    void StoreError(const core::string& error);

    core::string m_URL;
    bool m_TriedCache = false;
    bool m_Done = false;
    WWW* m_Download = nullptr;
    bool m_DownloadWithCache = false;
    AssetBundleCacheCreateOperation* m_CacheOperation = nullptr;
    bool m_BundleTaken = false;
};
