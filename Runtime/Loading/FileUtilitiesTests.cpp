// The core's file helpers need a file system, which the core's own tests cannot create.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/PositionedFile.h"

#include <cstring>
#include <vector>

namespace
{
using FileUtilities = FileSystemFixture;

TEST_F(FileUtilities, ExistenceTellsFilesFromDirectories)
{
    WriteFile("file", "x");
    EXPECT_TRUE(FileExists(PathIn("file").c_str()));
    EXPECT_FALSE(DirectoryExists(PathIn("file").c_str()));
    EXPECT_FALSE(FileExists(Folder().c_str()));
    EXPECT_TRUE(DirectoryExists(Folder().c_str()));
    EXPECT_FALSE(FileExists(PathIn("missing").c_str()));
    EXPECT_FALSE(DirectoryExists(PathIn("missing").c_str()));

    Fs().SetCurrentDirectory(Folder().c_str());
    // The name has no folder part, so it is found only because the current directory was just set
    // to the test's folder.
    EXPECT_TRUE(FileExists("file")); // relative paths resolve against the current directory
    Fs().SetCurrentDirectory("");
}

TEST_F(FileUtilities, CreateDirectoryWithParents)
{
    EXPECT_TRUE(CreateDirectoryWithParents(PathIn("a/b/c").c_str()));
    EXPECT_TRUE(DirectoryExists(PathIn("a/b/c").c_str()));
    // The file inside shows that the second call accepts the existing directories without emptying
    // or replacing them.
    WriteFile("a/b/c/keep", "x");
    EXPECT_TRUE(CreateDirectoryWithParents(PathIn("a/b/c").c_str()));
    EXPECT_TRUE(FileExists(PathIn("a/b/c/keep").c_str()));

    WriteFile("plain", "x");
    // A plain file blocks the call both as the last component and as a parent, and it is left in
    // place in both cases.
    EXPECT_FALSE(CreateDirectoryWithParents(PathIn("plain").c_str()));
    EXPECT_FALSE(CreateDirectoryWithParents(PathIn("plain/sub/dir").c_str()));
    EXPECT_TRUE(FileExists(PathIn("plain").c_str()));

    Fs().SetCurrentDirectory(Folder().c_str());
    // A single relative component has no parent in its text. It is created under the current
    // directory, which the absolute path below confirms.
    EXPECT_TRUE(CreateDirectoryWithParents("rel"));
    EXPECT_TRUE(DirectoryExists(PathIn("rel").c_str()));
    Fs().SetCurrentDirectory("");
}

TEST_F(FileUtilities, FailedDirectoryCreationIsPrintedWithTheCurrentDirectory)
{
    WriteFile("plain", "x");
    Fs().SetCurrentDirectory(Folder().c_str());
    // The failure is printed to standard output and not logged, so the test captures the stream
    // instead of the log. The call fails because the parent, plain, is a file.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CreateDirectoryAtPath("plain/sub"));
    const std::string printed = testing::internal::GetCapturedStdout();
    Fs().SetCurrentDirectory("");
    // The error text is that of the failed creation, so no other disk operation may come between
    // that call and this line. The message names the absolute path although a relative one was
    // passed.
    const std::string expected = "CreateDirectory '" + PathIn("plain/sub") +
                                 "' failed: " + std::string(Fs().GetLastErrorText().c_str()) +
                                 " (current dir: " + Folder() + ")\n";
    EXPECT_EQ(printed, expected);
    EXPECT_TRUE(CreateDirectoryAtPath(Folder().c_str()));         // existing directory
    EXPECT_FALSE(CreateDirectoryAtPath(PathIn("plain").c_str())); // existing file: no print needed
}

TEST_F(FileUtilities, CreateIfMissingDeleteAndLength)
{
    WriteFile("file", "12345");
    // The empty name stands for the test's folder itself. The rows show that something already
    // there satisfies a call only when it is of the requested kind: a file passes
    // CreateFileIfMissing and fails CreateDirectoryIfMissing, and a directory does the reverse.
    struct Case
    {
        const char* name;
        bool directoryResult;
        bool fileResult;
    } cases[] = {{"file", false, true}, {"", true, false}};
    for (const Case& c : cases)
    {
        const core::string path = *c.name ? PathIn(c.name).c_str() : Folder().c_str();
        EXPECT_EQ(CreateDirectoryIfMissing(path), c.directoryResult) << c.name;
        EXPECT_EQ(CreateFileIfMissing(path), c.fileResult) << c.name;
    }
    EXPECT_TRUE(CreateDirectoryIfMissing(PathIn("newdir").c_str()));
    EXPECT_TRUE(DirectoryExists(PathIn("newdir").c_str()));
    EXPECT_TRUE(CreateFileIfMissing(PathIn("newfile").c_str()));
    EXPECT_TRUE(FileExists(PathIn("newfile").c_str()));

    EXPECT_EQ(GetFileLength(PathIn("file").c_str()), 5);
    EXPECT_FALSE(PathExists(""));
    EXPECT_TRUE(PathExists(PathIn("newdir").c_str()));

    // The result tells whether something was deleted, so a missing path gives false.
    EXPECT_FALSE(DeleteIfExists(PathIn("missing").c_str(), false));
    EXPECT_TRUE(DeleteIfExists(PathIn("newfile").c_str(), false));
    EXPECT_FALSE(PathExists(PathIn("newfile").c_str()));
    // A file inside makes the directory non-empty, so removing it needs the recursive call.
    WriteFile("newdir/inside", "x");
    EXPECT_TRUE(DeletePathRecursive(PathIn("newdir").c_str()));
    EXPECT_FALSE(PathExists(PathIn("newdir").c_str()));
    EXPECT_TRUE(IsAbsolutePath(Folder().c_str()));
    EXPECT_FALSE(IsAbsolutePath("relative/path"));
}

TEST_F(FileUtilities, WholeFileAndRangeReadsAndWrites)
{
    // The old text must not survive any of these reads: an empty file succeeds with an empty
    // string, and a missing file fails but clears the string too.
    core::string text = "stale";
    WriteFile("empty", "");
    EXPECT_TRUE(ReadTextFile(text, PathIn("empty").c_str()));
    EXPECT_EQ(text, "");

    ASSERT_TRUE(WriteBytesToFile("hello world", 11, PathIn("hello").c_str()));
    EXPECT_TRUE(ReadTextFile(text, PathIn("hello").c_str()));
    EXPECT_EQ(text, "hello world");
    ASSERT_TRUE(WriteBytesToFile("hi", 2, PathIn("hello").c_str())); // replaces, not patches
    EXPECT_TRUE(ReadTextFile(text, PathIn("hello").c_str()));
    EXPECT_EQ(text, "hi");

    text = "stale";
    EXPECT_FALSE(ReadTextFile(text, PathIn("missing").c_str()));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ReadTextFile(text, Folder().c_str()));

