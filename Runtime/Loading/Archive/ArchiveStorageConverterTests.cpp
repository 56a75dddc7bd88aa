/*
 * Feeds built containers to an ArchiveStorageConverter in pieces of chosen sizes, on the calling
 * thread or with a worker, and checks the output file byte for byte or by reading its nodes back.
 * A listener opens the output from OnHeaderRead and records what it saw, so a test can tell when
 * the header and the directory were recognised. The fixture's Feed, Convert and ReadNodes form the
 * common path: pieces go in, Finish completes the file, and a fresh reader decodes it. Input is
 * generated from fixed seeds, so the expected block tables and sizes can be written down as
 * numbers.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageConverter.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

using namespace archivetest;

namespace
{
// The same seed gives the same bytes on every run. Such data does not shrink under LZ4, which the
// tests use to get blocks that are stored as they are.
Bytes RandomConverterBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// A file that cannot be opened comes back as an empty vector, not as an error. Tests that compare
// two outputs therefore first assert that one of them is not empty.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens the output as the cache layer would, and records what it was told.
class OutputListener : public ArchiveStorageConverterListener
{
public:
    OutputListener(std::string path, CompressionType type, uint32_t blockSize)
        : m_Path(std::move(path)), m_Type(type), m_BlockSize(blockSize)
    {
    }
    // Runs on the consuming thread, which is the worker when the converter is threaded. The plain
    // fields are written before headerReads is raised, so a thread that sees the new count also
    // sees them. The result of OpenOutput is passed on, and a failed open thereby stops the
    // conversion.
    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override
    {
        needsRecompression = converter.NeedsRecompression(m_Type);
        blockBufferHint = reader.GetBlockBufferHint();
        const bool opened = converter.OpenOutput(m_Path.c_str(), m_Type, m_BlockSize);
        headerReads.fetch_add(1);
        return opened;
    }
    bool OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader& reader) override
    {
        nodes = reader.GetNodes().size();
        directoryReads.fetch_add(1);
        return true;
    }

    // Atomic because a threaded converter raises the counters on its worker while the test thread
    // may load them.
    std::atomic<int> headerReads{0};
    std::atomic<int> directoryReads{0};
    bool needsRecompression = false;
    uint64_t blockBufferHint = 0;
    size_t nodes = 0;

private:
    std::string m_Path;
    CompressionType m_Type;
    uint32_t m_BlockSize;
};

// The defaults add up to 300000 bytes of data, a figure that the block counts and the size
// estimate in the tests depend on.
std::vector<Node> TwoNodes(size_t firstSize = 200000, size_t secondSize = 100000)
{
    return {{"CAB-main", PatternBytes(firstSize, 1)}, {"CAB-main.resource", PatternBytes(secondSize, 2), 0}};
}

// Blocks hold 65536 bytes, so the default 300000 bytes make five of them: four full ones and one
// of 37856. The converters here ask for 131072, so a re-encoded file has a different block layout
// from its input.
Bytes Container(int blockType, bool infoAtEnd = false, std::vector<Node> nodes = TwoNodes())
{
    Options options;
    options.blockType = blockType;
    options.blockSize = 65536;
    options.infoAtEnd = infoAtEnd;
    return BuildArchive(nodes, options);
}

class ArchiveConverter : public FileSystemFixture
{
protected:
    // Feeds the bytes in pieces of the given size; the results of AddData in order.
    static std::vector<int> Feed(ArchiveStorageConverter& converter, const Bytes& bytes, size_t piece)
    {
        // Feeding goes on after a failure, so the last entry shows what the converter answers once
        // it has failed. The final piece is cut to what is left: 100 bytes in pieces of 30 go in
        // as 30, 30, 30 and 10.
        std::vector<int> results;
        for (size_t at = 0; at < bytes.size(); at += piece)
            results.push_back(converter.AddData(bytes.data() + at,
                                                static_cast<uint32_t>(std::min(piece, bytes.size() - at))));
        return results;
    }

    // Converts the whole container; the output file's bytes.
    Bytes Convert(const Bytes& input, const std::string& name, CompressionType type, bool threaded, size_t piece,
                  uint32_t* checksum = nullptr)
    {
        const std::string path = PathIn(name);
        OutputListener listener(path, type, 131072);
        {
            // The inner scope destroys the converter before the file is read back, so nothing
            // still holds the output at that point.
            ArchiveStorageConverter converter(&listener, threaded);
            Feed(converter, input, piece);
            EXPECT_TRUE(converter.Finish(checksum));
            EXPECT_EQ(listener.headerReads.load(), 1);
            EXPECT_EQ(listener.directoryReads.load(), 1);
        }
        return ReadBytes(path);
    }

    std::vector<Bytes> ReadNodes(const std::string& path, ArchiveBlockTable* blocks = nullptr)
    {
        // The reader is given back with Release and not deleted, and the block table has to be
        // copied out before that call.
        ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        std::vector<Bytes> out;
        EXPECT_EQ(reader->InitializeFromPath(path.c_str(), 0), kArchiveReadOk);
        for (const ArchiveNode& node : reader->GetNodes())
        {
            ArchiveNodeStream stream(reader, node);
            Bytes bytes(node.size);
            uint64_t got = 0;
            EXPECT_TRUE(stream.Read(bytes.size(), bytes.data(), &got));
            // A short read shrinks the buffer, so it shows up as a mismatch when the caller
            // compares the node with its source.
            bytes.resize(got);
            out.push_back(bytes);
        }
        if (blocks)
            *blocks = reader->GetBlocks();
        reader->Release();
        return out;
    }
};

// An LZ4HC container counts as matching when LZ4 is wanted and is copied unchanged. The LZMA and
// legacy inputs must differ from their output yet still give the same node bytes.
TEST_F(ArchiveConverter, CopiesMatchingLz4ContainersAndReencodesTheRest)
{
    struct Case
    {
        const char* name;
        Bytes input;
        bool copied;
    };
    const std::vector<Case> cases = {
        {"lz4", Container(kCompressionLz4), true},
        {"lz4hc", Container(kCompressionLz4HC), true},
        {"lzma", Container(kCompressionLzma), false},
        {"legacy web stream", BuildLegacyWeb(TwoNodes(), false), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".bundle";
        // Starts at 1 so that the later comparison with 0 proves that Finish wrote the value.
        uint32_t checksum = 1;
        const Bytes output = Convert(c.input, name, kCompressionLz4, false, 70000, &checksum);
        EXPECT_EQ(output == c.input, c.copied);
        EXPECT_EQ(checksum, 0u);
        const std::vector<Bytes> nodes = ReadNodes(PathIn(name));
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[0], TwoNodes()[0].bytes);
        EXPECT_EQ(nodes[1], TwoNodes()[1].bytes);
    }
}

// With 131072 wanted, 300000 bytes split into 131072, 131072 and 37856. Random data keeps that
// split but has flags 0, because its blocks are stored uncompressed. Without compression the block
// size has no effect, and a single streamed block holds everything.
TEST_F(ArchiveConverter, ReencodedBlocksFollowTheWantedTypeAndSize)
{
    struct Case
    {
        const char* name;
        Bytes data;
        CompressionType type;
        std::vector<std::pair<uint32_t, uint16_t>> blocks; // uncompressed size, flags
    };
    const uint16_t lz4 = kCompressionLz4;
    const std::vector<Case> cases = {
        {"compressible to lz4",
         PatternBytes(300000, 7),
         kCompressionLz4,
         {{131072, lz4}, {131072, lz4}, {37856, lz4}}},
        {"random to lz4",
         RandomConverterBytes(300000, 8),
         kCompressionLz4,
         {{131072, 0}, {131072, 0}, {37856, 0}}},
        {"to none", PatternBytes(300000, 9), kCompressionNone, {{300000, kBlockFlagStreamed}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".bundle";
        const Bytes input = Container(kCompressionLzma, false, {{"CAB-node", c.data}});
        Convert(input, name, c.type, false, 1 << 20);
        ArchiveBlockTable table;
        const std::vector<Bytes> nodes = ReadNodes(PathIn(name), &table);
        ASSERT_EQ(table.blocks.size(), c.blocks.size());
        for (size_t i = 0; i < c.blocks.size(); ++i)
        {
            EXPECT_EQ(table.blocks[i].uncompressedSize, c.blocks[i].first) << i;
            EXPECT_EQ(table.blocks[i].flags, c.blocks[i].second) << i;
        }
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0], c.data);
    }
}

TEST_F(ArchiveConverter, AnswersMoreDataUntilTheContainerIsThereAndReportsProgress)
{
    for (bool infoAtEnd : {false, true})
    {
        SCOPED_TRACE(infoAtEnd ? "block info at the end" : "block info at the start");
        const Bytes input = Container(kCompressionLzma, infoAtEnd);
        const std::string path = PathIn(infoAtEnd ? "end.bundle" : "start.bundle");
        OutputListener listener(path, kCompressionLz4, 131072);
        ArchiveStorageConverter converter(&listener, false);
        // Ten bytes cover the signature with its NUL and only two of the four version bytes, so
        // the header cannot be read yet.
        EXPECT_EQ(converter.AddData(input.data(), 10), 1);
        EXPECT_EQ(converter.GetProgress(), 0.0f);
        EXPECT_EQ(converter.GetEstimatedSize(), 0u);
        const size_t most = input.size() - 1;
        EXPECT_EQ(converter.AddData(input.data() + 10, static_cast<uint32_t>(most - 10)), 1);
        // With the block info at the end nothing can start before the last byte.
        EXPECT_EQ(listener.headerReads.load(), infoAtEnd ? 0 : 1);
        // The listener opens the output from OnHeaderRead, so the file exists exactly when the
        // header and block info were complete.
        EXPECT_EQ(std::ifstream(path).good(), !infoAtEnd);
        EXPECT_EQ(converter.GetReader() == nullptr, infoAtEnd);
        if (!infoAtEnd)
        {
            EXPECT_GT(converter.GetProgress(), 0.0f);
            EXPECT_LT(converter.GetProgress(), 1.0f);
        }
        // The last byte goes in alone, which shows that the answer changes from 1 to 0 on it and
        // not earlier.
        EXPECT_EQ(converter.AddData(input.data() + most, 1), 0);
        EXPECT_EQ(converter.GetProgress(), 1.0f);
        ASSERT_NE(converter.GetReader(), nullptr);
        EXPECT_EQ(listener.nodes, 2u);
        // The data, the header, the incoming block table and the directory.
        EXPECT_EQ(converter.GetEstimatedSize(), 300000u + 46 + 20 + 10 * 5 + 4 + (21 + 8) + (21 + 17));
        // The sum above is 300187: 20 is the hash and block count, 10 a block record, 4 the node
        // count, and 21 a node record without its name, whose lengths are 8 and 17.
        EXPECT_TRUE(converter.Finish(nullptr));
    }
}

TEST_F(ArchiveConverter, OneBytePiecesGiveTheSameFileAsTheWholeContainer)
{
    const Bytes input = Container(kCompressionLzma, false, TwoNodes(30000, 20000));
    const Bytes whole = Convert(input, "whole.bundle", kCompressionLz4, false, input.size());
    // Without this, two failed conversions would compare equal as empty files.
    ASSERT_FALSE(whole.empty());
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        EXPECT_EQ(Convert(input, threaded ? "threaded.bundle" : "bytes.bundle", kCompressionLz4, threaded, 1), whole);
    }
    // A copy fed byte by byte is the input itself.
    const Bytes lz4 = Container(kCompressionLz4, true, TwoNodes(30000, 20000));
    EXPECT_EQ(Convert(lz4, "copied.bundle", kCompressionLz4, true, 1), lz4);
}

TEST_F(ArchiveConverter, ALongHeaderInOneBytePiecesIsReadOnceAndGivesTheSameFile)
{
    // A header read that comes up short waits for twice the bytes: this one completes past every
    // doubling the container reaches, so only the end of the input reads it.
    const Bytes input = BuildLegacyWeb(TwoNodes(300, 200), true, 3, std::string(20000, 'v'));
    // Keeps the input under the next doubling. One-byte pieces double the wait up to 16384, where
    // the 20000-character version is still cut off, and 32768 is never reached.
    ASSERT_LT(input.size(), 32768u);
    const Bytes whole = Convert(input, "long-whole.bundle", kCompressionLz4, false, input.size());
    ASSERT_FALSE(whole.empty());
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        EXPECT_EQ(Convert(input, threaded ? "long-threaded.bundle" : "long-bytes.bundle", kCompressionLz4, threaded, 1),
                  whole);
    }
}

TEST_F(ArchiveConverter, RefusesWhatIsNoContainerOrWhatTheListenerRefuses)
{
    OutputListener listener(PathIn("never.bundle"), kCompressionLz4, 131072);
    ArchiveStorageConverter unknown(&listener, false);
    Bytes garbage(64, 'x');
    // The NUL ends a signature of twenty characters, so it can be judged and refused. Without it
    // the string would merely look unfinished, which is the case of needing more data.
    garbage[20] = 0;
    EXPECT_EQ(unknown.AddData(garbage.data(), static_cast<uint32_t>(garbage.size())), -1);
    EXPECT_EQ(listener.headerReads.load(), 0);

    // An output that cannot be opened stops the conversion, threaded or not.
    const Bytes input = Container(kCompressionLzma);
    for (bool threaded : {false, true})
    {
        LogCapture log;
        OutputListener nowhere(PathIn("missing/out.bundle"), kCompressionLz4, 131072);
        ArchiveStorageConverter converter(&nowhere, threaded);
        const std::vector<int> results = Feed(converter, input, 4096);
        EXPECT_FALSE(converter.Finish(nullptr));
        // The refusal is final: the listener is not asked again, although pieces keep coming.
        EXPECT_EQ(nowhere.headerReads.load(), 1);
        if (!threaded)
        {
            // Only the unthreaded converter is sure to report the failure from AddData. A worker
            // fails in its own time, so the threaded case relies on Finish.
            EXPECT_EQ(results.back(), -1);
        }
        EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + PathIn("missing/out.bundle") + "'"));
    }
}

TEST_F(ArchiveConverter, ThreadedReencodingBoundsTheIncomingBuffer)
{
    // Incompressible data in LZ4 blocks, re-encoded uncompressed: the worker decodes every block
    // while the producer only copies.
    const Bytes data = RandomConverterBytes(6 << 20, 11);
    Options options;
    options.blockSize = 131072;
    const Bytes input = BuildArchive({{"CAB-big", data}}, options);
    const std::string path = PathIn("bounded.bundle");
    OutputListener listener(path, kCompressionNone, 131072);
    ArchiveStorageConverter converter(&listener, true);

    // The header and block info first (in two whole chunks, which is what a waiting reader
    // sees), so that the bound is on before the bulk arrives.
    const size_t head = 65536;
    ASSERT_EQ(converter.AddData(input.data(), head), 0);
    // The number of polls is limited, so a bound that never appears fails the assertion below and
    // does not hang the test.
    for (int i = 0; i < 5000 && converter.GetIncomingChunkLimit() == 0; ++i)
        Thread::Sleep(0.001);
    const uint32_t limit = converter.GetIncomingChunkLimit();
    ASSERT_NE(limit, 0u);
    EXPECT_TRUE(listener.needsRecompression);
    // For example, a hint of 131072 gives 3 * 131072 = 393216, doubled 786432, which is 24 chunks,
    // plus 2 makes 26.
    EXPECT_EQ(limit, std::max<uint64_t>(131072, 3 * listener.blockBufferHint) * 2 / 32768 + 2);
    // The bound must be well below the input, or the producer would never have to wait and the
    // test would prove nothing.
    ASSERT_LT(uint64_t(limit) * 32768, input.size() / 2);

    uint32_t most = 0;
    // Pieces of 1 MB are 32 chunks each. With a bound of 26, a single call can only complete while
    // the worker is recycling chunks.
    for (size_t at = head; at < input.size(); at += 1 << 20)
    {
        ASSERT_EQ(converter.AddData(input.data() + at, static_cast<uint32_t>(std::min<size_t>(1 << 20, input.size() - at))), 0);
        most = std::max(most, converter.GetIncomingChunkCount());
    }
    EXPECT_LE(most, limit);
    uint32_t checksum = 1;
    ASSERT_TRUE(converter.Finish(&checksum));
    EXPECT_EQ(checksum, 0u);
    EXPECT_LE(converter.GetIncomingChunkCount(), limit);

    const std::vector<Bytes> nodes = ReadNodes(path);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0] == data);
}
} // namespace
