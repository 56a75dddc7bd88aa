/*
 * Reads the header, block table and node list of every container form into one
 * ArchiveStorageTables, and writes them in the current form. ReadArchiveStorageTables picks the
 * form by signature; the current form then finds its block info, decodes it and passes it to
 * ReadBlocksInfo and ReadNodeDirectory, while the legacy forms fill the same structures from their
 * own layouts. The parsing helpers are templates, so they work on memory and on files alike, and
 * numbers are big-endian throughout. Input that ends too early gives kArchiveReadFailed, and
 * values that contradict the format give kArchiveFormatError. Counts are compared with the bytes
 * left before anything is allocated for them.
 */
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Loading/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Compressed block info below this size is read into a stack buffer; from exactly 2000 bytes on it
// goes to the heap.
constexpr size_t kStackBlocksInfoLimit = 2000;
// Two u32 sizes and the u16 flags: 4 + 4 + 2.
constexpr size_t kBlockRecordSize = 10;
// u64 offset, u64 size, u32 flags and at least the path's NUL.
constexpr size_t kMinNodeRecordSize = 21;
// cstring NUL, u32 offset, u32 size.
constexpr size_t kMinLegacyNodeRecordSize = 9;

// Big-endian reads from bytes in memory; every read checks what is left.
class MemoryCursor
{
public:
    MemoryCursor(const uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_Pos(0) {}

    bool Read(void* out, size_t count)
    {
        // m_Pos never passes m_Size, so the subtraction cannot wrap. Comparing count with the rest
        // also avoids the sum m_Pos + count, which a huge count could overflow.
        if (count > m_Size - m_Pos)
            return false;
        std::memcpy(out, m_Data + m_Pos, count);
        m_Pos += count;
        return true;
    }
    bool ReadCString(core::string& out)
    {
        // The search stops at the end of the data, so an unterminated string fails without reading
        // past it, and the position and out stay as they were.
        const void* end = std::memchr(m_Data + m_Pos, 0, m_Size - m_Pos);
        if (end == nullptr)
            return false;
        const size_t length = static_cast<const uint8_t*>(end) - (m_Data + m_Pos);
        out.assign(reinterpret_cast<const char*>(m_Data + m_Pos), length);
        // Steps over the NUL too, which is not part of the text.
        m_Pos += length + 1;
        return true;
    }
    uint64_t Remaining() const { return m_Size - m_Pos; }
    size_t Position() const { return m_Pos; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos;
};

// The same reads from an open file, at absolute positions.
class FileCursor
{
public:
    // The size is taken once, here. Remaining, and with it every count check, keeps referring to
    // that length even if the file grows while the cursor is in use.
    FileCursor(File& file, uint64_t position) : m_File(file), m_Pos(position), m_Size(file.Size()) {}

    bool Read(void* out, size_t count)
    {
        uint64_t got = 0;
        // A short read counts as a failure and leaves the position where it was.
        if (!m_File.ReadAt(m_Pos, count, out, &got) || got != count)
            return false;
        m_Pos += count;
        return true;
    }
    // Collects the text in chunks of 64 bytes. A string of 70 characters takes two rounds: the
    // first appends 64, the second finds the NUL at index 6, and the position has moved by 64 + 7
    // = 71. If the file ends before a NUL, out keeps the part read so far and the call fails.
    bool ReadCString(core::string& out)
    {
        out.clear();
        char chunk[64];
        for (;;)
        {
            uint64_t got = 0;
            if (!m_File.ReadAt(m_Pos, sizeof(chunk), chunk, &got) || got == 0)
                return false;
            // Only the bytes just read are searched; the rest of the chunk is uninitialised or
            // left from the previous round.
            const void* end = std::memchr(chunk, 0, static_cast<size_t>(got));
            if (end != nullptr)
            {
                const size_t length = static_cast<const char*>(end) - chunk;
                out.append(chunk, length);
                m_Pos += length + 1;
                return true;
            }
            out.append(chunk, static_cast<size_t>(got));
            m_Pos += got;
        }
    }
    // SetPosition accepts any value, so the position may lie past the end. Without the test the
    // subtraction would wrap to a huge number and CountFits would accept any count.
    uint64_t Remaining() const { return m_Pos < m_Size ? m_Size - m_Pos : 0; }
    uint64_t Position() const { return m_Pos; }
    void SetPosition(uint64_t position) { m_Pos = position; }

private:
    File& m_File;
    uint64_t m_Pos;
    uint64_t m_Size;
};

// The high byte comes first: 0x01 0x2C is 300. The value is left alone when the read fails.
template <typename Cursor>
bool ReadU16(Cursor& cursor, uint16_t& value)
{
    uint8_t b[2];
    if (!cursor.Read(b, 2))
        return false;
    value = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

template <typename Cursor>
bool ReadU32(Cursor& cursor, uint32_t& value)
{
    uint8_t b[4];
    if (!cursor.Read(b, 4))
        return false;
    // Each byte is widened to unsigned first. Promoted to int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

// If only the second half is missing, the cursor has already moved by four bytes, so a caller has
// to give up the parse after a failure.
template <typename Cursor>
bool ReadU64(Cursor& cursor, uint64_t& value)
{
    uint32_t high = 0, low = 0;
    if (!ReadU32(cursor, high) || !ReadU32(cursor, low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

// Whether count records of at least recordSize bytes can still be there.
template <typename Cursor>
bool CountFits(const Cursor& cursor, uint64_t count, uint64_t recordSize)
{
    // Dividing avoids the product count * recordSize, which could overflow. With 25 bytes left and
    // records of 10, a count of 2 passes and 3 does not.
    return count <= cursor.Remaining() / recordSize;
}

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // The shift has to be signed, since the loop ends when it drops below zero.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value)
{
    PutU32(out, static_cast<uint32_t>(value >> 32));
    PutU32(out, static_cast<uint32_t>(value));
}

// The text must not contain a NUL, or it would be read back shorter and the fields after it would
// be misplaced. Strings that came from ReadCString cannot contain one.
void PutCString(std::vector<uint8_t>& out, const core::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Reads a count and then path, u32 offset and u32 size for each node. The list is built aside and
// swapped in at the end, so out is untouched on failure.
template <typename Cursor>
int ReadLegacyNodes(Cursor& cursor, ArchiveNodeList& out)
{
    uint32_t count = 0;
    if (!ReadU32(cursor, count) || !CountFits(cursor, count, kMinLegacyNodeRecordSize))
        return kArchiveReadFailed;
    ArchiveNodeList nodes(count);
    for (ArchiveNode& node : nodes)
    {
        uint32_t offset = 0, size = 0;
        if (!cursor.ReadCString(node.path) || !ReadU32(cursor, offset) || !ReadU32(cursor, size))
            return kArchiveReadFailed;
        node.offset = offset;
        node.size = size;
        // These records carry no flags, so the serialized-file flag is derived from the path's
        // extension.
        node.flags = HasSerializedFileExtension(node.path.c_str()) ? static_cast<uint32_t>(kNodeFlagSerializedFile) : 0u;
    }
    out.swap(nodes);
    return kArchiveReadOk;
}

// The order of the reads is the layout of the file and must match WriteArchiveHeader. On failure
// the header may be partly filled.
int ReadCurrentHeaderFields(FileCursor& cursor, ArchiveStorageHeader& header)
{
    if (!ReadU32(cursor, header.formatVersion) || !cursor.ReadCString(header.playerVersion) ||
        !cursor.ReadCString(header.engineVersion) || !ReadU64(cursor, header.archiveSize) ||
        !ReadU32(cursor, header.compressedBlocksInfoSize) || !ReadU32(cursor, header.uncompressedBlocksInfoSize) ||
        !ReadU32(cursor, header.flags))
        return kArchiveReadFailed;
    // Older versions pass and newer ones are refused. Equal sizes are allowed, as with info that
    // is stored uncompressed, but info that grows when compressed is not.
    if (header.formatVersion > kArchiveCurrentFormatVersion ||
        header.uncompressedBlocksInfoSize < header.compressedBlocksInfoSize)
        return kArchiveFormatError;
    return kArchiveReadOk;
}

int ReadCurrentForm(FileCursor& cursor, uint64_t start, ArchiveStorageTables& out)
{
    ArchiveStorageHeader& header = out.header;
    if (const int result = ReadCurrentHeaderFields(cursor, header); result != kArchiveReadOk)
        return result;

    uint64_t infoOffset = 0;
    // The offset counts from the container's start, which need not be the start of the file. The
    // sum is checked because archiveSize, from which the offset may derive, is a 64-bit value
    // taken from the input.
    if (!GetBlocksInfoOffset(header, &infoOffset) || infoOffset > std::numeric_limits<uint64_t>::max() - start)
        return kArchiveReadFailed;
    cursor.SetPosition(start + infoOffset);

    const int type = static_cast<int>(header.flags & kArchiveInfoCompressionMask);
    const size_t compressedSize = header.compressedBlocksInfoSize;
    const size_t infoSize = header.uncompressedBlocksInfoSize;
    uint8_t* info = nullptr;
    size_t infoAvailable = 0;
    if (type == kCompressionNone)
    {
        // Stored as it is: parse what the file holds of it, so a short file fails the parse.
        infoAvailable = static_cast<size_t>(std::min<uint64_t>(infoSize, cursor.Remaining()));
        // At least one byte is requested, so a null result can only mean that the allocation
        // failed.
        info = static_cast<uint8_t*>(NIMBO_MALLOC_NULL(kMemTempAlloc, infoAvailable ? infoAvailable : 1));
        if (info == nullptr || !cursor.Read(info, infoAvailable))
        {
            NIMBO_FREE(kMemTempAlloc, info);
            return kArchiveReadFailed;
        }
    }
    else
    {
        Decompressor* decompressor = CreateDecompressor(type, kMemFile);
        if (decompressor == nullptr)
            return kArchiveFormatError;
        // From here on failures are kept in result and not returned, so the buffers and the
        // decompressor are released at one place below.
        int result = kArchiveReadOk;
        uint8_t stackBuffer[kStackBlocksInfoLimit];
        // Points to the stack buffer or to a heap block; the comparison before the free tells them
        // apart.
        uint8_t* compressed = stackBuffer;
        // Checked before the stated size is allocated: a larger one cannot come out of the bytes.
        if (!ArchiveDecodedSizeIsPossible(type, compressedSize, infoSize, true))
            result = kArchiveFormatError;
        else if (compressedSize > cursor.Remaining())
            result = kArchiveReadFailed;
        else if (compressedSize >= kStackBlocksInfoLimit)
            compressed = static_cast<uint8_t*>(NIMBO_MALLOC_NULL(kMemTempAlloc, compressedSize));
        // Allocated only after the stated size passed the checks above.
        if (result == kArchiveReadOk)
            info = static_cast<uint8_t*>(NIMBO_MALLOC_NULL(kMemTempAlloc, infoSize ? infoSize : 1));
        if (result == kArchiveReadOk && (compressed == nullptr || info == nullptr || !cursor.Read(compressed, compressedSize)))
            result = kArchiveReadFailed;
        if (result == kArchiveReadOk)
        {
            size_t sourceSize = compressedSize;
            size_t produced = infoSize;
            // The output must fill the stated size exactly. After a shorter one, the uninitialised
            // rest of the buffer would be parsed as table data.
            if (!decompressor->Decompress(compressed, &sourceSize, info, &produced) || produced != infoSize)
                result = kArchiveReadFailed;
        }
        if (compressed != stackBuffer)
            NIMBO_FREE(kMemTempAlloc, compressed);
        NIMBO_DELETE(decompressor, kMemFile);
        if (result != kArchiveReadOk)
        {
            NIMBO_FREE(kMemTempAlloc, info);
            return result;
        }
        infoAvailable = infoSize;
    }

    // ReadBlocksInfo reports here where the block table ends, which is where the node directory
    // begins in the same buffer.
    size_t consumed = 0;
    int result = ReadBlocksInfo(info, infoAvailable, &consumed, out.blocks);
    if (result == kArchiveReadOk && (header.flags & kArchiveDirectoryInBlockInfo))
        result = ReadNodeDirectory(info + consumed, infoAvailable - consumed, out.nodes);
    NIMBO_FREE(kMemTempAlloc, info);
    if (result != kArchiveReadOk)
        return result;
    out.dataOffset = GetDataOffset(header);
    out.directoryKnown = true;
    return kArchiveReadOk;
}

// "NimboWeb" streams of another version than the current form's, and "NimboRaw".
int ReadLegacyWebForm(FileCursor& cursor, uint64_t start, bool raw, ArchiveStorageTables& out,
                      bool withDirectory = true)
{
    ArchiveStorageHeader& header = out.header;
    if (!ReadU32(cursor, header.formatVersion) || !cursor.ReadCString(header.playerVersion) ||
        !cursor.ReadCString(header.engineVersion))
        return kArchiveReadFailed;
    // From version 4 on, 20 more bytes stand before the sizes; they are read only to get past
    // them.
    if (header.formatVersion >= 4)
    {
        uint8_t ignored[20];
        if (!cursor.Read(ignored, sizeof(ignored)))
            return kArchiveReadFailed;
    }
    uint32_t minimumStreamed = 0, headerSize = 0, levelsBeforeStreaming = 0, levelCount = 0;
    if (!ReadU32(cursor, minimumStreamed) || !ReadU32(cursor, headerSize) ||
        !ReadU32(cursor, levelsBeforeStreaming) || !ReadU32(cursor, levelCount))
        return kArchiveReadFailed;
    // This contradicts itself however many bytes follow, so it is a format error, whereas a level
    // count that does not fit yet is a failed read.
    if (levelsBeforeStreaming > levelCount)
        return kArchiveFormatError;
    if (!CountFits(cursor, levelCount, 8))
        return kArchiveReadFailed;
    uint32_t lastCompressed = 0, lastUncompressed = 0;
    // Only the last pair is kept, and it becomes the size of the whole data. Pairs of (100, 400)
    // and (250, 900) give one block of 250 compressed and 900 uncompressed bytes.
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        if (!ReadU32(cursor, lastCompressed) || !ReadU32(cursor, lastUncompressed))
            return kArchiveReadFailed;
    }
    // Both fields depend on the version. In version 1 completeSize stays 0, and archiveSize is
    // then 0 as well.
    uint32_t completeSize = 0, fileInfoHeaderSize = 0;
    if (header.formatVersion >= 2 && !ReadU32(cursor, completeSize))
        return kArchiveReadFailed;
    if (header.formatVersion >= 3 && !ReadU32(cursor, fileInfoHeaderSize))
        return kArchiveReadFailed;

    // The fields of the current form are reused: headerSize takes the place of the block info
    // sizes, and GetTablesEndOffset relies on that for these signatures.
    header.archiveSize = completeSize;
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    header.flags = 0;
    out.dataOffset = headerSize;
    out.blocks.blocks.clear();
    // Without levels there is no data and the block table stays empty.
    if (levelCount > 0)
    {
        const uint16_t type = raw ? kCompressionNone : kCompressionLzma;
        out.blocks.blocks.push_back(
            ArchiveBlock{lastUncompressed, lastCompressed, static_cast<uint16_t>(kBlockFlagStreamed | type)});
    }
    // The node list lies where the data begins. Raw data can be read in place, but LZMA data has
    // to be decoded first, so directoryKnown stays false and the decoded bytes can later go
    // through ReadLegacyNodeList.
    if (!raw || !withDirectory)
    {
        out.directoryKnown = false;
        return kArchiveReadOk;
    }
    cursor.SetPosition(start + headerSize);
    const int result = ReadLegacyNodes(cursor, out.nodes);
    out.directoryKnown = result == kArchiveReadOk;
    return result;
}

// This form starts with a pointer to its header, and the header in turn points to the directory.
// Nodes and blocks are collected in local lists and handed over at the end, but the header is
// filled along the way.
int ReadLegacyArchiveForm(FileCursor& cursor, ArchiveStorageTables& out)
{
    ArchiveStorageHeader& header = out.header;
    uint64_t headerPosition = 0;
    if (!ReadU64(cursor, headerPosition))
        return kArchiveReadFailed;
    // Measured from the beginning of the file, not from the container's start.
    cursor.SetPosition(headerPosition);
    if (!ReadU32(cursor, header.formatVersion))
        return kArchiveReadFailed;
    if (header.formatVersion != 5)
        return kArchiveFormatError;
    // These 24 bytes are read only to reach the directory offset behind them.
    uint8_t hashAndWords[24];
    uint32_t directoryOffset = 0;
    if (!cursor.ReadCString(header.playerVersion) || !cursor.ReadCString(header.engineVersion) ||
        !cursor.Read(hashAndWords, sizeof(hashAndWords)) || !ReadU32(cursor, directoryOffset))
        return kArchiveReadFailed;
    // The directory offset counts from the header, and headerPosition can be any 64-bit value, so
    // the sum could wrap.
    if (directoryOffset > std::numeric_limits<uint64_t>::max() - headerPosition)
        return kArchiveReadFailed;
    cursor.SetPosition(headerPosition + directoryOffset);

    uint32_t dataOffset = 0, nodeCount = 0;
    if (!ReadU32(cursor, dataOffset) || !ReadU32(cursor, nodeCount) || !CountFits(cursor, nodeCount, kMinNodeRecordSize))
        return kArchiveReadFailed;
    ArchiveNodeList nodes(nodeCount);
    for (ArchiveNode& node : nodes)
    {
        if (!ReadU64(cursor, node.offset) || !ReadU64(cursor, node.size) || !ReadU32(cursor, node.flags) ||
            !cursor.ReadCString(node.path))
            return kArchiveReadFailed;
    }

    uint32_t blockCount = 0;
    if (!ReadU32(cursor, blockCount))
        return kArchiveReadFailed;
    dynamic_array<ArchiveBlock> blocks(kMemFile);
    if (blockCount != 0)
    {
        // The table stores boundaries, so n blocks need n + 1 entries. The sum is made in 64 bits,
        // because a count of 0xFFFFFFFF would otherwise wrap to 0.
        const uint64_t entries = uint64_t(blockCount) + 1;
        // Each entry takes 8 bytes in the first run and 8 + 4 + 4 in the second.
        if (!CountFits(cursor, entries, 8 + 16))
            return kArchiveReadFailed;
        // All uncompressed offsets come before the first compressed one, so they have to be kept
        // until the second run is read.
        dynamic_array<uint64_t> uncompressed(kMemTempAlloc);
        uncompressed.resize_uninitialized(entries);
        for (uint64_t& offset : uncompressed)
        {
            if (!ReadU64(cursor, offset))
                return kArchiveReadFailed;
        }
        blocks.resize_uninitialized(blockCount);
        uint64_t previousCompressed = 0;
        // Sizes are the differences between neighbouring offsets. Uncompressed 0, 1000, 1500 with
        // compressed 0, 400, 650 give blocks of 1000 stored in 400 and 500 stored in 250.
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t compressedOffset = 0;
            uint32_t compression = 0, flagsWord = 0;
            if (!ReadU64(cursor, compressedOffset) || !ReadU32(cursor, compression) || !ReadU32(cursor, flagsWord))
                return kArchiveReadFailed;
            if (i > 0)
            {
                // Offsets that go backwards make these unsigned differences wrap, which is well
                // defined; the check below rejects them before they are used.
                const uint64_t stored = compressedOffset - previousCompressed;
                const uint64_t size = uncompressed[i] - uncompressed[i - 1];
                // Offsets that go backwards or blocks beyond 32 bits cannot be a table.
                if (compressedOffset < previousCompressed || uncompressed[i] < uncompressed[i - 1] ||
                    stored > UINT32_MAX || size > UINT32_MAX)
                    return kArchiveFormatError;
                blocks[i - 1].compressedSize = static_cast<uint32_t>(stored);
                blocks[i - 1].uncompressedSize = static_cast<uint32_t>(size);
            }
            // The last entry only closes the final block, so its compression and flags are
            // ignored.
            if (i < blockCount)
                blocks[i].flags = static_cast<uint16_t>((compression & kBlockFlagCompressionMask) |
                                                        ((flagsWord & 1) ? kBlockFlagStreamed : 0));
            previousCompressed = compressedOffset;
        }
    }

    // No archive size is read in this form, so it stays 0, and the data offset fills the block
    // info sizes.
    header.archiveSize = 0;
    header.compressedBlocksInfoSize = dataOffset;
    header.uncompressedBlocksInfoSize = dataOffset;
    header.flags = kArchiveDirectoryInBlockInfo;
    out.dataOffset = dataOffset;
    out.nodes.swap(nodes);
    out.blocks.blocks.swap(blocks);
    out.directoryKnown = true;
    return kArchiveReadOk;
}
} // namespace

// The 26 bytes are the version (4), the NULs of the two version strings (2), the archive size (8)
// and three u32 fields (12). With version strings of 5 and 3 characters and the signature
// "NimboFS", the length is 5 + 3 + 26 + 8 = 42. The fixed signature field counts 10 in place of 8.
uint64_t ComputeArchiveHeaderLength(const ArchiveStorageHeader& header)
{
    const uint64_t signature =
        (header.flags & kArchiveFixedSignatureLength) ? 10 : header.signature.size() + 1;
    return header.playerVersion.size() + header.engineVersion.size() + 26 + signature;
}

// The offset is relative to the container's start. Info at the end is found by counting back: an
// archive of 1000 bytes with 120 bytes of info has it at 880. That needs a stated archive size, so
// 0, or a size smaller than the info, gives false.
bool GetBlocksInfoOffset(const ArchiveStorageHeader& header, uint64_t* offset)
{
    if (header.flags & kArchiveBlockInfoAtEnd)
    {
        if (header.archiveSize == 0 || header.archiveSize < header.compressedBlocksInfoSize)
            return false;
        *offset = header.archiveSize - header.compressedBlocksInfoSize;
        return true;
    }
    *offset = ComputeArchiveHeaderLength(header);
    return true;
}

// Block info at the start lies between header and data and is added; at the end it does not shift
// the data. A header of 46 with 100 bytes of info gives 146 or 46.
uint64_t GetDataOffset(const ArchiveStorageHeader& header)
{
    uint64_t offset = ComputeArchiveHeaderLength(header);
    if (!(header.flags & kArchiveBlockInfoAtEnd))
        offset += header.compressedBlocksInfoSize;
    return offset;
}

// Tells how many bytes from the container's start must be there before its tables can be read; 0
// means that this cannot be worked out from the header.
uint64_t GetTablesEndOffset(const ArchiveStorageHeader& header)
{
    // A "NimboWeb" container of the current version does not come here, because the readers have
    // renamed its signature to "NimboFS".
    if (header.signature == "NimboWeb" || header.signature == "NimboRaw")
        return header.compressedBlocksInfoSize;
    uint64_t offset = 0;
    if (!GetBlocksInfoOffset(header, &offset))
        return 0;
    return offset + header.compressedBlocksInfoSize;
}

bool HasSerializedFileExtension(const char* path)
{
    // Only the last path component counts, so a dot in a folder name is no extension: "a.b/level0"
    // has none and gives true. "CAB-main" and "x." give true too, while "CAB-main.resource" gives
    // false. The comparison is case-sensitive.
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return true;
    const char* extension = dot + 1;
    return *extension == 0 || std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0;
}

bool IsArchiveSignature(File& file)
{
    // The container is expected to begin at the file's current position, not at its beginning.
    FileCursor cursor(file, file.Position());
    core::string signature;
    if (!cursor.ReadCString(signature))
        return false;
    return signature == "NimboFS" || signature == "NimboWeb" || signature == "NimboRaw" ||
           signature == "NimboArchive";
}

int ReadArchiveStorageTables(File& file, uint64_t start, ArchiveStorageTables& out)
{
    // Clears whatever the caller passed in, so no nodes or blocks of an earlier read survive.
    // After a failure out may hold part of a header.
    out = ArchiveStorageTables();
    FileCursor cursor(file, start);
    core::string signature;
    if (!cursor.ReadCString(signature))
        return kArchiveReadFailed;
    out.header.signature = signature;
    if (signature == "NimboFS")
        return ReadCurrentForm(cursor, start, out);
    if (signature == "NimboArchive")
        return ReadLegacyArchiveForm(cursor, out);
    if (signature == "NimboRaw")
        return ReadLegacyWebForm(cursor, start, true, out);
    if (signature == "NimboWeb")
    {
        const uint64_t afterSignature = cursor.Position();
        uint32_t version = 0;
        if (!ReadU32(cursor, version))
            return kArchiveReadFailed;
        // The version was only looked at to choose the form. Going back lets the chosen reader
        // take it as its first field.
        cursor.SetPosition(afterSignature);
        if (version == kArchiveCurrentFormatVersion)
        {
            // Code that later decides by signature, such as GetTablesEndOffset, then treats the
            // container like any other of the current form.
            out.header.signature = "NimboFS";
            return ReadCurrentForm(cursor, start, out);
        }
        return ReadLegacyWebForm(cursor, start, false, out);
    }
    return kArchiveFormatError;
}

// Reads just the fixed fields and neither block info nor nodes, so it can succeed while little of
// the container has arrived.
int ReadArchiveHeader(File& file, uint64_t start, ArchiveStorageHeader& out)
{
    out = ArchiveStorageHeader();
    FileCursor cursor(file, start);
    core::string signature;
    if (!cursor.ReadCString(signature))
        return kArchiveReadFailed;
    out.signature = signature;
    if (signature == "NimboFS")
        return ReadCurrentHeaderFields(cursor, out);
    if (signature == "NimboRaw" || signature == "NimboWeb")
    {
        const uint64_t afterSignature = cursor.Position();
        uint32_t version = 0;
        if (!ReadU32(cursor, version))
            return kArchiveReadFailed;
        cursor.SetPosition(afterSignature);
        if (signature == "NimboWeb" && version == kArchiveCurrentFormatVersion)
        {
            out.signature = "NimboFS";
            return ReadCurrentHeaderFields(cursor, out);
        }
        // The legacy reader fills whole tables, so a temporary takes them and only the header is
        // kept. Passing false for the directory stops it before the node list, which may not have
        // arrived yet.
        ArchiveStorageTables tables;
        tables.header.signature = signature;
        const int result = ReadLegacyWebForm(cursor, start, signature == "NimboRaw", tables, false);
        out = tables.header;
        return result;
    }
    // A legacy archive names the position of its header anywhere in the file: nothing can be
    // read of it before the whole file is there.
    return kArchiveFormatError;
}

// Guards allocations against stated sizes that the compressed bytes could never produce. When the
// result is decoded into memory in one piece, kMaxArchiveDecodedBlockSize applies as well.
bool ArchiveDecodedSizeIsPossible(int compressionType, uint64_t compressedSize, uint64_t decodedSize, bool decodedWhole)
{
    return decodedSize <= MaxDecompressedSize(compressionType, compressedSize) &&
           (!decodedWhole || decodedSize <= kMaxArchiveDecodedBlockSize);
}

// The layout is the hash, a u32 count and the records: with a 16-byte hash, five blocks take 16 +
// 4 + 50 = 70 bytes. consumed is set only on success, and out may be partly overwritten on
// failure.
int ReadBlocksInfo(const uint8_t* data, size_t size, size_t* consumed, ArchiveBlockTable& out)
{
    MemoryCursor cursor(data, size);
    uint32_t count = 0;
    if (!cursor.Read(out.hash.bytes, sizeof(out.hash.bytes)) || !ReadU32(cursor, count) ||
        !CountFits(cursor, count, kBlockRecordSize))
        return kArchiveReadFailed;
    // The entries are left uninitialised because the loop fills every field or the whole read
    // fails.
    out.blocks.resize_uninitialized(count);
    for (ArchiveBlock& block : out.blocks)
    {
        if (!ReadU32(cursor, block.uncompressedSize) || !ReadU32(cursor, block.compressedSize) ||
            !ReadU16(cursor, block.flags))
            return kArchiveReadFailed;
    }
    *consumed = cursor.Position();
    return kArchiveReadOk;
}

// Unlike ReadBlocksInfo, this leaves out unchanged on failure, as the list is swapped in last. A
// count of 0 is valid and gives an empty list; bytes after the last record are not looked at.
int ReadNodeDirectory(const uint8_t* data, size_t size, ArchiveNodeList& out)
{
    MemoryCursor cursor(data, size);
    uint32_t count = 0;
    if (!ReadU32(cursor, count) || !CountFits(cursor, count, kMinNodeRecordSize))
        return kArchiveReadFailed;
    ArchiveNodeList nodes(count);
    for (ArchiveNode& node : nodes)
    {
        if (!ReadU64(cursor, node.offset) || !ReadU64(cursor, node.size) || !ReadU32(cursor, node.flags) ||
            !cursor.ReadCString(node.path))
            return kArchiveReadFailed;
    }
    out.swap(nodes);
    return kArchiveReadOk;
}

// Serves the "NimboWeb" form, whose node list can be parsed only from decoded data.
int ReadLegacyNodeList(const uint8_t* data, size_t size, ArchiveNodeList& out)
{
    MemoryCursor cursor(data, size);
    return ReadLegacyNodes(cursor, out);
}

void WriteArchiveHeader(const ArchiveStorageHeader& header, std::vector<uint8_t>& out)
{
    // The header is appended and out may already hold bytes, so its length is measured from here.
    const size_t begin = out.size();
    PutCString(out, header.signature);
    PutU32(out, header.formatVersion);
    PutCString(out, header.playerVersion);
    PutCString(out, header.engineVersion);
    PutU64(out, header.archiveSize);
    PutU32(out, header.compressedBlocksInfoSize);
    PutU32(out, header.uncompressedBlocksInfoSize);
    PutU32(out, header.flags);
    // A fixed-length signature field leaves room up to the header length the readers compute.
    const uint64_t length = ComputeArchiveHeaderLength(header);
    // With a fixed signature field and "NimboFS", the fields take two bytes less than the computed
    // length, and two zeros follow the flags. Without them the block info would not start where
    // GetBlocksInfoOffset says.
    if (out.size() - begin < length)
        out.resize(begin + length, 0);
}

// The counterpart of ReadBlocksInfo; any change to the field order has to be made in both. The
// hash is written as it stands in the table and is not computed here.
void WriteBlockTable(const ArchiveBlockTable& table, std::vector<uint8_t>& out)
{
    out.insert(out.end(), table.hash.bytes, table.hash.bytes + sizeof(table.hash.bytes));
    PutU32(out, static_cast<uint32_t>(table.blocks.size()));
    for (const ArchiveBlock& block : table.blocks)
    {
        PutU32(out, block.uncompressedSize);
        PutU32(out, block.compressedSize);
        PutU16(out, block.flags);
    }
}

// Mirrors ReadNodeDirectory. A node named "CAB-main" takes 8 + 8 + 4 + 9 = 29 bytes, and an empty
// name takes the minimum of 21 that the reader's count check assumes.
void WriteNodeDirectory(const ArchiveNodeList& nodes, std::vector<uint8_t>& out)
{
    PutU32(out, static_cast<uint32_t>(nodes.size()));
    for (const ArchiveNode& node : nodes)
    {
        PutU64(out, node.offset);
        PutU64(out, node.size);
        PutU32(out, node.flags);
        PutCString(out, node.path);
    }
}