    ASSERT_TRUE(WriteBytesToFile("0123456789", 10, PathIn("digits").c_str()));
    char range[4] = {};
    // The arguments are offset 3 and length 4, which cover bytes 3 to 6. The buffer has no room
    // for a terminator, so the comparison passes the length.
    EXPECT_TRUE(ReadFileRange(PathIn("digits").c_str(), range, 3, 4));
    EXPECT_EQ(std::string(range, 4), "3456");
    // A range is read in full or the call fails: from offset 8 of 10 bytes only 2 of the requested
    // 4 remain.
    EXPECT_FALSE(ReadFileRange(PathIn("digits").c_str(), range, 8, 4)); // only 2 bytes there
    EXPECT_FALSE(ReadFileRange(PathIn("missing").c_str(), range, 0, 1));
    // Writing creates the file but not its missing parent directory.
    EXPECT_FALSE(WriteBytesToFile("x", 1, PathIn("nodir/file").c_str()));
}

TEST_F(FileUtilities, CurrentDirectoryAndApplicationPaths)
{
    SetCurrentDirectoryPath(Folder().c_str());
    EXPECT_EQ(GetCurrentDirectoryPath(), Folder().c_str());
    ResetCurrentDirectory();
    EXPECT_EQ(GetCurrentDirectoryPath(), "");
    EXPECT_TRUE(IsAbsolutePath(GetExecutablePath()));
    EXPECT_EQ(GetApplicationFolder(), GetParentPath(GetExecutablePath()));
}

