/*
 * Finds, creates, measures and deletes the folders of the on-disk cache, and keeps an in-memory
 * index of the items in each cache. Free functions work on the folders under the root; a Cache
 * ties one folder to its index, counters and lock files; CachingManager swaps the active Cache and
 * forwards calls to it. Starting a Cache with a background read runs a thread that lists the item
 * folders, drops expired ones and sorts the rest by last use, the order eviction follows. That
 * thread needs the cache's mutex to finish, so it is joined before the mutex is taken.
 */
#include "Runtime/Loading/Cache/CachingManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Cache/CachedFileInfo.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PlayerFolders.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

namespace
{
uint64_t Now()
{
    const std::time_t now = std::time(nullptr);
    // std::time reports failure as -1, which would become a huge unsigned time and make every
    // cache look expired. With 0 nothing counts as expired.
    return now > 0 ? static_cast<uint64_t>(now) : 0;
}

// Folder creation under the root is serialized across every cache and thread.
std::mutex& CreateFolderLock()
{
    // Allocated once and never destroyed, so the mutex stays usable while other statics are being
    // torn down at exit.
    static std::mutex* s_Lock = new std::mutex;
    return *s_Lock;
}

// Guards the g_CacheList pointer while the list is built or detached. It is not recursive, so
// nothing called from EnumerateCaches may call GetCacheIndex or ClearCacheIndex.
std::mutex g_CacheListLock;
std::vector<Cache*>* g_CacheList = nullptr;

CachingManager* g_CachingManager = nullptr;

void DestroyCaches(std::vector<Cache*>& list)
{
    for (Cache* cache : list)
        NIMBO_DELETE(cache, kMemFile);
    list.clear();
}

// The children of a folder, sorted by path; empty when it cannot be listed.
FileEnumerationList ListChildren(const core::string& folder)
{
    FileEnumerationList children(kMemFile);
    if (FileSystem* fs = GetFileSystem())
        fs->Enumerate(folder.c_str(), children, false, 0);
    // Sorting makes the order independent of the file system. Items with equal last use times
    // therefore enter the index in path order.
    std::sort(children.begin(), children.end(), [](const FileEnumerationEntry& a, const FileEnumerationEntry& b)
              { return std::strcmp(a.path, b.path) < 0; });
    return children;
}

bool IsLockedPath(const core::string& path)
{
    FileEntry entry(path);
    return entry.IsLocked();
}

bool DeleteTree(const core::string& path)
{
    FileEntry entry(path);
    return entry.Delete(true);
}

// The version after the folder name's last '@': decimal digits that fit an int, else 0.
int VersionOfFolder(const core::string& path)
{
    const char* name = FindLastPathComponent(path.data(), path.size());
    const char* at = std::strrchr(name, '@');
    if (at == nullptr || at[1] == '\0')
        return 0;
    int64_t value = 0;
    for (const char* c = at + 1; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + (*c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the name is.
        // "x@2147483647" gives 2147483647, while "x@2147483648" and "x@12b" give 0.
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return static_cast<int>(value);
}
} // namespace

// -----------------------------------------------------------------------------------------------
bool IsValidCacheName(const core::string& name)
{
    if (name.empty())
        return true;
    // Joined to the root, ".." would name its parent and "." the root itself, and CleanNamedCache
    // deletes the joined path with its contents.
    if (name == "." || name == "..")
        return false;
    // The explicit length of 3 puts the NUL into the searched set; without it the literal would
    // end before the NUL. A name with an embedded NUL would otherwise be cut short wherever
    // c_str() is used.
    return name.find_first_of(core::string("/\\\0", 3)) == core::string::npos;
}

core::string GetCacheRoot()
{
    // The platform keeps the base once it is known, and asks again while it is not.
    const core::string base = GetPersistentBaseFolder();
    if (base.empty())
        return base;
    return JoinPath(JoinPath(base, "Nimbo"), "Tumbrix/Cache");
}

core::string GetCachePath(const core::string& relative, bool create)
{
    const core::string root = GetCacheRoot();
    // Without a root a relative path would land in the current directory.
    if (root.empty())
        return root;
    const core::string path = relative.empty() ? root : JoinPath(root, relative);
    if (!create || DirectoryExists(path))
        return path;
    // Only creation takes the lock; a folder that already exists has been answered above without
    // waiting.
    std::lock_guard<std::mutex> lock(CreateFolderLock());
    return CreateDirectoryWithParents(path) ? path : core::string();
}

core::string GetTempCachePath()
{
    const core::string temp = GetCachePath("Temp", true);
    if (temp.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return temp;
    }
    return CreateTemporaryCacheDirectory(temp + "/", 100);
}

// Adds up the sizes of the files at any depth below the folder; directories add nothing. The
// result is 0 both for an empty folder and for one that cannot be listed.
uint64_t GetFolderSize(const core::string& path)
{
    FileEnumerationList files(kMemFile);
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr || !fs->Enumerate(path.c_str(), files, true, 0))
        return 0;
    uint64_t total = 0;
    for (const FileEnumerationEntry& file : files)
        if (!file.isDirectory)
        {
            FileEntry entry(file.path);
            total += entry.Size();
        }
    return total;
}

bool MoveCacheFolder(const core::string& from, const core::string& to)
{
    FileEntry source(from);
    FileEntry destination(to);
    if (destination.Exists())
    {
        ErrorString(Format("Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str()));
        return false;
    }
    if (!FileMoveWithRollback(source, destination))
    {
        // Either entry may carry the error of the failed move. The source's is reported first, and
        // the destination's only when the source has none.
        const int error = source.GetError() != kFileErrorNone ? source.GetError() : destination.GetError();
        ErrorString(
            Format("Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(), error));
        return false;
    }
    destination.SetFileFlags(1, 0);
    return true;
}

bool CleanNamedCache(const core::string& name)
{
    if (!IsValidCacheName(name))
    {
        ErrorString(Format("Cache name '%s' is not a folder name", name.c_str()));
        return false;
    }
    // The name and the root are checked before the caches list is destroyed, so a refused call
    // leaves the list as it was.
    const core::string root = GetCacheRoot();
    if (root.empty())
        return false;
    // The listed caches' index threads read inside the folder, and a file open for reading
    // counts as held: they are stopped first. The list is rebuilt when it is next asked for.
    ClearCacheIndex();
    const core::string folder = name.empty() ? root : JoinPath(root, name);
    FileEntry entry(folder);
    // A missing folder counts as cleaned. An existing one is deleted only when the lock test finds
    // nothing held, and a failed delete gives false.
    return !entry.Exists() || (!entry.IsLocked() && entry.Delete(true));
}

void EnumerateCaches(std::vector<Cache*>& list, bool readIndex)
{
    const core::string root = GetCacheRoot();
    if (root.empty())
        return;
    const uint64_t now = Now();
    for (const FileEnumerationEntry& child : ListChildren(root))
    {
        if (!child.isDirectory)
            continue;
        const char* name = FindLastPathComponent(child.path, std::strlen(child.path));
        if (std::strcmp(name, "Temp") == 0)
            continue;
        Cache* cache = NIMBO_NEW(Cache, kMemFile);
        // A folder without readable info gets now plus the delay from Initialize, so it is kept.
        // The deadline itself still counts as valid: with an expiration of 1000, the cache goes
        // once now is 1001.
        if (!cache->Initialize(name, readIndex) || cache->GetExpirationTime() < now)
        {
            // Destroyed before the folder is tested and deleted, because the destructor joins an
            // index thread that may still be reading inside that folder.
            NIMBO_DELETE(cache, kMemFile);
            // Another process may still read from it: a held folder stays.
            if (!IsLockedPath(child.path))
                DeleteTree(child.path);
            continue;
        }
        list.push_back(cache);
    }
}

// The deletion happens inside EnumerateCaches. The surviving caches are built just to read their
// expiration and are destroyed again, so no index threads are started for them.
void CleanExpiredCaches()
{
    std::vector<Cache*> caches;
    EnumerateCaches(caches, false);
    DestroyCaches(caches);
}

void CleanTempFolder()
{
    const core::string root = GetCacheRoot();
    if (root.empty())
        return;
    for (const FileEnumerationEntry& child : ListChildren(JoinPath(root, "Temp")))
    {
        const core::string path = child.path;
        // Both conditions are needed to keep a child. A folder without "__lock", a leftover
        // "__lock" that nobody holds and a loose file all fall through to the delete.
        if (FileEntry(JoinPath(path, "__lock")).Exists() && IsLockedPath(path))
            continue;
        DeleteTree(path);
    }
}

// The lock covers building the list, not its later use. The returned reference and the caches in
// it end with the next ClearCacheIndex, which CleanNamedCache also calls.
const std::vector<Cache*>& GetCacheIndex()
{
    std::lock_guard<std::mutex> lock(g_CacheListLock);
    if (g_CacheList == nullptr)
    {
        g_CacheList = new std::vector<Cache*>;
        EnumerateCaches(*g_CacheList, true);
    }
    return *g_CacheList;
}

void ClearCacheIndex()
{
    std::vector<Cache*>* list = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_CacheListLock);
        // The list is detached under the lock and destroyed after it is released. Destroying a
        // cache joins its index thread, and that wait should not block the lock.
        std::swap(list, g_CacheList);
    }
    if (list)
    {
        DestroyCaches(*list);
        delete list;
    }
}

// -----------------------------------------------------------------------------------------------
Cache::~Cache()
{
    // The thread works on this object's members, so it must have left before any of them is torn
    // down.
    StopIndexThread();
    std::map<core::string, File*> locks;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        locks.swap(m_Locks);
    }
    for (auto& [path, file] : locks)
    {
        file->Close();
        FileEntry(file->GetEntry().GetPath()).Delete(false);
        NIMBO_DELETE(file, kMemFile);
    }
}

// Blocks until the index thread has left. It must not be called with m_Mutex held: the thread
// takes that mutex to add items and to write the info, so the join would never end.
void Cache::StopIndexThread()
{
    // Ready ends the index loop; the thread then writes the info and leaves.
    m_Ready = true;
    if (m_IndexThread.HasHandle())
        m_IndexThread.StopAndJoin(true);
}

bool Cache::Initialize(const core::string& name, bool readIndexInBackground)
{
    if (!IsValidCacheName(name))
    {
        ErrorString(Format("Cache name '%s' is not a folder name", name.c_str()));
        return false;
    }
    // ReadIndex reads m_Folder without the mutex, so a thread from an earlier Initialize has to be
    // gone before the name and folder change.
    StopIndexThread();
    m_Name = name;
    const core::string root = GetCacheRoot();
    m_Folder = name.empty() ? root : JoinPath(root, name);
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        // A new deadline is the default; the one stored in the folder replaces it when the info
        // can be read.
        m_ExpirationTime = Now() + static_cast<uint64_t>(GetExpirationDelay());
        CacheInfo info;
        info.expirationTime = m_ExpirationTime;
        if (!m_Folder.empty() && ReadCacheInfoFile(m_Folder, info))
            m_ExpirationTime = info.expirationTime;
    }
    if (readIndexInBackground)
    {
        // Must be cleared before the thread starts, since ReadIndex takes a true value as the
        // request to stop and would index nothing.
        m_Ready = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Mutex);
            // The thread adds to these, so a second Initialize without the reset would count the
            // items twice.
            m_BytesUsed = 0;
            m_Entries.clear();
        }
        m_IndexThread.SetName("ReadCacheIndex");
        m_IndexThread.Start(&Cache::ReadIndexThread, this);
    }
    else
        m_Ready = true;
    return true;
}

