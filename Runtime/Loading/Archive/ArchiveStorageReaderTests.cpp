/*
 * Exercises ArchiveStorageReader and ArchiveNodeStream against containers built in memory, damaged
 * or cut on purpose where a test needs it, and read back as decoded bytes. Most tests pass a built
 * container through the fixture, which writes it to disk and opens a reader on it, then compare
 * what comes back with the pattern the nodes were built from. Besides the bytes, the tests watch
 * the decode count, the cache entry count and the reference count, since these show when a block
 * is decoded, shared or dropped. Failure tests also look at the returned status, the captured log
 * and the largest allocation requested.
 */
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <cstdio>
#include <thread>
#include <vector>

using namespace archivetest;

namespace
{
// Owns the readers that tests put into m_Readers. A test that builds a reader by hand must either
// add it there or release it itself, not both.
class ArchiveReader : public FileSystemFixture
{
protected:
    void TearDown() override
    {
        // Readers go before the base fixture is torn down, so they are released while its file
        // system setup is still in place.
        for (ArchiveStorageReader* reader : m_Readers)
            reader->Release();
        FileSystemFixture::TearDown();
    }

    void WriteBytes(const std::string& name, const Bytes& bytes) { WriteFile(name, std::string(bytes.begin(), bytes.end())); }

    // A reader over a container written to disk; released by the fixture.
    ArchiveStorageReader* Open(const Bytes& bytes, int expected = kArchiveReadOk)
    {
        // The number is the count of readers held so far, so the first call writes container0.
        // Tests that name a container file depend on this, and a reader pushed by hand uses up a
        // number too.
        const std::string name = "container" + std::to_string(m_Readers.size());
        WriteBytes(name, bytes);
        ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        // Stored before it is initialized, so that a reader whose opening fails is released like
        // the others.
        m_Readers.push_back(reader);
        EXPECT_EQ(reader->InitializeFromPath(PathIn(name).c_str(), 0), expected);
        return reader;
    }

    // Reads a whole node through a stream of its own, which is closed again on return. The result
    // is cut to the count actually read, so a short read shows up as unequal sizes when the caller
    // compares it.
    static Bytes ReadNode(ArchiveStorageReader* reader, const ArchiveNode& node)
    {
        ArchiveNodeStream stream(reader, node);
        Bytes out(node.size);
        uint64_t got = 0;
        EXPECT_TRUE(stream.IsOpen());
        EXPECT_TRUE(stream.Read(out.size(), out.data(), &got));
        out.resize(got);
        return out;
    }

    // One reference per entry, given back in TearDown. The size also numbers the container files.
    std::vector<ArchiveStorageReader*> m_Readers;
};

// The sizes are chosen against the 65,536-byte blocks used below: the first node is already longer
// than one block, and the second, at 150,000 bytes, has to touch at least three. Reading them
// therefore joins pieces of several blocks.
std::vector<Node> ThreeNodes()
{
    return {{"globalgamemanagers", PatternBytes(70000, 1)},
            {"level0", PatternBytes(150000, 2)},
            {"data.resource", PatternBytes(90000, 3), 0}};
}

TEST_F(ArchiveReader, ReadsEveryNodeOfEveryForm)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // The edit runs after the block size is set, so a case changes just what it names and could
    // override the size as well.
    auto current = [](auto&& edit)
    {
        Options options;
        options.blockSize = 65536;
        edit(options);
        return BuildArchive(ThreeNodes(), options);
    };
    const std::vector<Case> cases = {
        {"lz4 blocks", current([](Options&) {})},
        {"lz4hc blocks", current([](Options& o) { o.blockType = kCompressionLz4HC; })},
        {"raw blocks", current([](Options& o) { o.blockType = kCompressionNone; })},
        {"lzma blocks", current([](Options& o) { o.blockType = kCompressionLzma; })},
        {"one streamed lzma block", current([](Options& o) {
             o.blockType = kCompressionLzma;
             o.streamed = true;
         })},
        {"compressed block info at the end", current([](Options& o) {
             o.infoType = kCompressionLzma;
             o.infoAtEnd = true;
         })},
        {"legacy raw stream", BuildLegacyWeb(ThreeNodes(), true)},
        {"legacy archive", BuildLegacyArchive(ThreeNodes(), 50000)},
    };
    for (const Case& c : cases)
    {
        ArchiveStorageReader* reader = Open(c.bytes);
        ASSERT_TRUE(reader->IsDirectoryKnown()) << c.name;
        ASSERT_EQ(reader->GetNodes().size(), 3u) << c.name;
        // The data must end exactly where the last node does, and 90,000 is the size of that node.
        EXPECT_EQ(reader->GetDataLength(), reader->GetNodes().back().offset + 90000) << c.name;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(ReadNode(reader, reader->GetNodes()[i]), ThreeNodes()[i].bytes) << c.name << " node " << i;
    }
}

