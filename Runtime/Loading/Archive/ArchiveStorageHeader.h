#pragma once
// The byte layout of archive containers: one stream of named nodes stored as a sequence of
// independently compressed blocks. The current form ("NimboFS") is read and written; the older
// "NimboWeb", "NimboRaw" and "NimboArchive" forms are read only. Every integer is big-endian and
// strings end with one NUL byte. A container may start anywhere inside its file; offsets below
// are relative to that start.
//
// The readers here treat every byte as hostile: each count, size and string is checked against
// the bytes that are actually there before anything is allocated or iterated. Header reading
// answers 0 (success), 1 (read failure: short read, failed seek, failed or mis-sized block-info
// decompression) or -1 (format error). Nothing here logs except the compression dispatch.
// Plain functions; any thread, one file per call.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <cstdint>
#include <vector>

class File;

enum ArchiveStorageFlags : uint32_t
{
    kArchiveInfoCompressionMask = 0x3f,
    kArchiveDirectoryInBlockInfo = 0x40,
    kArchiveBlockInfoAtEnd = 0x80,
    kArchiveFixedSignatureLength = 0x100,
};

enum ArchiveBlockFlags : uint16_t
{
    kBlockFlagCompressionMask = 0x3f,
    kBlockFlagStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kNodeFlagDirectory = 1,
    kNodeFlagSerializedFile = 4,
};

enum ArchiveReadResult
{
    kArchiveReadOk = 0,
    kArchiveReadFailed = 1,
    kArchiveFormatError = -1,
};

constexpr uint32_t kArchiveCurrentFormatVersion = 6;

// A block info or a block decoded whole gets a buffer of its stated size, so that size must be one
// its stored bytes can decode to and at most 64 MB (written blocks are far smaller; streamed blocks
// decode in windows and only the first rule binds them). Checked before anything is allocated.
constexpr uint64_t kMaxArchiveDecodedBlockSize = 64ull << 20;
bool ArchiveDecodedSizeIsPossible(int compressionType, uint64_t compressedSize, uint64_t decodedSize,
                                  bool decodedWhole);

struct ArchiveStorageHeader
{
    core::string signature = "NimboFS";
    uint32_t formatVersion = kArchiveCurrentFormatVersion;
    core::string playerVersion = "5.x.x";
    core::string engineVersion = "5.5.0f3";
    uint64_t archiveSize = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;
};

struct ArchiveBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;

    int GetCompressionType() const { return flags & kBlockFlagCompressionMask; }
    bool IsStreamed() const { return (flags & kBlockFlagStreamed) != 0; }
};

struct ArchiveBlockTable
{
    Hash128 hash;
    dynamic_array<ArchiveBlock> blocks{kMemFile};
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    core::string path;
};

using ArchiveNodeList = std::vector<ArchiveNode>;

// Everything an open container needs from its header region.
struct ArchiveStorageTables
{
    ArchiveStorageHeader header;
    ArchiveBlockTable blocks;
    ArchiveNodeList nodes;
    // Where the blocks begin, relative to the container's start.
    uint64_t dataOffset = 0;
    // The node list is complete; false for a legacy web stream until its first bytes are decoded.
    bool directoryKnown = false;
};

uint64_t ComputeArchiveHeaderLength(const ArchiveStorageHeader& header);
// False when the block info is at the end and the archive size is not known (0).
bool GetBlocksInfoOffset(const ArchiveStorageHeader& header, uint64_t* offset);
uint64_t GetDataOffset(const ArchiveStorageHeader& header);
// The bytes a container must have before its reader can open; 0 while that is not yet known.
uint64_t GetTablesEndOffset(const ArchiveStorageHeader& header);

// The extension of the last path component is empty, "assets" or "sharedAssets".
bool HasSerializedFileExtension(const char* path);
bool IsArchiveSignature(File& file);

// Reads the header, block table and (when the form has one there) the node directory of the
// container that starts at the given offset of an open file.
int ReadArchiveStorageTables(File& file, uint64_t start, ArchiveStorageTables& out);

// Reads only the header of a container that may still be arriving: the current form's fields,
// or the whole header of a legacy web or raw stream. A legacy archive is a format error here.
int ReadArchiveHeader(File& file, uint64_t start, ArchiveStorageHeader& out);

// Parsers of one region held in memory.
int ReadBlocksInfo(const uint8_t* data, size_t size, size_t* consumed, ArchiveBlockTable& out);
int ReadNodeDirectory(const uint8_t* data, size_t size, ArchiveNodeList& out);
// A legacy node list: 0 when complete, 1 when the bytes end before it does.
int ReadLegacyNodeList(const uint8_t* data, size_t size, ArchiveNodeList& out);

// Writers of the same fields, appending to a byte buffer.
void WriteArchiveHeader(const ArchiveStorageHeader& header, std::vector<uint8_t>& out);
void WriteBlockTable(const ArchiveBlockTable& table, std::vector<uint8_t>& out);
void WriteNodeDirectory(const ArchiveNodeList& nodes, std::vector<uint8_t>& out);
