/*
 * Exercises the local disk handler against real files in a test folder, checking both the answer
 * of an operation and what it leaves on disk. Some tests go through File, FileEntry and the file
 * system object; others cast the local handler to its own type and keep one entry across several
 * calls to watch its open state and error. Locks, the last system error, the file system's current
 * directory and the XDG_DATA_HOME variable are state that outlives a single call, so the order of
 * steps within a test often matters. Tests that redirect the variable put it back at their end.
 */
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
using LocalHandler = FileSystemFixture;

// Reads a whole file through the engine's own opener, so it takes the shared lock like other
// readers. "<missing>" therefore means any refused open, including one refused by a writer's lock,
// and not just an absent file. The callers that open the same path for writing straight afterwards
// depend on the lock being gone once the local File is destroyed.
std::string ReadAll(const std::string& path)
{
    File file;
    if (!file.Open(FileEntry(path.c_str()), kFileRead))
        return "<missing>";
    std::string text(static_cast<size_t>(file.Size()), '\0');
    uint64_t got = 0;
    file.Read(text.size(), text.data(), &got);
    // Trims to what was really transferred. As got starts at zero, a read that delivers nothing
    // gives an empty string and not a run of NUL characters.
    text.resize(got);
    return text;
}

TEST(LocalFileSystemErrors, SystemErrorsMapIntoFileErrors)
{
    // ENOTDIR counts as not found because it means that a folder named in the path is a plain
    // file. EEXIST, ENOSPC and EIO have no FileError of their own here and all become the general
    // failure. On Linux ENOTSUP and EOPNOTSUPP are the same number, so those two rows ask the same
    // question there, and a switch could not list both.
    const std::pair<int, FileError> cases[] = {
        {0, kFileErrorNone},
        {ENOENT, kFileErrorNotFound},
        {ENOTDIR, kFileErrorNotFound},
        {EACCES, kFileErrorAccessDenied},
        {EPERM, kFileErrorAccessDenied},
        {EBUSY, kFileErrorAccessDenied},
        {ETXTBSY, kFileErrorAccessDenied},
        {EXDEV, kFileErrorCrossDevice},
        {ENOTSUP, kFileErrorNotSupported},
        {EOPNOTSUPP, kFileErrorNotSupported},
        {ENOSYS, kFileErrorNotSupported},
        {EEXIST, kFileErrorFailed},
        {ENOSPC, kFileErrorFailed},
        {EIO, kFileErrorFailed},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(FileErrorFromSystemError(error), expected) << std::strerror(error);
}

TEST_F(LocalHandler, OpenModesCreateTruncateAppendAndKeep)
{
    const std::string path = PathIn("f");
    File file;
    // Opening for reading must not create the file, so this has to run before anything is written
    // under the name.
    EXPECT_FALSE(file.Open(FileEntry(path.c_str()), kFileRead));
    EXPECT_EQ(file.GetEntry().GetError(), kFileErrorNotFound);

    // The second text is shorter on purpose: without truncation, "abc" over "hello world" would
    // leave "abclo world".
    WriteFile("f", "hello world");
    WriteFile("f", "abc"); // kFileWrite truncates
    EXPECT_EQ(ReadAll(path), "abc");

    uint64_t n = 0;
    File append;
    ASSERT_TRUE(append.Open(FileEntry(path.c_str()), kFileAppend));
    // Three is the length of "abc": the position is already at the end before the first write,
    // which is why "de" gives "abcde".
    EXPECT_EQ(append.Position(), 3u);
    ASSERT_TRUE(append.Write(2, "de", &n));
    ASSERT_TRUE(append.Close());
    EXPECT_EQ(ReadAll(path), "abcde");

    File both;
    ASSERT_TRUE(both.Open(FileEntry(path.c_str()), kFileReadWrite));
    EXPECT_EQ(both.Position(), 0u);
    // Changes the byte at offset 1 only, so "abcde" becomes "aXcde" with its length unchanged.
    ASSERT_TRUE(both.WriteAt(1, 1, "X", &n));
    char buffer[8] = {};
    // Asks for 8 bytes of a 5 byte file: a short transfer is still a success, and the count tells
    // how much came. The three untouched zero bytes of the buffer end the string for the
    // comparison below.
    ASSERT_TRUE(both.ReadAt(0, sizeof(buffer), buffer, &n));
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(buffer, "aXcde");
    ASSERT_TRUE(both.Close());

    File created;
    ASSERT_TRUE(created.Open(FileEntry(PathIn("new").c_str()), kFileReadWrite));
    EXPECT_EQ(created.Size(), 0u);
    ASSERT_TRUE(created.Close());

    File other;
    // A true answer alone does not prove that a file is open. A mode outside the four known ones
    // leaves the open state at 0 and creates nothing on disk.
    EXPECT_TRUE(other.Open(FileEntry(PathIn("never").c_str()), static_cast<FileOpenMode>(5)));
    EXPECT_EQ(other.GetEntry().GetOpenState(), 0u);
    EXPECT_FALSE(FileEntry(PathIn("never").c_str()).Exists());

    File directory;
    // A plain POSIX open accepts a directory for reading, so this refusal has to come from the
    // handler itself.
    EXPECT_FALSE(directory.Open(FileEntry(Folder().c_str()), kFileRead));
    EXPECT_EQ(directory.GetEntry().GetError(), kFileErrorAccessDenied);
}

TEST_F(LocalHandler, SeekPositionLengthAndSize)
{
    // Every digit equals its own offset, so a byte that is read tells where the read took place.
    WriteFile("s", "0123456789");
    File file;
    ASSERT_TRUE(file.Open(FileEntry(PathIn("s").c_str()), kFileReadWrite));
    char c = 0;
    uint64_t n = 0;
    struct Step
    {
        int64_t offset;
        int origin;
        uint64_t position;
    };
    // The steps run in order on one open file, and the second builds on the first: 4 from the
    // start, then 4 + 2 = 6, then 10 - 3 = 7 from the end. The unknown origin 99 is treated like
    // the start of the file, so offset 1 gives position 1 and the next read returns '1'.
    const Step steps[] = {{4, kSeekBegin, 4}, {2, kSeekCurrent, 6}, {-3, kSeekEnd, 7}, {1, 99, 1}};
    for (const Step& step : steps)
    {
        ASSERT_TRUE(file.Seek(step.offset, step.origin)) << step.origin;
        EXPECT_EQ(file.Position(), step.position) << step.origin;
    }
    ASSERT_TRUE(file.Read(1, &c, &n));
    EXPECT_EQ(c, '1');
    // A seek to before the start of the file is refused.
    EXPECT_FALSE(file.Seek(-100, kSeekBegin));
    ASSERT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.Size(), 4u);
    EXPECT_TRUE(file.Close());
    // Asked by path after the close, this shows that the cut from 10 to 4 bytes reached the disk
    // and not just the open handle.
    EXPECT_EQ(FileEntry(PathIn("s").c_str()).Size(), 4u);
    EXPECT_TRUE(file.Close()); // no handle left: nothing to close
}