TEST_F(ArchiveReader, LegacyWebStreamLearnsItsDirectoryFromTheFirstRead)
{
    // In this form the node list lies inside the compressed stream, so opening cannot list the
    // nodes. The reader picks it up while decoding for an ordinary read.
    ArchiveStorageReader* reader = Open(BuildLegacyWeb(ThreeNodes(), false));
    EXPECT_FALSE(reader->IsDirectoryKnown());
    EXPECT_TRUE(reader->HasStreamedCompressedBlocks());
    Bytes head(200);
    uint64_t got = 0;
    // For these three short names the first 200 bytes are enough to complete the directory, so one
    // read makes it known.
    ASSERT_TRUE(reader->Read(0, head.size(), head.data(), &got));
    EXPECT_EQ(got, head.size());
    ASSERT_TRUE(reader->IsDirectoryKnown());
    ASSERT_EQ(reader->GetNodes().size(), 3u);
    EXPECT_EQ(reader->GetNodes()[1].path, "level0");
    EXPECT_EQ(reader->GetNodes()[2].flags, 0u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadNode(reader, reader->GetNodes()[i]), ThreeNodes()[i].bytes) << i;
}

TEST_F(ArchiveReader, LegacyWebStreamGathersADirectoryThatSpansSeveralReads)
{
    std::vector<Node> nodes;
    // The names alone come to 10 x 12 + 30 x 13 = 510 bytes, far more than the 64-byte pieces read
    // below, so the reader has to keep a partial directory from one read to the next.
    for (int i = 0; i < 40; ++i)
        nodes.push_back({"folder/node" + std::to_string(i), PatternBytes(100, i)});
    ArchiveStorageReader* reader = Open(BuildLegacyWeb(nodes, false));
    uint8_t piece[64];
    uint64_t got = 0;
    // The pieces follow each other without gaps, as the directory is gathered in stream order. The
    // limit of 4096 ends the loop if the directory never completes, and the assertion after it
    // then fails.
    for (uint64_t offset = 0; !reader->IsDirectoryKnown() && offset < 4096; offset += sizeof(piece))
        ASSERT_TRUE(reader->Read(offset, sizeof(piece), piece, &got));
    ASSERT_TRUE(reader->IsDirectoryKnown());
    ASSERT_EQ(reader->GetNodes().size(), 40u);
    EXPECT_EQ(ReadNode(reader, reader->GetNodes()[39]), nodes[39].bytes);
}

TEST_F(ArchiveReader, EqualSizedLzmaBlockIsCopiedNotDecoded)
{
    Options options;
    options.blockType = kCompressionLzma;
    // The blocks stay marked as LZMA but hold their bytes unchanged, so the two sizes of each are
    // equal. That equality is what tells the reader to copy; running the decoder over these bytes
    // would fail. The 2500 bytes make blocks of 1000, 1000 and 500.
    options.storeRaw = true;
    options.blockSize = 1000;
    ArchiveStorageReader* reader = Open(BuildArchive({{"raw", PatternBytes(2500, 5)}}, options));
    EXPECT_EQ(ReadNode(reader, reader->GetNodes()[0]), PatternBytes(2500, 5));
}

