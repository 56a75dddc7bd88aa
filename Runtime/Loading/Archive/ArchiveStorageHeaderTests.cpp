/*
 * Builds containers in memory and checks what the header and table readers make of them. The
 * fixture wraps a byte buffer as an open file and passes it to ReadArchiveStorageTables. Good
 * containers come from the Build functions of the test support. Bad ones are good ones with a
 * field overwritten at a hand-computed offset, so those offsets must follow any change in the
 * header layout. Results are compared by exact code, because a short read (1) and a format error
 * (-1) mean different things to a caller.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/MemoryFileStream.h"

#include <cstring>
#include <random>

using namespace archivetest;

namespace
{
// Runs the reader on byte buffers. The tests state the expected result code themselves, so the
// helpers return it instead of asserting success.
class ArchiveHeader : public FileSystemFixture
{
protected:
    // Reads the tables of a container held in memory.
    int ReadTables(const Bytes& bytes, ArchiveStorageTables& out, uint64_t start = 0)
    {
        // The file entry gets a raw pointer into this buffer, so the bytes are held in the member,
        // which outlives the open file even when the caller passes a temporary.
        m_Bytes = bytes;
        FileEntry entry;
        MakeMemoryFileEntry(entry, kMemFile, kFileRead, m_Bytes.data(), m_Bytes.size(), false);
        File file;
        EXPECT_TRUE(file.Open(entry, kFileRead));
        const int result = ReadArchiveStorageTables(file, start, out);
        file.Close();
        return result;
    }
    int ReadTables(const Bytes& bytes)
    {
        ArchiveStorageTables tables;
        return ReadTables(bytes, tables);
    }

    // Two nodes of 3000 and 500 bytes, 3500 in all. The block counts and last-block sizes expected
    // below are worked out from that total.
    static std::vector<Node> SomeNodes()
    {
        return {{"globalgamemanagers", PatternBytes(3000, 1)}, {"level0", PatternBytes(500, 2)}};
    }

private:
    Bytes m_Bytes;
};

// Leaves out the ending NUL on purpose: a signature without it must not be recognised.
Bytes Text(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

// Overwrites four bytes in place, highest byte first, as the container stores its integers. The
// caller must keep at + 4 within the buffer.
void PutU32At(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

TEST_F(ArchiveHeader, HeaderLengthFollowsTheSignatureUnlessItsLengthIsFixed)
{
    ArchiveStorageHeader header;
    // Signature 7 + 1, version 4, "5.x.x" 5 + 1, "5.5.0f3" 7 + 1, archive size 8, then three
    // 4-byte fields: 8 + 4 + 6 + 8 + 8 + 12 = 46. "NimboWeb" is one letter longer, hence 47.
    EXPECT_EQ(ComputeArchiveHeaderLength(header), 46u);
    header.signature = "NimboWeb";
    EXPECT_EQ(ComputeArchiveHeaderLength(header), 47u);
    for (const char* signature : {"NimboFS", "NimboWeb", "NimboArchive"})
    {
        header.signature = signature;
        header.flags = kArchiveFixedSignatureLength;
        // With the flag set the signature counts as 10 bytes whatever its text. The 26 is the
        // version (4), the two string NULs (2), the archive size (8) and the three 4-byte fields
        // (12), giving 48 in total.
        EXPECT_EQ(ComputeArchiveHeaderLength(header), 10u + 5 + 7 + 26) << signature;
    }
}

TEST_F(ArchiveHeader, CurrentFormReadsItsBlocksAndDirectoryInEveryLayout)
{
    struct Case
    {
        const char* name;
        Options options;
    };
    std::vector<Case> cases;
    // Each case starts from default options with 1024-byte blocks and changes only what its edit
    // sets, so every layout must decode to the same four blocks and two nodes.
    auto add = [&](const char* name, auto&& edit)
    {
        Options options;
        options.blockSize = 1024;
        edit(options);
        cases.push_back({name, options});
    };
    add("plain", [](Options&) {});
    add("lz4 block info", [](Options& o) { o.infoType = kCompressionLz4; });
    add("lzma block info", [](Options& o) { o.infoType = kCompressionLzma; });
    add("block info at the end", [](Options& o) { o.infoAtEnd = true; });
    add("fixed signature length", [](Options& o) { o.extraFlags = kArchiveFixedSignatureLength; });
    add("web signature of the current form",
        [](Options& o)
        {
            o.signature = "NimboWeb";
            o.extraFlags = kArchiveFixedSignatureLength;
        });
    for (uint32_t version = 0; version <= 6; ++version)
        add("version", [version](Options& o) { o.version = version; });

    ArchiveNodeList expected;
    DataStream(SomeNodes(), expected);
    for (const Case& c : cases)
    {
        ArchiveStorageTables tables;
        ASSERT_EQ(ReadTables(BuildArchive(SomeNodes(), c.options), tables), kArchiveReadOk) << c.name;
        // Holds for the "NimboWeb" case as well: a current-form container is reported under the
        // current name whatever it was signed with. Later code can then tell a true legacy web
        // stream by its signature.
        EXPECT_EQ(tables.header.signature, "NimboFS") << c.name;
        EXPECT_EQ(tables.header.formatVersion, c.options.version) << c.name;
        EXPECT_TRUE(tables.directoryKnown) << c.name;
        ASSERT_EQ(tables.blocks.blocks.size(), 4u) << c.name;
        // 3500 bytes in 1024-byte blocks make three full blocks and a last one of 3500 - 3072 =
        // 428.
        EXPECT_EQ(tables.blocks.blocks[3].uncompressedSize, 3500u - 3 * 1024) << c.name;
        ASSERT_EQ(tables.nodes.size(), 2u) << c.name;
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(tables.nodes[i].path, expected[i].path) << c.name;
            EXPECT_EQ(tables.nodes[i].offset, expected[i].offset) << c.name;
            EXPECT_EQ(tables.nodes[i].size, expected[i].size) << c.name;
            EXPECT_EQ(tables.nodes[i].flags, expected[i].flags) << c.name;
        }
    }
}

TEST_F(ArchiveHeader, FormatErrorsAndShortReads)
{
    Options tooNew;
    tooNew.version = 7;
    EXPECT_EQ(ReadTables(BuildArchive(SomeNodes(), tooNew)), kArchiveFormatError);

    Bytes unknown = BuildArchive(SomeNodes());
    unknown[0] = 'X';
    EXPECT_EQ(ReadTables(unknown), kArchiveFormatError);

    // Uncompressed block-info size (after signature, version, strings and archive size) below
    // the compressed size.
    Bytes shrunk = BuildArchive(SomeNodes());
    // Signature 8, version 4, the two strings 6 and 8, archive size 8: the compressed size lies at
    // 34, the uncompressed size at 38 and the flags at 42.
    const size_t sizesAt = 8 + 4 + 6 + 8 + 8;
    PutU32At(shrunk, sizesAt + 4, 3);
    EXPECT_EQ(ReadTables(shrunk), kArchiveFormatError);

    Bytes unsupported = BuildArchive(SomeNodes());
    // Keeps the directory flag and changes only the compression type, so the error can come from
    // nothing but the unsupported type 5.
    PutU32At(unsupported, sizesAt + 8, kArchiveDirectoryInBlockInfo | 5);
    {
        LogCapture log;
        EXPECT_EQ(ReadTables(unsupported), kArchiveFormatError);
        EXPECT_TRUE(log.Contains("Decompressing this format (5) is not supported on this platform."));
    }

    Options atEnd;
    atEnd.infoAtEnd = true;
    Bytes unknownSize = BuildArchive(SomeNodes(), atEnd);
    // Zeroes the 8-byte archive size at offset 26. Block info at the end is located from that
    // size, so with 0 its place is unknown, which counts as a read failure and not a format error.
    for (int i = 0; i < 8; ++i)
        unknownSize[8 + 4 + 6 + 8 + i] = 0;
    EXPECT_EQ(ReadTables(unknownSize), kArchiveReadFailed);

    // Every cut inside the header and block info is a short read, never a crash.
    const Bytes whole = BuildArchive(SomeNodes());
    ArchiveStorageTables tables;
    ASSERT_EQ(ReadTables(whole, tables), kArchiveReadOk);
    // The block info follows the header here, so this is the first length at which the tables are
    // complete. The loop stops one byte short of it.
    const size_t tablesEnd = static_cast<size_t>(GetTablesEndOffset(tables.header));
    for (size_t cut = 0; cut < tablesEnd; ++cut)
        EXPECT_EQ(ReadTables(Bytes(whole.begin(), whole.begin() + cut)), kArchiveReadFailed) << cut;
}

TEST_F(ArchiveHeader, CountsThatCannotFitTheBlockInfoAreShortReads)
{
    // The default header is 46 bytes long. Within the block info come a 16-byte hash, the block
    // count at 16, one 10-byte block record at 20, the node count at 30 and the first node at 34.
    const size_t infoAt = 46;
    // Block count, then the node count after the one block's record.
    Bytes blocks = BuildArchive({{"a", {1, 2, 3}}});
    PutU32At(blocks, infoAt + 16, 0x7FFFFFFF);
    EXPECT_EQ(ReadTables(blocks), kArchiveReadFailed);
    Bytes nodes = BuildArchive({{"a", {1, 2, 3}}});
    PutU32At(nodes, infoAt + 20 + 10, 0xFFFFFFFF);
    EXPECT_EQ(ReadTables(nodes), kArchiveReadFailed);
    // A path that runs to the end of the block info without its NUL.
    Bytes path = BuildArchive({{"abc", {1}}});
    // A node's offset, size and flags take 8 + 8 + 4 = 20 bytes before its path, and "abc" takes 3
    // more, so this is the path's NUL and the last byte of the block info.
    path[infoAt + 20 + 10 + 4 + 20 + 3] = 'x';
    EXPECT_EQ(ReadTables(path), kArchiveReadFailed);
}

TEST_F(ArchiveHeader, BlockInfoOnTheStackAndOnTheHeapParseTheSame)
{
    // Random letters do not compress, so the path length steers the compressed size.
    std::mt19937 random(7);
    std::string letters(2200, 'a');
    for (char& c : letters)
        c = static_cast<char>('a' + random() % 26);
    Options options;
    options.infoType = kCompressionLz4;
    for (uint32_t target : {1999u, 2000u})
    {
        bool found = false;
        // The compressed size is known only after building, so the path grows one letter at a time
        // until the block info compresses to exactly the target. The final check fails if no
        // length hits it, so the test cannot pass without having tried both sizes.
        for (size_t length = 1800; length < letters.size() && !found; ++length)
        {
            const Bytes bytes = BuildArchive({{letters.substr(0, length), {9, 8, 7}}}, options);
            ArchiveStorageTables tables;
            ASSERT_EQ(ReadTables(bytes, tables), kArchiveReadOk);
            if (tables.header.compressedBlocksInfoSize != target)
                continue;
            found = true;
            ASSERT_EQ(tables.nodes.size(), 1u);
            EXPECT_EQ(tables.nodes[0].path, letters.substr(0, length).c_str());
            EXPECT_EQ(tables.nodes[0].size, 3u);
        }
        EXPECT_TRUE(found) << target;
    }
}

TEST_F(ArchiveHeader, LegacyWebStreamIsOneStreamedBlockWithItsDirectoryStillUnknown)
{
    const Bytes bytes = BuildLegacyWeb(SomeNodes(), false, 3);
    ArchiveStorageTables tables;
    ASSERT_EQ(ReadTables(bytes, tables), kArchiveReadOk);
    EXPECT_EQ(tables.header.signature, "NimboWeb");
    EXPECT_EQ(tables.header.flags, 0u);
    EXPECT_FALSE(tables.directoryKnown);
    ASSERT_EQ(tables.blocks.blocks.size(), 1u);
    EXPECT_EQ(tables.blocks.blocks[0].flags, static_cast<int>(kBlockFlagStreamed) | kCompressionLzma);
    // In this form the compressed block-info size field holds the position where the data begins,
    // so both values must agree.
    EXPECT_EQ(tables.dataOffset, tables.header.compressedBlocksInfoSize);
    EXPECT_EQ(tables.header.archiveSize, bytes.size());
    EXPECT_EQ(GetTablesEndOffset(tables.header), tables.dataOffset);

    for (uint32_t version : {1u, 4u})
        EXPECT_EQ(ReadTables(BuildLegacyWeb(SomeNodes(), false, version)), kArchiveReadOk) << version;
}

TEST_F(ArchiveHeader, LegacyNodeListsMarkSerializedFilesByExtension)
{
    const std::vector<Node> nodes = {{"level0", {1}},
                                     {"sharedassets0.assets", {2}},
                                     {"data.sharedAssets", {3}},
                                     {"data.resource", {4}},
                                     {"folder.d/level1", {5}}};
    ArchiveStorageTables tables;
    ASSERT_EQ(ReadTables(BuildLegacyWeb(nodes, true), tables), kArchiveReadOk);
    EXPECT_TRUE(tables.directoryKnown);
    ASSERT_EQ(tables.nodes.size(), nodes.size());
    // "folder.d/level1" expects the flag because only the last path component's extension counts:
    // "level1" has none, although its folder does. "resource" is not among the accepted
    // extensions.
    const uint32_t expected[] = {kNodeFlagSerializedFile, kNodeFlagSerializedFile, kNodeFlagSerializedFile, 0,
                                 kNodeFlagSerializedFile};
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(tables.nodes[i].flags, expected[i]) << nodes[i].path;
    EXPECT_EQ(tables.blocks.blocks[0].flags, static_cast<int>(kBlockFlagStreamed) | kCompressionNone);
}

TEST_F(ArchiveHeader, LegacyArchiveOfVersionFiveOnly)
{
    ArchiveStorageTables tables;
    ASSERT_EQ(ReadTables(BuildLegacyArchive(SomeNodes(), 1000), tables), kArchiveReadOk);
    EXPECT_TRUE(tables.directoryKnown);
    EXPECT_EQ(tables.header.flags, kArchiveDirectoryInBlockInfo);
    ASSERT_EQ(tables.nodes.size(), 2u);
    EXPECT_EQ(tables.nodes[1].path, "level0");
    ASSERT_EQ(tables.blocks.blocks.size(), 4u);
    // Blocks of 1000 bytes over 3500 leave 500 for the fourth.
    EXPECT_EQ(tables.blocks.blocks[3].uncompressedSize, 500u);
    EXPECT_EQ(tables.blocks.blocks[3].flags, kCompressionLz4);
    EXPECT_EQ(ReadTables(BuildLegacyArchive(SomeNodes(), 1000, 4)), kArchiveFormatError);
}

TEST_F(ArchiveHeader, ContainerMayStartInsideItsFile)
{
    // The 100 filler bytes are no part of the container, so the tables parse only if each seek
    // adds the start offset.
    Bytes bytes(100, 0xEE);
    const Bytes container = BuildArchive(SomeNodes());
    bytes.insert(bytes.end(), container.begin(), container.end());
    ArchiveStorageTables tables;
    ASSERT_EQ(ReadTables(bytes, tables, 100), kArchiveReadOk);
    EXPECT_EQ(tables.nodes.size(), 2u);
}
TEST_F(ArchiveHeader, SignaturesOfEveryFormAreRecognised)
{
    // One letter more than a real signature, with its NUL, so a comparison of the leading letters
    // alone would wrongly accept it.
    Bytes notContainer = Text("NimboFSX");
    notContainer.push_back(0);
    const std::vector<std::pair<Bytes, bool>> cases = {{BuildArchive(SomeNodes()), true},
                                                       {BuildLegacyWeb(SomeNodes(), false), true},
                                                       {BuildLegacyWeb(SomeNodes(), true), true},
                                                       {BuildLegacyArchive(SomeNodes(), 1000), true},
                                                       {notContainer, false},
                                                       {Text("NimboFS"), false}};
    for (const auto& [bytes, expected] : cases)
    {
        Bytes copy = bytes;
        FileEntry entry;
        MakeMemoryFileEntry(entry, kMemFile, kFileRead, copy.data(), copy.size(), false);
        File file;
        ASSERT_TRUE(file.Open(entry, kFileRead));
        EXPECT_EQ(IsArchiveSignature(file), expected);
        file.Close();
    }
}
} // namespace
