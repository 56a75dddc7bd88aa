/*
 * A list of Node values is the common input, and each builder returns the finished file as one
 * byte vector. DataStream joins the contents and records the offsets, the data is cut into blocks
 * and encoded, and the tables are built from the resulting sizes. Headers hold sizes and offsets
 * of what follows them, so they are put together after those parts or measured beforehand.
 * BuildArchive leaves the table and header layout to the format's writers, while the legacy
 * builders lay out fields with the Put helpers. No state is kept between calls.
 */
#pragma once
// Builds containers of every form in memory for tests, benchmarks and fuzz seeds: the current
// form through the format's own writers, and the legacy read-only forms field by field. LZMA
// data (which the player never writes) is encoded here with liblzma's raw LZMA1 encoder.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"

#include <lzma.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archivetest
{
using Bytes = std::vector<uint8_t>;

// One entry of a container under construction. The flags reach the directories made by
// BuildArchive and BuildLegacyArchive; the legacy web node list has no field for them.
struct Node
{
    std::string path;
    Bytes bytes;
    uint32_t flags = kNodeFlagSerializedFile;
};

struct Options
{
    int blockType = kCompressionLz4;
    // Must not be 0, because BuildArchive advances by this amount. It is ignored when streamed is
    // set.
    uint32_t blockSize = 128 * 1024;
    bool streamed = false;
    // Stores every block raw with equal sizes while keeping the block's type.
    bool storeRaw = false;
    // Selects the encoding of the block info and is also stored in the header flags, so the two
    // agree unless extraFlags changes the bits.
    int infoType = kCompressionNone;
    bool infoAtEnd = false;
    // When false, both the node directory and the header flag announcing it are left out.
    bool directory = true;
    // Combined with the computed flags by OR, so it can set bits but not clear them.
    uint32_t extraFlags = 0;
    std::string signature = "NimboFS";
    uint32_t version = kArchiveCurrentFormatVersion;
    // Hostile forms: the block table as written, and a block-info size other than the real one.
    std::function<void(ArchiveBlockTable&)> editBlocks;
    // 0 means the real size is written, so a stated size of 0 cannot be asked for.
    uint32_t statedInfoSize = 0;
};

inline Bytes PatternBytes(size_t size, uint32_t seed)
{
    // Compressible but not trivial: short runs of a slowly changing pattern.
    Bytes bytes(size);
    // The + 1 keeps seed 0 from starting at state 0.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        // The state moves on once per 16 bytes. The first 8 bytes of a group repeat one value and
        // the other 8 repeat that value plus the group number: at i = 40, 40 % 16 is 8, so 40 / 16
        // = 2 is added.
        if (i % 16 == 0)
            state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>((state >> 16) + (i % 16 < 8 ? 0 : i / 16));
    }
    return bytes;
}

// 5 property bytes, then the raw LZMA1 data.
inline Bytes LzmaEncode(const uint8_t* data, size_t size)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // Has to be set before the properties are encoded, since the 5 property bytes carry the
    // dictionary size a decoder will use.
    options.dict_size = 1 << 20;
    // liblzma walks the filter array up to the LZMA_VLI_UNKNOWN entry, so that terminator must
    // stay last.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(5);
    if (lzma_properties_encode(&filters[0], out.data()) != LZMA_OK)
        return Bytes();
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return Bytes();
    // The loop below never enlarges this buffer, so it has to hold the whole result; 1000 input
    // bytes get 1000 + 500 + 4096 = 5596. Running out of room ends the loop with an error code and
    // gives an empty result.
    Bytes encoded(size + size / 2 + 4096);
    stream.next_in = data;
    stream.avail_in = size;
    stream.next_out = encoded.data();
    stream.avail_out = encoded.size();
    lzma_ret ret;
    do
        ret = lzma_code(&stream, LZMA_FINISH);
    while (ret == LZMA_OK);
    encoded.resize(encoded.size() - stream.avail_out);
    // The encoder is freed before the result is checked, so the failure return does not leak it.
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END)
        return Bytes();
    out.insert(out.end(), encoded.begin(), encoded.end());
    return out;
}

// The result may be larger than the input, and BuildArchive still records it under the LZ4 type;
// there is no raw fallback as in the writer.
inline Bytes Lz4Encode(const uint8_t* data, size_t size)
{
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    Bytes out(compressor->GetMaxCompressedSize(size) + 1);
    // Goes in as the capacity of the buffer and comes back as the number of bytes produced.
    size_t written = out.size();
    compressor->Compress(data, size, out.data(), &written);
    out.resize(written);
    NIMBO_DELETE(compressor, kMemTempAlloc);
    return out;
}