TEST_F(LocalHandler, WritersShareWithNobodyAndReadersWithEachOther)
{
    WriteFile("shared", "data");
    const FileEntry entry(PathIn("shared").c_str());
    File reader1, reader2, writer;
    ASSERT_TRUE(reader1.Open(entry, kFileRead));
    ASSERT_TRUE(reader2.Open(entry, kFileRead));
    // Locked means that somebody has the file open, not that every open would fail: with these two
    // readers in place, ReadAll below still gets in as a third.
    EXPECT_TRUE(FileEntry(entry).IsLocked());
    // kFileWrite is the delicate mode here. Truncating as part of the open, before the lock is
    // held, would empty the file under its readers even though the open is then refused; the lock
    // has to come first and the truncation after it.
    for (FileOpenMode mode : {kFileWrite, kFileReadWrite, kFileAppend})
    {
        EXPECT_FALSE(writer.Open(entry, mode)) << mode;
        EXPECT_EQ(writer.GetEntry().GetError(), kFileErrorAccessDenied) << mode;
    }
    EXPECT_EQ(ReadAll(PathIn("shared")), "data"); // the refused writer truncated nothing
    // Each reader holds a shared lock of its own, so the file stays locked until the last of them
    // has closed.
    reader1.Close();
    reader2.Close();
    EXPECT_FALSE(FileEntry(entry).IsLocked());

    ASSERT_TRUE(writer.Open(entry, kFileAppend));
    File reader;
    EXPECT_FALSE(reader.Open(entry, kFileRead));
    EXPECT_EQ(reader.GetEntry().GetError(), kFileErrorAccessDenied);
    EXPECT_TRUE(FileEntry(Folder().c_str()).IsLocked()); // a directory holding a locked file
    writer.Close();
    EXPECT_TRUE(reader.Open(entry, kFileRead));
}