TEST_F(FileUtilities, EnumerateDirectoryShapesThePathsByKind)
{
    ASSERT_TRUE(CreateDirectoryAtPath(PathIn("dir").c_str()));
    WriteFile("dir/a", "x");
    WriteFile("dir/b", "x");
    ASSERT_TRUE(CreateDirectoryAtPath(PathIn("dir/sub").c_str()));
    const core::string dir = PathIn("dir").c_str();
    StringSet set;

    Fs().SetCurrentDirectory(Folder().c_str());
    // The current directory is the parent of dir, so the results keep the dir/ part.
    EXPECT_TRUE(EnumerateDirectory("dir", set, kEnumerateRelativeToCurrentDirectory, ""));
    Fs().SetCurrentDirectory("");
    EXPECT_EQ(set, (StringSet{"dir/a", "dir/b", "dir/sub"}));

    // Clearing the set between calls keeps one call's names out of the next comparison.
    set.clear();
    EnumerateDirectory(dir, set, kEnumerateRelativeToBase, dir);
    EXPECT_EQ(set, (StringSet{"a", "b", "sub"}));

    set.clear();
    // A base that is not a prefix of the path cannot be removed, so the full paths come back.
    EnumerateDirectory(dir, set, kEnumerateRelativeToBase, "/elsewhere");
    EXPECT_EQ(set, (StringSet{dir + "/a", dir + "/b", dir + "/sub"}));

    set.clear();
    EnumerateDirectory(dir, set, kEnumerateFullPaths, "ignored");
    EXPECT_EQ(set, (StringSet{dir + "/a", dir + "/b", dir + "/sub"}));

    // Both separators after the base are dropped, the backslash as well as the slash. A path
    // shorter than the base is returned unchanged.
    EXPECT_EQ(MakePathRelativeTo("base\\/x/y", "base"), "x/y");
    EXPECT_EQ(MakePathRelativeTo("ba", "base"), "ba");
}

// Yields the bytes 0x10 to 0x1F on each call, so that a directory name built from them is known in
// advance and collides the second time. The result 0 means success.
HRESULT FixedGUID(uint8_t out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<uint8_t>(0x10 + i);
    return 0;
}

TEST_F(FileUtilities, TemporaryCacheDirectory)
{
    // The base is a prefix of the name and not a folder of its own. The 32 characters of the GUID
    // text are appended directly to it.
    const core::string base = PathIn("cache-").c_str();
    const core::string made = CreateTemporaryCacheDirectory(base, 3);
    ASSERT_EQ(made.size(), base.size() + 32);
    EXPECT_EQ(made.compare(0, base.size(), base), 0);
    EXPECT_TRUE(DirectoryExists(made));

    // The generator is a shared setting, so the previous one is kept and put back at the end of
    // the test.
    const CreateGUIDFunction previous = SetCreateGUIDFunction(&FixedGUID);
    uint8_t guid[16];
    FixedGUID(guid);
    const core::string taken = base + GUIDToString(guid);
    {
        LogCapture log;
        EXPECT_EQ(CreateTemporaryCacheDirectory(base, 3), taken); // free the first time
        // The directory made by the line before exists now. All three attempts draw the same GUID
        // and find it taken, each logs one warning, and the empty string reports that the attempts
        // ran out.
        EXPECT_EQ(CreateTemporaryCacheDirectory(base, 3), "");
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 3u);
        for (const auto& entry : entries)
        {
            EXPECT_EQ(entry.text, "Temporary cache directory '" + std::string(taken.c_str()) + "' exists");
            EXPECT_EQ(entry.type, LogType_Warning);
        }
    }
    {
        WriteFile("plain", "x");
        LogCapture log;
        // The parent is a file, so creation itself fails instead of finding a taken name. The two
        // allowed attempts log the other message, once each.
        const core::string underFile = PathIn("plain/").c_str();
        EXPECT_EQ(CreateTemporaryCacheDirectory(underFile, 2), "");
        ASSERT_EQ(log.Count(), 2u);
        EXPECT_EQ(log.Entries()[0].text, "Failed to create temporary cache directory '" +
                                             std::string((underFile + GUIDToString(guid)).c_str()) + "'");
    }
    SetCreateGUIDFunction(previous);
}

// ---------------------------------------------------------------------------------------------
// PositionedFile

std::vector<double> g_Sleeps;
// Stands in for the real sleep: it notes the requested seconds and returns at once, so the retry
// tests can check the waits without spending them.
void RecordSleep(double seconds)
{
    g_Sleeps.push_back(seconds);
}

// Adds the recorded sleep to the file system fixture. The sleep function is static in
// PositionedFile and so shared by its objects, which is why it is restored in TearDown.
class PositionedFileTest : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        // The list is a global that outlives a single test, so waits left by an earlier test have
        // to go first.
        g_Sleeps.clear();
        m_PreviousSleep = PositionedFile::SetSleepFunction(&RecordSleep);
    }
    void TearDown() override
    {
        PositionedFile::SetSleepFunction(m_PreviousSleep);
        FileSystemFixture::TearDown();
    }
    PositionedFile::SleepFunction m_PreviousSleep = nullptr;
};

