#pragma once
// Block sources over memory: MemoryCacheReader reads one byte array in 256-byte blocks (object
// buffers); BlockListCacheReader reads a list of equally sized blocks, as cloning wrote them.
// Neither copies or owns the bytes; the memory must outlive the source. One thread at a time.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstdint>

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kCacheSize = 256;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& memory) : m_Memory(memory) {}

    void DirectRead(void* buffer, size_t position, size_t size) override;
    // Blocks beyond the end are null.
    void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) override;
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return kCacheSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Memory.size(); }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Memory.data()); }

private:
    const dynamic_array<uint8_t>& m_Memory;
};

class BlockListCacheReader : public CacheReaderBase
{
public:
    // blocks[i] holds bytes [i * blockSize, (i + 1) * blockSize) of a content of size bytes.
    BlockListCacheReader(uint8_t* const* blocks, size_t blockCount, size_t size, size_t blockSize)
        : m_Blocks(blocks), m_BlockCount(blockCount), m_Size(size), m_BlockSize(blockSize)
    {
    }

    void DirectRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) override;
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_Size; }
    void* GetAddressOfMemory() override { return m_BlockCount != 0 ? m_Blocks[0] : nullptr; }

private:
    uint8_t* const* m_Blocks;
    size_t m_BlockCount;
    size_t m_Size;
    size_t m_BlockSize;
};
