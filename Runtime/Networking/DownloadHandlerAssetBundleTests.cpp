#include "Runtime/Networking/DownloadHandlerAssetBundle.h"
#include "Runtime/Networking/WWW.h"

#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/Cache/CachingManager.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Player/AssetBundleUnloading.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
TEST(RemoveURLUserInfoTest, OnlyTheAuthoritysUserInformationGoes)
{
    const struct
    {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://user:secret@host.example/b.bundle", "http://host.example/b.bundle"},
        {"https://user@host:8080", "https://host:8080"},
        {"ftp://a:b@c@host/p?q=x@y#f@g", "ftp://host/p?q=x@y#f@g"},
        {"https://host.example/path@version/b", "https://host.example/path@version/b"},
        {"file:///tmp/a@b.bundle", "file:///tmp/a@b.bundle"},
        {"host/b.bundle", "host/b.bundle"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveURLUserInfo(c.url), c.expected) << c.url;
}

// A download that delivers its bytes in chunks, as the receive thread does.
void Deliver(DownloadHandlerAssetBundle& handler, const std::vector<uint8_t>& bytes, size_t chunk)
{
    for (size_t offset = 0; offset < bytes.size(); offset += chunk)
        if (!handler.ReceiveData(bytes.data() + offset,
                                 static_cast<uint32_t>(std::min(chunk, bytes.size() - offset))))
            break;
    handler.OnCompleteContent();
}

class DownloadHandlerAssetBundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        m_PreviousFs = GetFileSystem();
        m_Fs = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(m_Fs);
        CreateAsyncReadManager();
        m_PreviousManager = SetPersistentManager(nullptr);
        CreatePersistentManager("/tmp");
    }
    void TearDown() override
    {
        // The first memory conversion asked the caching manager whether to compress.
        DestroyCachingManager();
        DestroyPersistentManager();
        SetPersistentManager(m_PreviousManager);
        DestroyAsyncReadManager();
        DestroyArchiveRedirectFileSystemHandler();
        SetFileSystem(m_PreviousFs);
        NIMBO_DELETE(m_Fs, kMemFile);
    }

    static std::vector<uint8_t> BundleContainer()
    {
        auto* bundle = static_cast<AssetBundle*>(
            Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        auto* asset = static_cast<PreloadData*>(
            Object::Produce(TypeOf<PreloadData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Large enough to arrive in many chunks.
        asset->m_Dependencies.assign(4000, core::string("dependency"));
        bundle->m_AssetBundleName.assign("downloaded", kMemString);
        bundle->m_Container.emplace("assets/a.asset", AssetInfo{0, 0, PPtr<Object>(asset)});
        SerializedFileBuilder file;
        file.AddObject(1, *bundle);
        file.AddObject(2, *asset);
        const std::vector<uint8_t> bytes = file.Build();
        DeleteObjectLocked(bundle);
        DeleteObjectLocked(asset);
        archivetest::Options stored;
        stored.blockType = kCompressionNone;
        return archivetest::BuildArchive({{"CAB-download", bytes}}, stored);
    }

    FileSystem* m_PreviousFs = nullptr;
    FileSystem* m_Fs = nullptr;
    PersistentManager* m_PreviousManager = nullptr;
};

TEST_F(DownloadHandlerAssetBundleTest, ABundleArrivingInChunksLoadsWhenAskedFor)
{
    const std::vector<uint8_t> container = BundleContainer();
    ASSERT_GT(container.size(), 3 * 1000u);
    LogCapture log;
    DownloadHandlerAssetBundle handler("https://player:secret@cdn.example/downloaded.bundle", 0);
    EXPECT_EQ(handler.GetOperation()->GetName(), "https://cdn.example/downloaded.bundle");
    Deliver(handler, container, 1000);
    AssetBundle* bundle = handler.GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "downloaded");
    EXPECT_EQ(handler.GetAssetBundle(), bundle);
    EXPECT_EQ(bundle->GetTargetFolder().substr(0, 5), "mem:/");
    EXPECT_EQ(log.Count(), 0u);
    UnloadAssetBundleFiles(bundle, true);
}

TEST_F(DownloadHandlerAssetBundleTest, FailedDownloadsAreLoggedWithoutTheUserInformation)
{
    std::vector<uint8_t> container = BundleContainer();
    {
        LogCapture log;
        DownloadHandlerAssetBundle handler("https://player:secret@cdn.example/b", 0);
        handler.OnCompleteContent();
        EXPECT_EQ(handler.GetAssetBundle(), nullptr);
        EXPECT_EQ(log.CountContaining("Asset Bundle download is complete, but no data have been received"), 1u);
    }
    LogCapture log;
    {
        // A wrong CRC: the conversion's end fails and the message names the bundle.
        DownloadHandlerAssetBundle handler("https://player:secret@cdn.example/b", 0x1234);
        Deliver(handler, container, 4096);
        EXPECT_EQ(handler.GetAssetBundle(), nullptr);
        EXPECT_EQ(handler.GetOperation()->GetResult(), kAssetBundleLoadCrcMismatch);
    }
    EXPECT_EQ(log.CountContaining("Error while downloading Asset Bundle: CRC Mismatch. Provided 1234"), 1u);
    EXPECT_EQ(log.CountContaining("Error while getting Asset Bundle: CRC Mismatch"), 1u);
    for (const LogCapture::Entry& entry : log.Entries())
    {
        EXPECT_NE(entry.text.find("'https://cdn.example/b'"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("secret"), std::string::npos) << entry.text;
    }
}

// A download that has received its bytes in chunks into a bundle stream.
class FakeDownload : public WWW
{
public:
    explicit FakeDownload(const char* url) : m_URL(url), m_Stream(new AssetBundleStreamCreateOperation(url))
    {
        m_Stream->SetThreadedConversion(true);
    }
    ~FakeDownload() override
    {
        if (!m_AssetBundleTaken)
            m_Stream->Release();
        m_Stream->Release();
    }
    void Receive(const std::vector<uint8_t>& bytes, size_t chunk)
    {
        for (size_t offset = 0; offset < bytes.size(); offset += chunk)
            m_Stream->FeedData(bytes.data() + offset, static_cast<uint32_t>(std::min(chunk, bytes.size() - offset)));
        m_Stream->FinishConversion();
        m_Done = true;
    }

    bool IsDone() const override { return m_Done; }
    core::string GetError() const override { return m_Error; }
    const core::string& GetURL() const override { return m_URL; }
    AssetBundleStreamCreateOperation* GetBundleStream() const override { return m_Stream; }

    core::string m_Error;

private:
    core::string m_URL;
    AssetBundleStreamCreateOperation* m_Stream;
    bool m_Done = false;
};

TEST_F(DownloadHandlerAssetBundleTest, ADownloadsBundleIsTakenOnlyOnceItIsUsable)
{
    LogCapture log;
    FakeDownload running("https://cdn.example/b");
    EXPECT_EQ(GetAssetBundleFromWWW(running), nullptr);
    EXPECT_EQ(log.CountContaining("which has not completed the download yet"), 1u);
    FakeDownload failed("https://cdn.example/b");
    failed.m_Error = "404 Not Found";
    EXPECT_EQ(GetAssetBundleFromWWW(failed), nullptr);
    EXPECT_EQ(log.CountContaining("had the following error when downloading.\n404 Not Found"), 1u);
    EXPECT_TRUE(FakeDownload("file:///tmp/b").CheckDownloadUsable());

    FakeDownload done("https://cdn.example/b");
    done.Receive(BundleContainer(), 777);
    AssetBundle* bundle = GetAssetBundleFromWWW(done);
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "downloaded");
    EXPECT_EQ(GetAssetBundleFromWWW(done), bundle);
    EXPECT_EQ(log.Count(), 2u);
    UnloadAssetBundleFiles(bundle, true);
}
} // namespace
