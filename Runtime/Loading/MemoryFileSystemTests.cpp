/*
 * Exercises the in-memory file system on three levels: paths and files through the mounted
 * handler, entries bound to a caller's buffer, and the data classes alone. The fixture acquires
 * the memory file system before each of its tests and releases it afterwards. Put and Get go
 * through File as ordinary callers do, while List and several tests call the handler directly. The
 * StreamedMemoryFile tests need no file system and use threads to show when reads and writes wait.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/MemoryFileData.h"
#include "Runtime/Loading/MemoryFileStream.h"
#include "Runtime/Loading/MemoryFileSystemHandler.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A FileSystem over the local disk with the memory file system mounted.
class MemoryFiles : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the mount needs its file system; TearDown undoes
        // the two in reverse order.
        FileSystemFixture::SetUp();
        m_Memory = Fs().AcquireMemoryFileSystem();
    }
    void TearDown() override
    {
        Fs().ReleaseMemoryFileSystem();
        FileSystemFixture::TearDown();
    }

    // True only if each step works and all bytes are written. The mode decides what happens to old
    // content: kFileWrite drops it, kFileAppend adds to it, and kFileReadWrite overwrites from the
    // start and keeps the rest.
    static bool Put(const char* path, const std::string& bytes, FileOpenMode mode = kFileWrite)
    {
        File file;
        uint64_t written = 0;
        return file.Open(FileEntry(path), mode) && file.Write(bytes.size(), bytes.data(), &written) &&
               written == bytes.size() && file.Close();
    }
    static std::string Get(const char* path)
    {
        File file;
        // The marker tells a failed open from an empty file, which gives an empty string.
        if (!file.Open(FileEntry(path), kFileRead))
            return "<unopened>";
        std::string bytes(static_cast<size_t>(file.Size()), '\0');
        uint64_t read = 0;
        file.Read(bytes.size(), bytes.data(), &read);
        file.Close();
        // Cuts the buffer to what was really read, so that a short read does not look like zero
        // bytes in the file.
        bytes.resize(static_cast<size_t>(read));
        return bytes;
    }
    std::set<std::string> List(const char* path, bool recursive)
    {
        FileEnumerationList list;
        FileEntry entry(path);
        EXPECT_TRUE(m_Memory->Enumerate(entry, list, recursive, 0, 0));
        // A trailing '/' marks directories, and the set makes comparisons independent of the
        // listing order.
        std::set<std::string> names;
        for (const FileEnumerationEntry& e : list)
            names.insert(std::string(e.path) + (e.isDirectory ? "/" : ""));
        return names;
    }

    MemoryFileSystemHandler* m_Memory = nullptr;
};

TEST_F(MemoryFiles, KeysIgnoreLetterCaseAndEnumerationKeepsTheCreatedCase)
{
    ASSERT_TRUE(FileEntry("mem:/A").CreateAsDirectory());
    ASSERT_TRUE(Put("mem:/A/B.bin", "bytes"));
    EXPECT_EQ(Get("mem:/a/b.bin"), "bytes");
    // Both leading slashes and the trailing one vanish, and the letters become lower case.
    EXPECT_EQ(m_Memory->GetKey("mem://A/B.bin/"), "a/b.bin");
    EXPECT_EQ(List("mem:/a", false), (std::set<std::string>{"mem:/A/B.bin"}));
    EXPECT_STREQ(m_Memory->GetName(), "Memory");
    // A prefix inside a longer path is enough to be handled, but not to be absolute.
    EXPECT_TRUE(m_Memory->CanHandlePath("bundles/mem:/x"));
    EXPECT_FALSE(m_Memory->IsAbsolutePath("bundles/mem:/x"));
    EXPECT_FALSE(m_Memory->CanHandlePath("/tmp/x"));
    EXPECT_FALSE(FileEntry("mem:/a").CreateAsDirectory()); // exists already
}

TEST_F(MemoryFiles, EnumerationListsOnlyWhatLiesInsideTheDirectory)
{
    // "a-b" and "a.txt" sort between "a" and "a/x": they must neither hide nor join a's children.
    for (const char* dir : {"mem:/a", "mem:/a/sub"})
        ASSERT_TRUE(FileEntry(dir).CreateAsDirectory());
    // No directory "ab" is created for "ab/z": a file does not need a node for its parent.
    for (const char* file : {"mem:/a-b", "mem:/a.txt", "mem:/a/x", "mem:/a/sub/y", "mem:/ab/z"})
        ASSERT_TRUE(Put(file, "1"));
    EXPECT_EQ(List("mem:/a", false), (std::set<std::string>{"mem:/a/x", "mem:/a/sub/"}));
    EXPECT_EQ(List("mem:/a", true), (std::set<std::string>{"mem:/a/x", "mem:/a/sub/", "mem:/a/sub/y"}));
    // The root lists direct children only, so "a-b" appears and "a/x" does not.
    EXPECT_EQ(List("mem:/", false).count("mem:/a-b"), 1u);
    EXPECT_EQ(List("mem:/", false).count("mem:/a/x"), 0u);
    FileEnumerationList none;
    FileEntry missing("mem:/nothing");
    EXPECT_FALSE(m_Memory->Enumerate(missing, none, false, 0, 0));
}

TEST_F(MemoryFiles, OneWriterManyReadersAndTheOpenModes)
{
    ASSERT_TRUE(Put("mem:/f", "hello"));
    File writer;
    ASSERT_TRUE(writer.Open(FileEntry("mem:/f"), kFileReadWrite));
    File reader;
    EXPECT_FALSE(reader.Open(FileEntry("mem:/f"), kFileRead)); // a writer holds it
    File secondWriter;
    EXPECT_FALSE(secondWriter.Open(FileEntry("mem:/f"), kFileAppend));
    EXPECT_TRUE(FileEntry("mem:/f").IsLocked());
    // With the writer gone the node alone holds the data and turns idle; the readers below would
    // be refused otherwise.
    writer.Close();

    File readerA, readerB;
    ASSERT_TRUE(readerA.Open(FileEntry("mem:/f"), kFileRead));
    ASSERT_TRUE(readerB.Open(FileEntry("mem:/f"), kFileRead));
    // A writer is admitted while readers are open; they see its bytes.
    ASSERT_TRUE(Put("mem:/f", "HELLO!", kFileReadWrite));
    char bytes[8] = {};
    uint64_t read = 0;
    // The readers share the node's data object, so the new bytes show without reopening. Reads are
    // bounded by the present size, which is why the sixth byte is there although the file had five
    // when it was opened.
    ASSERT_TRUE(readerA.Read(6, bytes, &read));
    EXPECT_EQ(std::string(bytes, read), "HELLO!");
    uint64_t written = 0;
    EXPECT_FALSE(readerB.Write(1, "x", &written)); // a reading stream never writes
    readerA.Close();
    readerB.Close();

    ASSERT_TRUE(Put("mem:/f", "ab", kFileWrite)); // truncates
    EXPECT_EQ(Get("mem:/f"), "ab");
    ASSERT_TRUE(Put("mem:/f", "cd", kFileAppend));
    EXPECT_EQ(Get("mem:/f"), "abcd");

    // A directory reads as an empty file and refuses every write mode.
    ASSERT_TRUE(FileEntry("mem:/d").CreateAsDirectory());
    // An empty string and not the marker: the open itself succeeded.
    EXPECT_EQ(Get("mem:/d"), "");
    for (FileOpenMode mode : {kFileWrite, kFileReadWrite, kFileAppend})
    {
        File file;
        EXPECT_FALSE(file.Open(FileEntry("mem:/d"), mode)) << mode;
    }
    File missing;
    // Reading does not create a missing file, unlike the write modes.
    EXPECT_FALSE(missing.Open(FileEntry("mem:/none"), kFileRead));
}

TEST_F(MemoryFiles, CopiesShareBytesUntilOneSideIsWritten)
{
    ASSERT_TRUE(Put("mem:/a", "original"));
    FileEntry a("mem:/a");
    FileEntry b("mem:/b");
    ASSERT_TRUE(m_Memory->Copy(a, &b));
    // Opening b for writing gives it its own bytes, so a keeps "original". Seven letters over
    // eight leave the last "l" in place, hence "changedl".
    ASSERT_TRUE(Put("mem:/b", "changed", kFileReadWrite));
    EXPECT_EQ(Get("mem:/a"), "original");
    EXPECT_EQ(Get("mem:/b"), "changedl");
    EXPECT_TRUE(m_Memory->Copy(a, &a)); // onto itself: nothing lost
    EXPECT_EQ(Get("mem:/a"), "original");
    FileEntry dir("mem:/dir");
    ASSERT_TRUE(dir.CreateAsDirectory());
    EXPECT_FALSE(m_Memory->Copy(dir, &b)); // only files are copied
}

TEST_F(MemoryFiles, SeeksAndReadsAtTheEdges)
{
    ASSERT_TRUE(Put("mem:/s", "0123456789"));
    File file;
    ASSERT_TRUE(file.Open(FileEntry("mem:/s"), kFileRead));
    ASSERT_TRUE(file.Seek(4, kSeekBegin));
    // Position 10, the end itself, would be accepted, but 11 is past it. The failed seek leaves
    // the position at 4.
    EXPECT_FALSE(file.Seek(11, kSeekBegin));
    EXPECT_EQ(file.Position(), 4u);
    EXPECT_FALSE(file.Seek(-1, kSeekBegin));
    // Counted back from the end, 10 - 3 is 7; the relative seek then adds 2.
    ASSERT_TRUE(file.Seek(3, kSeekEnd));
    EXPECT_EQ(file.Position(), 7u);
    ASSERT_TRUE(file.Seek(2, kSeekCurrent));
    EXPECT_EQ(file.Position(), 9u);
    char byte = 0;
    // Starts at 7 so that the zero checked below must have been stored by ReadAt.
    uint64_t read = 7;
    EXPECT_TRUE(file.ReadAt(10, 1, &byte, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(file.Size(), 10u);
}

TEST_F(MemoryFiles, DeleteKeepsSiblingsThatOnlyShareLetters)
{
    for (const char* dir : {"mem:/dir", "mem:/dir2"})
        ASSERT_TRUE(FileEntry(dir).CreateAsDirectory());
    ASSERT_TRUE(Put("mem:/dir/x", "1"));
    ASSERT_TRUE(Put("mem:/dir2/x", "2"));
    FileEntry dir("mem:/dir");
    // The file inside stops a plain delete before anything is removed, so the recursive one still
    // finds the whole tree.
    EXPECT_FALSE(dir.Delete(false));
    EXPECT_TRUE(dir.Delete(true));
    EXPECT_FALSE(FileEntry("mem:/dir/x").Exists());
    EXPECT_EQ(Get("mem:/dir2/x"), "2");
    // An empty directory deletes without recursion even with a sibling such as "dir2".
    ASSERT_TRUE(FileEntry("mem:/dir").CreateAsDirectory());
    EXPECT_TRUE(FileEntry("mem:/dir").Delete(false));
    EXPECT_FALSE(FileEntry("mem:/").Delete(true)); // the root stays
    EXPECT_FALSE(FileEntry("mem:/none").Delete(true));
}

TEST_F(MemoryFiles, MoveCarriesADirectoryTreeAndRefusesWhatWouldLoseData)
{
    ASSERT_TRUE(FileEntry("mem:/Src").CreateAsDirectory());
    ASSERT_TRUE(FileEntry("mem:/Src/Sub").CreateAsDirectory());
    ASSERT_TRUE(Put("mem:/Src/one", "1"));
    ASSERT_TRUE(Put("mem:/Src/Sub/two", "2"));
    FileEntry source("mem:/Src");
    FileEntry destination("mem:/Dst");
    ASSERT_TRUE(source.Move(destination));
    // Lower-case paths reach the moved files, since lookups go by key.
    EXPECT_FALSE(FileEntry("mem:/src").Exists());
    EXPECT_EQ(Get("mem:/dst/one"), "1");
    EXPECT_EQ(Get("mem:/dst/sub/two"), "2");
    // The moved part takes the destination's spelling, and what lies below keeps its own.
    EXPECT_EQ(List("mem:/dst", true), (std::set<std::string>{"mem:/Dst/one", "mem:/Dst/Sub/", "mem:/Dst/Sub/two"}));

    // Refused: a file open for writing inside, an existing directory, below itself, onto itself.
    File writer;
    // The open file is a child of the directory being moved, so this shows that the check covers
    // the contents too.
    ASSERT_TRUE(writer.Open(FileEntry("mem:/dst/one"), kFileReadWrite));
    FileEntry moved("mem:/moved");
    EXPECT_FALSE(destination.Move(moved));
    writer.Close();
    ASSERT_TRUE(FileEntry("mem:/existing").CreateAsDirectory());
    FileEntry existing("mem:/existing");
    EXPECT_FALSE(destination.Move(existing));
    FileEntry inside("mem:/dst/sub/deeper");
    // This destination does not exist yet; it is refused because it lies inside the source.
    EXPECT_FALSE(destination.Move(inside));
    FileEntry file("mem:/dst/one");
    EXPECT_FALSE(file.Move(file));
    EXPECT_EQ(Get("mem:/dst/one"), "1");
}

TEST_F(MemoryFiles, ChunkedDataReadsZerosInUnwrittenBlocksAndLocksACopyOfLargeFiles)
{
    ChunkedMemoryFileData* data = NIMBO_NEW(ChunkedMemoryFileData, kMemFile, kMemFile, 8192);
    const std::string tail(100, 'z');
    // With 8192-byte blocks this write starts 10 bytes into the second one. The first is never
    // allocated and must read as zeros.
    ASSERT_EQ(data->Write(8192 + 10, tail.size(), tail.data()), tail.size());
    EXPECT_EQ(data->GetAllocatedBlockCount(), 1u);
    // Filled with 'x' so that the zeros counted below must come from Read.
    std::vector<char> head(8192, 'x');
    ASSERT_EQ(data->Read(0, head.size(), head.data()), head.size());
    EXPECT_EQ(std::count(head.begin(), head.end(), 0), 8192);
    void* locked = nullptr;
    // One pointer covers both blocks, with the unwritten one showing as zeros.
    ASSERT_TRUE(data->Lock(&locked));
    EXPECT_EQ(static_cast<char*>(locked)[8192 + 10], 'z');
    EXPECT_EQ(static_cast<char*>(locked)[5], 0);
    data->Unlock(locked);
    data->SetLength(8192 + 20);
    EXPECT_EQ(data->Size(), 8192u + 20u);
    data->SetLength(8192 + 50); // grows again: the cut bytes come back as zeros
    // Offset 30 of this block held 'z' before the cut. Starting at 1 shows that Read really stores
    // a zero.
    char byte = 1;
    data->Read(8192 + 30, 1, &byte);
    EXPECT_EQ(byte, 0);
    data->Release();
}

TEST_F(MemoryFiles, ChunkedSizeStopsBelowFourGigabytesInsteadOfWrapping)
{
    ChunkedMemoryFileData* data = NIMBO_NEW(ChunkedMemoryFileData, kMemFile, kMemFile, 8192);
    // Fifteen characters and the terminating zero make exactly 16 bytes.
    const char bytes[16] = "0123456789abcde";
    const uint64_t limit = ChunkedMemoryFileData::kMaximumSize;
    // Only four bytes fit below the limit, so the write is cut to 4 instead of failing whole.
    EXPECT_EQ(data->Write(limit - 4, 16, bytes), 4u);
    EXPECT_EQ(data->Size(), limit);
    EXPECT_EQ(data->Write(limit, 1, bytes), 0u);
    // The huge offset costs a single block, as the gap before it is not allocated.
    EXPECT_EQ(data->GetAllocatedBlockCount(), 1u);
    data->Release();
}

TEST_F(MemoryFiles, MemoryEntryReadsACallerBufferAndWritesOnlyWithinOne)
{
    char buffer[8] = "abcdefg";
    {
        FileEntry entry;
        // Only four of the eight bytes are handed over, so the "efg" behind them would show a
        // write that ran too far.
        MakeMemoryFileEntry(entry, kMemFile, kFileReadWrite, buffer, 4, false);
        File file;
        ASSERT_TRUE(file.Open(entry, kFileReadWrite));
        char read[8] = {};
        uint64_t count = 0;
        ASSERT_TRUE(file.Read(8, read, &count));
        EXPECT_EQ(std::string(read, count), "abcd");
        uint64_t written = 0;
        // Four bytes from offset 2 would end at 6. W and X land at 2 and 3, and the short count
        // makes the call return false.
        EXPECT_FALSE(file.WriteAt(2, 4, "WXYZ", &written)); // only two bytes fit
        EXPECT_EQ(written, 2u);
        EXPECT_TRUE(file.Close());
        File again; // the stream ended with its File
        EXPECT_FALSE(again.Open(entry, kFileRead));
    }
    EXPECT_EQ(std::string(buffer), "abWXefg");

    FileEntry owned;
    // The entry takes ownership, so the buffer comes from the same label and the test does not
    // free it.
    char* heap = static_cast<char*>(NIMBO_MALLOC(kMemFile, 3));
    std::memcpy(heap, "xyz", 3);
    MakeMemoryFileEntry(owned, kMemFile, kFileReadWrite, heap, 3, true);
    File file;
    ASSERT_TRUE(file.Open(owned, kFileReadWrite));
    uint64_t written = 0;
    EXPECT_TRUE(file.WriteAt(3, 5, "12345", &written)); // owned memory grows
    // The write starts at the old end: 3 bytes plus 5 make 8.
    EXPECT_EQ(file.Size(), 8u);
    EXPECT_TRUE(file.Close());
}

TEST(StreamedMemoryFile, ReaderWaitsForAFullBlockAndStopsWhenNotBlocking)
{
    StreamedMemoryFileData* data = NIMBO_NEW(StreamedMemoryFileData, kMemFile, kMemFile);
    std::vector<uint8_t> half(16384, 7);
    data->Write(0, half.size(), half.data()); // not a full block: nothing readable yet
    // All bits set is a count that no read here returns, so it means that the reader has not come
    // back yet.
    std::atomic<uint64_t> got{~0ull};
    std::vector<uint8_t> in(32768);
    std::thread reader([&] { got = data->Read(0, 100, in.data()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got.load(), ~0ull);
    // The position is 0 again, yet the bytes follow the first half and complete the block. The
    // final size shows it: 16384 + 16384 + 5 = 32773.
    data->Write(0, half.size(), half.data());
    reader.join();
    EXPECT_EQ(got.load(), 100u);

    std::thread waiting([&] { got = data->Read(32768, 10, in.data()); });
    // Whether the reader is already waiting or has not yet started, it must now return with 0
    // bytes.
    data->SetBlocking(false);
    waiting.join();
    EXPECT_EQ(got.load(), 0u);
    // Blocking is on again, so the read after Finish returns because the stream has ended and not
    // because of this setting.
    data->SetBlocking(true);

    data->Write(0, 5, half.data());
    data->Finish();
    EXPECT_EQ(data->Read(32768, 100, in.data()), 5u); // the partial block, and no wait past the end
    EXPECT_EQ(data->Write(0, 1, half.data()), 0u);
    EXPECT_EQ(data->Size(), 32773u);
    data->Release();
}

TEST(StreamedMemoryFile, LimitedWriterWaitsForReleasedBlocks)
{
    StreamedMemoryFileData* data = NIMBO_NEW(StreamedMemoryFileData, kMemFile, kMemFile);
    data->SetUnlimited(false);
    const uint64_t block = StreamedMemoryFileData::kStreamBlockSize;
    // Six blocks are two more than the limited stream holds here, so one Write call has to wait
    // halfway.
    std::vector<uint8_t> bytes(block * 6, 1);
    std::atomic<uint64_t> written{0};
    std::thread writer([&] { written = data->Write(0, bytes.size(), bytes.data()); });
    // Polls for about five seconds at least, so a writer thread that starts slowly does not fail
    // the test.
    for (int i = 0; i < 5000 && data->GetAllocatedBlockCount() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(data->GetAllocatedBlockCount(), 4u);
    // Four blocks are stored, but Write has not returned, so the counter still has its first
    // value.
    EXPECT_EQ(written.load(), 0u);
    // Drops the first two blocks, which makes room for the last two: six written minus two
    // released leaves four again.
    data->ReleaseBefore(block * 2);
    writer.join();
    EXPECT_EQ(written.load(), bytes.size());
    EXPECT_EQ(data->GetAllocatedBlockCount(), 4u);
    std::vector<uint8_t> out(8);
    EXPECT_EQ(data->Read(0, 8, out.data()), 0u); // released bytes are gone
    // Positions still count from the start of the stream after a release, so the third block is
    // found at its old offset.
    EXPECT_EQ(data->Read(block * 2, 8, out.data()), 8u);
    data->Release();
}
} // namespace