TEST_F(ArchiveReader, TwoThreadsReadingOneBlockDecodeItOnce)
{
    Options options;
    // As large as the node, so the whole node is a single block and both threads need the same
    // one.
    options.blockSize = 4 << 20;
    const Bytes node = PatternBytes(4 << 20, 9);
    ArchiveStorageReader* reader = Open(BuildArchive({{"big", node}}, options));
    for (int round = 0; round < 5; ++round)
    {
        const uint64_t before = reader->GetDecodeCount();
        Bytes out[2] = {Bytes(1000), Bytes(1000)};
        bool ok[2] = {};
        // Each thread writes only its own elements of ok and out, so the two need no lock between
        // them. The lambda holds references to the locals of this round, which is why both threads
        // are joined before the round ends.
        auto read = [&](int i)
        {
            uint64_t got = 0;
            // The two ranges are shifted by one byte, so that a mix-up between the callers'
            // buffers would show in the comparison.
            ok[i] = reader->Read(3000000 + i, 1000, out[i].data(), &got) && got == 1000;
        };
        std::thread a(read, 0), b(read, 1);
        a.join();
        b.join();
        EXPECT_TRUE(ok[0] && ok[1]);
        EXPECT_TRUE(std::equal(out[1].begin(), out[1].end(), node.begin() + 3000001));
        // In round 0 one thread decodes and the other has to wait for that result instead of
        // decoding too. Later rounds find the block in the cache and add nothing to the count.
        EXPECT_EQ(reader->GetDecodeCount() - before, round == 0 ? 1u : 0u) << round;
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
    }
}

// Readers share cached blocks without the cache mutex while other readers evict and refill
// entries for other blocks: every read still gets its own bytes.
TEST_F(ArchiveReader, ThreadsSharingAndEvictingCachedBlocksReadTheirOwnBytes)
{
    Options options;
    options.blockSize = 4096;
    const Bytes node = PatternBytes(12 * 4096, 6);
    ArchiveStorageReader* reader = Open(BuildArchive({{"blocks", node}}, options));
    constexpr int kThreads = 8;
    // One counter per thread, read only after the joins, so no lock is needed.
    int wrong[kThreads] = {};
    auto read = [&](int thread)
    {
        // A fixed seed per thread gives each its own sequence of offsets and the same sequence on
        // every run.
        uint32_t state = 1234u + static_cast<uint32_t>(thread);
        Bytes out(3000);
        for (int i = 0; i < 3000; ++i)
        {
            // The product wraps around in 32 bits, which is defined for unsigned values and is
            // part of how the sequence is made.
            state = state * 1664525u + 1013904223u;
            // Threads 0-3 stay on block 0 (shared, never evicted while they hold it); the others
            // wander over every block, spanning block ends.
            const uint64_t at = thread < 4 ? state % 1000 : state % (node.size() - out.size());
            // The last start for threads 0-3 is 999, and 999 + 3000 = 3999 stays below the 4096
            // bytes of block 0. The others start below 49,152 - 3000 = 46,152, so no read reaches
            // the end of the data and a full count is expected each time. A start more than 1096
            // bytes into a block runs on into the next one.
            uint64_t got = 0;
            if (!reader->Read(at, out.size(), out.data(), &got) || got != out.size() ||
                !std::equal(out.begin(), out.end(), node.begin() + static_cast<std::ptrdiff_t>(at)))
                ++wrong[thread];
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(read, i);
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(wrong[i], 0) << "thread " << i;
}

// A streamed block can only be decoded forwards, so the cost of a read depends on where the stream
// stands. The decode count makes that visible.
TEST_F(ArchiveReader, StreamedBlockDecodesWindowsFromItsStart)
{
    Options options;
    options.blockType = kCompressionLzma;
    options.streamed = true;
    const Bytes node = PatternBytes(300000, 4);
    ArchiveStorageReader* reader = Open(BuildArchive({{"stream", node}}, options));
    Bytes out(100);
    uint64_t got = 0;
    // 200,000 / 65,536 is a little over 3, so the offset lies in the fourth window, which covers
    // 196,608 to 262,143. The three before it must be decoded to get there.
    ASSERT_TRUE(reader->Read(200000, out.size(), out.data(), &got));
    ASSERT_EQ(got, out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), node.begin() + 200000));
    // Windows of 64 KB from the block's start up to the one holding offset 200,000.
    EXPECT_EQ(reader->GetDecodeCount(), 4u);
    // Reading on from there continues the same stream; going back starts it again.
    ASSERT_TRUE(reader->Read(200100, out.size(), out.data(), &got));
    // Offsets 200,100 to 200,199 are still in the fourth window, so nothing new is decoded.
    EXPECT_EQ(reader->GetDecodeCount(), 4u);
    ASSERT_TRUE(reader->Read(10, out.size(), out.data(), &got));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), node.begin() + 10));
    // Offset 10 is in the first window, so the restart costs one more decode.
    EXPECT_EQ(reader->GetDecodeCount(), 5u);
}