void* Cache::ReadIndexThread(void* cache)
{
    static_cast<Cache*>(cache)->ReadIndex();
    return nullptr;
}

// Runs on the index thread. Folders are measured without the mutex, which AddToCache takes just
// for the insertion, so other threads can use the cache during a long read. A stopped read still
// writes the info, from the items it got to.
void Cache::ReadIndex()
{
    if (!m_Folder.empty())
        for (const FileEnumerationEntry& child : ListChildren(m_Folder))
        {
            // There are two ways to stop: StopIndexThread sets m_Ready as well, while CleanCache
            // just asks the thread to quit.
            if (m_Ready.load() || m_IndexThread.IsQuitRequested())
                break;
            if (!child.isDirectory)
                continue;
            const uint64_t size = GetFolderSize(child.path);
            // An entry's size has 32 bits, so a larger item is recorded as 4294967295 bytes
            // instead of wrapping to a small number.
            AddToCache(child.path, static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu)));
        }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // Locks the mutex again, which the recursive type allows. The stored expiration is kept, and
    // m_Ready follows the write, so whoever sees the cache become ready at the end of a full read
    // finds the info already written.
    WriteCacheInfo(false);
    m_Ready = true;
}

core::string Cache::GetCachePath(const core::string& itemName, bool create) const
{
    return ::GetCachePath(JoinPath(m_Name, itemName), create);
}

