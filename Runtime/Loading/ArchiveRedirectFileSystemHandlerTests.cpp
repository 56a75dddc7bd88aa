/*
 * Checks when the redirect mounts and unmounts itself, where it sends entries, and how its path
 * rules differ from those of the archive handler inside it. The fixture supplies two readers,
 * which the tests add to and remove from the one shared redirect. TearDown destroys that redirect,
 * so every test starts with a new, unmounted one.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/ArchiveFileSystemHandler.h"
#include "Runtime/Loading/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

namespace
{
class ArchiveRedirect : public FileSystemFixture
{
protected:
    // Builds two archives with the same node name and one byte of content, '0' or '1'. With the
    // mount name "bundle/" both readers give the key "bundle/node". The base set-up runs first
    // because the paths and files used here come from it.
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            const std::string path = PathIn("bundle" + std::to_string(i));
            const archivetest::Bytes bytes = archivetest::BuildArchive({{"node", {uint8_t('0' + i)}}});
            WriteFile("bundle" + std::to_string(i), std::string(bytes.begin(), bytes.end()));
            m_Readers[i] = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
            ASSERT_EQ(m_Readers[i]->InitializeFromPath(path.c_str(), 0), 0);
            m_Readers[i]->SetMountName("bundle/");
        }
    }
    void TearDown() override
    {
        // The redirect must go before the readers, since its inner table points at their nodes.
        DestroyArchiveRedirectFileSystemHandler();
        for (ArchiveStorageReader* reader : m_Readers)
        {
            // A slot is still null when an assertion stopped SetUp before its reader was made;
            // TearDown runs in that case too.
            if (reader)
                reader->Release();
        }
        FileSystemFixture::TearDown();
    }
    ArchiveStorageReader* Reader(int i) { return m_Readers[i]; }

private:
    ArchiveStorageReader* m_Readers[2] = {};
};

TEST_F(ArchiveRedirect, IsMountedWhileStoragesAreAdded)
{
    ArchiveRedirectFileSystemHandler& redirect = GetArchiveRedirectFileSystemHandler();
    EXPECT_EQ(&GetArchiveRedirectFileSystemHandler(), &redirect);
    EXPECT_STREQ(redirect.GetName(), "ArchiveRedirect");
    EXPECT_FALSE(redirect.IsMounted());
    // An unmounted redirect is not asked, so its paths fall to the default handler.
    EXPECT_EQ(Fs().FindHandler("archive:/bundle/node"), Fs().GetDefaultHandler());

    EXPECT_TRUE(redirect.AddStorage(Reader(0)));
    EXPECT_TRUE(redirect.AddStorage(Reader(1)));
    EXPECT_TRUE(Fs().IsMounted(&redirect));
    EXPECT_EQ(Fs().FindHandler("archive:/bundle/node"), &redirect);
    EXPECT_EQ(Fs().FindHandler("/tmp/node"), Fs().GetDefaultHandler());

    // Entries never stay with the redirect: they go to the inner archive handler.
    FileEntry node("archive:/bundle/node");
    ASSERT_NE(redirect.GetInnerHandler(), nullptr);
    EXPECT_EQ(node.GetHandler(), redirect.GetInnerHandler());
    EXPECT_STREQ(node.GetHandler()->GetName(), "Archive");
    // The redirect passes on "archive:/", and the inner handler drops the one trailing '/'.
    EXPECT_EQ(redirect.GetInnerHandler()->GetPrefix(), "archive:");

    // Mounting follows the storages, not the nodes. Removing the first reader takes the shared key
    // "bundle/node" out of the table, yet the redirect stays mounted because the second reader is
    // still listed.
    redirect.RemoveStorage(Reader(0));
    EXPECT_TRUE(Fs().IsMounted(&redirect));
    redirect.RemoveStorage(Reader(1));
    EXPECT_FALSE(Fs().IsMounted(&redirect));
    EXPECT_FALSE(redirect.IsMounted());
    redirect.AddStorage(Reader(0)); // a later bundle mounts it again
    EXPECT_TRUE(Fs().IsMounted(&redirect));
}

TEST_F(ArchiveRedirect, WithoutAnInnerHandlerEntriesGoToTheLocalDisk)
{
    // Nothing has been added to this new redirect, so it has no inner handler to pass the entry
    // to.
    ArchiveRedirectFileSystemHandler& redirect = GetArchiveRedirectFileSystemHandler();
    FileEntry entry;
    redirect.Resolve(entry);
    EXPECT_EQ(entry.GetHandler(), Fs().GetLocalHandler());
}

TEST_F(ArchiveRedirect, PathsAndUnsupportedOperations)
{
    ArchiveRedirectFileSystemHandler& redirect = GetArchiveRedirectFileSystemHandler();
    EXPECT_TRUE(redirect.CanHandlePath("archive:/a"));
    // The prefix counts at the start of the path alone; the archive handler, tested last, also
    // accepts it further in.
    EXPECT_FALSE(redirect.CanHandlePath("/archive:/a"));
    EXPECT_TRUE(redirect.IsAbsolutePath("archive:/a"));
    EXPECT_EQ(redirect.ToAbsolutePath("archive:/a"), "archive:/a");
    EXPECT_EQ(redirect.ToAbsolutePath("a/b"), "archive:/a/b");

    FileEntry entry;
    // Passes when the call answered false and left the "not supported" error. It then clears the
    // error, so the next call has to set it again and cannot pass on an old one.
    auto unsupported = [&](bool answer)
    {
        const bool ok = !answer && entry.GetError() == kFileErrorNotSupported;
        entry.SetError(kFileErrorNone);
        return ok;
    };
    FileEntry other;
    EXPECT_TRUE(unsupported(redirect.IsHidden(entry)));
    EXPECT_TRUE(unsupported(redirect.IsSymLink(entry)));
    // This call returns a time, so 0 is turned into the false that the helper expects.
    EXPECT_TRUE(unsupported(redirect.GetLastModified(entry) != 0));
    EXPECT_TRUE(unsupported(redirect.IsLocked(entry)));
    EXPECT_TRUE(unsupported(redirect.GetCanonicalPath(entry, &other)));
    EXPECT_TRUE(unsupported(redirect.ReopenFile(entry, kFileWrite)));
    EXPECT_TRUE(unsupported(redirect.Copy(entry, &other)));
    EXPECT_TRUE(unsupported(redirect.Move(entry, &other)));
    EXPECT_TRUE(unsupported(redirect.ExistsForRead(entry, false)));
    EXPECT_TRUE(unsupported(redirect.Touch(entry)));
    // Everything else is a plain refusal that leaves the entry alone.
    EXPECT_FALSE(redirect.Exists(entry));
    EXPECT_FALSE(redirect.Open(entry, kFileRead, 0));
    // The helper cleared the error after the last unsupported call, so a clear error here means
    // that these refusals did not set one.
    EXPECT_EQ(entry.GetError(), kFileErrorNone);
}

TEST_F(ArchiveRedirect, ArchiveHandlerClaimsPathsAroundItsPrefix)
{
    ArchiveFileSystemHandler archive("/game/Data/");
    EXPECT_EQ(archive.GetPrefix(), "/game/Data");
    // The prefix in the middle is enough to claim the path, but not to make it absolute.
    EXPECT_TRUE(archive.CanHandlePath("x/game/Data/level0"));
    EXPECT_FALSE(archive.IsAbsolutePath("x/game/Data/level0"));
    EXPECT_TRUE(archive.IsAbsolutePath("/game/Data/level0"));
    EXPECT_EQ(archive.ToAbsolutePath("level0"), "/game/Data/level0");
    LogCapture log;
    // The test does not create this file, so the mount fails at opening it, before any header is
    // read.
    EXPECT_FALSE(archive.Mount("/game/Data/data.nimbo3d", ""));
    EXPECT_TRUE(log.Contains("Unable to open archive file: /game/Data/data.nimbo3d"));
}
} // namespace