TEST_F(LocalHandler, ALockHeldByAnotherProcessRefusesTheWriter)
{
    WriteFile("cross", "data");
    // Two pipes fix the order of events. The child reports through ready once it has tried its
    // open, then blocks on release, so its lock is surely held while the parent tries to write.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child opens the file itself after the fork. A flock lock belongs to the open file
        // description, and a descriptor inherited from the parent would share the parent's lock
        // instead of competing with it.
        File reader;
        const char ok = reader.Open(FileEntry(PathIn("cross").c_str()), kFileRead) ? 1 : 0;
        char ignored = 0;
        (void)!write(ready[1], &ok, 1);
        (void)!read(release[0], &ignored, 1);
        // Leaves without running destructors or exit handlers, so the copied test program does not
        // carry on in the child. The kernel drops the lock when the process ends.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    File writer;
    EXPECT_FALSE(writer.Open(FileEntry(PathIn("cross").c_str()), kFileWrite));
    EXPECT_EQ(writer.GetEntry().GetError(), kFileErrorAccessDenied);
    (void)!write(release[1], &ok, 1);
    int status = 0;
    // Waiting for the child to end makes sure that its lock is gone; otherwise the last open below
    // could still be refused.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
    EXPECT_TRUE(writer.Open(FileEntry(PathIn("cross").c_str()), kFileWrite));
}

TEST_F(LocalHandler, EnumerationSkipsDotEntriesFiltersAndRecursesDepthFirst)
{
    // The names are picked to tell the filters apart: a directory with a temporary file's
    // extension, hidden entries of both kinds, and "cvs" in both cases, which needs a
    // case-sensitive disk.
    for (const char* directory : {"cvs", "CVS", "x.tmp", ".hdir", "sub"})
        ASSERT_TRUE(FileEntry(PathIn(directory).c_str()).CreateAsDirectory());
    for (const char* file : {"a.txt", ".hidden", "notes.TMP", "backup~", "sub/inner.txt"})
        WriteFile(file, "x");

    // Cuts the folder and its slash off each path, so the record for sub/inner.txt reads
    // "sub/inner.txt". The disk gives entries in no fixed order; the set makes the comparison
    // independent of it.
    auto names = [&](int flags, bool recursive)
    {
        FileEnumerationList list;
        EXPECT_TRUE(Fs().Enumerate(Folder().c_str(), list, recursive, flags));
        std::set<std::string> out;
        for (const FileEnumerationEntry& e : list)
            out.insert(std::string(e.path).substr(Folder().size() + 1));
        return out;
    };
    using Names = std::set<std::string>;
    // Exactly the nine entries made above: "." and ".." are not reported even when no filter is
    // set.
    const Names everything = {"cvs",   "CVS",     "x.tmp",     ".hdir",  "sub",
                              "a.txt", ".hidden", "notes.TMP", "backup~"};
    EXPECT_EQ(names(0, false), everything);
    Names recursive = everything;
    recursive.insert("sub/inner.txt");
    EXPECT_EQ(names(0, true), recursive);
    // The file filters leave directories alone, and .hidden stays because it is not a visible
    // file.
    EXPECT_EQ(names(kEnumerateNoVisibleFiles, false),
              (Names{"cvs", "CVS", "x.tmp", ".hdir", "sub", ".hidden"}));
    // With both file filters set, sub is still entered, but inner.txt is dropped as a visible
    // file, so only directories remain.
    EXPECT_EQ(names(kEnumerateNoHiddenFiles | kEnumerateNoVisibleFiles, true),
              (Names{"cvs", "CVS", "x.tmp", ".hdir", "sub"}));
    // This filter hits files and directories alike: names with a leading dot, names ending in '~',
    // and "cvs" in either case. The temporary files stay.
    EXPECT_EQ(names(kEnumerateNoSpecialNames, false), (Names{"x.tmp", "sub", "a.txt", "notes.TMP"}));
    // Applies to files only and ignores the case of the extension: notes.TMP goes while the
    // directory x.tmp stays.
    EXPECT_EQ(names(kEnumerateNoTemporaryFiles, false),
              (Names{"cvs", "CVS", "x.tmp", ".hdir", "sub", "a.txt", ".hidden", "backup~"}));
    // A dropped directory is not entered.
    EXPECT_EQ(names(kEnumerateNoVisibleDirectories, true),
              (Names{".hdir", "a.txt", ".hidden", "notes.TMP", "backup~"}));

    FileEnumerationList list;
    EXPECT_TRUE(Fs().Enumerate(PathIn("sub").c_str(), list, false, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].isDirectory);
    EXPECT_FALSE(list[0].isHidden);
    EXPECT_GT(list[0].lastModified, 0);
    // A missing folder is a failure, which a caller can tell from an empty folder.
    EXPECT_FALSE(Fs().Enumerate(PathIn("missing").c_str(), list, false, 0));
}

