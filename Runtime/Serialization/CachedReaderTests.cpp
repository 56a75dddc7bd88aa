/*
 * Exercises the cached cursors on small in-memory sources and sinks with blocks of 256 or 16
 * bytes, so that block edges can be worked out by hand. The reader tests set a range with
 * InitRead, move the cursor, read, and compare bytes, position and log, while the counting source
 * records which blocks were locked and which bytes bypassed them. The remaining tests check the
 * sinks' final size and padding, and what the memory-backed sources answer at and beyond their
 * last byte.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Must match the reader's message to the letter, including the path name that the counting source
// reports.
const char* const kCorrupted =
    "The file 'counting' is corrupted! Remove it and launch nimbo again!\n[Position out of bounds!]";

// Covers the sticky failure state: the first read past the object logs, and the ones after it are
// silent.
TEST(CachedStreamReader, ReadsUpToTheEndThenYieldsZerosAndReportsOnce)
{
    LogCapture log;
    const std::vector<uint8_t> bytes = Iota(600);
    CountingCacheReader source(bytes, 256);
    CachedStreamReader reader;
    // [300, 400): the first block is clipped to the object, which ends before the file does.
    reader.InitRead(source, 300, 100);

    std::vector<uint8_t> got(100);
    reader.ReadDirect(got.data(), got.size());
    EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + 300, bytes.begin() + 400));
    EXPECT_EQ(log.Count(), 0u);

    // A nonzero start value shows that the failed read really writes a zero instead of leaving the
    // destination alone.
    uint8_t one = 0xAA;
    reader.Read(&one, 1);
    EXPECT_EQ(one, 0);
    // The byte at 400 exists in the 600-byte file, so just the end-position test fails, giving one
    // message and not two.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, kCorrupted);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_TRUE(reader.IsOutOfBounds());

    // Later slow reads, even of bytes that exist, stay zero and silent.
    reader.SetPosition(300);
    uint32_t value = 0xFFFFFFFF;
    reader.ReadSlow(&value, 4);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(log.Count(), 1u);
    reader.End();
}

// Positions 252 to 255 come from block 0 and 256 to 259 from block 1, so the inline test fails and
// ReadSlow copies two pieces of four bytes.
TEST(CachedStreamReader, ReadStraddlingTwoBlocksReturnsBothInOrder)
{
    const std::vector<uint8_t> bytes = Iota(512);
    CountingCacheReader source(bytes, 256);
    CachedStreamReader reader;
    reader.InitRead(source, 0, 512);
    reader.SetPosition(252);
    uint8_t got[8];
    reader.Read(got, 8);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8),
              std::vector<uint8_t>(bytes.begin() + 252, bytes.begin() + 260));
    EXPECT_EQ(reader.GetPosition(), 260u);
    EXPECT_EQ(reader.GetBlockIndex(), 1u);
    EXPECT_EQ(reader.End(), 260u);
    // One unlock comes from the change to block 1, the other from End.
    EXPECT_EQ(source.unlocks, 2);
}

// Checks the three-way split of ReadDirect: 128 bytes up to the boundary at 256, nine blocks up to
// 2560, then 128 bytes up to 2688.
TEST(CachedStreamReader, ReadDirectSendsWholeBlocksStraightToTheSource)
{
    const std::vector<uint8_t> bytes = Iota(256 * 12);
    CountingCacheReader source(bytes, 256);
    CachedStreamReader reader;
    reader.InitRead(source, 0, bytes.size());
    reader.SetPosition(128); // the middle of block 0
    std::vector<uint8_t> got(256 * 10);
    reader.ReadDirect(got.data(), got.size());

    EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin() + 128, bytes.begin() + 128 + 2560));
    ASSERT_EQ(source.directReads.size(), 1u);
    EXPECT_EQ(source.directReads[0].position, 256u);
    EXPECT_EQ(source.directReads[0].size, 9u * 256);
    // Head from block 0 through the cache, tail from block 10.
    EXPECT_EQ(source.lockedBlocks, (std::vector<size_t>{0, 10}));
    EXPECT_EQ(reader.GetPosition(), 128u + 2560);
}

// The range is checked for the whole request before any piece is copied, so even the first 1024
// bytes, which do exist, come back as zeros.
TEST(CachedStreamReader, ReadDirectOutOfRangeZeroFillsWithoutTouchingTheSource)
{
    LogCapture log;
    CountingCacheReader source(Iota(1024), 256);
    CachedStreamReader reader;
    reader.InitRead(source, 0, 1024);
    std::vector<uint8_t> got(2048, 0xEE);
    reader.ReadDirect(got.data(), got.size());
    EXPECT_EQ(got, std::vector<uint8_t>(2048, 0));
    EXPECT_TRUE(source.directReads.empty());
    // Past both the file length and the end position: one message per failed test.
    EXPECT_EQ(log.CountContaining("[Position out of bounds!]"), 2u);
}

// Offsets 0 and 8 are already multiples of four and stay; 9 becomes (9 + 3) with the low two bits
// cleared, which is 12.
TEST(CachedStreamReader, AlignRoundsUpRelativeToTheBlockAndKeepsAlignedCursors)
{
    CountingCacheReader source(Iota(64), 256);
    CachedStreamReader reader;
    reader.InitRead(source, 0, 64);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 0u);
    reader.SetPosition(8);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 8u);
    reader.SetPosition(9);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 12u);
}

// Skip moves the cursor without a check, so the overrun surfaces only in End, which still returns
// 20 for the caller to compare with the expected 16.
TEST(CachedStreamReader, EndReportsACursorThatRanPastTheObject)
{
    LogCapture log;
    CountingCacheReader source(Iota(64), 256);
    CachedStreamReader reader;
    reader.InitRead(source, 0, 16);
    reader.Skip(20);
    EXPECT_EQ(reader.End(), 20u);
    EXPECT_EQ(log.CountContaining("is corrupted!"), 1u);
}

TEST(CacheBases, GetAddressOfMemoryIsRefusedByTheBases)
{
    LogCapture log;
    CountingCacheReader source(Iota(4), 256);
    EXPECT_EQ(source.GetAddressOfMemory(), nullptr);
    dynamic_array<uint8_t> memory(kMemSerialization);
    // The override calls the base version by name, so the refusal is tested whatever
    // MemoryCacheWriter itself answers.
    struct Sink : MemoryCacheWriter
    {
        using MemoryCacheWriter::MemoryCacheWriter;
        void* GetAddressOfMemory() override { return CacheWriterBase::GetAddressOfMemory(); }
    } sink(memory);
    EXPECT_EQ(sink.GetAddressOfMemory(), nullptr);
    EXPECT_FALSE(sink.DirectWrite("x", 0, 1));
    // Two entries for three calls: the refused DirectWrite returns false without logging.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text,
              "GetAddressOfMemory called on CacheReaderBase which does not support it");
    EXPECT_EQ(log.Entries()[1].text,
              "GetAddressOfMemory called on CacheWriterBase which does not support it");
}

TEST(MemoryCacheWriter, FullBlockCompletesExactlyAndTheNextByteMovesToBlockOne)
{
    // The counts sit just below, on and just above one block, and well into the third. After
    // exactly 256 bytes the expected index is already 1, while the finished memory must still hold
    // 256 bytes and no empty extra block.
    for (size_t count : {size_t(255), size_t(256), size_t(257), size_t(700)})
    {
        dynamic_array<uint8_t> memory(kMemSerialization);
        MemoryCacheWriter sink(memory);
        CachedStreamWriter writer;
        writer.InitWrite(sink);
        const std::vector<uint8_t> bytes = Iota(count);
        for (uint8_t b : bytes)
            writer.WriteValue(&b, 1);
        EXPECT_EQ(writer.GetPosition(), count);
        EXPECT_EQ(writer.GetBlockIndex(), count / 256) << count;
        EXPECT_TRUE(writer.CompleteWriting());
        ASSERT_EQ(memory.size(), count);
        // Completing must also leave no spare capacity from the block-wise growth.
        EXPECT_EQ(memory.capacity(), count);
        EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.end()), bytes);
    }
}

// One marker byte is padded to 4, the 1000 bytes end at 1004, and the second marker ends at 1005.
// The large write spans several blocks, so it also checks that the copy continues correctly across
// their edges.
TEST(MemoryCacheWriter, LargeWritesAndAlignPadWithZeros)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    CachedStreamWriter writer;
    writer.InitWrite(sink);
    const uint8_t marker = 0x5A;
    writer.WriteValue(&marker, 1);
    writer.Align();
    EXPECT_EQ(writer.GetPosition(), 4u);
    const std::vector<uint8_t> bytes = Iota(1000);
    writer.Write(bytes.data(), bytes.size());
    writer.WriteValue(&marker, 1);
    writer.Align(); // 1005 -> 1008
    writer.CompleteWriting();
    ASSERT_EQ(memory.size(), 1008u);
    EXPECT_EQ(memory[0], marker);
    EXPECT_EQ(memory[1] | memory[2] | memory[3], 0);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 4, memory.begin() + 1004), bytes);
    EXPECT_EQ(memory[1004], marker);
    EXPECT_EQ(memory[1005] | memory[1006] | memory[1007], 0);
}

// With 300 bytes, block 1 is a short last block of 44 bytes, and block 2 would start at 512,
// beyond the data, so its begin pointer is null.
TEST(MemoryCacheReader, BlocksOfTheBufferAndNullBeyondIt)
{
    const dynamic_array<uint8_t> memory = ToArray(Iota(300));
    MemoryCacheReader source(memory);
    unsigned char *begin, *end;
    source.LockCacheBlock(1, &begin, &end);
    EXPECT_EQ(begin, memory.data() + 256);
    EXPECT_EQ(end, memory.data() + 300);
    source.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(begin, nullptr);
    EXPECT_EQ(source.GetAddressOfMemory(), memory.data());
    EXPECT_STREQ(source.GetPathName(), "MemoryStream");
    uint8_t tail[8];
    source.DirectRead(tail, 296, 8); // 4 bytes exist
    // Position 299 is the last byte there is and lands in tail[3]; the rest of the request is
    // filled with zeros.
    EXPECT_EQ(tail[3], memory[299]);
    EXPECT_EQ(tail[4] | tail[5] | tail[6] | tail[7], 0);
}

// The length of 40 cuts the third 16-byte block to 8 readable bytes. Reading from 10 takes 6 bytes
// of the first block, all of the second and those 8, so index 6 is b[0] and index 29, position 39,
// is c[7].
TEST(BlockListCacheReader, ReadsAcrossItsBlocks)
{
    std::vector<uint8_t> a = Iota(16), b(16), c(16);
    for (int i = 0; i < 16; ++i)
        b[i] = static_cast<uint8_t>(100 + i), c[i] = static_cast<uint8_t>(200 + i);
    // The distinct value ranges of the later blocks would expose a piece taken from the wrong one.
    uint8_t* blocks[] = {a.data(), b.data(), c.data()};
    BlockListCacheReader source(blocks, 3, 40, 16);
    CachedStreamReader reader;
    reader.InitRead(source, 10, 30);
    uint8_t got[30];
    reader.ReadDirect(got, 30);
    EXPECT_EQ(got[0], a[10]);
    EXPECT_EQ(got[6], b[0]);
    EXPECT_EQ(got[29], c[7]);
    EXPECT_EQ(reader.End(), 40u);
    EXPECT_EQ(source.GetAddressOfMemory(), a.data());
    EXPECT_STREQ(source.GetPathName(), "none");
}
} // namespace
