/*
 * Checks how the virtual file system binds paths, picks a handler, copies entries, opens and
 * closes files, filters listings and chains handlers. Control runs from a FileEntry or File
 * through the FileSystem's lookup to the bound handler. A recording handler mounted under a prefix
 * such as rec: shows which operations arrive there and with what path. A mounted handler that
 * lives on a test's stack has to be unmounted before the test ends, because the FileSystem lives
 * on until TearDown and would keep a pointer to a dead object.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/ChainFileSystemHandler.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/MemoryFileSystemHandler.h"

#include <cstring>
#include <string>

namespace
{
using FileSystemCore = FileSystemFixture;

TEST_F(FileSystemCore, BindingTurnsBackslashesIntoSlashesAndCutsLongPaths)
{
    FileEntry entry("a\\b\\c.txt");
    EXPECT_STREQ(entry.GetPath(), "a/b/c.txt");
    EXPECT_FALSE(entry.IsPathCut());
    // No mounted handler claims this relative path, so the lookup falls back to the local disk.
    // Before an open, handler and accessor are the same object.
    EXPECT_EQ(entry.GetHandler(), Fs().GetLocalHandler());
    EXPECT_EQ(entry.GetAccessor(), Fs().GetLocalHandler());

    const std::string longPath(2000, 'p');
    // Set binds the same entry again and works out the cut flag anew: 2000 characters are stored
    // as 1039 and raise it, and the next Set clears it.
    entry.Set(longPath.c_str());
    EXPECT_EQ(std::strlen(entry.GetPath()), 1039u);
    EXPECT_EQ(std::string(entry.GetPath()), longPath.substr(0, 1039));
    EXPECT_TRUE(entry.IsPathCut());

    entry.Set(std::string(1039, 'q').c_str()); // exactly the limit is not a cut
    EXPECT_FALSE(entry.IsPathCut());
}

TEST_F(FileSystemCore, EnumeratePassesItsPathThroughUnconverted)
{
    RecordingFileSystemHandler recorder("rec:");
    ASSERT_TRUE(Fs().Mount(&recorder));
    FileEnumerationList list;
    // The prefix rec: holds no separator, so the mount claims the path even with backslashes.
    // Unlike a FileEntry built from a path, this call leaves them as they are.
    EXPECT_TRUE(Fs().Enumerate("rec:\\dir\\sub", list, false, 0));
    EXPECT_EQ(recorder.Calls("Enumerate"), 1);
    EXPECT_EQ(recorder.lastPath, "rec:\\dir\\sub");
    Fs().Unmount(&recorder);
}

TEST_F(FileSystemCore, MountRefusesDuplicatesAndUnmountRefusesStrangers)
{
    // Both handlers claim the same prefix, so refusing to unmount b while a is mounted shows that
    // mounts are matched by object and not by the paths they claim.
    RecordingFileSystemHandler a("x:"), b("x:");
    EXPECT_FALSE(Fs().Mount(nullptr));
    EXPECT_TRUE(Fs().Mount(&a));
    EXPECT_FALSE(Fs().Mount(&a));
    EXPECT_FALSE(Fs().Unmount(&b));
    EXPECT_TRUE(Fs().Unmount(&a));
    EXPECT_FALSE(Fs().Unmount(&a));
}

TEST_F(FileSystemCore, FindHandlerAsksTheNewestMountFirstAndFallsBackToTheDefault)
{
    RecordingFileSystemHandler older("x:"), newer("x:"), other("y:");
    ASSERT_TRUE(Fs().Mount(&older));
    ASSERT_TRUE(Fs().Mount(&newer));
    ASSERT_TRUE(Fs().Mount(&other));
    // The lookup runs from the last mount to the first: other declines the path, newer claims it,
    // and older is not chosen although it would claim it too.
    EXPECT_EQ(Fs().FindHandler("x:/file"), &newer);
    EXPECT_EQ(Fs().FindHandler("y:/file"), &other);
    EXPECT_EQ(Fs().FindHandler("/tmp/file"), Fs().GetDefaultHandler());
    EXPECT_EQ(Fs().GetDefaultHandler(), Fs().GetLocalHandler());
    ASSERT_TRUE(Fs().Unmount(&newer)); // the others keep their order
    EXPECT_EQ(Fs().FindHandler("x:/file"), &older);
    Fs().Unmount(&older);
    Fs().Unmount(&other);
}

TEST_F(FileSystemCore, EntryCopiesRebindThroughTheHandlerAndReleaseOnDestruction)
{
    RecordingFileSystemHandler recorder("rec:");
    ASSERT_TRUE(Fs().Mount(&recorder));
    {
        FileEntry entry("rec:/a");
        // State and error are set by hand so that the copy can be seen to start without them. A
        // copy takes over the path and binds itself again, but not the open state, which stays
        // with the entry that was opened.
        entry.SetOpenState(7);
        entry.SetError(kFileErrorFailed);
        EXPECT_EQ(recorder.Calls("Resolve"), 1);
        FileEntry copy(entry);
        EXPECT_EQ(recorder.Calls("Resolve"), 2);
        EXPECT_STREQ(copy.GetPath(), "rec:/a");
        EXPECT_EQ(copy.GetOpenState(), 0u);
        EXPECT_EQ(copy.GetError(), kFileErrorNone);
        FileEntry& same = copy;
        copy = same; // self-assignment changes nothing
        EXPECT_EQ(recorder.Calls("Release"), 0);
        EXPECT_EQ(recorder.Calls("Resolve"), 2);
    }
    // The two entries ended with the block, and each gave its binding back once, which balances
    // the two Resolve calls. The recorder has to outlive them for that.
    EXPECT_EQ(recorder.Calls("Release"), 2);
    Fs().Unmount(&recorder);
}

TEST_F(FileSystemCore, CloseOfANeverOpenedFileCallsNothingButAFailedOpenIsStillClosed)
{
    RecordingFileSystemHandler recorder("rec:");
    ASSERT_TRUE(Fs().Mount(&recorder));
    {
        File never;
        EXPECT_TRUE(never.Close());
        // Close reports success here because no open was ever tried, and neither this call nor the
        // destructor reaches a handler.
        EXPECT_EQ(recorder.Calls("Close"), 0);
    }
    EXPECT_EQ(recorder.Calls("Close"), 0);
    {
        File failed;
        recorder.openResult = false;
        EXPECT_FALSE(failed.Open(FileEntry("rec:/missing"), kFileRead));
        // The flag records that an open reached the handler, not that it succeeded. Close
        // therefore still goes to the handler after a refused open.
        EXPECT_TRUE(failed.IsOpenFlagSet());
        EXPECT_TRUE(failed.Close());
        EXPECT_EQ(recorder.Calls("Close"), 1);
    }
    EXPECT_EQ(recorder.Calls("Close"), 2); // the destructor closes again: the flag stays set
    {
        File opened;
        recorder.openResult = true;
        EXPECT_TRUE(opened.Open(FileEntry("rec:/there"), kFileRead));
    }
    // The running count is one explicit close and one destructor close for the failed file, plus
    // this destructor close for the opened one, which had no explicit Close.
    EXPECT_EQ(recorder.Calls("Close"), 3);
    Fs().Unmount(&recorder);
}

TEST_F(FileSystemCore, ErrorCodesOfMissingFilesCrossHandlerMovesAndUnsupportedOperations)
{
    File missing;
    EXPECT_FALSE(missing.Open(FileEntry(PathIn("missing").c_str()), kFileRead));
    // The File was opened from a temporary entry, so the error has to be read from the entry that
    // the File itself keeps.
    EXPECT_EQ(missing.GetEntry().GetError(), kFileErrorNotFound);

    RecordingFileSystemHandler recorder("rec:");
    ASSERT_TRUE(Fs().Mount(&recorder));
    WriteFile("source", "x");
    FileEntry local(PathIn("source").c_str());
    FileEntry other("rec:/destination");
    // The source is bound to the local disk and the destination to the recorder. A move between
    // different handlers is refused with its own error code, the destination's handler is not
    // asked, and the source file stays.
    EXPECT_FALSE(local.Move(other));
    EXPECT_EQ(local.GetError(), kFileErrorCrossDevice);
    EXPECT_EQ(recorder.Calls("Move"), 0);
    EXPECT_TRUE(FileEntry(PathIn("source").c_str()).Exists());
    Fs().Unmount(&recorder);

    // Memory files are served only while the memory file system has users.
    Fs().AcquireMemoryFileSystem();
    File memory;
    EXPECT_TRUE(memory.Open(FileEntry("mem:/a"), kFileWrite));
    EXPECT_TRUE(memory.Close());
    Fs().ReleaseMemoryFileSystem();
}

TEST_F(FileSystemCore, MemoryFileSystemIsMountedOnceWhileItHasUsers)
{
    MemoryFileSystemHandler* memory = Fs().AcquireMemoryFileSystem();
    ASSERT_EQ(memory, Fs().GetMemoryHandler());
    EXPECT_STREQ(memory->GetName(), "Memory");
    // A second acquire returns the same handler and only raises the user count. The count goes 1,
    // 2, then 1 with the mount still in place, then 0, which unmounts it and sends mem: paths back
    // to the local disk.
    EXPECT_EQ(Fs().AcquireMemoryFileSystem(), memory);
    EXPECT_EQ(Fs().FindHandler("mem:/x"), memory);
    Fs().ReleaseMemoryFileSystem();
    EXPECT_TRUE(Fs().IsMounted(memory));
    Fs().ReleaseMemoryFileSystem();
    EXPECT_FALSE(Fs().IsMounted(memory));
    EXPECT_EQ(Fs().FindHandler("mem:/x"), Fs().GetLocalHandler());
}

TEST_F(FileSystemCore, CurrentDirectoryIsSwappedCutAndJoinedToRelativePaths)
{
    const core::string before = Fs().GetCurrentDirectory();
    // The setter returns the directory it replaces, which lets a caller restore it later, as the
    // last line of this test does.
    EXPECT_EQ(Fs().SetCurrentDirectory("/data"), before);
    EXPECT_EQ(Fs().ToAbsolutePath("x/y"), "/data/x/y");
    EXPECT_EQ(Fs().ToAbsolutePath("/abs/z"), "/abs/z");
    EXPECT_FALSE(Fs().IsAbsolutePath("x/y"));
    EXPECT_TRUE(Fs().IsAbsolutePath("/abs"));

    RecordingFileSystemHandler claimsAbsolute("rec:");
    ASSERT_TRUE(Fs().Mount(&claimsAbsolute));
    EXPECT_EQ(Fs().ToAbsolutePath("x/y"), "/data/x/y"); // a mounted handler does not change that
    Fs().Unmount(&claimsAbsolute);

    const std::string longDirectory(1500, 'd');
    EXPECT_EQ(Fs().SetCurrentDirectory(longDirectory.c_str()), "/data");
    // The directory obeys the same limit as paths: 1500 characters are kept as 1039, and the cut
    // text is also what the next setter call returns.
    EXPECT_EQ(Fs().GetCurrentDirectory(), longDirectory.substr(0, 1039).c_str());
    EXPECT_EQ(Fs().SetCurrentDirectory(before), longDirectory.substr(0, 1039).c_str());
}

TEST_F(FileSystemCore, CutPathsAreReadButNeverDeletedMovedOrWritten)
{
    // A path whose first 1039 characters name a real file: only the cut could reach it.
    std::string relative;
    // Adds 200-character directories until at least 819 characters are used. A round starts at 818
    // or less and adds 201, so the loop ends between 819 and 1019, which leaves 19 to 219
    // characters for the file name, within the usual 255 limit. With a 20-character folder, four
    // rounds give 824 and a name of 214.
    while (Folder().size() + relative.size() < 1039 - 220)
    {
        relative += std::string(200, 'd');
        // Each level is created before the next is appended, so the parent exists, and the slash
        // is added only after the call.
        ASSERT_TRUE(FileEntry(PathIn(relative).c_str()).CreateAsDirectory());
        relative += '/';
    }
    // The extra 1 is the slash that PathIn puts between the folder and the relative path.
    relative += std::string(1039 - Folder().size() - 1 - relative.size(), 'v');
    ASSERT_EQ(PathIn(relative).size(), 1039u);
    WriteFile(relative, "keep");
    const std::string longPath = PathIn(relative) + "/and/much/more";
    FileEntry cut(longPath.c_str());
    ASSERT_TRUE(cut.IsPathCut());

    // Capturing starts after the setup, so the four messages counted below belong to the four
    // refused calls: the entry's Delete and Move, the file system's Delete, and the open for
    // writing.
    LogCapture log;
    EXPECT_FALSE(cut.Delete(false));
    EXPECT_EQ(cut.GetError(), kFileErrorFailed);
    FileEntry destination(PathIn("moved").c_str());
    EXPECT_FALSE(cut.Move(destination));
    EXPECT_FALSE(Fs().Delete(longPath.c_str(), true));
    File writer;
    EXPECT_FALSE(writer.Open(cut, kFileWrite));
    EXPECT_EQ(writer.GetEntry().GetError(), kFileErrorFailed);
    // Unlike an open that the handler itself refuses, this one leaves the flag unset, so there is
    // nothing to close later.
    EXPECT_FALSE(writer.IsOpenFlagSet());
    EXPECT_EQ(log.CountContaining("the path is longer than 1039 characters"), 4u);

    File reader;
    ASSERT_TRUE(reader.Open(cut, kFileRead));
    char text[8] = {};
    uint64_t got = 0;
    // Asking for 8 bytes of a 4-byte file still succeeds. The zeroed buffer ends the text for the
    // string comparison.
    EXPECT_TRUE(reader.Read(sizeof(text), text, &got));
    EXPECT_STREQ(text, "keep");
    EXPECT_TRUE(reader.Close());
    EXPECT_TRUE(FileEntry(PathIn(relative).c_str()).Exists());
}

TEST_F(FileSystemCore, PlayerDataArchiveIsSilentWhenAbsentAndReportsAnArchiveItCannotRead)
{
    LogCapture log;
    // No file exists at the path yet. A missing archive is a normal case, so it leaves neither a
    // message nor a handler.
    Fs().MountPlayerDataArchive(Folder().c_str(), PathIn("data.nimbo3d").c_str());
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Fs().GetPlayerDataArchiveHandler(), nullptr);

    WriteFile("data.nimbo3d", "not an archive");
    Fs().MountPlayerDataArchive(Folder().c_str(), PathIn("data.nimbo3d").c_str());
    EXPECT_TRUE(log.Contains("Failed to install Player data archive: " + PathIn("data.nimbo3d") + "!"));
    EXPECT_EQ(Fs().GetPlayerDataArchiveHandler(), nullptr);
    // The failed mount must not replace the default handler, or ordinary disk paths would stop
    // resolving to the local disk.
    EXPECT_EQ(Fs().GetDefaultHandler(), Fs().GetLocalHandler());
}

TEST_F(FileSystemCore, ReopenFileHandsTheReopenedStateToTheFile)
{
    WriteFile("reopen", "abc");
    File file;
    ASSERT_TRUE(file.Open(FileEntry(PathIn("reopen").c_str()), kFileRead));
    File target;
    ASSERT_TRUE(file.GetEntry().ReopenFile(kFileWrite, &target));
    EXPECT_NE(target.GetEntry().GetOpenState(), 0u);
    // The file's own entry and the target hold the same open state after the call, so the write
    // below through the target changes the file that was reopened.
    EXPECT_EQ(target.GetEntry().GetOpenState(), file.GetEntry().GetOpenState());
    uint64_t written = 0;
    EXPECT_TRUE(target.GetEntry().GetAccessor()->WriteAt(target.GetEntry(), 0, 1, "z", &written));
    // Close-only takes no target and resets the open state. Size then measures the file at the
    // path: the 3 old bytes were dropped by the reopen, and the single written byte remains.
    EXPECT_TRUE(file.GetEntry().ReopenFile(kReopenCloseOnly, nullptr));
    EXPECT_EQ(file.GetEntry().GetOpenState(), 0u);
    EXPECT_EQ(file.Size(), 1u); // reopened for writing anew, as mode 1 opens
}

// ---------------------------------------------------------------------------------------------
// Enumeration filters

TEST(EnumerateFlags, FilterTable)
{
    struct Case
    {
        const char* path;
        bool isDirectory;
        bool isHidden;
        uint32_t flags;
        bool rejected;
    };
    // The hidden bit picks which of the two visibility flags applies, separately for files and
    // directories, so setting both file flags drops all files but keeps d/sub. Special names go by
    // the name and not by the bit: .profile is dropped although it is not marked hidden. The cvs
    // and .tmp tests ignore case, and the .tmp test spares directories.
    const Case cases[] = {
        {"d/.hidden", false, true, 0, false},
        {"d/.hidden", false, true, kEnumerateNoVisibleFiles, false},
        {"d/file", false, false, kEnumerateNoVisibleFiles, true},
        {"d/.hidden", false, true, kEnumerateNoHiddenFiles | kEnumerateNoVisibleFiles, true},
        {"d/file", false, false, kEnumerateNoHiddenFiles | kEnumerateNoVisibleFiles, true},
        {"d/sub", true, false, kEnumerateNoHiddenFiles | kEnumerateNoVisibleFiles, false},
        {"d/.git", true, true, kEnumerateNoHiddenDirectories, true},
        {"d/sub", true, false, kEnumerateNoVisibleDirectories, true},
        {"d/.git", true, true, kEnumerateNoVisibleDirectories, false},
        {"d/cvs", true, false, kEnumerateNoSpecialNames, true},
        {"d/CVS", true, false, kEnumerateNoSpecialNames, true},
        {"d/cvsroot", true, false, kEnumerateNoSpecialNames, false},
        {"d/.profile", false, false, kEnumerateNoSpecialNames, true},
        {"d/backup~", false, false, kEnumerateNoSpecialNames, true},
        {"cvs/file", false, false, kEnumerateNoSpecialNames, false}, // only the last component counts
        {"d/notes.TMP", false, false, kEnumerateNoTemporaryFiles, true},
        {"d/x.tmp", true, false, kEnumerateNoTemporaryFiles, false},
        {"d/tmp", false, false, kEnumerateNoTemporaryFiles, false},
        {"d/.tmp", false, true, kEnumerateNoTemporaryFiles, true},
    };
    for (const Case& c : cases)
    {
        FileEnumerationEntry entry;
        SetFileEnumerationEntry(entry, c.path, 0, c.isDirectory, false, c.isHidden);
        EXPECT_EQ(IsRejectedByEnumerateFlags(entry, c.flags), c.rejected)
            << c.path << " directory=" << c.isDirectory << " flags=0x" << std::hex << c.flags;
    }
}

// ---------------------------------------------------------------------------------------------
// Chain

using ChainHandler = FileSystemFixture;

TEST_F(ChainHandler, AsksItsNewestMemberFirst)
{
    WriteFile("disk-only", "12345");
    WriteFile("both", "12345");
    RecordingFileSystemHandler archive;
    archive.AddFile(PathIn("both"), 77);
    ChainFileSystemHandler chain;
    // The local disk is added first, so the archive is the newest member. The file named both is 5
    // bytes on disk and 77 in the archive, which makes the size show who answered.
    chain.AddHandler(Fs().GetLocalHandler());
    chain.AddHandler(&archive);
    ASSERT_TRUE(Fs().Mount(&chain));

    // The entries are declared after the chain, so they are destroyed, and released through it,
    // while it still exists.
    FileEntry diskOnly(PathIn("disk-only").c_str());
    ASSERT_EQ(diskOnly.GetHandler(), &chain);
    EXPECT_TRUE(diskOnly.Exists());
    EXPECT_EQ(chain.Size(diskOnly), 5u);
    FileEntry both(PathIn("both").c_str());
    EXPECT_EQ(chain.Size(both), 77u);
    FileEntry neither(PathIn("neither").c_str());
    EXPECT_FALSE(neither.Exists());
    EXPECT_EQ(chain.Size(neither), 0u);

    uint64_t got = 0;
    char buffer[8] = {};
    // The entry is bound to the chain but not open. The chain answers a read with failure, a close
    // with success and a position of 0.
    EXPECT_FALSE(chain.Read(diskOnly, sizeof(buffer), buffer, &got));
    EXPECT_TRUE(chain.Close(diskOnly));
    EXPECT_EQ(chain.Position(diskOnly), 0u);
    EXPECT_STREQ(chain.GetName(), "Chain");
    EXPECT_TRUE(chain.CanHandlePath("anything"));

    // An open goes to the first member that takes it and rebinds the entry there.
    File file;
    ASSERT_TRUE(file.Open(diskOnly, kFileRead));
    // The archive was asked first and declined because its openResult is false, so the local disk
    // took the open. Reads and the close then go straight to that handler.
    EXPECT_EQ(archive.Calls("Open"), 1);
    EXPECT_EQ(file.GetEntry().GetHandler(), Fs().GetLocalHandler());
    EXPECT_TRUE(file.Read(sizeof(buffer), buffer, &got));
    EXPECT_EQ(got, 5u);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_TRUE(file.Close());
    Fs().Unmount(&chain);
}

TEST_F(ChainHandler, AbsolutePathIsTheFirstAnswerThatChangesThePath)
{
    RecordingFileSystemHandler unchanged;
    ChainFileSystemHandler chain;
    chain.AddHandler(Fs().GetLocalHandler());
    chain.AddHandler(&unchanged);
    Fs().SetCurrentDirectory("/cwd");
    // The newest member returns the path unchanged, which counts as no answer, so the local disk's
    // joined path is used. For /a/b no member changes anything and the path comes back as given.
    EXPECT_EQ(chain.ToAbsolutePath("a/b"), "/cwd/a/b");
    EXPECT_EQ(chain.ToAbsolutePath("/a/b"), "/a/b");
    Fs().SetCurrentDirectory("");
}
} // namespace
