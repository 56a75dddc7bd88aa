/*
 * Runs the cache against real folders below a test directory, with player services that point the
 * persistent base there. Tests lay out item folders and info files first, then start a Cache or
 * the manager, wait for the index thread and compare the index with what is left on disk. A forked
 * child process plays the other player that holds a "__lock" file. The last test goes through the
 * script bindings to the same active cache.
 */
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/Cache/CachedFileInfo.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/PlayerFolders.h"
#include "Runtime/ScriptingAPI/CachingBindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// A global, because the lambdas installed in SetUp capture nothing and read it on each call. Tests
// can change the base midway.
std::string g_Base;

// 64 bits wide, so multiplying it by a number of days is not done in int.
constexpr int64_t kDay = 24 * 60 * 60;

// Seconds since 1970, in the 32-bit form the item info takes. 151 days are 13046400 seconds, one
// day more than the longest delay of 12960000.
int32_t DaysAgo(int days)
{
    return static_cast<int32_t>(std::time(nullptr) - days * kDay);
}

// Another process holding a file open for writing with the file system's lock, as another
// running player holds an item's "__lock".
class LockHolder
{
public:
    // Returns once the child has reported whether it got the lock, so a test can rely on Held()
    // straight away. A failed pipe, fork, open or lock leaves Held() false.
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_Release) != 0)
            return;
        m_Child = fork();
        // The child opens the file itself, after the fork, so the lock belongs to an open file the
        // parent does not share. A flock on an inherited descriptor would be shared by both
        // processes.
        if (m_Child == 0)
        {
            // Plain system calls only: the parent's locks may be held by its other threads.
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            // LOCK_NB makes a lock that is already taken fail at once and be reported as 0,
            // instead of blocking the child while the parent waits.
            const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            pollfd wait = {m_Release[0], POLLIN, 0};
            // The child inherited the write end of this pipe too, so it would not see the pipe
            // close if the parent died. The 30 second limit ends it in that case.
            poll(&wait, 1, 30000);
            // _exit skips the exit handlers and static destructors copied from the parent. The
            // kernel drops the lock when the process ends.
            _exit(0);
        }
        pollfd wait = {ready[0], POLLIN, 0};
        char ok = 0;
        // Waits at most 10 seconds, so a stuck child makes the test fail instead of hang.
        if (m_Child > 0 && poll(&wait, 1, 10000) == 1 && read(ready[0], &ok, 1) == 1)
            m_Held = ok == 1;
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder()
    {
        if (m_Child > 0)
        {
            (void)!write(m_Release[1], "x", 1);
            int status = 0;
            // Waiting for the child to end means the lock is really gone when the destructor
            // returns, and no zombie process is left behind.
            waitpid(m_Child, &status, 0);
        }
        close(m_Release[0]);
        close(m_Release[1]);
    }
    bool Held() const { return m_Held; }

private:
    // While these are -1, the close calls in the destructor fail with EBADF and do nothing else.
    int m_Release[2] = {-1, -1};
    pid_t m_Child = -1;
    bool m_Held = false;
};

