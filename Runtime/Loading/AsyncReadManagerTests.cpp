#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Claims the paths of one folder, counts the opens for reading and leaves everything else to the local disk.
class CountingOpenHandler : public FileSystemHandler
{
public:
    CountingOpenHandler(FileSystemHandler* local, std::string prefix)
        : m_Local(local), m_Prefix(std::move(prefix))
    {
    }

    bool Open(FileEntry& entry, FileOpenMode mode, int flags) override
    {
        if (mode == kFileRead) // the fixture writes its files through here too
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            opens.push_back(entry.GetPath());
        }
        return m_Local->Open(entry, mode, flags);
    }
    uint64_t Size(FileEntry& entry) override { return m_Local->Size(entry); }
    bool Exists(FileEntry& entry) override { return m_Local->Exists(entry); }
    bool CanHandlePath(const char* path) override { return std::string(path).rfind(m_Prefix, 0) == 0; }
    const char* GetName() const override { return "CountingOpen"; }

    std::vector<std::string> Opens()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return opens;
    }

private:
    FileSystemHandler* m_Local;
    std::string m_Prefix;
    std::mutex m_Mutex;
    std::vector<std::string> opens;
};

class AsyncRead : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        m_Handler = std::make_unique<CountingOpenHandler>(Fs().GetLocalHandler(), Folder());
        ASSERT_TRUE(Fs().Mount(m_Handler.get()));
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        Fs().Unmount(m_Handler.get());
        FileSystemFixture::TearDown();
    }

    // Reads synchronously; returns the final status.
    uint32_t ReadNow(const std::string& path, void* buffer, uint32_t size, uint32_t offset = 0)
    {
        AsyncReadCommand command;
        command.path = path.c_str();
        command.buffer = buffer;
        command.size = size;
        command.offset = offset;
        AsyncReadRequest(command);
        AsyncReadWaitDone(command);
        return command.status.load();
    }
    std::vector<std::string> Opens() { return m_Handler->Opens(); }

    std::unique_ptr<CountingOpenHandler> m_Handler;
};

TEST_F(AsyncRead, CommandsForOneFileAreServedInOrderWithOneOpen)
{
    WriteFile("a", "0123456789");
    char first[4] = {}, second[4] = {};
    AsyncReadCommand one, two;
    for (AsyncReadCommand* c : {&one, &two})
        c->path = PathIn("a").c_str();
    one.buffer = first, one.size = 4, one.offset = 0;
    two.buffer = second, two.size = 4, two.offset = 6;
    EXPECT_EQ(one.status.load(), kAsyncReadIdle);
    AsyncReadRequest(one);
    AsyncReadRequest(two);
    AsyncReadWaitDone(two);
    // In order: once the second is done, the first is done too, without a wait of its own.
    EXPECT_EQ(one.status.load(), kAsyncReadDone);
    EXPECT_EQ(two.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(first, 4), "0123");
    EXPECT_EQ(std::string(second, 4), "6789");
    EXPECT_EQ(Opens().size(), 1u);
}

TEST_F(AsyncRead, SixFilesInTurnReopenTheLeastRecentlyUsed)
{
    char byte;
    for (int i = 0; i < 6; ++i)
    {
        WriteFile("f" + std::to_string(i), "x");
        ASSERT_EQ(ReadNow(PathIn("f" + std::to_string(i)), &byte, 1), kAsyncReadDone);
    }
    EXPECT_EQ(Opens().size(), 6u);
    // f0 was dropped for f5; f1 to f5 are still open.
    ASSERT_EQ(ReadNow(PathIn("f5"), &byte, 1), kAsyncReadDone);
    EXPECT_EQ(Opens().size(), 6u);
    ASSERT_EQ(ReadNow(PathIn("f0"), &byte, 1), kAsyncReadDone);
    EXPECT_EQ(Opens().size(), 7u);
    // f0 took f1's slot, the least recently used.
    ASSERT_EQ(ReadNow(PathIn("f1"), &byte, 1), kAsyncReadDone);
    EXPECT_EQ(Opens().size(), 8u);
}

