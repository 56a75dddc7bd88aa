#pragma once
// Reads one archive container and serves random-access reads of its uncompressed data stream to
// any number of threads. Blocks are decoded on demand into a small cache of entries shared by
// all readers: a decoded block is filled by one thread while later readers of it wait, then read
// by all; a streamed block is decoded forward in windows of at most 64 KB and belongs to one
// reader at a time. The cache lives only while the container file is open (OpenFile/CloseFile
// are counted; every node stream holds one opening).
//
// Data that is not there yet (a container still arriving) reads as success with fewer or no
// bytes; an offset past the data, a failed file read or a decoding failure reads as false.
//
// Locks: the file mutex guards the open count and every read of the container file; the cache
// mutex guards the entry list and entry assignment. The file mutex is never taken while the
// cache mutex is held.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"
#include "Runtime/Loading/FileStream.h"
#include "Runtime/Loading/FileSystem.h"

#include <atomic>

class Decompressor;
class MemoryFileStream;
struct StorageBlockCacheEntry;

class ArchiveStorageReader : public SharedObject
{
public:
    static constexpr uint32_t kStreamWindowSize = 65536;

    explicit ArchiveStorageReader(MemoryLabel label = kMemFile);

    // 0 success, 1 read failure, -1 format error (logged) or a file that cannot be opened.
    int Initialize(const FileEntry& entry, uint64_t start);
    int InitializeFromPath(const core::string& path, uint64_t start);

    bool OpenFile();
    void CloseFile();

    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockTable& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    bool IsDirectoryKnown() const { return m_DirectoryKnown.load(std::memory_order_acquire); }
    uint64_t GetDataLength() const { return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back(); }
    uint64_t GetBlockBufferHint() const { return m_BlockBufferHint; }
    bool HasStreamedCompressedBlocks() const;

    const core::string& GetMountName() const { return m_MountName; }
    void SetMountName(const core::string& name) { m_MountName = name; }

    // Blocks and streamed windows decoded so far, and entries in the cache (tests, benchmarks).
    uint64_t GetDecodeCount() const { return m_DecodeCount.load(std::memory_order_relaxed); }
    size_t GetCacheEntryCount();

protected:
    ~ArchiveStorageReader() override;

private:
    enum FillStatus
    {
        kFillOk = 0,
        kFillIncomplete = 1,
        kFillDecodeFailed = -1,
        kFillReadFailed = -2,
    };

    bool ReadFromBlock(size_t block, uint32_t inBlockOffset, uint32_t size, uint8_t* destination, uint32_t* copied);
    StorageBlockCacheEntry* AcquireEntry(size_t block, uint32_t inBlockOffset, int* status);
    StorageBlockCacheEntry* FindFilledEntry(size_t block);
    void AssignCacheEntry(StorageBlockCacheEntry& entry, int block);
    int DecompressBlock(StorageBlockCacheEntry& entry);
    int DecompressStreamedWindow(StorageBlockCacheEntry& entry);
    Decompressor* GetDecompressor(int type);
    // Reads stored bytes at an offset relative to the data; false only when the file read fails.
    bool ReadCompressed(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);
    // Stored bytes the file holds from an offset relative to the data on.
    uint64_t StoredBytesAvailable(uint64_t offset);
    void FreeCacheEntries();
    void CollectDirectory(uint64_t offset, const uint8_t* bytes, uint64_t size);

    ArchiveStorageHeader m_Header;
    ArchiveBlockTable m_Blocks;
    ArchiveNodeList m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    uint64_t m_BlockBufferHint;
    MemoryFileStream* m_DirectoryCollector;
    Mutex m_DirectoryMutex;
    std::atomic<bool> m_DirectoryKnown;
    FileEntry m_Entry;
    File* m_File;
    uint64_t m_DataPosition;
    int m_OpenCount;
    Mutex m_FileMutex;
    core::string m_MountName;
    bool m_WebHeaderSkip;
    dynamic_array<StorageBlockCacheEntry*> m_CacheEntries;
    // Per block, the cache entry filled with it while one is (non-streamed blocks), read without
    // the cache mutex; written under it.
    dynamic_array<StorageBlockCacheEntry*> m_FilledEntries;
    Mutex m_CacheMutex;
    std::atomic<int> m_UseCounter;
    Decompressor* m_Decompressors[5];
    Mutex m_DecompressorMutex;
    std::atomic<uint64_t> m_DecodeCount;
};

// The stream of one node: reads go to the reader at the node's offset. Holds a reference on the
// reader and one opening of its file while open. Read only: Write, WriteAt and SetLength refuse.
class ArchiveNodeStream : public FileStream
{
public:
    ArchiveNodeStream(ArchiveStorageReader* reader, const ArchiveNode& node);
    ~ArchiveNodeStream() override;

    bool IsOpen() const override { return m_Reader != nullptr; }
    bool Close() override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    // A position at or beyond the node's size is refused.
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Size; }
    bool Flush() override { return true; }

private:
    ArchiveStorageReader* m_Reader;
    uint64_t m_Offset;
    uint64_t m_Size;
    uint64_t m_Position;
};
