/*
 * Containers are written through ArchiveStorageWriter and read back through ArchiveStorageReader,
 * so what is compared is the node bytes a reader gets as well as the numbers the writer reports.
 * The fixture's ReadNodes is the shared way back: it opens the finished file and returns each
 * node's contents, and on request the block table. The tests cover the two layouts, the cutting
 * and raw storing of blocks, and the calls that must be refused with a logged message. Writer
 * calls keep one order throughout: Open, begin a block, AddData, AddNode, Finish.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveStorageWriter.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>

using namespace archivetest;

namespace
{
Bytes RandomBytes(size_t size, uint32_t seed)
{
    // The generator is seeded by the caller and its sequence is fixed by the C++ standard, so the
    // same incompressible bytes come back on every run.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

class ArchiveWriter : public FileSystemFixture
{
protected:
    Bytes ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& path) { return std::ifstream(path).good(); }

    // Every node of the container at the path, read back through the reader.
    std::vector<Bytes> ReadNodes(const std::string& path, ArchiveBlockTable* blocks = nullptr)
    {
        ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        std::vector<Bytes> out;
        EXPECT_EQ(reader->InitializeFromPath(path.c_str(), 0), kArchiveReadOk);
        // Each stream lives for one pass of the loop, so it is destroyed before the reader it
        // reads from is released.
        for (const ArchiveNode& node : reader->GetNodes())
        {
            ArchiveNodeStream stream(reader, node);
            Bytes bytes(node.size);
            uint64_t got = 0;
            EXPECT_TRUE(stream.Read(bytes.size(), bytes.data(), &got));
            // Cutting to the bytes really read makes a short read show up as a size difference in
            // the caller's comparison, not as trailing zeros.
            bytes.resize(got);
            out.push_back(bytes);
        }
        // The table is copied out while the reader still exists; after Release its reference could
        // not be used.
        if (blocks)
            *blocks = reader->GetBlocks();
        reader->Release();
        return out;
    }
};

TEST_F(ArchiveWriter, BothLayoutsReadBackWithTheirChecksumAndSize)
{
    const Bytes first = PatternBytes(200000, 1);
    const Bytes second = PatternBytes(100000, 2);
    Bytes all = first;
    // The two contents lie back to back, 300000 bytes in all, which is why the second node is
    // later added at offset first.size().
    all.insert(all.end(), second.begin(), second.end());

    for (bool infoAtStart : {false, true})
    {
        SCOPED_TRACE(infoAtStart ? "block info at the start" : "block info at the end");
        const std::string path = PathIn(infoAtStart ? "start.bundle" : "end.bundle");
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), infoAtStart));
        EXPECT_EQ(Exists(path + ".tmp"), infoAtStart);
        ASSERT_TRUE(writer.BeginBlock(kCompressionLz4, 1, 131072));
        // Pieces that are not whole blocks are staged; the whole block in the middle is not.
        ASSERT_TRUE(writer.AddData(all.data(), 50000));
        // 50000 + 81072 = 131072 completes the first block exactly, so the next call starts on a
        // block boundary with a whole block.
        ASSERT_TRUE(writer.AddData(all.data() + 50000, 81072));
        ASSERT_TRUE(writer.AddData(all.data() + 131072, 131072));
        // The last 37856 bytes do not fill a block and no EndBlock follows, so Finish has to write
        // them.
        ASSERT_TRUE(writer.AddData(all.data() + 262144, all.size() - 262144));
        ASSERT_TRUE(writer.AddNode("level0", kNodeFlagSerializedFile, 0, first.size()));
        ASSERT_TRUE(writer.AddNode("data.resource", 0, first.size(), second.size()));
        // Starting at 1 shows that Finish really stores a value: with the block info at the end
        // the expected result is 0.
        uint32_t checksum = 1;
        ASSERT_TRUE(writer.Finish(&checksum));

        EXPECT_FALSE(Exists(path + ".tmp"));
        const uLong expected = crc32(crc32(0, nullptr, 0), all.data(), static_cast<uInt>(all.size()));
        EXPECT_EQ(checksum, infoAtStart ? static_cast<uint32_t>(expected) : 0u);

        const Bytes file = ReadBytes(path);
        const ArchiveStorageHeader& header = writer.GetHeader();
        EXPECT_EQ(ComputeArchiveHeaderLength(header), 46u);
        // Header, block info and compressed data add up to the file size with nothing between
        // them, whichever part comes first.
        EXPECT_EQ(file.size(), 46 + header.compressedBlocksInfoSize + writer.GetCompressedTotal());
        EXPECT_EQ(header.archiveSize, file.size());
        EXPECT_EQ(header.flags, kArchiveDirectoryInBlockInfo | (infoAtStart ? 0u : static_cast<uint32_t>(kArchiveBlockInfoAtEnd)));
        // The same sum is expected for both layouts, so with the block info at the end it is not
        // the file position where the data begins.
        EXPECT_EQ(writer.GetDataStart(), 46 + header.compressedBlocksInfoSize);
        EXPECT_EQ(writer.GetUncompressedTotal(), all.size());

        const std::vector<Bytes> nodes = ReadNodes(path);
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[0], first);
        EXPECT_EQ(nodes[1], second);
    }
}

TEST_F(ArchiveWriter, BlocksAreCutToSizeAndStoredRawWhenCompressionDoesNotHelp)
{
    // One input with the block table it should produce. A compressedSize of 0 in the expected
    // blocks means that the exact size is not fixed and only has to be smaller than the
    // uncompressed size.
    struct Case
    {
        const char* name;
        Bytes data;
        bool streamed;
        std::vector<ArchiveBlock> blocks;
    };
    const uint16_t lz4 = kCompressionLz4;
    // 300000 bytes at 131072 per block give two full blocks and a rest of 37856. Random data keeps
    // equal sizes and type 0 although LZ4 was asked for.
    const std::vector<Case> cases = {
        {"compressible", PatternBytes(300000, 3), false, {{131072, 0, lz4}, {131072, 0, lz4}, {37856, 0, lz4}}},
        {"random", RandomBytes(300000, 4), false, {{131072, 131072, 0}, {131072, 131072, 0}, {37856, 37856, 0}}},
        {"streamed", PatternBytes(300000, 5), true, {{300000, 300000, kBlockFlagStreamed}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = PathIn(std::string(c.name) + ".bundle");
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), false));
        ASSERT_TRUE(c.streamed ? writer.BeginStreamedBlock(kCompressionNone, 1)
                               : writer.BeginBlock(kCompressionLz4, 1, 131072));
        // Streamed data arrives in pieces; a streamed block still holds it all.
        for (size_t at = 0; at < c.data.size(); at += 70000)
            ASSERT_TRUE(writer.AddData(c.data.data() + at, static_cast<uint32_t>(std::min<size_t>(70000, c.data.size() - at))));
        ASSERT_TRUE(writer.AddNode("node", 0, 0, c.data.size()));
        // Passing null checks that a caller who does not want the checksum can leave it out.
        ASSERT_TRUE(writer.Finish(nullptr));

        ArchiveBlockTable table;
        const std::vector<Bytes> nodes = ReadNodes(path, &table);
        // The count is asserted, not just expected, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(table.blocks.size(), c.blocks.size());
        for (size_t i = 0; i < c.blocks.size(); ++i)
        {
            EXPECT_EQ(table.blocks[i].uncompressedSize, c.blocks[i].uncompressedSize) << i;
            EXPECT_EQ(table.blocks[i].flags, c.blocks[i].flags) << i;
            if (c.blocks[i].compressedSize != 0)
                EXPECT_EQ(table.blocks[i].compressedSize, c.blocks[i].compressedSize) << i;
            else
                EXPECT_LT(table.blocks[i].compressedSize, table.blocks[i].uncompressedSize) << i;
        }
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0], c.data);
    }
}

TEST_F(ArchiveWriter, RefusesWhatWouldMakeABrokenContainer)
{
    const std::string path = PathIn("errors.bundle");
    ArchiveStorageWriter writer;
    LogCapture log;
    ASSERT_TRUE(writer.Open(path.c_str(), false));
    const uint8_t byte = 1;
    EXPECT_FALSE(writer.AddData(&byte, 1));
    EXPECT_FALSE(writer.EndBlock(true));
    // Both calls above fail for the same reason and log the same text, hence a count of 2.
    EXPECT_EQ(log.CountContaining("BeginBlock must be called before adding any data to the archive '" + path + "'!"), 2u);
    // Only uncompressed data can stream here.
    EXPECT_FALSE(writer.BeginStreamedBlock(kCompressionLz4, 1));

    EXPECT_TRUE(writer.AddNode("a", 0, 0, 100));
    // The range 200 to 300 is free, so only the repeated name can cause this refusal.
    EXPECT_FALSE(writer.AddNode("a", 0, 200, 100));
    EXPECT_TRUE(log.Contains("Node 'a' already exists in the archive"));
    // Bytes 50 to 150 cut into 'a', which holds 0 to 100.
    EXPECT_FALSE(writer.AddNode("b", 0, 50, 100));
    EXPECT_TRUE(log.Contains("Node 'b' overlaps with existing node 'a' in the archive"));
    // Even a node of size 0 is refused when its offset lies strictly inside another node.
    EXPECT_FALSE(writer.AddNode("inside", 0, 10, 0));
    // Ranges are half-open: 'c' starts at 100, where 'a' ends, and that is no overlap. The empty
    // directory added next sits on the same boundary and is accepted too.
    EXPECT_TRUE(writer.AddNode("c", 0, 100, 100));
    EXPECT_TRUE(writer.AddNode("folder", kNodeFlagDirectory, 100, 0));

    ArchiveStorageWriter nowhere;
    const std::string missing = PathIn("missing/folder.bundle");
    EXPECT_FALSE(nowhere.Open(missing.c_str(), false));
    EXPECT_TRUE(log.Contains("Unable to open archive file for writing: '" + missing + "'"));
    // In this layout the data goes to the temporary file first, yet the message must still name
    // the path the caller gave; the closing quote in the searched text would not match a ".tmp"
    // name.
    EXPECT_FALSE(nowhere.Open(missing.c_str(), true));
    EXPECT_EQ(log.CountContaining("Unable to open archive file for writing: '" + missing + "'"), 2u);
}
} // namespace