core::string Cache::GenerateCacheName(const core::string& url, const Hash128& hash)
{
    const char* last = FindLastPathComponent(url.data(), url.size());
    core::string text(last, url.data() + url.size() - last);
    const size_t query = text.find('?');
    if (query != core::string::npos)
        text.resize(query);
    if (hash != Hash128())
        text += FormatHash128AsHex(hash);
    const PlayerFolderServices services = GetPlayerFolderServices();
    if (services.generateHash == nullptr)
        return core::string();
    return services.generateHash(text.data(), text.size());
}

// With a maximum of 1000 and 900 bytes used, the limit is 100: a volume with 50 free gives 50, one
// with 500 free gives 100. The root is created first so that the volume query has an existing
// path, and a failed query leaves the limit as the answer.
uint64_t Cache::GetFreeSpace()
{
    uint64_t limit = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        limit = m_BytesUsed < m_MaximumDiskSpace ? m_MaximumDiskSpace - m_BytesUsed : 0;
    }
    uint64_t volume = 0;
    FileSystem* fs = GetFileSystem();
    const core::string root = ::GetCachePath("", true);
    if (fs != nullptr && !root.empty() && fs->GetFreeDiskSpace(root.c_str(), &volume) && volume < limit)
        return volume;
    return limit;
}