TEST_F(LocalHandler, CreateDeleteMoveAndCopy)
{
    FileEntry directory(PathIn("d").c_str());
    EXPECT_TRUE(directory.CreateAsDirectory());
    EXPECT_TRUE(directory.CreateAsDirectory()); // exists already as a directory
    EXPECT_TRUE(directory.DirectoryExists());
    WriteFile("d/file", "content");
    EXPECT_FALSE(FileEntry(PathIn("d/file").c_str()).CreateAsFile()); // never truncates
    EXPECT_EQ(ReadAll(PathIn("d/file")), "content");
    EXPECT_FALSE(FileEntry(PathIn("d/file").c_str()).CreateAsDirectory());

    FileEntry source(PathIn("d/file").c_str()), copy(PathIn("copy").c_str()), moved(PathIn("moved").c_str());
    EXPECT_TRUE(source.GetHandler()->Copy(source, &copy));
    EXPECT_EQ(ReadAll(PathIn("copy")), "content");
    EXPECT_TRUE(copy.Move(moved));
    EXPECT_FALSE(copy.Exists());
    EXPECT_EQ(ReadAll(PathIn("moved")), "content");
    // The first move took the source away, so this fails for want of a source; the existing
    // destination is not the cause.
    EXPECT_FALSE(copy.Move(moved));
    EXPECT_EQ(copy.GetError(), kFileErrorNotFound);

    EXPECT_FALSE(directory.Delete(false)); // not empty
    EXPECT_TRUE(directory.Exists());
    EXPECT_TRUE(directory.Delete(true));
    EXPECT_FALSE(directory.Exists()); // a query: it records no error
    EXPECT_TRUE(moved.Delete(false));
    EXPECT_FALSE(moved.Delete(false));
    EXPECT_EQ(moved.GetError(), kFileErrorNotFound);
}

