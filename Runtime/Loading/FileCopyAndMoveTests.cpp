/*
 * Exercises file copies and moves between the memory file system, the local disk and a fake
 * handler whose failures are switched on by flags. The fixture mounts the fake beside the real
 * handlers, so paths starting with "fake:" reach it through the normal lookup. The tests cover
 * chunked copying, plain renames, merging of directory trees, and the failure branches with their
 * log messages.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/MemoryFileSystemHandler.h"

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// A file store under "fake:" that records the sizes it is asked to write and can be told to
// fail, or to report files larger than what it then reads.
class FakeHandler : public FileSystemHandler
{
public:
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    // Filled before failWrites is checked, so refused writes are recorded as well.
    std::vector<uint64_t> writeSizes;
    bool failWrites = false;
    bool failDeletes = false;
    bool failOpenForWrite = false;
    // Added by Size but not by Read, which makes a file appear to end early.
    uint64_t extraReportedSize = 0;

    const char* GetName() const override { return "Fake"; }
    // rfind with position 0 can only match at the start, so this is a prefix test.
    bool CanHandlePath(const char* path) override { return std::string(path).rfind("fake:", 0) == 0; }
    bool IsDirectory(FileEntry& entry) override { return directories.count(entry.GetPath()) != 0; }
    bool Exists(FileEntry& entry) override
    {
        return files.count(entry.GetPath()) != 0 || directories.count(entry.GetPath()) != 0;
    }
    bool CreateAsDirectory(FileEntry& entry) override { return directories.insert(entry.GetPath()).second; }
    // The refusal must leave kFileErrorNotSupported on the entry, because FileMoveWithRollback
    // goes on to copy, or to delete in place, only for that error or the cross-device one.
    bool Move(FileEntry& entry, FileEntry*) override { return Unsupported(entry); }
    bool Delete(FileEntry& entry, bool) override
    {
        if (failDeletes)
            return entry.SetError(kFileErrorAccessDenied), false;
        // Adds the number of files and directories erased, so deleting an unknown path returns
        // false. Only the exact path goes; children of a directory stay in the map.
        return files.erase(entry.GetPath()) + directories.erase(entry.GetPath()) != 0;
    }
    bool Enumerate(FileEntry& entry, FileEnumerationList& list, bool, uintptr_t, uint32_t) override
    {
        const std::string prefix = std::string(entry.GetPath()) + "/";
        for (const auto& file : files)
        {
            // Keeps direct children only: for "fake:/dir", the path "fake:/dir/f" is listed, while
            // "fake:/dir/a/b" has a further '/' after the prefix and is not. Subdirectories are
            // not reported, as only files are walked.
            if (file.first.rfind(prefix, 0) == 0 && file.first.find('/', prefix.size()) == std::string::npos)
            {
                FileEnumerationEntry record;
                SetFileEnumerationEntry(record, file.first.c_str(), 0, false, false, false);
                list.push_back(record);
            }
        }
        return true;
    }
    bool Open(FileEntry& entry, FileOpenMode mode, int) override
    {
        // Comes before the clear below, so a refused write open leaves the old content intact.
        if (mode != kFileRead && failOpenForWrite)
            return false;
        if (mode == kFileRead && files.count(entry.GetPath()) == 0)
            return false;
        // Opening for write empties an existing file or creates a new one through operator[].
        if (mode != kFileRead)
            files[entry.GetPath()].clear();
        // Positions are kept per path, so two open files on the same path would share one.
        m_Positions[entry.GetPath()] = 0;
        entry.SetOpenState(1);
        return true;
    }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        const std::string& bytes = files[entry.GetPath()];
        uint64_t& position = m_Positions[entry.GetPath()];
        // The inner min stops the subtraction from wrapping when the position is past the end. A
        // 5-byte file asked for 1005 bytes gives 5, then 0 on the next read.
        const uint64_t count = std::min<uint64_t>(size, bytes.size() - std::min<uint64_t>(position, bytes.size()));
        std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        *bytesRead = count;
        return true;
    }
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        writeSizes.push_back(size);
        if (failWrites)
            return false;
        files[entry.GetPath()].append(static_cast<const char*>(buffer), size);
        *bytesWritten = size;
        return true;
    }
    uint64_t Size(FileEntry& entry) override
    {
        auto it = files.find(entry.GetPath());
        return it == files.end() ? 0 : it->second.size() + extraReportedSize;
    }
    bool Close(FileEntry& entry) override
    {
        entry.SetOpenState(0);
        return true;
    }

private:
    std::map<std::string, uint64_t> m_Positions;
};

class FileMoves : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        Fs().AcquireMemoryFileSystem();
        ASSERT_TRUE(Fs().Mount(&fake));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The fake is a member of the fixture, so it must be unmounted
        // before the fixture is destroyed.
        Fs().Unmount(&fake);
        Fs().ReleaseMemoryFileSystem();
        FileSystemFixture::TearDown();
    }
    // ASSERT_TRUE returns only from this helper; the calling test records the failure but keeps
    // running.
    static void PutMemory(const char* path, const std::string& bytes)
    {
        File file;
        uint64_t written = 0;
        ASSERT_TRUE(file.Open(FileEntry(path), kFileWrite));
        ASSERT_TRUE(file.Write(bytes.size(), bytes.data(), &written));
        ASSERT_TRUE(file.Close());
    }
    // A file that cannot be opened gives "<missing>", which keeps it distinct from an empty one,
    // and the result is cut to the bytes really read.
    static std::string Read(const std::string& path)
    {
        File file;
        if (!file.Open(FileEntry(path.c_str()), kFileRead))
            return "<missing>";
        std::string bytes(static_cast<size_t>(file.Size()), '\0');
        uint64_t read = 0;
        file.Read(bytes.size(), bytes.data(), &read);
        file.Close();
        return bytes.substr(0, static_cast<size_t>(read));
    }

    FakeHandler fake;
};

TEST_F(FileMoves, MemoryFileMovesToDiskInChunksAndLeavesMemory)
{
    std::string bytes(150000, 'a');
    // The pattern repeats every 26 bytes and 65536 leaves a remainder of 16, so a chunk that was
    // repeated or misplaced would not match.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    PutMemory("mem:/bundle", bytes);
    FileEntry source("mem:/bundle");
    FileEntry destination(PathIn("bundle").c_str());
    ASSERT_TRUE(FileMoveWithRollback(source, destination));
    EXPECT_EQ(Read(PathIn("bundle")), bytes);
    EXPECT_FALSE(FileEntry("mem:/bundle").Exists());

    PutMemory("mem:/again", bytes);
    FileEntry again("mem:/again");
    FileEntry sink("fake:/again");
    ASSERT_TRUE(FileMoveWithRollback(again, sink));
    // Two full chunks make 131072 bytes, which leaves 18928 for the last write.
    EXPECT_EQ(fake.writeSizes, (std::vector<uint64_t>{65536, 65536, 150000 - 131072}));

    PutMemory("mem:/empty", "");
    FileEntry empty("mem:/empty");
    FileEntry emptyOnDisk(PathIn("empty").c_str());
    ASSERT_TRUE(FileMoveWithRollback(empty, emptyOnDisk));
    EXPECT_TRUE(FileEntry(PathIn("empty").c_str()).Exists());
    EXPECT_EQ(Read(PathIn("empty")), "");
}

TEST_F(FileMoves, MoveInsideTheLocalDiskIsTheHandlersOwnRename)
{
    WriteFile("a.bin", "payload");
    ASSERT_TRUE(FileEntry(PathIn("sub").c_str()).CreateAsDirectory());
    struct stat before;
    ASSERT_EQ(stat(PathIn("a.bin").c_str(), &before), 0);
    FileEntry source(PathIn("a.bin").c_str());
    FileEntry destination(PathIn("sub/a.bin").c_str());
    ASSERT_TRUE(FileMoveWithRollback(source, destination));
    struct stat after;
    ASSERT_EQ(stat(PathIn("sub/a.bin").c_str(), &after), 0);
    // A rename within a file system keeps the inode number, whereas a copy would get a new one
    // while the original still exists.
    EXPECT_EQ(before.st_ino, after.st_ino); // renamed, not copied
}

TEST_F(FileMoves, DirectoryTreeMovesToDiskLevelByLevelReplacingWhatIsThere)
{
    ASSERT_TRUE(FileEntry("mem:/tree").CreateAsDirectory());
    ASSERT_TRUE(FileEntry("mem:/tree/inner").CreateAsDirectory());
    PutMemory("mem:/tree/top", "top");
    PutMemory("mem:/tree/inner/leaf", "leaf");
    ASSERT_TRUE(FileEntry(PathIn("tree").c_str()).CreateAsDirectory());
    // Longer than the new content "top", so leftover bytes would show if the old file were only
    // overwritten from its start.
    WriteFile("tree/top", "old and longer");
    FileEntry source("mem:/tree");
    FileEntry destination(PathIn("tree").c_str());
    ASSERT_TRUE(FileMoveWithRollback(source, destination));
    EXPECT_EQ(Read(PathIn("tree/top")), "top");
    EXPECT_EQ(Read(PathIn("tree/inner/leaf")), "leaf");
    EXPECT_FALSE(FileEntry("mem:/tree").Exists());
    // The source is moved aside under this name before it is deleted, so it must be gone as well.
    EXPECT_FALSE(FileEntry("mem:/tree.tmp").Exists());
}

TEST_F(FileMoves, ShrinkingSourceAndFailedCleanupsEndWithFalseAndTheirMessages)
{
    fake.files["fake:/grows"] = "short";
    // Size now reports 1005 while only 5 bytes can be read. The second read returns 0, the loop
    // ends with a total of 5, and the copy fails.
    fake.extraReportedSize = 1000;
    FileEntry shrinking("fake:/grows");
    FileEntry onDisk(PathIn("grows").c_str());
    EXPECT_FALSE(FileEntry::Copy(shrinking, onDisk, 0));
    fake.extraReportedSize = 0;

    PutMemory("mem:/doomed", "bytes");
    // The failed write makes the move remove its partial destination, and the failed delete makes
    // that cleanup fail in turn, which is what logs the message.
    fake.failWrites = true;
    fake.failDeletes = true;
    LogCapture log;
    FileEntry doomed("mem:/doomed");
    FileEntry sink("fake:/doomed");
    EXPECT_FALSE(FileMoveWithRollback(doomed, sink));
    EXPECT_TRUE(log.Contains("Unable to cleanup copied data after failed file move operation from 'mem:/doomed' "
                             "to 'fake:/doomed'."));
    EXPECT_EQ(Read("mem:/doomed"), "bytes"); // the source stays complete
}

TEST_F(FileMoves, FailedRollbackSaysWhereTheBackupIs)
{
    fake.directories.insert("fake:/dir");
    fake.files["fake:/dir/f"] = "data";
    // Both flags are needed. The copy to memory succeeds, the failing delete of the source starts
    // the rollback, and the refused write open makes the copy back fail.
    fake.failDeletes = true;
    fake.failOpenForWrite = true;
    LogCapture log;
    FileEntry source("fake:/dir");
    FileEntry destination("mem:/dst");
    EXPECT_FALSE(FileMoveWithRollback(source, destination));
    EXPECT_TRUE(log.Contains("Error while rolling data back after failed file move operation from 'fake:/dir' to "
                             "'mem:/dst'. Backup is located at 'mem:/dst'"));
    // The destination is kept when the rollback fails, so the path named in the message holds the
    // full data.
    EXPECT_EQ(Read("mem:/dst/f"), "data");
}
} // namespace