inline Bytes Encode(int type, const uint8_t* data, size_t size)
{
    if (type == kCompressionLzma)
        return LzmaEncode(data, size);
    // LZ4HC shares the LZ4 block format, so the plain compressor serves both types. A type not
    // handled here gets its bytes copied unchanged.
    if (type == kCompressionLz4 || type == kCompressionLz4HC)
        return Lz4Encode(data, size);
    return Bytes(data, data + size);
}

// The data stream: every node's bytes back to back, offsets filled into the nodes.
inline Bytes DataStream(const std::vector<Node>& nodes, ArchiveNodeList& out, uint64_t base = 0)
{
    Bytes data;
    out.clear();
    for (const Node& node : nodes)
    {
        ArchiveNode entry;
        // The size before this node is appended is its offset: contents of 100 and 50 bytes get
        // offsets 0 and 100, plus base.
        entry.offset = base + data.size();
        entry.size = node.bytes.size();
        entry.flags = node.flags;
        entry.path = node.path.c_str();
        out.push_back(entry);
        data.insert(data.end(), node.bytes.begin(), node.bytes.end());
    }
    return data;
}

inline Bytes BuildArchive(const std::vector<Node>& nodes, const Options& options = Options())
{
    ArchiveNodeList directory;
    const Bytes data = DataStream(nodes, directory);

    ArchiveBlockTable table;
    Bytes stored;
    // A streamed container becomes a single block, as the step is larger than any data a 32-bit
    // block size can describe.
    const uint32_t blockSize = options.streamed ? UINT32_MAX : options.blockSize;
    // Empty data still passes through once and yields one block of size 0; the break at the end of
    // the body stops it there.
    for (size_t begin = 0; begin < data.size() || (begin == 0 && data.empty()); begin += blockSize)
    {
        const size_t size = std::min<size_t>(blockSize, data.size() - begin);
        Bytes block = options.storeRaw ? Bytes(data.begin() + begin, data.begin() + begin + size)
                                       : Encode(options.blockType, data.data() + begin, size);
        uint16_t flags = static_cast<uint16_t>(options.blockType);
        if (options.streamed)
            flags |= kBlockFlagStreamed;
        table.blocks.push_back(ArchiveBlock{static_cast<uint32_t>(size), static_cast<uint32_t>(block.size()), flags});
        stored.insert(stored.end(), block.begin(), block.end());
        if (data.empty())
            break;
    }

    // The edit comes after the data was encoded and before the table is serialised, so it changes
    // what the table claims and leaves the stored bytes alone.
    if (options.editBlocks)
        options.editBlocks(table);
    Bytes info;
    WriteBlockTable(table, info);
    if (options.directory)
        WriteNodeDirectory(directory, info);
    const Bytes packedInfo = Encode(options.infoType, info.data(), info.size());

    ArchiveStorageHeader header;
    header.signature = options.signature.c_str();
    header.formatVersion = options.version;
    header.compressedBlocksInfoSize = static_cast<uint32_t>(packedInfo.size());
    header.uncompressedBlocksInfoSize =
        options.statedInfoSize != 0 ? options.statedInfoSize : static_cast<uint32_t>(info.size());
    header.flags = static_cast<uint32_t>(options.infoType) | (options.directory ? uint32_t(kArchiveDirectoryInBlockInfo) : 0u) |
                   (options.infoAtEnd ? uint32_t(kArchiveBlockInfoAtEnd) : 0u) | options.extraFlags;
    header.archiveSize = ComputeArchiveHeaderLength(header) + packedInfo.size() + stored.size();

    Bytes out;
    WriteArchiveHeader(header, out);
    if (!options.infoAtEnd)
        out.insert(out.end(), packedInfo.begin(), packedInfo.end());
    out.insert(out.end(), stored.begin(), stored.end());
    if (options.infoAtEnd)
        out.insert(out.end(), packedInfo.begin(), packedInfo.end());
    return out;
}

// Big-endian: 0x01020304 is written as 01 02 03 04.
inline void PutU32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void PutU64(Bytes& out, uint64_t value)
{
    PutU32(out, static_cast<uint32_t>(value >> 32));
    PutU32(out, static_cast<uint32_t>(value));
}

