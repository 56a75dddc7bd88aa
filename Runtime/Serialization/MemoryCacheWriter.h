#pragma once
// A block sink that appends into a byte array in 256-byte blocks: locking block i grows the
// array to 256 * (i + 1) bytes, and completing at n bytes gives an array of exactly n bytes.
// The array must outlive the writer; one thread at a time.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstdint>

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kCacheSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& memory) : m_Memory(memory) {}

    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) override;
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return kCacheSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    void* GetAddressOfMemory() override { return m_Memory.data(); }

private:
    dynamic_array<uint8_t>& m_Memory;
};
