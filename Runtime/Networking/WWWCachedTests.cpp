// Bundles fetched through the bundle cache, the way a player fetches them: a download (over a
// transport double that replays the bytes of bundles our writer made, in chunks, on the
// download's own thread) feeds a cache job that writes the item; later loads open the item.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Networking/WWW.h"
#include "Runtime/Networking/WWWCached.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/Cache/CacheDownloadJob.h"
#include "Runtime/Loading/Cache/CachedFileInfo.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/PlayerFolders.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Player/AssetBundleUnloading.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using Bytes = std::vector<uint8_t>;

std::string g_Base;

// Serves each URL's bytes in chunks; a reply may stop with an error after some bytes, or wait
// after its first chunk until the test lets it go on.
class ReplayTransport : public WWWTransport
{
public:
    struct Reply
    {
        Bytes body;
        size_t chunk = 3000;
        bool sendLength = false;
        size_t failAfter = SIZE_MAX;
        std::string error = "connection reset";
        bool holdAfterFirstChunk = false;
    };

    void Perform(const WWWRequest& request, WWWTransportSink& sink) override
    {
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request.url.c_str());
            auto it = m_Replies.find(request.url.c_str());
            if (it == m_Replies.end())
            {
                sink.OnError("404 Not Found");
                return;
            }
            reply = it->second;
        }
        if (reply.sendLength)
            sink.OnContentLength(reply.body.size());
        for (size_t offset = 0; offset < reply.body.size(); offset += reply.chunk)
        {
            if (offset >= reply.failAfter)
            {
                sink.OnError(reply.error.c_str());
                return;
            }
            if (!sink.OnData(reply.body.data() + offset, std::min(reply.chunk, reply.body.size() - offset)))
                return;
            if (offset == 0 && reply.holdAfterFirstChunk)
            {
                m_Holding = true;
                for (int i = 0; i < 10000 && !m_Release.load() && !sink.IsAborted(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    void Serve(const std::string& url, const Reply& reply)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Replies[url] = reply;
    }
    size_t RequestCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests.size();
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    bool WaitUntilHolding()
    {
        for (int i = 0; i < 10000 && !m_Holding.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_Holding.load();
    }
    void LetGo() { m_Release = true; }

private:
    std::mutex m_Mutex;
    std::map<std::string, Reply> m_Replies;
    std::vector<std::string> m_Requests;
    std::atomic<bool> m_Holding{false};
    std::atomic<bool> m_Release{false};
};

// The local disk with faults on the paths a test names.
class FaultyDiskHandler : public LocalFileSystemHandler
{
public:
    std::function<bool(const std::string&)> refuseDelete;
    std::function<bool(const std::string&)> refuseMove;
    std::function<bool(const std::string&)> refuseWrite;

    bool Delete(FileEntry& entry, bool recursive) override
    {
        if (refuseDelete && refuseDelete(entry.GetPath()))
        {
            entry.SetError(kFileErrorAccessDenied);
            return false;
        }
        return LocalFileSystemHandler::Delete(entry, recursive);
    }
    bool Move(FileEntry& entry, FileEntry* destination) override
    {
        if (refuseMove && refuseMove(destination->GetPath()))
        {
            entry.SetError(kFileErrorAccessDenied);
            return false;
        }
        return LocalFileSystemHandler::Move(entry, destination);
    }
    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override
    {
        if (mode != kFileRead && refuseWrite && refuseWrite(entry.GetPath()))
        {
            entry.SetError(kFileErrorAccessDenied);
            return false;
        }
        return LocalFileSystemHandler::Open(entry, mode, flags);
    }
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

uint32_t DataCRC(const Bytes& bytes)
{
    return CRC32Finalize(CRC32Update(0xFFFFFFFFu, bytes.data(), bytes.size()));
}

Bytes ReadFile(const std::string& path)
{
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t buffer[65536];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(file);
    return bytes;
}

// Whether another process can take the file's lock (it cannot while we hold the item).
bool OtherProcessCanLock(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CachingDownload : public ::testing::Test
{
public:
    static constexpr const char* kURL = "https://player:secret@cdn.example/bundles/heroes.bundle?v=1";
    static constexpr const char* kShownURL = "https://cdn.example/bundles/heroes.bundle?v=1";

protected:

    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        std::string pattern = TemporaryPath("nimbo-wwwcached-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        g_Base = m_Folder + "/base";
        m_PreviousFs = GetFileSystem();
        m_Disk = NIMBO_NEW(FaultyDiskHandler, kMemFile);
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, m_Disk);
        SetFileSystem(m_Fs);
        CreateAsyncReadManager();
        m_PreviousManager = SetPersistentManager(nullptr);
        CreatePersistentManager(m_Folder.c_str());
        PlayerFolderServices services;
        services.getCompanyName = [] { return core::string("Acme"); };
        services.getProductName = [] { return core::string("Demo"); };
        services.getPersistentBaseFolder = [] { return core::string(g_Base.c_str()); };
        services.generateHash = &GenerateHash;
        m_PreviousServices = SetPlayerFolderServices(services);
        DestroyCachingManager();
        ASSERT_TRUE(WaitReady());
        m_PreviousTransport = SetWWWTransport(&m_Transport);
        for (int i = 0; i < 16; ++i)
            m_Hash.bytes[i] = static_cast<uint8_t>(0x11 * i + 1);
    }
    void TearDown() override
    {
        SetWWWTransport(m_PreviousTransport);
        DestroyCacheDownloadJobs();
        GetPreloadManager().WaitForAll();
        DestroyCachingManager();
        SetPlayerFolderServices(m_PreviousServices);
        DestroyPersistentManager();
        SetPersistentManager(m_PreviousManager);
        DestroyAsyncReadManager();
        DestroyArchiveRedirectFileSystemHandler();
        m_Disk->refuseDelete = nullptr;
        m_Fs->Delete(m_Folder.c_str(), true);
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }

    static bool WaitReady()
    {
        Cache* cache = GetCachingManager().GetActiveCache();
        for (int i = 0; cache != nullptr && i < 2000 && !cache->IsReady(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return cache != nullptr && cache->IsReady();
    }

    // The serialized file of a bundle named "heroes" with one asset of about the given size.
    static Bytes BundleFile(size_t dependencies = 4000)
    {
        auto* bundle = static_cast<AssetBundle*>(
            Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        auto* asset = static_cast<PreloadData*>(
            Object::Produce(TypeOf<PreloadData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        for (size_t i = 0; i < dependencies; ++i)
            asset->m_Dependencies.push_back(core::string(Format("dependency-%zu", i).c_str()));
        bundle->m_AssetBundleName.assign("heroes", kMemString);
        bundle->m_Container.emplace("assets/a.asset", AssetInfo{0, 0, PPtr<Object>(asset)});
        SerializedFileBuilder file;
        file.AddObject(1, *bundle);
        file.AddObject(2, *asset);
        Bytes bytes = file.Build();
        DeleteObjectLocked(bundle);
        DeleteObjectLocked(asset);
        return bytes;
    }
    static Bytes Container(const Bytes& file, int blockType = kCompressionLz4, bool streamed = false,
                           const char* node = "CAB-heroes")
    {
        archivetest::Options options;
        options.blockType = blockType;
        options.streamed = streamed;
        return archivetest::BuildArchive({{node, file}}, options);
    }

    std::string ItemFolder(const char* url = kURL) const
    {
        Cache* cache = GetCachingManager().GetActiveCache();
        return cache->GetCachePath(Cache::GenerateCacheName(url, m_Hash), false).c_str();
    }
    std::string TempFolder() const { return g_Base + "/Nimbo/Tumbrix/Cache/Temp"; }
    size_t TempChildren() const
    {
        FileEnumerationList list(kMemFile);
        m_Fs->Enumerate(TempFolder().c_str(), list, false, 0);
        return list.size();
    }

    // A cached download of kURL, waited for; the caller releases it.
    WWWCached* Fetch(uint32_t crc = 0)
    {
        auto* www = new WWWCached(kURL, m_Hash, crc);
        www->WaitUntilDone();
        return www;
    }

    std::string m_Folder;
    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    FaultyDiskHandler* m_Disk = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
    PlayerFolderServices m_PreviousServices;
    WWWTransport* m_PreviousTransport = nullptr;
    ReplayTransport m_Transport;
    Hash128 m_Hash;
};

TEST_F(CachingDownload, WithCachingOffTheBundleIsDownloadedWithoutACacheOperation)
{
    GetCachingManager().SetEnabled(false);
    m_Transport.Serve(kURL, {Container(BundleFile())});
    testing::internal::CaptureStdout();
    auto* www = new WWWCached(kURL, m_Hash, 0);
    EXPECT_EQ(www->GetCacheOperation(), nullptr);
    www->WaitUntilDone();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("starting www download: ") + kShownURL + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    // The download itself goes to the URL as given.
    EXPECT_EQ(m_Transport.Requests(), std::vector<std::string>{kURL});
    EXPECT_EQ(www->GetCacheOperation(), nullptr);
    EXPECT_FALSE(www->IsCached());
    AssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "heroes");
    EXPECT_EQ(bundle->GetTargetFolder().substr(0, 5), "mem:/");
    EXPECT_FALSE(PathExists(ItemFolder().c_str()));
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachingDownload, APriorityIsKeptAndPassedToTheCacheOperationOrTheDownloadRunningNow)
{
    const Bytes file = BundleFile();
    for (const bool caching : {true, false})
    {
        GetCachingManager().SetEnabled(caching);
        m_Transport.Serve(kURL, {Container(file)});
        testing::internal::CaptureStdout();
        auto* www = new WWWCached(kURL, m_Hash, 0);
        ASSERT_EQ(www->GetCacheOperation() != nullptr, caching);
        ASSERT_EQ(www->GetDownload() != nullptr, !caching);
        www->SetPriority(4);
        EXPECT_EQ(www->GetPriority(), 4) << caching;
        if (caching)
            EXPECT_EQ(www->GetCacheOperation()->GetPriority(), 4);
        else
            EXPECT_EQ(www->GetDownload()->GetPriority(), 4);
        www->WaitUntilDone();
        testing::internal::GetCapturedStdout();
        AssetBundle* bundle = www->GetAssetBundle();
        ASSERT_NE(bundle, nullptr) << caching;
        UnloadAssetBundleFiles(bundle, true);
        www->Release();
    }
}

TEST_F(CachingDownload, AMissIsDownloadedIntoTheCacheAndTheNextLoadIsAHit)
{
    const Bytes file = BundleFile();
    m_Transport.Serve(kURL, {Container(file)});
    const int32_t before = static_cast<int32_t>(std::time(nullptr));
    testing::internal::CaptureStdout();
    WWWCached* first = Fetch(DataCRC(file));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("loading from cache: ") + kShownURL + "\n"), std::string::npos) << out;
    EXPECT_TRUE(first->HasTriedCache());
    EXPECT_EQ(first->GetError(), "");
    EXPECT_FLOAT_EQ(first->GetProgress(), 1.0f);
    AssetBundle* bundle = first->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "heroes");
    EXPECT_TRUE(bundle->IsTargetFolderInCache());

    const std::string item = ItemFolder();
    EXPECT_EQ(std::string(bundle->GetTargetFolder().c_str()), item);
    const Bytes info = ReadFile(item + "/__info");
    int32_t time = 0;
    std::vector<core::string> files;
    ASSERT_TRUE(ParseCachedFileInfo(reinterpret_cast<const char*>(info.data()), info.size(), time, files));
    EXPECT_EQ(std::string(info.begin(), info.end()), Format("-1\n%d\n1\n__data\n", time).c_str());
    EXPECT_GE(time, before);
    EXPECT_TRUE(PathExists((item + "/__lock").c_str()));
    EXPECT_FALSE(OtherProcessCanLock(item + "/__lock"));
    const std::vector<CachedFile> entries = GetCachingManager().GetActiveCache()->GetEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].path.c_str()), item);
    EXPECT_EQ(entries[0].size, info.size() + ReadFile(item + "/__data").size());
    EXPECT_EQ(TempChildren(), 0u);
    UnloadAssetBundleFiles(bundle, true);
    first->Release();
    EXPECT_EQ(m_Transport.RequestCount(), 1u);
    EXPECT_TRUE(OtherProcessCanLock(item + "/__lock") || !PathExists((item + "/__lock").c_str()));

    // Long unused: the hit writes its use anew.
    ASSERT_GT(WriteCachedFileInfo(item.c_str(), {"__data"}, before - 86400), 0u);
    testing::internal::CaptureStdout();
    WWWCached* second = Fetch(DataCRC(file));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("starting www download"), std::string::npos);
    EXPECT_EQ(m_Transport.RequestCount(), 1u);
    bundle = second->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_FALSE(second->HasTriedCache());
    ASSERT_TRUE(ReadCachedFileInfo(item.c_str(), time, files));
    EXPECT_GE(time, before);
    UnloadAssetBundleFiles(bundle, true);
    second->Release();
}

TEST_F(CachingDownload, ADamagedItemIsDeletedAndDownloadedAgain)
{
    const Bytes file = BundleFile();
    m_Transport.Serve(kURL, {Container(file)});
    WWWCached* first = Fetch(DataCRC(file));
    AssetBundle* bundle = first->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    UnloadAssetBundleFiles(bundle, true);
    first->Release();

    // One flipped byte in the last block's data.
    const std::string data = ItemFolder() + "/__data";
    Bytes bytes = ReadFile(data);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() - 10] ^= 0x5A;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), data.c_str()));

    LogCapture log;
    WWWCached* second = Fetch(DataCRC(file));
    EXPECT_EQ(m_Transport.RequestCount(), 2u);
    bundle = second->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->IsTargetFolderInCache());
    EXPECT_NE(ReadFile(data), bytes);
    UnloadAssetBundleFiles(bundle, true);
    second->Release();
}

