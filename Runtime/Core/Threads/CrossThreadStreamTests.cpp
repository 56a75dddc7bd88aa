/*
 * Drives the stream through its three modes and checks positions, returned pointers and logged
 * refusals. Most tests play both sides on one thread, which works only while each request can be
 * met at once: a request that had to wait would hang the test. Three tests add a second thread,
 * with a low spin count so that the sides soon go to sleep, and read shared results only after
 * joining it. Refused requests must return null or false and leave a message, which a LogCapture
 * set up just before them collects.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CrossThreadStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
TEST(CrossThreadStream, CreateAllocatesAnAlignedRingAndDestroyResets)
{
    CrossThreadStream stream;
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeThreaded, 256));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stream.GetBuffer()) % 64, 0u);
    EXPECT_EQ(stream.GetDataSize(), 256u);
    EXPECT_EQ(stream.GetMaxTransferSize(), 128u);
    stream.Destroy();
    EXPECT_EQ(stream.GetMode(), CrossThreadStream::kModeReadOnly);
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    EXPECT_EQ(stream.GetSize(), 0u);

    LogCapture log;
    EXPECT_FALSE(stream.Create(CrossThreadStream::kModeThreaded, 0)); // a ring needs a buffer
    // 7 is none of the three modes, and it fails with the same message as the empty ring, hence
    // the count of 2 below.
    EXPECT_FALSE(stream.Create(7, 64));
    EXPECT_EQ(log.CountContaining("invalid mode or size"), 2u);
}

TEST(CrossThreadStream, RequestPassingTheBufferEndRestartsAtZeroWithTheSameLength)
{
    CrossThreadStream stream;
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeThreaded, 64));
    ASSERT_NE(stream.WriteBytes(48), nullptr);
    stream.PublishWritten();
    ASSERT_NE(stream.ReadBytes(48), nullptr);
    // Needed before the next write: with 48 of 64 bytes still held, the range moved to offset 0
    // would not be free and this single thread would wait forever.
    stream.ReleaseRead();

    // 48 + 32 = 80 passes the end at 64, so the range becomes [0, 32) and the last 16 bytes stay
    // unused.
    uint8_t* data = static_cast<uint8_t*>(stream.WriteBytes(32));
    EXPECT_EQ(data, stream.GetBuffer()); // moved to the start
    std::memset(data, 0xAB, 32);
    stream.PublishWritten();

    // The reader names the same range as the writer did, still unwrapped, and gets it back moved
    // in the same way.
    uint32_t pos = 48, end = 80;
    ASSERT_TRUE(stream.WaitForReadableBytes(pos, end));
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(end, 32u);
}

TEST(CrossThreadStream, ReadOnlyStreamReadsForeignMemoryAndRefusesToReadPastIt)
{
    const uint32_t words[4] = {1, 2, 3, 4};
    CrossThreadStream stream;
    stream.InitReadOnly(words, sizeof(words));
    const uint32_t* first = static_cast<const uint32_t*>(stream.ReadBytes(8));
    ASSERT_EQ(first, words);
    // Pointers into the caller's array come back, not copies: 8 bytes further on is the third
    // word.
    const uint32_t* second = static_cast<const uint32_t*>(stream.ReadBytes(8));
    ASSERT_EQ(second, words + 2);

    LogCapture log;
    // All 16 bytes are consumed. No other thread could add more, so the call must refuse instead
    // of waiting.
    EXPECT_EQ(stream.ReadBytes(4), nullptr);
    EXPECT_EQ(stream.WriteBytes(4), nullptr);
    EXPECT_TRUE(log.Contains("read past the end of the data"));
    EXPECT_TRUE(log.Contains("write into a read-only stream"));
    stream.Destroy();
    EXPECT_EQ(stream.GetBuffer(), nullptr); // foreign memory is not freed
}

TEST(CrossThreadStream, GrowableStreamGrowsAndReadsItsBlocksBack)
{
    CrossThreadStream stream;
    // Unlike a ring, a growable stream may start without a buffer and gets one when it is first
    // written.
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeGrowable, 0));
    std::vector<uint8_t> block(20000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    // 20000 bytes make four chunks of 4096 and one of 3616. With the size word, padding and
    // markers the data ends at 20084, so a buffer grown in whole steps has at least 24576 bytes.
    ASSERT_TRUE(stream.WriteBlock(block.data(), static_cast<uint32_t>(block.size()), 16, 4096));
    EXPECT_GE(stream.GetSize(), 20000u);
    EXPECT_EQ(stream.GetDataSize(), stream.GetWriterPosition());
    EXPECT_EQ(stream.GetSize() % CrossThreadStream::kGrowStep, 0u); // grew in steps of at least 8192

    // Read back as a recorded stream would be: over the memory it produced.
    CrossThreadStream reader;
    // The reader borrows the buffer, so the stream must stay alive and unwritten meanwhile. It
    // gets the data size, since the rest of the buffer was never written.
    reader.InitReadOnly(stream.GetBuffer(), stream.GetDataSize());
    std::vector<uint8_t> back(block.size());
    ASSERT_TRUE(reader.ReadBlock(back.data(), static_cast<uint32_t>(back.size()), 16, 4096));
    EXPECT_EQ(back, block);
    // Equal end positions show that both sides computed the same padding and markers.
    EXPECT_EQ(reader.GetReaderPosition(), stream.GetWriterPosition());
}

TEST(CrossThreadStream, BlockLayoutHoldsSizeDataAndMarkers)
{
    CrossThreadStream stream;
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeGrowable, 256));
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A chunk size of 6 splits the 10 bytes into 6 and 4, so the second chunk is a short one.
    ASSERT_TRUE(stream.WriteBlock(data, 10, 16, 6));
    // size at 0; chunk 1 aligned to 16 (6 bytes padded to 16), marker at 32; chunk 2 at 48
    // (4 bytes padded to 16), marker at 64.
    uint32_t word;
    std::memcpy(&word, stream.GetBuffer(), 4);
    EXPECT_EQ(word, 10u);
    EXPECT_EQ(std::memcmp(stream.GetBuffer() + 16, data, 6), 0);
    std::memcpy(&word, stream.GetBuffer() + 32, 4);
    EXPECT_EQ(word, CrossThreadStream::kBlockMarker);
    EXPECT_EQ(std::memcmp(stream.GetBuffer() + 48, data + 6, 4), 0);
    std::memcpy(&word, stream.GetBuffer() + 64, 4);
    EXPECT_EQ(word, CrossThreadStream::kBlockMarker);
    EXPECT_EQ(stream.GetDataSize(), 68u);

    LogCapture log;
    EXPECT_FALSE(stream.WriteBlock(data, 10, 4, 0));
    EXPECT_TRUE(log.Contains("chunk size is 0"));
}

TEST(CrossThreadStream, ThreadedRingCarriesBlocksIntactWhileBothSidesWait)
{
    // Block n has n + 1 bytes here, so the sizes run from 1 to 300 and those above 256 take two
    // chunks. Together they hold 45150 bytes, which sends the 1024-byte ring round many times.
    constexpr int kBlocks = 300;
    CrossThreadStream stream;
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeThreaded, 1024));
    stream.SetSpinCount(16); // make both sides sleep often
    auto fill = [](std::vector<uint8_t>& b, int n)
    {
        b.resize(static_cast<size_t>(n % 700) + 1);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<uint8_t>(n + i);
    };
    std::thread writer(
        [&]
        {
            std::vector<uint8_t> block;
            for (int n = 0; n < kBlocks; ++n)
            {
                fill(block, n);
                ASSERT_TRUE(stream.WriteBlock(block.data(), static_cast<uint32_t>(block.size()), 8, 256));
            }
        });
    std::vector<uint8_t> expected, got;
    int bad = 0;
    for (int n = 0; n < kBlocks; ++n)
    {
        fill(expected, n);
        got.assign(expected.size(), 0);
        // Neither thread publishes or releases by hand: the block calls have to do it as they go,
        // or the ring would fill up and stay full.
        ASSERT_TRUE(stream.ReadBlock(got.data(), static_cast<uint32_t>(got.size()), 8, 256));
        // Mismatches are counted rather than asserted, so the reader keeps draining the ring and
        // the writer can finish and be joined.
        bad += got != expected;
    }
    writer.join();
    EXPECT_EQ(bad, 0);
    // Whether a side really slept depends on scheduling, so only a sane total is required.
    EXPECT_GE(stream.GetReaderWaitSeconds(), 0.0);
}

// The hook is a plain function pointer without a context argument, so its results go to globals.
// They are atomic because it runs on the reader's thread while the test polls; -1 means not called
// yet.
std::atomic<int> s_BlockingEvents{0};
std::atomic<int> s_LastBlocking{-1};
void OnReaderBlocking(int blocked)
{
    s_LastBlocking.store(blocked);
    s_BlockingEvents.fetch_add(1);
}

TEST(CrossThreadStream, ReaderReportsItsSleepAndWakesOnPublish)
{
    s_BlockingEvents = 0;
    s_LastBlocking = -1;
    CrossThreadStream stream;
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeThreaded, 128));
    stream.SetSpinCount(1);
    CrossThreadStream::ReaderHooks hooks;
    hooks.blocking = &OnReaderBlocking;
    // Hooks are set before the reader thread starts, as set-up is allowed only while neither side
    // is active.
    stream.SetReaderHooks(hooks);

    uint32_t value = 0;
    std::thread reader(
        [&]
        {
            // The ring is still empty, so this leaves the inline path and waits.
            const void* p = stream.ReadBytes(4);
            if (p)
                std::memcpy(&value, p, 4);
        });
    // Wait (bounded by the clock: on a busy machine yields pass before the reader gets a core)
    // until the reader reports that it sleeps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The hook reports 1 before the sleep itself, so the publish below may come slightly ahead of
    // it and must still release the reader.
    while (s_LastBlocking.load() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(s_LastBlocking.load(), 1);
    const uint32_t written = 0xC0FFEE;
    std::memcpy(stream.WriteBytes(4), &written, 4);
    stream.PublishWritten();
    reader.join();
    // value is a plain variable: the join orders the reader's write before this read.
    EXPECT_EQ(value, written);
    EXPECT_EQ(s_LastBlocking.load(), 0);
    EXPECT_EQ(s_BlockingEvents.load() % 2, 0); // every sleep reported twice
    EXPECT_GT(stream.GetReaderWaitSeconds(), 0.0);
}

TEST(CrossThreadStream, RequestsLongerThanTheRingAreRefused)
{
    CrossThreadStream stream;
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeThreaded, 64));
    LogCapture log;
    EXPECT_EQ(stream.WriteBytes(65), nullptr);
    // Nothing was written, so the length has to be checked before waiting for data, or the test
    // would hang here.
    EXPECT_EQ(stream.ReadBytes(65), nullptr);
    EXPECT_TRUE(log.Contains("write longer than the buffer"));
    EXPECT_TRUE(log.Contains("read longer than the buffer"));
}
// A writer that publishes only at the end of its run never waits forever for room: what it
// wrote is published before it sleeps, and the reader frees the ring behind it.
TEST(CrossThreadStream, AWriterWaitingForRoomPublishesWhatItWroteFirst)
{
    CrossThreadStream stream;
    ASSERT_TRUE(stream.Create(CrossThreadStream::kModeThreaded, 256));
    stream.SetSpinCount(16);
    // 200 records of 16 bytes are 3200 bytes, but the ring holds 16 records at a time. The 17th
    // request therefore has to wait unless the reader has already freed some.
    constexpr uint32_t kRecords = 200;
    std::thread writer([&]
    {
        for (uint32_t i = 0; i < kRecords; ++i)
        {
            auto* record = static_cast<uint32_t*>(stream.WriteBytes(16));
            ASSERT_NE(record, nullptr);
            // Filled before the next WriteBytes, since that call may publish this record when it
            // waits for room.
            record[0] = i;
        }
        // Covers the records written since the last wait, for which the reader would otherwise
        // wait in vain.
        stream.PublishWritten();
    });
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        const auto* record = static_cast<const uint32_t*>(stream.ReadBytes(16));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record[0], i);
        // Released only after the comparison, because the writer may overwrite the record from
        // here on.
        stream.ReleaseRead();
    }
    writer.join();
}
} // namespace