// Walks the index from the oldest item until enough is free; both callers hold m_Mutex. With 100
// free, 300 wanted and items of 120 and 150 bytes, the total goes 100, 220, 370 and the walk
// stops. Items already evicted stay deleted even when the result is false.
bool Cache::FreeSpaceBelow(uint64_t free, uint32_t bytes, bool)
{
    for (size_t i = 0; free < bytes && i < m_Entries.size();)
    {
        // A copy, because its size is still needed after the folder is gone and the erase below
        // would invalidate a reference.
        const CachedFile entry = m_Entries[i];
        FileEntry folder(entry.path);
        // The tests run left to right, so Delete is reached only for an existing folder that
        // neither this process nor the lock test reports as held. After an erase the next item
        // slides into position i, so i advances only past items that stay.
        if (folder.DirectoryExists() && m_Locks.count(entry.path) == 0 && !folder.IsLocked() && folder.Delete(true))
        {
            m_BytesUsed -= std::min<uint64_t>(m_BytesUsed, entry.size);
            free += entry.size;
            m_Entries.erase(m_Entries.begin() + static_cast<ptrdiff_t>(i));
        }
        else
            ++i;
    }
    return free >= bytes;
}

bool Cache::FreeSpace(uint32_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // The mutex is held from the measurement through the eviction, so no other thread can change
    // the counters or the index in between.
    return FreeSpaceBelow(GetFreeSpace(), bytes, true);
}

bool Cache::FreeSpaceWithinLimit(uint32_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const uint64_t free = m_BytesUsed < m_MaximumDiskSpace ? m_MaximumDiskSpace - m_BytesUsed : 0;
    return FreeSpaceBelow(free, bytes, false);
}

// Keeps m_Entries sorted by last use, which eviction and the stored oldest time rely on. Callers
// hold m_Mutex. Inserting 100 into 0, 100, 100, 200 puts it at index 3.
void Cache::InsertEntry(const CachedFile& entry)
{
    // After every entry of the same time: equal times keep their arrival order.
    auto at = std::upper_bound(m_Entries.begin(), m_Entries.end(), entry.lastUsed,
                               [](uint64_t time, const CachedFile& other) { return time < other.lastUsed; });
    m_Entries.insert(at, entry);
}

void Cache::AddToCache(const core::string& itemPath, uint32_t size)
{
    int32_t time = 0;
    std::vector<core::string> files;
    if (!ReadCachedFileInfo(itemPath, time, files))
        time = 0;
    // Computed as signed numbers, so a clock reading smaller than the delay gives a negative limit
    // instead of wrapping to a huge one.
    const int64_t oldestKept = static_cast<int64_t>(Now()) - GetExpirationDelay();
    // An item with unreadable info has time 0 and is never treated as expired here; it is indexed
    // as the oldest and becomes the first candidate for eviction. With the delay at 150 days, an
    // item last used 151 days ago is deleted and one from 149 days ago is indexed.
    if (time > 0 && time < oldestKept)
    {
        // On this system an open file does not stop a delete: a held item is asked first.
        if (!IsLockedByThisProcess(itemPath) && !IsLockedPath(itemPath))
            DeleteTree(itemPath);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_BytesUsed += size;
    InsertEntry({itemPath, size, VersionOfFolder(itemPath), static_cast<uint64_t>(time > 0 ? time : 0)});
}

void Cache::UpdateTimestamp(const core::string& itemPath, uint64_t time)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                           [&](const CachedFile& entry) { return entry.path == itemPath; });
    if (it == m_Entries.end())
        return;
    // Copied before the erase invalidates the iterator, then inserted again, because changing the
    // time in place would break the sort order. An item that is not in the index is ignored.
    CachedFile entry = *it;
    m_Entries.erase(it);
    entry.lastUsed = time;
    InsertEntry(entry);
}

