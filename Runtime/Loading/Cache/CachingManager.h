#pragma once
// The on-disk cache of downloaded bundles and other engine data. The caches root is
// <persistent base>/Nimbo/Tumbrix/Cache; each cache is one folder under it (the empty name is
// the root itself), each item a folder inside a cache named by GenerateCacheName, optionally
// followed by "@<version>". An item is held in use by an open "__lock" file in it, which other
// processes see through the file system's locked test; nothing locked, by this process or
// another, is deleted by eviction or cleaning.
//
// A Cache keeps an index of its items, oldest last use first, read by its "ReadCacheIndex"
// thread; its mutex guards the counters, the index and the locks, so the main and loading
// threads may add, update, lock and evict while the index is read. CachingManager owns the
// active cache; it and the caches list are used from the main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class File;

struct CachedFile
{
    core::string path; // the item folder
    uint32_t size = 0; // bytes on disk
    int version = 0;
    uint64_t lastUsed = 0; // seconds since 1970
};

inline constexpr int kMaximumCacheExpirationDelay = 12960000; // 150 days

class Cache
{
public:
    Cache() = default;
    // Stops the index thread and releases every held lock.
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // False for a name that is not a single folder name (see IsValidCacheName).
    bool Initialize(const core::string& name, bool readIndexInBackground);
    // <root>/<cache name>/<itemName>; with create the folder is made when missing ("" on failure).
    core::string GetCachePath(const core::string& itemName, bool create) const;
    // The SHA-1 of the URL's last path component up to the first "?", followed by the hash's 32
    // hexadecimal digits unless it is all zero: 40 lowercase digits, "" when hashing failed.
    static core::string GenerateCacheName(const core::string& url, const Hash128& hash);

    // The room left under the maximum, or the volume's free space when that is smaller.
    uint64_t GetFreeSpace();
    // Evicts the oldest items that nobody holds until the bytes fit; true when they do.
    bool FreeSpace(uint32_t bytes);
    // The same against the maximum only, without asking the volume.
    bool FreeSpaceWithinLimit(uint32_t bytes);

    // Indexes the item, or deletes it when its last use lies beyond the expiration delay.
    void AddToCache(const core::string& itemPath, uint32_t size);
    void UpdateTimestamp(const core::string& itemPath, uint64_t time);
    void LockFolder(const core::string& itemPath);
    void UnlockFolder(const core::string& itemPath);

    // Clamped to 150 days, with an error; then the cache info is rewritten.
    void SetExpirationDelay(int seconds);
    int GetExpirationDelay() const { return m_ExpirationDelay.load(); }
    // Silent on failure; only when the cache folder exists.
    void WriteCacheInfo(bool refreshExpiration);
    // Deletes the whole cache; false while this process holds any of its items. Destroys the
    // caches list, so it is called on the active cache, never on a listed one.
    bool CleanCache();

    const core::string& GetName() const { return m_Name; }
    // <root>/<name>, the root for the empty name.
    const core::string& GetFolder() const { return m_Folder; }
    uint64_t GetExpirationTime() const;
    uint64_t GetBytesUsed() const;
    uint64_t GetMaximumDiskSpace() const;
    void SetMaximumDiskSpace(uint64_t bytes);
    bool IsReady() const { return m_Ready.load(); }
    std::vector<CachedFile> GetEntries() const;
    bool IsLockedByThisProcess(const core::string& itemPath) const;

private:
    static void* ReadIndexThread(void* cache);
    void ReadIndex();
    void InsertEntry(const CachedFile& entry);
    bool FreeSpaceBelow(uint64_t free, uint32_t bytes, bool askVolume);
    void StopIndexThread();

    core::string m_Name;
    core::string m_Folder;
    uint64_t m_ExpirationTime = 0x7FFFFFFF;
    uint64_t m_BytesUsed = 0;
    uint64_t m_MaximumDiskSpace = 0;
    std::atomic<int> m_ExpirationDelay{kMaximumCacheExpirationDelay};
    Thread m_IndexThread;
    mutable std::recursive_mutex m_Mutex;
    std::atomic<bool> m_Ready{true};
    std::vector<CachedFile> m_Entries; // oldest first
    std::map<core::string, File*> m_Locks;
};

// Empty, or one folder name: no '/', '\' or NUL, not "." or "..". Cache names reach the cache
// from scripts and are joined to the root and deleted recursively.
bool IsValidCacheName(const core::string& name);

// <persistent base>/Nimbo/Tumbrix/Cache; "" while the base is unknown.
core::string GetCacheRoot();
// The root for "" without create; else <root>/<relative>, made when create is set and missing.
// "" while the root is unknown or the folder cannot be made.
core::string GetCachePath(const core::string& relative, bool create);
// A new unique folder inside <root>/Temp; "" with an error when "Temp" cannot be made.
core::string GetTempCachePath();
uint64_t GetFolderSize(const core::string& path);
// Fails, with an error, on an existing destination or a failed move; a moved folder loses the
// temporary flag.
bool MoveCacheFolder(const core::string& from, const core::string& to);
// Deletes <root>/<name> unless another process holds something in it; empties the caches list.
bool CleanNamedCache(const core::string& name);
// One Cache per folder under the root except "Temp"; expired caches are deleted instead. The
// caller owns the caches in the list.
void EnumerateCaches(std::vector<Cache*>& list, bool readIndex);
void CleanExpiredCaches();
// Deletes every child of <root>/Temp except those whose "__lock" another process holds.
void CleanTempFolder();
// The caches list, filled on first use with every cache and its index.
const std::vector<Cache*>& GetCacheIndex();
// Destroys the caches list (shutdown, tests).
void ClearCacheIndex();

class CachingManager
{
public:
    CachingManager() = default;
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    void Initialize();
    // False, keeping the active cache, for a name that is not a single folder name.
    bool CreateCache(const core::string& name, uint64_t maximumDiskSpace);
    // Null before CreateCache.
    Cache* GetActiveCache() { return m_Cache; }

    uint64_t GetSpaceUsed() const;
    uint64_t GetSpaceFree();
    uint64_t GetMaximumDiskSpace() const;
    void SetMaximumDiskSpace(uint64_t bytes);
    int GetExpirationDelay() const;
    void SetExpirationDelay(int seconds);
    bool IsReady() const;
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetCompressionEnabled() const { return m_CompressionEnabled; }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled = enabled; }

    void UnlockFolder(const core::string& path);
    // Whether the item of that URL and hash has a readable info.
    bool IsVersionCached(const core::string& url, const Hash128& hash);
    // Rewrites a readable item info with now as its last use and moves the item in the index.
    bool MarkAsUsed(const core::string& url, const Hash128& hash);

private:
    core::string ItemPath(const core::string& url, const Hash128& hash) const;

    Cache* m_Cache = nullptr;
    bool m_Enabled = false;
    bool m_CompressionEnabled = false;
};

// The process's manager, initialized by the first call.
CachingManager& GetCachingManager();
// Shutdown, and tests: the next GetCachingManager makes a new one.
void DestroyCachingManager();