TEST_F(CachingDownload, TheItemsDataIsCopiedOrReencodedAsTheCacheAsks)
{
    const Bytes file = BundleFile(20000);
    ASSERT_GT(file.size(), 3 * 131072u);
    const struct
    {
        int sourceType;
        bool compression;
        bool copied;
        int blockType;
    } cases[] = {
        {kCompressionLz4, true, true, kCompressionLz4},
        {kCompressionLzma, true, false, kCompressionLz4},
        {kCompressionLzma, false, false, kCompressionNone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << c.sourceType << " compression " << c.compression);
        GetCachingManager().SetCompressionEnabled(c.compression);
        const Bytes container = Container(file, c.sourceType);
        m_Transport.Serve(kURL, {container});
        WWWCached* www = Fetch();
        AssetBundle* bundle = www->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        const std::string data = ItemFolder() + "/__data";
        if (c.copied)
        {
            EXPECT_EQ(ReadFile(data), container);
        }
        ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        ASSERT_EQ(reader->InitializeFromPath(data.c_str(), 0), kArchiveReadOk);
        const auto& blocks = reader->GetBlocks().blocks;
        if (c.blockType == kCompressionNone)
        {
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].uncompressedSize, file.size());
        }
        else
            ASSERT_EQ(blocks.size(), (file.size() + 131071) / 131072);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(blocks[i].GetCompressionType(), c.blockType) << i;
            if (i + 1 < blocks.size())
            {
                EXPECT_EQ(blocks[i].uncompressedSize, 131072u) << i;
            }
        }
        reader->Release();
        UnloadAssetBundleFiles(bundle, true);
        www->Release();
        ASSERT_TRUE(GetCachingManager().GetActiveCache()->CleanCache());
    }
}

