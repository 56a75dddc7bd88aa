#pragma once
// Helpers of the serialization tests: a memory block source that counts what a cursor asks of
// it, and one-call write and read of a value through the stream transfers.
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstring>
#include <vector>

// Keeps every id a remapping transfer hands it, in order, and gives each back unchanged.
struct RecordingIdRemapper : IdRemapFunctor
{
    InstanceID RemapInstanceID(InstanceID id, uint32_t) override
    {
        ids.push_back(id);
        return id;
    }
    std::vector<InstanceID> ids;
};

// Serves a byte vector in blocks of a chosen size and records every call.
class CountingCacheReader : public CacheReaderBase
{
public:
    CountingCacheReader(std::vector<uint8_t> bytes, size_t blockSize)
        : m_Bytes(std::move(bytes)), m_BlockSize(blockSize)
    {
    }

    void DirectRead(void* buffer, size_t position, size_t size) override
    {
        directReads.push_back({position, size});
        std::memcpy(buffer, m_Bytes.data() + position, size);
    }
    void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) override
    {
        lockedBlocks.push_back(block);
        const size_t start = std::min(block * m_BlockSize, m_Bytes.size());
        *begin = m_Bytes.data() + start;
        *end = m_Bytes.data() + std::min(start + m_BlockSize, m_Bytes.size());
    }
    void UnlockCacheBlock(size_t) override { ++unlocks; }
    size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "counting"; }
    size_t GetFileLength() const override { return m_Bytes.size(); }

    struct Range
    {
        size_t position, size;
    };
    std::vector<Range> directReads;
    std::vector<size_t> lockedBlocks;
    int unlocks = 0;

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_BlockSize;
};

inline std::vector<uint8_t> Iota(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

inline dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemSerialization);
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

// Writes one field through a StreamWriteTransfer into fresh memory.
template <typename T>
dynamic_array<uint8_t> WriteField(T& value, uint32_t flags = 0, uint32_t metaFlags = 0)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer(flags);
    transfer.SetupWrite(sink);
    transfer.Transfer(value, "field", metaFlags);
    transfer.CompleteWriting();
    return memory;
}

// Reads one field through TransferType over the whole memory; returns the end position.
template <typename TransferType, typename T>
size_t ReadField(const dynamic_array<uint8_t>& memory, T& value, uint32_t flags = 0, uint32_t metaFlags = 0)
{
    MemoryCacheReader source(memory);
    TransferType transfer(flags);
    transfer.SetupRead(source, 0, memory.size());
    transfer.Transfer(value, "field", metaFlags);
    return transfer.EndRead();
}