// Locks are not counted: however often an item is locked, the first UnlockFolder releases it.
void Cache::LockFolder(const core::string& itemPath)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Locks.count(itemPath) != 0)
        return;
    File* file = NIMBO_NEW(File, kMemFile);
    file->Open(FileEntry(JoinPath(itemPath, "__lock")), kFileWrite);
    m_Locks[itemPath] = file;
}

void Cache::UnlockFolder(const core::string& itemPath)
{
    File* file = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        auto it = m_Locks.find(itemPath);
        if (it == m_Locks.end())
            return;
        file = it->second;
        // Once it is out of the map, this call alone owns the File, so closing and deleting can
        // happen without the mutex.
        m_Locks.erase(it);
    }
    file->Close();
    FileEntry(file->GetEntry().GetPath()).Delete(false);
    NIMBO_DELETE(file, kMemFile);
}

bool Cache::IsLockedByThisProcess(const core::string& itemPath) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Locks.count(itemPath) != 0;
}

void Cache::SetExpirationDelay(int seconds)
{
    if (seconds > kMaximumCacheExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be higher then %d", kMaximumCacheExpirationDelay));
        seconds = kMaximumCacheExpirationDelay;
    }
    m_ExpirationDelay = seconds;
    // The new delay is stored first because this call computes the expiration from it.
    WriteCacheInfo(true);
}

void Cache::WriteCacheInfo(bool refreshExpiration)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // Leaves before the refresh, so while the folder is missing m_ExpirationTime keeps its old
    // value even after the delay has changed.
    if (m_Folder.empty() || !DirectoryExists(m_Folder))
        return;
    if (refreshExpiration)
        m_ExpirationTime = Now() + static_cast<uint64_t>(GetExpirationDelay());
    // The index is sorted, so its front has the oldest time. An empty index and one that starts
    // with an unreadable item both store 0.
    WriteCacheInfoFile(m_Folder, m_ExpirationTime, m_Entries.empty() ? 0 : m_Entries.front().lastUsed);
}

bool Cache::CleanCache()
{
    // The index stays as far as it was read.
    if (!m_Ready.load() && m_IndexThread.HasHandle())
        m_IndexThread.StopAndJoin(true);
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_Locks.empty())
        return false;
    // Destroys the listed caches while this cache's mutex is held; a listed cache calling this
    // would destroy itself in the middle of the call. The counters are reset only on success, so a
    // refused clean keeps the index.
    const bool cleaned = CleanNamedCache(m_Name);
    if (cleaned)
    {
        m_BytesUsed = 0;
        m_Entries.clear();
    }
    return cleaned;
}

uint64_t Cache::GetExpirationTime() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_ExpirationTime;
}

uint64_t Cache::GetBytesUsed() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_BytesUsed;
}

uint64_t Cache::GetMaximumDiskSpace() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_MaximumDiskSpace;
}

void Cache::SetMaximumDiskSpace(uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_MaximumDiskSpace = bytes;
}

// Returns a copy, so the caller can walk it while the index thread and eviction change the
// original.
std::vector<CachedFile> Cache::GetEntries() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Entries;
}

// -----------------------------------------------------------------------------------------------
CachingManager::~CachingManager()
{
    if (m_Cache)
        NIMBO_DELETE(m_Cache, kMemFile);
}

void CachingManager::Initialize()
{
    ClearCacheIndex();
    if (m_Cache)
    {
        NIMBO_DELETE(m_Cache, kMemFile);
        m_Cache = nullptr;
    }
    // The order matters: CreateCache renews the expiration stored for the application's own cache,
    // which CleanExpiredCaches would otherwise delete if it had run out. The maximum is the
    // largest signed 64-bit value, so in practice the volume's free space is what limits the
    // cache.
    CreateCache(GetAppIdentifier(), 0x7FFFFFFFFFFFFFFFull);
    CleanExpiredCaches();
    CleanTempFolder();
    m_Enabled = true;
    m_CompressionEnabled = true;
}