class Caching : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because PathIn and Folder depend on what it sets up.
        FileSystemFixture::SetUp();
        g_Base = PathIn("base");
        PlayerFolderServices services;
        services.getCompanyName = [] { return core::string("Acme"); };
        services.getProductName = [] { return core::string("Demo"); };
        services.getPersistentBaseFolder = [] { return core::string(g_Base.c_str()); };
        services.generateHash = &GenerateHash;
        m_Previous = SetPlayerFolderServices(services);
        m_Root = PathIn("base/Nimbo/Tumbrix/Cache");
        // The default cache name is tested relative to the current directory.
        m_PreviousDirectory = Fs().SetCurrentDirectory(Folder().c_str());
    }
    void TearDown() override
    {
        // The manager is destroyed while the services and the test folder still exist, since its
        // index thread may be reading there and writes the cache info before it ends. The rest is
        // undone in the reverse order of SetUp.
        DestroyCachingManager();
        Fs().SetCurrentDirectory(m_PreviousDirectory);
        SetPlayerFolderServices(m_Previous);
        FileSystemFixture::TearDown();
    }

    // An item folder with its info and a data file of the given size.
    std::string MakeItem(const std::string& cache, const std::string& name, int32_t lastUsed, size_t bytes)
    {
        const std::string path = m_Root + "/" + cache + "/" + name;
        EXPECT_TRUE(CreateDirectoryWithParents(path.c_str()));
        EXPECT_GT(WriteCachedFileInfo(path.c_str(), {"__data"}, lastUsed), 0u);
        EXPECT_TRUE(WriteBytesToFile(std::string(bytes, 'x').data(), bytes, (path + "/__data").c_str()));
        return path;
    }
    static bool WaitReady(Cache& cache)
    {
        // Polls 1000 times with 5 ms pauses, about 5 seconds, and then returns false, so a stuck
        // index thread fails the assertion in the test.
        for (int i = 0; i < 1000 && !cache.IsReady(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return cache.IsReady();
    }
    static bool Exists(const std::string& path) { return PathExists(path.c_str()); }

    std::string m_Root;
    PlayerFolderServices m_Previous;
    core::string m_PreviousDirectory;
};

// A default Hash128 adds no digits, so the first name is the hash of "bundle.data" alone. Setting
// one byte appends all 32 digits and changes the name.
TEST_F(Caching, CacheNamesHashTheLastPathComponentWithoutItsQuery)
{
    Hash128 hash;
    EXPECT_EQ(Cache::GenerateCacheName("http://h/x/bundle.data?v=2", hash), "0dec395be372a2af7298924233cdcb17429c1f05");
    hash.bytes[0] = 1; // the text becomes "bundle.data01" and 30 zeros
    EXPECT_EQ(Cache::GenerateCacheName("http://h/x/bundle.data?v=2", hash), "8aebdc7ecb8dcfd263f6d3edd831dd146a97fc2a");
    EXPECT_EQ(GetCacheRoot(), m_Root.c_str());
    g_Base = "";
    EXPECT_EQ(GetCacheRoot(), "");
    // A cache name is given but there is no root, so the result has to be empty and no "Acme_Demo"
    // folder may be made in the current directory.
    EXPECT_EQ(GetCachePath("Acme_Demo", true), "");
}

TEST_F(Caching, ExpirationDelayIsClampedWithAnError)
{
    Cache cache;
    ASSERT_TRUE(cache.Initialize("Acme_Demo", false));
    LogCapture log;
    // 20000000 is above the limit of 12960000 and is cut down to it; the 60 set afterwards is
    // taken unchanged.
    cache.SetExpirationDelay(20000000);
    EXPECT_TRUE(log.Contains("Cache expiration may not be higher then 12960000"));
    EXPECT_EQ(cache.GetExpirationDelay(), 12960000);
    cache.SetExpirationDelay(60);
    EXPECT_EQ(cache.GetExpirationDelay(), 60);
}

TEST_F(Caching, IndexThreadIndexesItemsDropsExpiredOnesAndWritesTheCacheInfo)
{
    const std::string hash = "0dec395be372a2af7298924233cdcb17429c1f05";
    // One day past the 150-day delay, so the index thread deletes it. The next item, at 149 days,
    // is one day inside and stays.
    const std::string expired = MakeItem("Acme_Demo", "aaaa", DaysAgo(151), 10);
    const int32_t recentTime = DaysAgo(149);
    const std::string recent = MakeItem("Acme_Demo", "bbbb", recentTime, 20);
    const std::string versioned = MakeItem("Acme_Demo", hash + "@7", DaysAgo(1), 30);
    const std::string damaged = MakeItem("Acme_Demo", "cccc", DaysAgo(2), 40);
    // Replaces the valid info with text that cannot be read as one, while the item folder and its
    // data stay in place.
    ASSERT_TRUE(WriteBytesToFile("-1\n", 3, (damaged + "/__info").c_str()));

    Cache cache;
    ASSERT_TRUE(cache.Initialize("Acme_Demo", true));
    ASSERT_TRUE(WaitReady(cache));

    EXPECT_FALSE(Exists(expired));
    // Three of the four items remain, ordered by last use: the damaged one at 0, then 149 days
    // ago, then 1 day ago.
    const std::vector<CachedFile> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    // The unreadable item has time 0 and comes first, so it is evicted first.
    EXPECT_EQ(entries[0].path, damaged.c_str());
    EXPECT_EQ(entries[0].lastUsed, 0u);
    EXPECT_EQ(entries[1].path, recent.c_str());
    EXPECT_EQ(entries[1].lastUsed, static_cast<uint64_t>(recentTime));
    EXPECT_EQ(entries[2].path, versioned.c_str());
    EXPECT_EQ(entries[2].version, 7);
    EXPECT_EQ(entries[0].version, 0);
    // Sizes count every file in the item: the data and the info.
    EXPECT_EQ(entries[1].size, 20u + static_cast<uint32_t>(GetFileLength((recent + "/__info").c_str())));
    EXPECT_EQ(cache.GetBytesUsed(), entries[0].size + entries[1].size + entries[2].size);

    CacheInfo info;
    ASSERT_TRUE(ReadCacheInfoFile((m_Root + "/Acme_Demo").c_str(), info));
    // The damaged item is at the front of the index, so its time 0 is what the thread stores as
    // the oldest.
    EXPECT_EQ(info.oldestTime, 0u);
    // The folder had no cache info before, so the deadline written is the time of Initialize plus
    // the default delay.
    EXPECT_GT(info.expirationTime, static_cast<uint64_t>(std::time(nullptr)));
}

TEST_F(Caching, ManagerStartUpDeletesExpiredCachesAndKeepsOnesExpiringAfter2038)
{
    for (const char* name : {"Old", "Far", "Acme_Demo"})
        ASSERT_TRUE(CreateDirectoryWithParents((m_Root + "/" + name).c_str()));
    // An expiration 1000 seconds after the start of 1970 has long passed. "Acme_Demo" gets the
    // same value below, so only the renewal in CreateCache sets the two apart.
    ASSERT_GT(WriteCacheInfoFile((m_Root + "/Old").c_str(), 1000, 0), 0u);
    // Read as 32 bits this would wrap into the past and the cache would go.
    ASSERT_GT(WriteCacheInfoFile((m_Root + "/Far").c_str(), 4102444800ull, 0), 0u);
    ASSERT_GT(WriteCacheInfoFile((m_Root + "/Acme_Demo").c_str(), 1000, 0), 0u);
    ASSERT_TRUE(CreateDirectoryWithParents((m_Root + "/Temp/stale").c_str()));

    // The first call creates the manager and runs its start-up cleaning, so the folders have to be
    // in place before this line.
    CachingManager& manager = GetCachingManager();
    EXPECT_FALSE(Exists(m_Root + "/Old"));
    EXPECT_TRUE(Exists(m_Root + "/Far"));
    // The default cache's info is refreshed before expired caches are looked for.
    EXPECT_TRUE(Exists(m_Root + "/Acme_Demo"));
    EXPECT_FALSE(Exists(m_Root + "/Temp/stale"));
    EXPECT_TRUE(manager.GetEnabled());
    EXPECT_TRUE(manager.GetCompressionEnabled());
    ASSERT_NE(manager.GetActiveCache(), nullptr);
    // The name comes from the company and product that SetUp supplies.
    EXPECT_EQ(manager.GetActiveCache()->GetName(), "Acme_Demo");
    EXPECT_EQ(manager.GetMaximumDiskSpace(), 0x7FFFFFFFFFFFFFFFull);
}

TEST_F(Caching, FreeSpaceEvictsTheOldestItemsNobodyHolds)
{
    const std::string oldest = MakeItem("Acme_Demo", "i1", DaysAgo(5), 100);
    const std::string heldElsewhere = MakeItem("Acme_Demo", "i2", DaysAgo(4), 100);
    const std::string heldHere = MakeItem("Acme_Demo", "i3", DaysAgo(3), 100);
    const std::string newer = MakeItem("Acme_Demo", "i4", DaysAgo(2), 100);
    const std::string newest = MakeItem("Acme_Demo", "i5", DaysAgo(1), 100);
    Cache cache;
    ASSERT_TRUE(cache.Initialize("Acme_Demo", true));
    ASSERT_TRUE(WaitReady(cache));
    const uint64_t itemSize = cache.GetEntries()[0].size;
    // With the maximum equal to the bytes used, no room is left, so whatever becomes free below
    // comes from eviction.
    cache.SetMaximumDiskSpace(cache.GetBytesUsed());
    EXPECT_EQ(cache.GetFreeSpace(), 0u);

    LockHolder other(heldElsewhere + "/__lock");
    ASSERT_TRUE(other.Held());
    cache.LockFolder(heldHere.c_str());
    EXPECT_TRUE(cache.IsLockedByThisProcess(heldHere.c_str()));

    // Two items' room: the oldest, then past both held ones to the next.
    EXPECT_TRUE(cache.FreeSpace(static_cast<uint32_t>(2 * itemSize)));
    EXPECT_FALSE(Exists(oldest));
    EXPECT_TRUE(Exists(heldElsewhere));
    EXPECT_TRUE(Exists(heldHere));
    EXPECT_FALSE(Exists(newer));
    EXPECT_TRUE(Exists(newest));
    EXPECT_EQ(cache.GetEntries().size(), 3u);

    // More than can ever be freed: the held ones still stay.
    EXPECT_FALSE(cache.FreeSpaceWithinLimit(static_cast<uint32_t>(10 * itemSize)));
    EXPECT_TRUE(Exists(heldElsewhere));
    EXPECT_TRUE(Exists(heldHere));
    EXPECT_FALSE(Exists(newest));
    cache.UnlockFolder(heldHere.c_str());
    // UnlockFolder deletes the "__lock" file as well as closing it.
    EXPECT_FALSE(Exists(heldHere + "/__lock"));
}

TEST_F(Caching, CleanCacheRefusesWhileThisProcessHoldsAnItem)
{
    const std::string item = MakeItem("Acme_Demo", "i1", DaysAgo(1), 10);
    Cache cache;
    ASSERT_TRUE(cache.Initialize("Acme_Demo", true));
    ASSERT_TRUE(WaitReady(cache));
    cache.LockFolder(item.c_str());
    // Refused because the cache itself still has the lock in its map; the files and the index stay
    // untouched.
    EXPECT_FALSE(cache.CleanCache());
    EXPECT_TRUE(Exists(item));
    cache.UnlockFolder(item.c_str());
    EXPECT_TRUE(cache.CleanCache());
    EXPECT_FALSE(Exists(m_Root + "/Acme_Demo"));
    // After a successful clean the object lives on with an empty index, matching the deleted
    // folder.
    EXPECT_EQ(cache.GetBytesUsed(), 0u);
    EXPECT_TRUE(cache.GetEntries().empty());
}

TEST_F(Caching, CleanTempFolderKeepsOnlyWhatAnotherProcessHolds)
{
    // Three folders and one file cover the cases: "held" has a lock file another process holds,
    // "free" has none, "unlocked" has one nobody holds, and "loose" is not a folder at all.
    for (const char* name : {"held", "free", "unlocked"})
        ASSERT_TRUE(CreateDirectoryWithParents((m_Root + "/Temp/" + name).c_str()));
    ASSERT_TRUE(WriteBytesToFile("x", 1, (m_Root + "/Temp/unlocked/__lock").c_str()));
    ASSERT_TRUE(WriteBytesToFile("x", 1, (m_Root + "/Temp/loose").c_str()));
    LockHolder other(m_Root + "/Temp/held/__lock");
    ASSERT_TRUE(other.Held());
    CleanTempFolder();
    EXPECT_TRUE(Exists(m_Root + "/Temp/held"));
    EXPECT_FALSE(Exists(m_Root + "/Temp/free"));
    EXPECT_FALSE(Exists(m_Root + "/Temp/unlocked"));
    EXPECT_FALSE(Exists(m_Root + "/Temp/loose"));
}

TEST_F(Caching, CacheNamesFromScriptsMustBeOneFolderName)
{
    ASSERT_TRUE(CreateDirectoryWithParents((m_Root + "/Keep").c_str()));
    // Stands next to the base folder, outside the cache root, to show that the refused names
    // delete nothing beyond the root.
    ASSERT_TRUE(CreateDirectoryWithParents(PathIn("outside").c_str()));
    CachingManager& manager = GetCachingManager();
    for (const char* name : {"..", ".", "../../..", "Keep/..", "a\\b", "/tmp"})
    {
        LogCapture log;
        EXPECT_FALSE(CleanNamedCache(name)) << name;
        EXPECT_FALSE(manager.CreateCache(name, 100)) << name;
        EXPECT_TRUE(log.Contains("is not a folder name")) << name;
    }
    // The length of 8 keeps the NUL inside the name. Read as a C string it would be just "Keep",
    // and that existing folder would be deleted.
    EXPECT_FALSE(CleanNamedCache(core::string("Keep\0/..", 8)));
    EXPECT_TRUE(Exists(m_Root + "/Keep"));
    EXPECT_TRUE(Exists(PathIn("outside")));
    // CreateCache checks the name before it destroys the active cache, so the refused calls in the
    // loop leave it in place.
    EXPECT_EQ(manager.GetActiveCache()->GetName(), "Acme_Demo");

    EXPECT_TRUE(CleanNamedCache("Keep"));
    EXPECT_FALSE(Exists(m_Root + "/Keep"));
    // A cache that does not exist counts as cleaned.
    EXPECT_TRUE(CleanNamedCache("Missing"));
    // The empty name is the whole root; without a root nothing is touched.
    EXPECT_TRUE(CleanNamedCache(""));
    EXPECT_FALSE(Exists(m_Root));
    g_Base = "";
    EXPECT_FALSE(CleanNamedCache(""));
    EXPECT_TRUE(Exists(PathIn("outside")));
}

TEST_F(Caching, MovesAndTemporaryFoldersReportTheirFailures)
{
    ASSERT_TRUE(CreateDirectoryWithParents(PathIn("from").c_str()));
    ASSERT_TRUE(CreateDirectoryWithParents(PathIn("to").c_str()));
    {
        LogCapture log;
        EXPECT_FALSE(MoveCacheFolder(PathIn("from").c_str(), PathIn("to").c_str()));
        EXPECT_TRUE(log.Contains("Unable to move cache folder '" + PathIn("from") + "' to '" + PathIn("to") +
                                 "': destination exists"));
    }
    {
        LogCapture log;
        // The source does not exist, so the move itself fails. The test checks the message up to
        // the error code and leaves the number open.
        EXPECT_FALSE(MoveCacheFolder(PathIn("missing").c_str(), PathIn("new").c_str()));
        EXPECT_TRUE(log.Contains("Unable to move cache folder '" + PathIn("missing") + "' to '" + PathIn("new") +
                                 "': error code - "));
    }
    EXPECT_TRUE(MoveCacheFolder(PathIn("from").c_str(), PathIn("moved").c_str()));
    EXPECT_TRUE(Exists(PathIn("moved")));
    EXPECT_FALSE(Exists(PathIn("from")));

    const core::string temp = GetTempCachePath();
    // The new folder lies directly inside "Temp", which this call also had to create.
    EXPECT_EQ(GetParentPath(temp), (m_Root + "/Temp").c_str());
    EXPECT_TRUE(DirectoryExists(temp));
    ASSERT_TRUE(CleanNamedCache(""));
    ASSERT_TRUE(CreateDirectoryWithParents(m_Root.c_str()));
    // A plain file now has the name "Temp", so the folder cannot be made and GetTempCachePath has
    // to report it.
    ASSERT_TRUE(WriteBytesToFile("x", 1, (m_Root + "/Temp").c_str()));
    LogCapture log;
    EXPECT_EQ(GetTempCachePath(), "");
    EXPECT_TRUE(log.Contains("Failed to get Caching Temp directory!"));
}

TEST_F(Caching, ScriptCallsAnswerFromTheActiveCache)
{
    Hash128 hash;
    const core::string url = "http://h/x/bundle.data?v=2";
    const std::string name = Cache::GenerateCacheName(url, hash).c_str();
    // Named by the hash of the URL, as the script calls will look it up. At 3 days it is older
    // than "zzzz" at 2 days, so it starts at the front of the index.
    const std::string item = MakeItem("Acme_Demo", name, DaysAgo(3), 10);
    const std::string other = MakeItem("Acme_Demo", "zzzz", DaysAgo(2), 10);
    CachingManager& manager = GetCachingManager();
    ASSERT_TRUE(WaitReady(*manager.GetActiveCache()));
    EXPECT_EQ(manager.GetActiveCache()->GetEntries().front().path, item.c_str());

    EXPECT_TRUE(Caching_IsVersionCached(url, hash));
    EXPECT_TRUE(Caching_MarkAsUsed(url, hash));
    int32_t time = 0;
    std::vector<core::string> files;
    ASSERT_TRUE(ReadCachedFileInfo(item.c_str(), time, files));
    // DaysAgo(0) is the current time; the 5 seconds allow for the time that passes between the
    // call and this check.
    EXPECT_GE(time, DaysAgo(0) - 5);
    EXPECT_EQ(files, std::vector<core::string>{"__data"});
    // The new last use moves the item from the front of the index to the back, behind "zzzz".
    EXPECT_EQ(manager.GetActiveCache()->GetEntries().back().path, item.c_str());

    // Cuts the info down to one line, which makes it unreadable. The folder and its data are still
    // there, yet the item no longer counts as cached and cannot be marked.
    ASSERT_TRUE(WriteBytesToFile("1\n", 2, (item + "/__info").c_str()));
    EXPECT_FALSE(Caching_IsVersionCached(url, hash));
    EXPECT_FALSE(Caching_MarkAsUsed(url, hash));

    // These two calls answer false and -1 although the item's folder exists, and the checks below
    // show that neither item was deleted.
    EXPECT_FALSE(Caching_DeleteFromCache(url, hash));
    EXPECT_EQ(Caching_GetVersionFromCache(url), -1);
    EXPECT_TRUE(Exists(item));
    EXPECT_TRUE(Exists(other));

    EXPECT_EQ(Caching_Get_SpaceOccupied(), manager.GetSpaceUsed());
    Caching_Set_MaximumAvailableDiskSpace(1000);
    EXPECT_EQ(Caching_Get_MaximumAvailableDiskSpace(), 1000u);
    Caching_Set_ExpirationDelay(99);
    EXPECT_EQ(Caching_Get_ExpirationDelay(), 99);
    const std::vector<CacheIndexEntry> index = Caching_Get_Index();
    // "Acme_Demo" is the one cache folder under the root, so the list built here has a single
    // entry.
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].name, "Acme_Demo");
    EXPECT_TRUE(Caching_CleanCache());
    EXPECT_FALSE(Exists(item));
}
} // namespace