TEST_F(LocalHandler, PathQueries)
{
    WriteFile(".dotfile", "x");
    // The link's own name has no leading dot although its target's has, so the checks below show
    // that hidden is judged by the name asked about and the link is not followed.
    ASSERT_EQ(symlink(PathIn(".dotfile").c_str(), PathIn("link").c_str()), 0);
    LocalFileSystemHandler& local = static_cast<LocalFileSystemHandler&>(*Fs().GetLocalHandler());
    FileEntry dotfile(PathIn(".dotfile").c_str()), link(PathIn("link").c_str());
    EXPECT_TRUE(local.IsHidden(dotfile));
    EXPECT_FALSE(local.IsHidden(link));
    EXPECT_TRUE(local.IsSymLink(link));
    EXPECT_FALSE(local.IsSymLink(dotfile));
    EXPECT_GT(local.GetLastModified(dotfile), 0);
    EXPECT_TRUE(local.Touch(dotfile));
    FileEntry canonical;
    FileEntry dotted("a/./b/../c");
    ASSERT_TRUE(local.GetCanonicalPath(dotted, &canonical)); // need not exist
    EXPECT_STREQ(canonical.GetPath(), "a/c");
    // At the root a surplus ".." is dropped: "/x/../.." folds x away and then stays at "/". A
    // relative path keeps its leading "..", a trailing separator survives, and "./" folds to
    // nothing at all.
    const std::pair<const char*, const char*> canonicalForms[] = {
        {"/x/../..", "/"}, {"../a/./b", "../a/b"}, {"a/b/", "a/b/"}, {"a\\.\\b", "a\\b"}, {"./", ""}};
    for (const auto& [path, expected] : canonicalForms)
        EXPECT_STREQ(CanonicalizePathText(path).c_str(), expected) << path;

    core::string parent;
    // The answer is about the parent alone, so the last name need not exist.
    EXPECT_TRUE(local.GetParentDirectory(PathIn("anything").c_str(), &parent));
    EXPECT_EQ(std::string(parent.c_str()), Folder());
    // Backslashes turn into slashes first, giving "/x///" after the folder; cutting the trailing
    // ones leaves "/x", whose parent is the folder.
    EXPECT_TRUE(local.GetParentDirectory((Folder() + "\\x\\//").c_str(), &parent));
    EXPECT_EQ(std::string(parent.c_str()), Folder());
    // The answer is ignored because it depends on whether a/b exists; the parent's text is written
    // in either case.
    local.GetParentDirectory("a/b/c//", &parent);
    EXPECT_EQ(parent, "a/b");
    parent = "unchanged";
    // Without a separator there is no parent, and the caller's string must be left as it was.
    EXPECT_FALSE(local.GetParentDirectory("name", &parent));
    EXPECT_EQ(parent, "unchanged");
    // A slash takes precedence: the backslash in "b\c" stays part of the name. It separates only
    // when the path has no slash, as in the next check.
    EXPECT_STREQ(local.GetFileName("a/b\\c"), "b\\c");
    EXPECT_STREQ(local.GetFileName("a\\b"), "b");
    EXPECT_STREQ(local.GetFileName("name"), "name");

    // Drive and server forms count as absolute although the disk is POSIX, even "C:x" without a
    // separator. The empty path is relative.
    const std::pair<const char*, bool> absolute[] = {
        {"C:/x", true}, {"C:x", true},    {"//server/share", true}, {"\\\\server", true}, {"/abs", true},
        {"/", true},    {"\\abs", true}, {"rel/x", false},         {"", false},          {"x", false},
    };
    for (const auto& [path, expected] : absolute)
        EXPECT_EQ(local.IsAbsolutePath(path), expected) << path;
    Fs().SetCurrentDirectory("/data");
    EXPECT_EQ(local.ToAbsolutePath("x/y"), "/data/x/y");
    EXPECT_EQ(local.ToAbsolutePath("/x/y"), "/x/y");
    // Clears the directory again so that relative paths are no longer joined to /data.
    Fs().SetCurrentDirectory("");
}

