#pragma once
// Block sources and sinks of the cached stream cursors. A source hands out fixed-size blocks by
// index; the last block ends at the source's length. A sink hands out writable blocks and is
// told the final size once. Sources and sinks outlive the cursors over them and are used by one
// thread at a time.
#include <cstddef>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    // Copies [position, position + size) into the buffer, bypassing the blocks.
    virtual void DirectRead(void* buffer, size_t position, size_t size) = 0;
    virtual void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // The whole content when it is one memory block; the base logs and answers null.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    virtual bool CompleteWriting(size_t size) = 0;
    // Bytes handed straight to the sink, bypassing the blocks; no sink here takes them.
    virtual bool DirectWrite(const void*, size_t, size_t) { return false; }
    virtual void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
};