TEST_F(PositionedFileTest, OpenRetriesOnlyWithTheRetryFlag)
{
    RecordingFileSystemHandler locked("locked:");
    ASSERT_TRUE(Fs().Mount(&locked));
    struct Case
    {
        int flags;
        // The bit with value 2 turns retrying on: flags 2 and 3 give five attempts, 0 and 1 give
        // one.
        int attempts;
    } cases[] = {{2, 5}, {0, 1}, {1, 1}, {3, 5}};
    // The recorder's count runs on across the rows, so each row compares the difference from the
    // last total.
    int opens = 0;
    for (const Case& c : cases)
    {
        g_Sleeps.clear();
        PositionedFile file;
        LogCapture log;
        EXPECT_FALSE(file.Open("locked:/file", kFileRead, c.flags));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(locked.Calls("Open") - opens, c.attempts) << c.flags;
        opens = locked.Calls("Open");
        double waited = 0;
        for (double s : g_Sleeps)
            waited += s;
        // Sleeps fall between attempts and not after the last one: five attempts give four waits
        // of 0.2 seconds, 0.8 in total, and one attempt gives none. The tolerance below absorbs
        // rounding in the sum.
        EXPECT_EQ(g_Sleeps.size(), static_cast<size_t>(c.attempts - 1));
        EXPECT_NEAR(waited, 0.2 * (c.attempts - 1), 1e-9);
        EXPECT_EQ(log.Count(), 0u); // a failed open is not a failed close
    }
    Fs().Unmount(&locked);
}

TEST_F(PositionedFileTest, TransfersTrackThePosition)
{
    PositionedFile file;
    ASSERT_TRUE(file.Open(PathIn("data").c_str(), kFileWrite, 0));
    EXPECT_EQ(file.GetPath(), PathIn("data").c_str());
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Close()); // nothing open

    ASSERT_TRUE(file.Open(PathIn("data").c_str(), kFileRead, 2));
    // Retrying is allowed by the flag, but the first attempt succeeded, so nothing waited.
    EXPECT_TRUE(g_Sleeps.empty());
    EXPECT_EQ(file.Size(), 6);
    char buffer[8] = {};
    EXPECT_EQ(file.ReadNext(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(file.GetPosition(), 2u);
    // Reads at an explicit offset: of the 8 bytes asked for at offset 4 only 2 exist, so the
    // result is a short count and not a failure.
    EXPECT_EQ(file.Read(4, buffer, 8), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.Read(1, buffer, 2), 2u);
    // The position becomes the offset plus the bytes transferred, here 1 + 2, whatever it was
    // before. ReadNext continues from there.
    EXPECT_EQ(file.GetPosition(), 3u);
    EXPECT_FALSE(file.Write("x", 1)); // opened for reading

    // Reopening in place of a new open: the same object, a new mode.
    EXPECT_TRUE(file.Reopen(kFileWrite));
    EXPECT_EQ(file.GetOpenMode(), kFileWrite);
    EXPECT_TRUE(file.Reopen(kReopenCloseOnly));
    // After a close-only reopen the object answers like a closed file, with size 0 and no bytes
    // read.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Size(), 0);
    EXPECT_EQ(file.ReadNext(buffer, 1), 0u);
}

// Opens succeed but closes fail. Its Close does not record the call, so the base's count for that
// operation stays at 0.
class FailingCloseHandler : public RecordingFileSystemHandler
{
public:
    FailingCloseHandler() : RecordingFileSystemHandler("broken:") { openResult = true; }
    bool Close(FileEntry&) override { return false; }
};

TEST_F(PositionedFileTest, AFailedCloseIsLoggedWithThePath)
{
    FailingCloseHandler broken;
    ASSERT_TRUE(Fs().Mount(&broken));
    {
        PositionedFile file;
        ASSERT_TRUE(file.Open("broken:/f", kFileRead, 0));
        LogCapture log;
        EXPECT_FALSE(file.Close());
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Closing file broken:/f");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        // The object counts as closed even though the handler reported a failure.
        EXPECT_FALSE(file.IsOpen());
    }
    Fs().Unmount(&broken);
}
} // namespace