TEST_F(ArchiveReader, StreamedLzmaStatingAHugeDictionaryDecodesWithinItsBlock)
{
    // A fuzzed web stream asked for a 2.6 GB dictionary; the block itself bounds what it needs.
    for (bool legacy : {false, true})
    {
        Options options;
        options.blockType = kCompressionLzma;
        options.streamed = true;
        const std::vector<Node> nodes = {{"a", PatternBytes(100000, 6)}};
        Bytes bytes = legacy ? BuildLegacyWeb(nodes, false) : BuildArchive(nodes, options);
        // Opened only to learn where the LZMA properties lie in the file; the bytes are changed
        // afterwards and opened again as a second container.
        ArchiveStorageReader* probe = Open(bytes);
        const size_t properties = static_cast<size_t>(probe->GetHeader().compressedBlocksInfoSize);
        // The newer form ends with its only block, so the block starts its compressed size before
        // the end of the file. For the legacy form the header field serves as the start of the
        // stream.
        const size_t at = legacy ? properties : bytes.size() - probe->GetBlocks().blocks[0].compressedSize;
        // LZMA properties are one byte of coder settings followed by a four-byte dictionary size.
        // Setting those four to 0xFF states a dictionary of nearly 4 GB and leaves the settings as
        // they were.
        for (int i = 1; i < 5; ++i)
            bytes[at + i] = 0xFF;
        ArchiveStorageReader* reader = Open(bytes);
        Bytes out(100000);
        uint64_t got = 0;
        // The legacy read starts 14 bytes into the data and is expected to run to its end, hence
        // the same 14 in the count below.
        ASSERT_TRUE(reader->Read(legacy ? 14 : 0, out.size(), out.data(), &got)) << legacy;
        if (!legacy)
        {
            EXPECT_EQ(out, nodes[0].bytes);
        }
        EXPECT_EQ(got, legacy ? reader->GetDataLength() - 14 : out.size());
    }
}

TEST_F(ArchiveReader, ReadsAtAndAcrossTheEndOfTheData)
{
    Options options;
    options.blockSize = 1000;
    ArchiveStorageReader* reader = Open(BuildArchive({{"a", PatternBytes(2500, 1)}}, options));
    uint8_t out[100];
    // Starts as 7 so that the check for 0 proves the failed read writes the count.
    uint64_t got = 7;
    // The data is 2500 bytes long, so offset 2500 is just past the last byte. Starting there is a
    // failure, while starting inside and running over the end is a success with a smaller count:
    // 100 bytes asked for at 2450 give 50.
    EXPECT_FALSE(reader->Read(2500, 1, out, &got));
    EXPECT_EQ(got, 0u);
    ASSERT_TRUE(reader->Read(2450, 50, out, &got));
    EXPECT_EQ(got, 50u);
    ASSERT_TRUE(reader->Read(2450, 100, out, &got));
    EXPECT_EQ(got, 50u);
}

