#pragma once
// Writes one "NimboFS" container to disk: blocks of data, then the node directory. Two layouts:
// - block info at the end (header, data, block info): written in one pass straight into the
//   output file; no checksum (reported as 0);
// - block info at the start (header, block info, data): the data goes to "<path>.tmp" first and
//   is copied behind the block info by Finish, which deletes the temporary file; the reported
//   checksum is the CRC-32 of every data byte added.
// Blocks are either a sequence of non-streamed blocks of one size, each compressed on its own
// (stored raw with type 0 whenever compression does not make it smaller), or one streamed block.
// The block info is always stored uncompressed and holds the directory.
//
// Every failure logs its message with the path and answers false; half-written files are left
// for the caller to remove. One thread at a time.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"
#include "Runtime/Loading/FileSystem.h"

#include <map>

class ArchiveStorageWriter
{
public:
    static constexpr uint32_t kStreamOutputSize = 131072;
    static constexpr uint32_t kCopyChunkSize = 32768;

    ArchiveStorageWriter();
    ~ArchiveStorageWriter();
    ArchiveStorageWriter(const ArchiveStorageWriter&) = delete;
    ArchiveStorageWriter& operator=(const ArchiveStorageWriter&) = delete;

    bool Open(const core::string& path, bool blocksInfoAtStart);
    // Non-streamed blocks of blockSize uncompressed bytes each (the last one may be shorter).
    bool BeginBlock(CompressionType type, int level, uint32_t blockSize);
    // One streamed block; only type 0 can stream on this player.
    bool BeginStreamedBlock(CompressionType type, int level);
    bool AddData(const void* data, uint32_t size);
    // Writes what the open block holds; final closes it.
    bool EndBlock(bool final);
    bool AddNode(const core::string& path, uint32_t flags, uint64_t offset, uint64_t size);
    bool Finish(uint32_t* checksum);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockTable& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    uint64_t GetUncompressedTotal() const { return m_UncompressedTotal; }
    uint64_t GetCompressedTotal() const { return m_CompressedTotal; }
    // Header size plus block-info size, once finished.
    uint64_t GetDataStart() const { return m_DataStart; }

private:
    bool BeginBlockOfKind(bool streamed, int type, int level, uint32_t blockSize);
    bool FlushBlock(const uint8_t* data, uint32_t size);
    bool StreamStep(const uint8_t* data, uint32_t size, bool end);
    bool WriteAll(const void* data, uint64_t size);
    bool InfoAtEnd() const { return (m_Header.flags & kArchiveBlockInfoAtEnd) != 0; }
    void CloseOutput();

    core::string m_Path;
    File m_File;
    bool m_FileOpen;
    std::map<core::string, size_t> m_NodeNames;
    ArchiveStorageHeader m_Header;
    ArchiveBlockTable m_Blocks;
    ArchiveNodeList m_Nodes;
    uint64_t m_UncompressedTotal;
    uint64_t m_CompressedTotal;
    uint64_t m_DataStart;
    uint32_t m_Checksum;
    int m_Level;
    uint32_t m_BlockSize;
    Compressor* m_Compressor;
    // Uncompressed bytes of the open non-streamed block; whole blocks of the caller's memory are
    // compressed from there without being copied in.
    dynamic_array<uint8_t> m_Staging;
    dynamic_array<uint8_t> m_Output;
    ArchiveBlock m_CurrentBlock;
    bool m_InBlock;
};