TEST_F(CachingDownload, EvictionMakesRoomAndWithoutRoomTheBundleLoadsFromMemory)
{
    const Bytes file = BundleFile();
    const Bytes container = Container(file);
    m_Transport.Serve(kURL, {container});
    Cache* cache = GetCachingManager().GetActiveCache();
    // An old item that nobody holds, filling the cache.
    const std::string old = std::string(cache->GetFolder().c_str()) + "/0123456789abcdef0123456789abcdef01234567";
    ASSERT_TRUE(CreateDirectoryWithParents(old.c_str()));
    ASSERT_GT(WriteCachedFileInfo(old.c_str(), {"__data"}, static_cast<int32_t>(std::time(nullptr)) - 1000), 0u);
    cache->AddToCache(old.c_str(), 1000000);
    cache->SetMaximumDiskSpace(1000000 + 100);

    WWWCached* www = Fetch();
    AssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->IsTargetFolderInCache());
    EXPECT_FALSE(PathExists(old.c_str()));
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
    ASSERT_TRUE(cache->CleanCache());

    // Nothing left to evict.
    cache->SetMaximumDiskSpace(16);
    LogCapture log;
    www = Fetch();
    bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(log.CountContaining("Not enough space in cache to write file."), 1u);
    EXPECT_EQ(bundle->GetTargetFolder().substr(0, 5), "mem:/");
    EXPECT_FALSE(www->IsCached());
    EXPECT_FALSE(PathExists(ItemFolder().c_str()));
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachingDownload, AnItemFolderThatCannotBeRemovedFallsBackToMemory)
{
    m_Transport.Serve(kURL, {Container(BundleFile())});
    const std::string item = ItemFolder();
    ASSERT_TRUE(CreateDirectoryWithParents(item.c_str()));
    m_Disk->refuseDelete = [item](const std::string& path) { return path == item; };
    LogCapture log;
    WWWCached* www = Fetch();
    AssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(log.CountContaining(Format("Couldn't remove existing cached file '%s'.", item.c_str()).c_str()), 1u);
    EXPECT_EQ(bundle->GetTargetFolder().substr(0, 5), "mem:/");
    EXPECT_EQ(m_Transport.RequestCount(), 1u);
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

// Feeds a job directly, as a download's thread does.
CacheDownloadJob* RunJob(const Bytes& container, uint32_t crc, bool useCache, const Hash128& hash,
                         bool last = true, size_t chunk = 5000)
{
    CacheDownloadJob* job = CacheDownloadJob::Create(CachingDownload::kURL, "heroes", hash, crc, useCache);
    for (size_t offset = 0; offset < container.size(); offset += chunk)
    {
        const size_t size = std::min(chunk, container.size() - offset);
        job->OnReceiveData(container.data() + offset, static_cast<uint32_t>(size),
                           last && offset + size == container.size());
    }
    return job;
}

TEST_F(CachingDownload, FailedCommitsAndWrongChecksumsLeaveNothingCommitted)
{
    const Bytes file = BundleFile();
    const Bytes container = Container(file);
    const std::string item = ItemFolder();
    const std::string temp = TempFolder();
    struct Case
    {
        const char* name;
        std::function<void()> fault;
        uint32_t crc;
        int result;
        std::string message;
    };
    const Case cases[] = {
        {"move",
         [&] { m_Disk->refuseMove = [item](const std::string& to) { return to == item; }; },
         0,
         kAssetBundleLoadCacheFailed,
         "Couldn't move cache data '" + temp + "/"},
        {"info",
         [&] {
             m_Disk->refuseWrite = [temp](const std::string& path)
             { return path.rfind(temp, 0) == 0 && EndsWith(path, "/__info"); };
         },
         0,
         kAssetBundleLoadCacheFailed,
         "Couldn't write cache header file when caching AssetBundle 'heroes'."},
        {"crc", [] {}, DataCRC(file) ^ 1, kAssetBundleLoadCrcMismatch,
         Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle 'heroes'",
                DataCRC(file) ^ 1, DataCRC(file))
             .c_str()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.fault();
        CacheDownloadJob* job = RunJob(container, c.crc, true, m_Hash);
        EXPECT_TRUE(job->IsDone());
        EXPECT_TRUE(job->IsFailed());
        EXPECT_FALSE(job->IsCached());
        EXPECT_EQ(job->GetOperation()->GetResult(), c.result);
        EXPECT_EQ(std::string(job->GetError().c_str()).rfind(c.message, 0), 0u) << job->GetError().c_str();
        if (c.result == kAssetBundleLoadCacheFailed && std::string(c.name) == "move")
        {
            EXPECT_TRUE(EndsWith(job->GetError().c_str(),
                                 "' into place '" + item + "' when caching AssetBundle 'heroes'."));
        }
        EXPECT_EQ(GetAssetBundle(job), 0);
        job->Release();
        EXPECT_FALSE(PathExists(item.c_str()));
        EXPECT_EQ(TempChildren(), 0u);
        EXPECT_EQ(GetCachingManager().GetActiveCache()->GetEntries().size(), 0u);
        m_Disk->refuseMove = nullptr;
        m_Disk->refuseWrite = nullptr;
    }

    // Through a cached download the failed job is repeated without the cache.
    m_Disk->refuseMove = [item](const std::string& to) { return to == item; };
    m_Transport.Serve(kURL, {container});
    LogCapture log;
    WWWCached* www = Fetch();
    AssetBundle* bundle = www->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(m_Transport.RequestCount(), 2u);
    EXPECT_EQ(bundle->GetTargetFolder().substr(0, 5), "mem:/");
    UnloadAssetBundleFiles(bundle, true);
    www->Release();
}

TEST_F(CachingDownload, JobsAreReferenceCountedIntegratedOnceAndHandOutOneBundle)
{
    const Bytes container = Container(BundleFile(20000));
    ReplayTransport::Reply reply{container};
    // More than one of the converter's incoming chunks, so that it reads the header meanwhile.
    reply.chunk = 40000;
    reply.holdAfterFirstChunk = true;
    m_Transport.Serve(kURL, reply);
    WWW* download = WWW::Create(kURL, nullptr, 0, WWWHeaders(), true, m_Hash, 0);
    ASSERT_TRUE(m_Transport.WaitUntilHolding());
    CacheDownloadJob* job = download->GetCacheJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetReferenceCount(), 2);
    EXPECT_EQ(job->GetReceivedBytes(), 40000u);
    EXPECT_EQ(GetCacheDownloadJobCount(), 1u);
    for (int i = 0; i < 5000 && job->GetArchiveSize() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(job->GetArchiveSize(), container.size());
    m_Transport.LetGo();
    download->WaitForDownloadThread();
    // Without a content length the buffer grew to the size the bundle's header states.
    EXPECT_EQ(static_cast<WWWDownload*>(download)->GetBufferCapacity(), container.size());
    EXPECT_EQ(job->GetReceivedBytes(), container.size());
    // The download's end integrated the job and the list let go of it.
    EXPECT_TRUE(job->IsIntegrated());
    EXPECT_TRUE(download->IsCached());
    EXPECT_EQ(job->GetReferenceCount(), 1);
    EXPECT_EQ(GetCacheDownloadJobCount(), 0u);
    AssetBundle* bundle = download->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    const InstanceID id = GetAssetBundle(job);
    EXPECT_EQ(id, bundle->GetInstanceID());
    EXPECT_EQ(job->GetOperation(), nullptr);
    EXPECT_EQ(GetAssetBundle(job), id);
    UnloadAssetBundleFiles(bundle, true);
    download->Release();

    // The frame hook integrates finished jobs only; a failed one is let go without integration.
    CacheDownloadJob* done = RunJob(container, 0, false, m_Hash);
    CacheDownloadJob* failed = RunJob(Bytes(container.begin(), container.begin() + 4000), 0, false, m_Hash, false);
    failed->OnDownloadEnded("connection reset");
    CacheDownloadJob* running = CacheDownloadJob::Create(kURL, "heroes", m_Hash, 0, false);
    for (CacheDownloadJob* j : {done, failed, running})
        j->AddRef();
    EXPECT_EQ(GetCacheDownloadJobCount(), 3u);
    FinishCacheDownloadJobs();
    EXPECT_EQ(GetCacheDownloadJobCount(), 1u);
    EXPECT_TRUE(done->IsIntegrated());
    EXPECT_FALSE(failed->IsIntegrated());
    EXPECT_TRUE(failed->IsFailed());
    EXPECT_EQ(failed->GetError(), "connection reset");
    EXPECT_FALSE(running->IsIntegrated());
    for (CacheDownloadJob* j : {done, failed, running})
        EXPECT_EQ(j->GetReferenceCount(), j == running ? 2 : 1);
    done->Release();
    failed->Release();
    running->Release();
    DestroyCacheDownloadJobs();
    EXPECT_EQ(GetCacheDownloadJobCount(), 0u);
}

TEST_F(CachingDownload, ADownloadThatEndsEarlyDoesNotLeaveItsJobWaiting)
{
    const Bytes container = Container(BundleFile());
    ReplayTransport::Reply reply{container};
    reply.failAfter = 6000;
    reply.sendLength = true;
    m_Transport.Serve(kURL, reply);
    WWW* failed = WWW::Create(kURL, nullptr, 0, WWWHeaders(), true, m_Hash, 0);
    failed->WaitForDownloadThread();
    EXPECT_TRUE(failed->IsDone());
    EXPECT_EQ(failed->GetError(), "connection reset");
    ASSERT_NE(failed->GetCacheJob(), nullptr);
    EXPECT_TRUE(failed->GetCacheJob()->IsFailed());
    EXPECT_FALSE(failed->IsCached());
    // A known content length sizes the buffer at once.
    EXPECT_EQ(static_cast<WWWDownload*>(failed)->GetBufferCapacity(), container.size());
    failed->Release();

    reply = ReplayTransport::Reply{container};
    reply.holdAfterFirstChunk = true;
    m_Transport.Serve(kURL, reply);
    WWW* aborted = WWW::Create(kURL, nullptr, 0, WWWHeaders(), true, m_Hash, 0);
    ASSERT_TRUE(m_Transport.WaitUntilHolding());
    aborted->Abort();
    aborted->WaitForDownloadThread();
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_FALSE(aborted->GetError().empty());
    EXPECT_TRUE(aborted->GetCacheJob()->IsFailed());
    aborted->Release();
    FinishCacheDownloadJobs();
    EXPECT_EQ(GetCacheDownloadJobCount(), 0u);
    EXPECT_EQ(TempChildren(), 0u);

    // Another thread waiting for a job is let go by the download's end.
    CacheDownloadJob* job = RunJob(Bytes(container.begin(), container.begin() + 3000), 0, true, m_Hash, false);
    std::thread waiter([job] { WaitForJob(job); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    job->OnDownloadEnded("aborted");
    waiter.join();
    EXPECT_TRUE(job->IsFailed());
    EXPECT_FALSE(job->IsIntegrated());
    job->Release();
}

TEST_F(CachingDownload, AMemoryFolderIsNamedByTheFirstNodeAsOneFolderName)
{
    const Bytes container = Container(BundleFile(10), kCompressionLzma, true, "dir/sub:name\\x");
    CacheDownloadJob* job = RunJob(container, 0, false, m_Hash);
    ASSERT_FALSE(job->IsFailed()) << job->GetError().c_str();
    const std::string folder = job->GetOperation()->GetTargetFolder().c_str();
    EXPECT_EQ(folder.rfind("mem:/dir_sub_name_x", 0), 0u) << folder;
    EXPECT_EQ(folder.find('/', 5), std::string::npos) << folder;
    job->Release();
}

TEST_F(CachingDownload, ACachedDownloadGivesOnlyItsBundle)
{
    LogCapture log;
    WWWCached* www = Fetch();
    // Nothing served: the cache misses, the download fails.
    EXPECT_EQ(www->GetError(), "404 Not Found");
    EXPECT_FLOAT_EQ(www->GetProgress(), 1.0f);
    EXPECT_FALSE(www->CheckDownloadUsable());
    EXPECT_EQ(log.CountContaining(
                  "You are trying to load data from a www stream which had the following error when downloading.\n"
                  "404 Not Found"),
              1u);
    EXPECT_EQ(www->GetData(), nullptr);
    EXPECT_EQ(www->GetSize(), 0u);
    EXPECT_EQ(www->GetText(), "");
    EXPECT_TRUE(www->GetBytes().empty());
    EXPECT_EQ(log.CountContaining("WWWCached data can only be accessed using the assetBundle property!"), 4u);
    EXPECT_EQ(www->GetAssetBundle(), nullptr);
    www->Release();
}
TEST_F(CachingDownload, AWrongChecksumEndsWithTheMismatchNamingTheURLWithoutItsSecret)
{
    const Bytes file = BundleFile();
    m_Transport.Serve(kURL, {Container(file)});
    LogCapture log;
    WWWCached* www = Fetch(DataCRC(file) ^ 1);
    // Cached first, then once more without the cache; neither commits anything.
    EXPECT_EQ(m_Transport.RequestCount(), 2u);
    const std::string error = www->GetError().c_str();
    EXPECT_EQ(error, Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                            DataCRC(file) ^ 1, DataCRC(file), kShownURL)
                         .c_str());
    EXPECT_EQ(www->GetAssetBundle(), nullptr);
    EXPECT_FALSE(PathExists(ItemFolder().c_str()));
    // The next frame lets go of the failed jobs, and their temporary folder with them.
    FinishCacheDownloadJobs();
    EXPECT_EQ(GetCacheDownloadJobCount(), 0u);
    EXPECT_EQ(TempChildren(), 0u);
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.text.find("secret"), std::string::npos) << entry.text;
    www->Release();
}

TEST_F(CachingDownload, CleaningUpUnloadsABundleNobodyTook)
{
    m_Transport.Serve(kURL, {Container(BundleFile())});
    WWWCached* first = Fetch();
    AssetBundle* bundle = first->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    UnloadAssetBundleFiles(bundle, true);
    first->Release();

    auto* hit = new WWWCached(kURL, m_Hash, 0);
    hit->WaitUntilDone();
    ASSERT_NE(hit->GetCacheOperation(), nullptr);
    const InstanceID id = hit->GetCacheOperation()->GetCreatedBundle();
    ASSERT_NE(id, 0);
    EXPECT_TRUE(GetCachingManager().GetActiveCache()->IsLockedByThisProcess(ItemFolder().c_str()));
    hit->Cleanup();
    EXPECT_EQ(InstanceIDToObject(id), nullptr);
    EXPECT_FALSE(GetCachingManager().GetActiveCache()->IsLockedByThisProcess(ItemFolder().c_str()));
    EXPECT_TRUE(hit->IsDone());
    hit->Release();
}
} // namespace