// A container may be read while it is still being written. Data that is not there yet gives
// success with a count of 0, which a caller can tell apart from a broken block, and the same
// reader must succeed later without being opened again.
TEST_F(ArchiveReader, BlockStillArrivingReadsAsNothingUntilItIsThere)
{
    Options options;
    options.blockSize = 10000;
    const Bytes node = PatternBytes(30000, 3);
    const Bytes whole = BuildArchive({{"a", node}}, options);
    // The tables and the first block, and half of the second.
    ArchiveStorageTables tables;
    {
        // Written directly and not through Open, so the reader below still gets the name
        // container0, to which the rest is appended.
        WriteBytes("probe", whole);
        File file;
        ASSERT_TRUE(file.Open(FileEntry(PathIn("probe").c_str()), kFileRead));
        ASSERT_EQ(ReadArchiveStorageTables(file, 0, tables), 0);
    }
    // Block 0 is complete, so offset 10 can be read. Offset 15,000 falls in block 1, which covers
    // 10,000 to 19,999 and has only half of its stored bytes.
    const size_t cut = tables.dataOffset + tables.blocks.blocks[0].compressedSize +
                       tables.blocks.blocks[1].compressedSize / 2;
    ArchiveStorageReader* reader = Open(Bytes(whole.begin(), whole.begin() + cut));
    uint8_t out[100];
    uint64_t got = 0;
    ASSERT_TRUE(reader->Read(10, sizeof(out), out, &got));
    EXPECT_EQ(got, sizeof(out));
    ASSERT_TRUE(reader->Read(15000, sizeof(out), out, &got));
    EXPECT_EQ(got, 0u);

    // The rest arrives in the same file.
    std::FILE* file = std::fopen(PathIn("container0").c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fwrite(whole.data() + cut, 1, whole.size() - cut, file);
    // Closing flushes what stdio still buffers, so the reader finds the bytes in the file.
    std::fclose(file);
    // Also shows that the earlier empty result was not kept in the cache as the content of block
    // 1.
    ASSERT_TRUE(reader->Read(15000, sizeof(out), out, &got));
    ASSERT_EQ(got, sizeof(out));
    EXPECT_TRUE(std::equal(out, out + sizeof(out), node.begin() + 15000));
}

// Node streams hold both a reference and an opening on the reader. The cache lives as long as some
// opening does, while the reader itself lives on its references.
TEST_F(ArchiveReader, ClosingTheLastNodeStreamFreesTheCache)
{
    ArchiveStorageReader* reader = Open(BuildArchive(ThreeNodes()));
    // Without this the reader's own opening would keep the cache alive after both streams are
    // gone.
    reader->CloseFile(); // the opening Initialize left, as a mount closes it
    const ArchiveNode& node = reader->GetNodes()[1];
    {
        ArchiveNodeStream first(reader, node);
        ArchiveNodeStream second(reader, node);
        // One reference held by the fixture and one by each stream.
        EXPECT_EQ(reader->GetRefCount(), 3);
        uint8_t byte = 0;
        uint64_t got = 0;
        ASSERT_TRUE(first.ReadAt(5, 1, &byte, &got));
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
        EXPECT_TRUE(first.Close());
        // The second stream is still open, so the block decoded for the first stays cached.
        EXPECT_EQ(reader->GetCacheEntryCount(), 1u);
    }
    EXPECT_EQ(reader->GetCacheEntryCount(), 0u);
    EXPECT_EQ(reader->GetRefCount(), 1);
    const uint64_t decoded = reader->GetDecodeCount();
    EXPECT_EQ(ReadNode(reader, node), ThreeNodes()[1].bytes);
    // The cache was emptied, so reading the node opens the file again and has to decode its blocks
    // anew.
    EXPECT_GT(reader->GetDecodeCount(), decoded);
}

TEST_F(ArchiveReader, NodeStreamIsReadOnlyAndStaysInsideItsNode)
{
    ArchiveStorageReader* reader = Open(BuildArchive(ThreeNodes()));
    const ArchiveNode& node = reader->GetNodes()[0];
    ArchiveNodeStream stream(reader, node);
    EXPECT_EQ(stream.Size(), node.size);
    // A seek may land on the last byte but not on the end itself, and a refused seek leaves the
    // position as it was. Reading can still carry the position to the end, as the check after the
    // read shows.
    EXPECT_FALSE(stream.Seek(static_cast<int64_t>(node.size), kSeekBegin));
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_TRUE(stream.Seek(static_cast<int64_t>(node.size) - 1, kSeekBegin));
    EXPECT_FALSE(stream.Seek(1, kSeekCurrent));
    EXPECT_FALSE(stream.Seek(-1, kSeekBegin));
    // From the end the offset counts backwards: 10 means ten bytes before the end, which is why
    // the 32-byte read gets 10.
    EXPECT_TRUE(stream.Seek(10, kSeekEnd));
    EXPECT_EQ(stream.Position(), node.size - 10);

    uint8_t out[32];
    uint64_t got = 0;
    ASSERT_TRUE(stream.Read(sizeof(out), out, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(stream.Position(), node.size);
    // Reading exactly at the end succeeds with nothing, and one byte further is an error. The
    // reader's own Read differs, as it already fails at the end of the data.
    EXPECT_TRUE(stream.ReadAt(node.size, 1, out, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(stream.ReadAt(node.size + 1, 1, out, &got));
    EXPECT_FALSE(stream.Write(1, out, &got));
    EXPECT_FALSE(stream.WriteAt(0, 1, out, &got));
    EXPECT_FALSE(stream.SetLength(1));
    EXPECT_TRUE(stream.Flush());

    // A node that claims bytes past the data stream is refused.
    ArchiveNode beyond = node;
    // The node starts 5 bytes before the end of the data and claims 10. Its first byte does exist,
    // yet even a one-byte read is refused because the node as a whole does not fit.
    beyond.offset = reader->GetDataLength() - 5;
    beyond.size = 10;
    ArchiveNodeStream outside(reader, beyond);
    EXPECT_FALSE(outside.ReadAt(0, 1, out, &got));
}

// These containers still open without an error, since their tables can be read. The damage comes
// to light when a block is decoded.
TEST_F(ArchiveReader, DecodingFailuresAndMisSizedBlocksReadAsFalse)
{
    Options options;
    options.blockSize = 1000;
    Bytes bytes = BuildArchive({{"a", PatternBytes(1000, 1)}}, options);
    // The stated uncompressed size of the one block (block info after the 46-byte header).
    bytes[46 + 20 + 3] += 1;
    ArchiveStorageReader* reader = Open(bytes);
    uint8_t out[16];
    uint64_t got = 0;
    EXPECT_FALSE(reader->Read(0, sizeof(out), out, &got));
    // A failed fill leaves no entry behind that later readers would wait on.
    EXPECT_FALSE(reader->Read(0, sizeof(out), out, &got));

    Bytes corrupt = BuildArchive({{"b", PatternBytes(5000, 2)}}, options);
    // XOR with a value other than zero changes each byte it touches, so the damage does not depend
    // on what was stored.
    for (size_t i = corrupt.size() - 600; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    ArchiveStorageReader* broken = Open(corrupt);
    Bytes whole(5000);
    // The read covers all five blocks, so a failure in one of them fails the call as a whole.
    EXPECT_FALSE(broken->Read(0, whole.size(), whole.data(), &got));
}

TEST_F(ArchiveReader, OpenAndHeaderFailuresAreReportedAndUndone)
{
    LogCapture log;
    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    // Takes number 0, so the garbage container opened below is container1.
    m_Readers.push_back(reader);
    EXPECT_EQ(reader->InitializeFromPath(PathIn("missing").c_str(), 0), kArchiveFormatError);
    EXPECT_TRUE(log.Contains("Unable to open archive file: " + PathIn("missing")));
    // A file that cannot be opened gives the same status as a bad header, so only the log tells
    // the two apart.
    EXPECT_FALSE(log.Contains("Unable to read header"));

    Bytes garbage = BuildArchive(ThreeNodes());
    garbage[2] = '?';
    Open(garbage, kArchiveFormatError);
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: " + PathIn("container1")));

    // The opening is undone for every failure: the handler sees one open and one close.
    RecordingFileSystemHandler recording("rec:/");
    recording.openResult = true;
    recording.AddFile("rec:/container", 100);
    ASSERT_TRUE(Fs().Mount(&recording));
    // Kept out of m_Readers because it has to go before the handler is unmounted; TearDown would
    // come too late, as the handler is a local of this test.
    ArchiveStorageReader* shortRead = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    EXPECT_EQ(shortRead->InitializeFromPath("rec:/container", 0), kArchiveReadFailed);
    EXPECT_EQ(recording.Calls("Open"), 1);
    EXPECT_EQ(recording.Calls("Close"), 1);
    shortRead->Release(); // its entry is bound to the recording handler
    Fs().Unmount(&recording);
}

TEST_F(ArchiveReader, BlockBufferHintScalesWithTheBestRatio)
{
    Options options;
    options.blockType = kCompressionNone;
    ArchiveStorageReader* reader = Open(BuildArchive({{"a", PatternBytes(200000, 1)}}, options));
    // Raw blocks have a ratio of 1 to 1, and the hint for them is 131,072 bytes.
    EXPECT_EQ(reader->GetBlockBufferHint(), 131072u);
    EXPECT_FALSE(reader->HasStreamedCompressedBlocks());
}
// The largest single request made while it is installed.
void TrackLargest(void* userData, const MemoryTestEvent& event)
{
    // Frees are skipped; what remains are requests for memory.
    if (event.kind != MemoryTestEvent::kFree)
    {
        // The counter belongs to the test, which passes its address when installing the observer
        // and must keep it alive until the observer is replaced.
        size_t& largest = *static_cast<size_t*>(userData);
        largest = std::max(largest, event.size);
    }
}

// A few stored bytes can state a huge decoded size. Opening must refuse such a container by
// comparing the stated size with what the stored bytes could yield, before a buffer of that size
// is requested.
TEST_F(ArchiveReader, StatedSizesTheStoredBytesCannotDecodeToAreRefusedBeforeAllocating)
{
    const std::vector<Node> nodes = {{"level0", PatternBytes(4000, 4)}};
    struct Case
    {
        const char* name;
        Options options;
    };
    Options lzmaInfo;
    lzmaInfo.infoType = kCompressionLzma;
    lzmaInfo.statedInfoSize = 0xF0000000u;
    Options lz4Info;
    lz4Info.infoType = kCompressionLz4;
    lz4Info.statedInfoSize = 0x10000000u;
    Options lzmaBlock;
    lzmaBlock.blockType = kCompressionLzma;
    lzmaBlock.editBlocks = [](ArchiveBlockTable& table) { table.blocks[0].uncompressedSize = 0xF0000000u; };
    // A copy, so it carries the edited block size along and differs only in being streamed.
    Options streamedLzmaBlock = lzmaBlock;
    streamedLzmaBlock.streamed = true;
    Options lz4Block;
    lz4Block.editBlocks = [](ArchiveBlockTable& table) { table.blocks[0].uncompressedSize = 0x40000000u; };
    const std::vector<Case> cases = {{"lzma block info asking 3.75 GB", lzmaInfo},
                                     {"lz4 block info asking 256 MB", lz4Info},
                                     {"lzma block asking 3.75 GB", lzmaBlock},
                                     {"streamed lzma block asking 3.75 GB", streamedLzmaBlock},
                                     {"lz4 block asking 1 GB", lz4Block}};
    for (const Case& c : cases)
    {
        LogCapture log;
        size_t largest = 0;
        // Installed around the opening only, and put back before the counter it points to goes out
        // of scope.
        const MemoryTestObserver previous = SetMemoryTestObserver(&TrackLargest, &largest);
        ArchiveStorageReader* reader = Open(BuildArchive(nodes, c.options), kArchiveFormatError);
        SetMemoryTestObserver(previous, nullptr);
        // The limit is 16 MB and the smallest size stated above is 256 MB, so a request for any of
        // the stated sizes would be noticed.
        EXPECT_LT(largest, size_t(1) << 24) << c.name;
        EXPECT_EQ(log.CountContaining("Unable to read header from archive file: "), 1u) << c.name;
        // A refused container must not leave a partly filled node list behind.
        EXPECT_TRUE(reader->GetNodes().empty()) << c.name;
    }

    // One block of 4 MB of zeros, LZMA's best case (over 5,000 to 1), stays within the bound.
    Options zeros;
    zeros.blockType = kCompressionLzma;
    zeros.blockSize = 4u << 20;
    ArchiveStorageReader* reader = Open(BuildArchive({{"level0", Bytes(4u << 20, 0)}}, zeros));
    EXPECT_EQ(ReadNode(reader, reader->GetNodes()[0]), Bytes(4u << 20, 0));
}

TEST_F(ArchiveReader, AnEmptyBlockOfAMemoryContainerReadsAsNothing)
{
    // An empty typed block decodes into an empty window, which has no buffer to read into.
    Options options;
    options.storeRaw = true;
    options.infoAtEnd = true;
    // Adds a second block with both sizes 0 behind the one that holds the node's 1000 bytes.
    options.editBlocks = [](ArchiveBlockTable& table) {
        table.blocks.push_back(ArchiveBlock{0, 0, uint16_t(kCompressionLz4)});
    };
    Bytes bytes = BuildArchive({{"level0", PatternBytes(1000, 5)}}, options);
    FileEntry entry;
    MakeMemoryFileEntry(entry, kMemFile, kFileRead, bytes.data(), bytes.size(), false);
    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    m_Readers.push_back(reader);
    ASSERT_EQ(reader->Initialize(entry, 0), kArchiveReadOk);
    ASSERT_EQ(reader->GetBlocks().blocks.size(), 2u);
    Bytes out(2000);
    uint64_t got = 0;
    // Asking for 2000 bytes makes the read go past the first block and meet the empty one, which
    // must add nothing and not turn the result into a failure.
    EXPECT_TRUE(reader->Read(0, out.size(), out.data(), &got));
    EXPECT_EQ(got, 1000u);
    // Closed while the bytes and the entry still exist; the fixture releases the reader only after
    // these locals are gone.
    reader->CloseFile();
}
} // namespace