TEST_F(AsyncRead, ShortReadsUnknownKindsAndClosesOfUncachedPaths)
{
    WriteFile("short", "abc");
    char buffer[8] = {};
    EXPECT_EQ(ReadNow(PathIn("short"), buffer, 8), kAsyncReadFailed);
    EXPECT_EQ(std::string(buffer, 3), "abc"); // what was read stays

    AsyncReadCommand close;
    close.path = PathIn("never-opened").c_str();
    close.kind = kAsyncReadCloseFile;
    AsyncReadRequest(close);
    AsyncReadWaitDone(close);
    EXPECT_EQ(close.status.load(), kAsyncReadDone);

    AsyncReadCommand odd;
    odd.kind = 7;
    AsyncReadRequest(odd);
    AsyncReadWaitDone(odd);
    EXPECT_EQ(odd.status.load(), kAsyncReadFailed);
}

TEST_F(AsyncRead, CloseFileReleasesTheCachedFile)
{
    WriteFile("c", "data");
    char buffer[4];
    ASSERT_EQ(ReadNow(PathIn("c"), buffer, 4), kAsyncReadDone);
    AsyncReadCloseFile(PathIn("c").c_str());
    ASSERT_EQ(ReadNow(PathIn("c"), buffer, 4), kAsyncReadDone);
    EXPECT_EQ(Opens().size(), 2u);

    AsyncReadCommand all;
    all.kind = kAsyncReadCloseAllFiles;
    AsyncReadRequest(all);
    AsyncReadWaitDone(all);
    EXPECT_EQ(all.status.load(), kAsyncReadDone);
    ASSERT_EQ(ReadNow(PathIn("c"), buffer, 4), kAsyncReadDone);
    EXPECT_EQ(Opens().size(), 3u);
}

TEST_F(AsyncRead, MissingFileLogsOnceFailsAndItsSlotIsReusedFirst)
{
    char byte;
    for (int i = 0; i < 5; ++i)
    {
        WriteFile("g" + std::to_string(i), "y");
        ASSERT_EQ(ReadNow(PathIn("g" + std::to_string(i)), &byte, 1), kAsyncReadDone);
    }
    {
        LogCapture log;
        EXPECT_EQ(ReadNow(PathIn("missing"), &byte, 1), kAsyncReadFailed);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Could not open file " + PathIn("missing") + " for read");
    }
    // The failed open closed g0 (least recently used) and left its slot empty: a new file goes
    // there, and g1 to g4 stay open.
    WriteFile("h", "z");
    ASSERT_EQ(ReadNow(PathIn("h"), &byte, 1), kAsyncReadDone);
    const size_t opens = Opens().size();
    for (int i = 1; i < 5; ++i)
        ASSERT_EQ(ReadNow(PathIn("g" + std::to_string(i)), &byte, 1), kAsyncReadDone);
    EXPECT_EQ(Opens().size(), opens);
}

TEST_F(AsyncRead, WaitDoneOnAFinishedCommandTakesNoLock)
{
    AsyncReadCommand done;
    done.status = kAsyncReadDone;
    Mutex& mutex = GetAsyncReadManagerPtr()->GetQueueMutex();
    std::atomic<bool> returned{false};
    mutex.Lock();
    std::thread waiter(
        [&]
        {
            AsyncReadWaitDone(done);
            returned = true;
        });
    // Bounded: a waiter that took the lock would only return after the unlock below.
    for (int i = 0; i < 2000 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load());
    mutex.Unlock();
    waiter.join();
}

TEST(AsyncReadWithoutManager, RequestsFailInsteadOfHanging)
{
    AsyncReadCommand command;
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    EXPECT_EQ(command.status.load(), kAsyncReadFailed);
}
} // namespace