inline void PutCString(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Offsets count from the start of the stream that begins with this list, so firstOffset must equal
// the length of the list itself.
inline Bytes LegacyNodeList(const std::vector<Node>& nodes, uint64_t firstOffset)
{
    Bytes list;
    PutU32(list, static_cast<uint32_t>(nodes.size()));
    uint64_t offset = firstOffset;
    for (const Node& node : nodes)
    {
        PutCString(list, node.path);
        PutU32(list, static_cast<uint32_t>(offset));
        PutU32(list, static_cast<uint32_t>(node.bytes.size()));
        offset += node.bytes.size();
    }
    return list;
}

// A legacy web stream ("NimboWeb", LZMA with its 8-byte length field) or a raw one ("NimboRaw"):
// the node list first, then every node's bytes.
inline Bytes BuildLegacyWeb(const std::vector<Node>& nodes, bool raw, uint32_t version = 3,
                            const std::string& engineVersion = "5.5.0f3")
{
    // Computed ahead because the list contains offsets that point past its own end. The sum must
    // match LegacyNodeList: 4 bytes for the count, then path, terminator and two 32-bit fields per
    // node. A single node "level0" gives 4 + 6 + 1 + 8 = 19.
    size_t listSize = 4;
    for (const Node& node : nodes)
        listSize += node.path.size() + 1 + 8;
    Bytes stream = LegacyNodeList(nodes, listSize);
    for (const Node& node : nodes)
        stream.insert(stream.end(), node.bytes.begin(), node.bytes.end());

    Bytes stored;
    if (raw)
        stored = stream;
    else
    {
        const Bytes lzma = LzmaEncode(stream.data(), stream.size());
        // The length field goes between the 5 property bytes and the data. It is little-endian,
        // unlike the fields written by PutU32.
        stored.assign(lzma.begin(), lzma.begin() + 5);
        for (int shift = 0; shift < 64; shift += 8)
            stored.push_back(static_cast<uint8_t>(uint64_t(stream.size()) >> shift));
        stored.insert(stored.end(), lzma.begin() + 5, lzma.end());
    }

    auto header = [&](uint32_t headerSize)
    {
        Bytes out;
        PutCString(out, raw ? "NimboRaw" : "NimboWeb");
        PutU32(out, version);
        PutCString(out, "fake");
        PutCString(out, engineVersion.c_str());
        if (version >= 4)
            out.insert(out.end(), 20, 0);
        PutU32(out, 0);
        PutU32(out, headerSize);
        PutU32(out, 1);
        PutU32(out, 1);
        PutU32(out, static_cast<uint32_t>(stored.size()));
        PutU32(out, static_cast<uint32_t>(stream.size()));
        if (version >= 2)
            PutU32(out, static_cast<uint32_t>(headerSize + stored.size()));
        if (version >= 3)
            PutU32(out, 0);
        return out;
    };
    // The first call only measures. The size field takes four bytes whatever its value, so the
    // second call has the same length; a raw stream with the default arguments has a header of 58
    // bytes.
    Bytes out = header(static_cast<uint32_t>(header(0).size()));
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

// A legacy "NimboArchive" with LZ4 blocks of the given size.
inline Bytes BuildLegacyArchive(const std::vector<Node>& nodes, uint32_t blockSize, uint32_t version = 5)
{
    ArchiveNodeList directory;
    const Bytes data = DataStream(nodes, directory);
    Bytes blocks;
    // Both lists hold running offsets with a leading 0, so block i spans entries i and i + 1. 300
    // bytes in blocks of 128 give 0, 128, 256, 300.
    std::vector<uint64_t> uncompressed{0}, compressed{0};
    for (size_t begin = 0; begin < data.size(); begin += blockSize)
    {
        const size_t size = std::min<size_t>(blockSize, data.size() - begin);
        const Bytes block = Lz4Encode(data.data() + begin, size);
        blocks.insert(blocks.end(), block.begin(), block.end());
        uncompressed.push_back(begin + size);
        compressed.push_back(blocks.size());
    }

    Bytes out;
    PutCString(out, "NimboArchive");
    // Points just behind its own 8-byte field: 13 bytes of signature plus 8 is 21.
    const uint64_t headerPosition = out.size() + 8;
    PutU64(out, headerPosition);
    PutU32(out, version);
    PutCString(out, "5.x.x");
    PutCString(out, "5.5.0f3");
    out.insert(out.end(), 16, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    // Relative to headerPosition, with 4 added for the field itself, so it leads to the tables'
    // length field that follows.
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size() + 4 - headerPosition);
    PutU32(out, directoryOffset);

    Bytes tables;
    PutU32(tables, static_cast<uint32_t>(nodes.size()));
    for (const ArchiveNode& node : directory)
    {
        PutU64(tables, node.offset);
        PutU64(tables, node.size);
        PutU32(tables, node.flags);
        PutCString(tables, std::string(node.path.c_str()));
    }
    const uint32_t blockCount = static_cast<uint32_t>(uncompressed.size() - 1);
    PutU32(tables, blockCount);
    // Without data no offsets are written at all, not even the leading 0.
    if (blockCount != 0)
    {
        for (uint64_t offset : uncompressed)
            PutU64(tables, offset);
        for (uint64_t offset : compressed)
        {
            PutU64(tables, offset);
            PutU32(tables, kCompressionLz4);
            PutU32(tables, 0);
        }
    }
    // Counted from the start of the file, unlike directoryOffset. The tables are built separately
    // because their full size is needed here.
    const uint32_t dataOffset = static_cast<uint32_t>(out.size() + 4 + tables.size());
    PutU32(out, dataOffset);
    out.insert(out.end(), tables.begin(), tables.end());
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}
} // namespace archivetest