bool CachingManager::CreateCache(const core::string& name, uint64_t maximumDiskSpace)
{
    if (!IsValidCacheName(name))
    {
        ErrorString(Format("Cache name '%s' is not a folder name", name.c_str()));
        return false;
    }
    // The old cache goes first; its destructor joins its index thread and releases its locks.
    if (m_Cache)
        NIMBO_DELETE(m_Cache, kMemFile);
    m_Cache = NIMBO_NEW(Cache, kMemFile);
    const core::string root = GetCacheRoot();
    const core::string folder = name.empty() ? root : JoinPath(root, name);
    if (!folder.empty() && DirectoryExists(folder))
    {
        CacheInfo info;
        ReadCacheInfoFile(folder, info);
        // Written before Initialize, which reads this file and would otherwise take over the old
        // deadline. The oldest time read from the file is carried over.
        WriteCacheInfoFile(folder, Now() + static_cast<uint64_t>(m_Cache->GetExpirationDelay()), info.oldestTime);
    }
    m_Cache->SetMaximumDiskSpace(maximumDiskSpace);
    return m_Cache->Initialize(name, true);
}

uint64_t CachingManager::GetSpaceUsed() const
{
    return m_Cache ? m_Cache->GetBytesUsed() : 0;
}

uint64_t CachingManager::GetSpaceFree()
{
    return m_Cache ? m_Cache->GetFreeSpace() : 0;
}

uint64_t CachingManager::GetMaximumDiskSpace() const
{
    return m_Cache ? m_Cache->GetMaximumDiskSpace() : 0;
}

void CachingManager::SetMaximumDiskSpace(uint64_t bytes)
{
    if (m_Cache)
        m_Cache->SetMaximumDiskSpace(bytes);
}

int CachingManager::GetExpirationDelay() const
{
    return m_Cache ? m_Cache->GetExpirationDelay() : kMaximumCacheExpirationDelay;
}

void CachingManager::SetExpirationDelay(int seconds)
{
    if (m_Cache)
        m_Cache->SetExpirationDelay(seconds);
}

// Without an active cache there is nothing to wait for, so a loop waiting for readiness ends.
bool CachingManager::IsReady() const
{
    return m_Cache == nullptr || m_Cache->IsReady();
}

void CachingManager::UnlockFolder(const core::string& path)
{
    if (m_Cache)
        m_Cache->UnlockFolder(path);
}

// Empty when there is no active cache or no name could be generated. A non-empty path therefore
// tells callers that m_Cache is set.
core::string CachingManager::ItemPath(const core::string& url, const Hash128& hash) const
{
    const core::string name = Cache::GenerateCacheName(url, hash);
    if (m_Cache == nullptr || name.empty())
        return core::string();
    return m_Cache->GetCachePath(name, false);
}

// Reads the item's info from disk and not the index, so the answer does not depend on how far the
// index thread has come.
bool CachingManager::IsVersionCached(const core::string& url, const Hash128& hash)
{
    const core::string path = ItemPath(url, hash);
    int32_t time = 0;
    std::vector<core::string> files;
    return !path.empty() && ReadCachedFileInfo(path, time, files);
}

bool CachingManager::MarkAsUsed(const core::string& url, const Hash128& hash)
{
    const core::string path = ItemPath(url, hash);
    int32_t time = 0;
    std::vector<core::string> files;
    if (path.empty() || !ReadCachedFileInfo(path, time, files))
        return false;
    const uint64_t now = Now();
    WriteCachedFileInfo(path, files, static_cast<int32_t>(now));
    // The file is written before the index changes. If the item is not indexed yet this does
    // nothing, and an index thread that reads the info afterwards picks up the new time.
    m_Cache->UpdateTimestamp(path, now);
    return true;
}

// Creation is not locked, so the first call has to come from the main thread.
CachingManager& GetCachingManager()
{
    if (g_CachingManager == nullptr)
    {
        g_CachingManager = NIMBO_NEW(CachingManager, kMemFile);
        g_CachingManager->Initialize();
    }
    return *g_CachingManager;
}

void DestroyCachingManager()
{
    if (g_CachingManager)
    {
        NIMBO_DELETE(g_CachingManager, kMemFile);
        g_CachingManager = nullptr;
    }
    ClearCacheIndex();
}