TEST_F(LocalHandler, OwnQueriesExecutableFreeSpaceAndLastError)
{
    const core::string executable = Fs().GetExecutablePath();
    // Ties the test to the name of its program: renaming the test executable breaks this check and
    // those on the well-known folders.
    EXPECT_EQ(GetFileNamePart(executable), "PlatformWindowsTests");
    EXPECT_EQ(Fs().GetApplicationFolder(), GetParentPath(executable));
    uint64_t bytes = 0;
    EXPECT_TRUE(Fs().GetFreeDiskSpace(Folder().c_str(), &bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_FALSE(Fs().GetFreeDiskSpace(PathIn("missing").c_str(), &bytes));

    // The file operations record their outcome per thread; queries such as Exists record nothing.
    File missing;
    EXPECT_FALSE(missing.Open(FileEntry(PathIn("missing").c_str()), kFileRead));
    EXPECT_EQ(Fs().GetLastErrorText(), std::strerror(ENOENT));
    // The ENOENT of the failed open above must survive this failed call and the query after it.
    // Only the directory creation further down, which records its success, sets the number back to
    // 0.
    EXPECT_FALSE(FileEntry(Folder().c_str()).CreateAsFile()); // records nothing
    FileEntry directory(Folder().c_str());
    EXPECT_TRUE(directory.IsDirectory());
    EXPECT_EQ(Fs().GetLastErrorText(), std::strerror(ENOENT));
    EXPECT_TRUE(FileEntry(Folder().c_str()).CreateAsDirectory()); // a recorded success
    EXPECT_EQ(Fs().GetLocalHandler()->GetLastError(), 0);
}
} // namespace

namespace
{
// The cast is unchecked, so it holds only while the file system's local handler really is a
// LocalFileSystemHandler.
LocalFileSystemHandler& Local(FileSystem& fs)
{
    return static_cast<LocalFileSystemHandler&>(*fs.GetLocalHandler());
}

// Asks for the effective user, since that is the one whose rights decide file access.
bool RunningAsRoot()
{
    return geteuid() == 0;
}

TEST_F(LocalHandler, AnOpenEntryIsNotOpenedAgainAndClosedEntriesRefuseTransfers)
{
    WriteFile("twice", "abc");
    LocalFileSystemHandler& local = Local(Fs());
    FileEntry entry(PathIn("twice").c_str());
    ASSERT_TRUE(local.Open(entry, kFileRead, 0));
    const uintptr_t descriptor = entry.GetOpenState();
    // Succeeds without acting on the new mode: the entry keeps its read descriptor. A real second
    // open with kFileWrite would have emptied the file, which the last check of this test would
    // notice.
    EXPECT_TRUE(local.Open(entry, kFileWrite, 0)); // nothing more is opened, nothing truncated
    EXPECT_EQ(entry.GetOpenState(), descriptor);
    EXPECT_EQ(entry.GetHandler(), &local);
    EXPECT_EQ(entry.GetAccessor(), &local);
    char bytes[4] = {};
    // Starts at a value no read here can give, so the zero after the second read shows that the
    // count is written at the end of the file too.
    uint64_t count = 7;
    EXPECT_TRUE(local.Read(entry, 3, bytes, &count));
    EXPECT_FALSE(local.Read(entry, 3, bytes, &count)); // at the end
    EXPECT_EQ(count, 0u);
    // The end of the file answers false but is no error; the entry's error is what tells it from a
    // failed read.
    EXPECT_EQ(entry.GetError(), kFileErrorNone);
    ASSERT_TRUE(local.Close(entry));

    uint64_t n = 0;
    // After Close the same entry refuses every transfer, and Position falls back to 0.
    EXPECT_FALSE(local.Read(entry, 1, bytes, &n));
    EXPECT_FALSE(local.ReadAt(entry, 0, 1, bytes, &n));
    EXPECT_FALSE(local.Write(entry, 1, "x", &n));
    EXPECT_FALSE(local.WriteAt(entry, 0, 1, "x", &n));
    EXPECT_FALSE(local.Seek(entry, 0, kSeekBegin));
    EXPECT_EQ(local.Position(entry), 0u);
    EXPECT_FALSE(local.SetLength(entry, 1));
    EXPECT_EQ(ReadAll(PathIn("twice")), "abc");
}

TEST_F(LocalHandler, EnumerationRecordsAreTheSameWithAndWithoutATrailingSlash)
{
    ASSERT_TRUE(FileEntry(PathIn("e").c_str()).CreateAsDirectory());
    WriteFile("e/one", "1");
    auto paths = [&](const std::string& directory)
    {
        FileEnumerationList list;
        EXPECT_TRUE(Fs().Enumerate(directory.c_str(), list, false, 0));
        std::vector<std::string> out;
        for (const FileEnumerationEntry& e : list)
            out.push_back(e.path);
        return out;
    };
    EXPECT_EQ(paths(PathIn("e")), (std::vector<std::string>{PathIn("e/one")}));
    // A folder given with its slash must not yield a doubled one, such as "e//one".
    EXPECT_EQ(paths(PathIn("e") + "/"), paths(PathIn("e")));
}

TEST_F(LocalHandler, CopyNeverOverwritesMoveReplacesAndRecordsInBothEntries)
{
    WriteFile("from", "new");
    WriteFile("to", "old");
    LocalFileSystemHandler& local = Local(Fs());
    FileEntry from(PathIn("from").c_str()), to(PathIn("to").c_str());
    EXPECT_FALSE(local.Copy(from, &to));
    EXPECT_EQ(ReadAll(PathIn("to")), "old");
    EXPECT_TRUE(from.Move(to));
    EXPECT_EQ(ReadAll(PathIn("to")), "new");
    // Neither the source nor the destination's folder exists at this point, and both entries must
    // receive the error.
    FileEntry gone(PathIn("from").c_str()), target(PathIn("nowhere/x").c_str());
    EXPECT_FALSE(gone.Move(target));
    EXPECT_EQ(gone.GetError(), kFileErrorNotFound);
    EXPECT_EQ(target.GetError(), kFileErrorNotFound);

    // Reopening for writing starts the file anew; mode 8 only closes.
    File file;
    ASSERT_TRUE(file.Open(FileEntry(PathIn("to").c_str()), kFileRead));
    EXPECT_TRUE(file.GetEntry().ReopenFile(kReopenCloseOnly, nullptr));
    EXPECT_EQ(file.GetEntry().GetOpenState(), 0u);
    // Works on an entry that is already closed, since its path is enough to open it again.
    EXPECT_TRUE(file.GetEntry().ReopenFile(1, nullptr));
    uint64_t n = 0;
    EXPECT_TRUE(file.Write(2, "ab", &n));
    EXPECT_TRUE(file.Close());
    // Without the fresh start, writing "ab" over "new" would leave "abw".
    EXPECT_EQ(ReadAll(PathIn("to")), "ab");
}

TEST_F(LocalHandler, RecursiveDeleteRemovesReadOnlyTrees)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "permissions do not bind root";
    ASSERT_TRUE(FileEntry(PathIn("ro").c_str()).CreateAsDirectory());
    ASSERT_TRUE(FileEntry(PathIn("ro/inner").c_str()).CreateAsDirectory());
    WriteFile("ro/inner/file", "x");
    // The permissions are taken away last and from the inside out; a file could not be created in
    // a folder that already refuses writing.
    ASSERT_EQ(chmod(PathIn("ro/inner/file").c_str(), 0444), 0);
    ASSERT_EQ(chmod(PathIn("ro/inner").c_str(), 0555), 0);
    FileEntry file(PathIn("ro/inner/file").c_str());
    EXPECT_FALSE(file.Delete(false)); // its directory refuses; retried, then given up
    EXPECT_EQ(file.GetError(), kFileErrorAccessDenied);
    FileEntry tree(PathIn("ro").c_str());
    EXPECT_FALSE(tree.Delete(false));
    // Removing a name needs write permission on the folder that holds it, so the recursive delete
    // has to make ro/inner writable before the file can go. Adding the permission to the file
    // alone does not help, as the single delete above shows.
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(tree.Exists());
}

TEST_F(LocalHandler, MoveToTrashKeepsTheFileAndItsRecordInTheUsersTrash)
{
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copies the text, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable. Later the pointer is only compared with null, to tell an unset
    // variable from an empty one.
    const std::string saved = previous ? previous : "";
    // Puts the trash inside the test folder. That keeps it on the file's own volume, without which
    // the file would be deleted for good, and leaves the user's real trash alone.
    setenv("XDG_DATA_HOME", PathIn("data").c_str(), 1);
    WriteFile("doomed.txt", "bytes");
    LocalFileSystemHandler& local = Local(Fs());
    FileEntry missing(PathIn("missing").c_str());
    EXPECT_FALSE(local.MoveToTrash(missing));
    FileEntry doomed(PathIn("doomed.txt").c_str());
    EXPECT_TRUE(local.MoveToTrash(doomed));
    EXPECT_FALSE(doomed.Exists());
    EXPECT_EQ(ReadAll(PathIn("data/Trash/files/doomed.txt")), "bytes");
    const std::string info = ReadAll(PathIn("data/Trash/info/doomed.txt.trashinfo"));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The date that follows changes with each run and is left unchecked.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + PathIn("doomed.txt") + "\nDeletionDate=", 0), 0u) << info;
    WriteFile("doomed.txt", "again"); // a second one of the same name gets a name of its own
    EXPECT_TRUE(local.MoveToTrash(doomed));
    // The number goes after the whole name, extension included.
    EXPECT_EQ(ReadAll(PathIn("data/Trash/files/doomed.txt 2")), "again");
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(LocalHandler, TimesAndTheLastErrorOfEachThread)
{
    WriteFile("t", "x");
    LocalFileSystemHandler& local = Local(Fs());
    FileEntry entry(PathIn("t").c_str());
    struct stat st;
    ASSERT_EQ(stat(PathIn("t").c_str(), &st), 0);
    EXPECT_EQ(local.GetLastModified(entry), static_cast<int64_t>(st.st_mtime));
    // Moves both times far into the past, so that Touch has to bring them forward to pass; on a
    // file written a moment ago, a Touch that did nothing could go unnoticed.
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, PathIn("t").c_str(), old, 0), 0);
    const time_t before = time(nullptr);
    EXPECT_TRUE(local.Touch(entry));
    EXPECT_GE(local.GetLastModified(entry), static_cast<int64_t>(before));
    FileEntry missing(PathIn("none").c_str());
    EXPECT_FALSE(local.Touch(missing));
    EXPECT_EQ(local.GetLastError(), ENOENT);

    int otherThreadError = -1;
    // Each thread has its own errno and its own slot in the handler. The new thread records EACCES
    // and reads it back, while this thread must still see the ENOENT left by its failed Touch.
    std::thread other([&] {
        errno = EACCES;
        local.SetLastErrorFromOS(false);
        otherThreadError = local.GetLastError();
    });
    // The join must come before the result is read, since the other thread writes it through a
    // reference.
    other.join();
    EXPECT_EQ(otherThreadError, EACCES);
    EXPECT_EQ(local.GetLastError(), ENOENT);
    EXPECT_EQ(local.SetLastErrorFromOS(true), 0);
    EXPECT_EQ(local.GetLastErrorString(), std::strerror(0));
}

TEST_F(LocalHandler, WellKnownFolders)
{
    LocalFileSystemHandler& local = Local(Fs());
    const core::string executable = local.GetExecutablePath();
    EXPECT_EQ(local.GetApplicationFolder() + "/PlatformWindowsTests", executable);
    EXPECT_EQ(local.GetDataFolder(), local.GetApplicationFolder() + "/PlatformWindowsTests_Data");
    EXPECT_EQ(local.GetManagedFolder(), local.GetDataFolder() + "/Managed");
    EXPECT_EQ(local.GetEmptyFolder(), "");

    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", PathIn("xdg").c_str(), 1);
    {
        // The application-data folder is looked up once per handler and then kept, so the
        // redirected variable is tested on a new handler, made after the variable is set. The
        // shared handler may already hold the real folder.
        LocalFileSystemHandler fresh;
        EXPECT_EQ(std::string(fresh.GetUserAppDataFolder().c_str()), PathIn("xdg/Nimbo"));
        // Asking for the folder also creates it, missing levels included: nothing made xdg
        // beforehand.
        EXPECT_TRUE(FileEntry(PathIn("xdg/Nimbo").c_str()).DirectoryExists());
        EXPECT_EQ(std::string(fresh.GetCachesFolder().c_str()), PathIn("xdg/Nimbo/Caches"));
        EXPECT_TRUE(FileEntry(PathIn("xdg/Nimbo/Caches").c_str()).DirectoryExists());
    }
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    uint64_t bytes = 0;
    // The failure is printed to standard output, and the comparison below covers the whole text,
    // so any other output between the two capture calls would break it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(local.GetDiskFreeSpace(PathIn("missing").c_str(), &bytes));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "GetDiskFreeSpaceEx failed with err '" + std::string(std::strerror(ENOENT)) +
                           "'; path was " + PathIn("missing") + "\n");
}

TEST_F(LocalHandler, LongAndNonAsciiPathsWorkDirectly)
{
    std::string name = "ünïcødé-";
    // Each name alone stays within the 255 bytes that common file systems allow for one, while two
    // of them in a row take the path past 400 bytes.
    const std::string longName = std::string(200, 'n');
    ASSERT_TRUE(FileEntry(PathIn(name).c_str()).CreateAsDirectory());
    ASSERT_TRUE(FileEntry(PathIn(name + "/" + longName).c_str()).CreateAsDirectory());
    const std::string relative = name + "/" + longName + "/" + longName;
    ASSERT_GE(PathIn(relative).size(), 248u);
    WriteFile(relative, "far away");
    EXPECT_EQ(ReadAll(PathIn(relative)), "far away");
    uint64_t bytes = 0;
    EXPECT_TRUE(Local(Fs()).GetDiskFreeSpace(PathIn(name).c_str(), &bytes));
    FileEntry entry(PathIn(relative).c_str());
    EXPECT_TRUE(entry.Delete(false));
    EXPECT_FALSE(entry.Exists());
}
} // namespace
