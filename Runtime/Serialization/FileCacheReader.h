#pragma once
// The block source of serialized files: a file of the virtual file system read in blocks of a
// size given at creation (7168 bytes for serialized files) into two slots. Locking a block also
// fills the other slot with the next block, so that the file's latency hides behind the
// decoding of the current block. The slots are filled from two read-ahead windows of
// kWindowBlocks blocks each, read by the asynchronous read thread: one round trip to that
// thread per window rather than per block, the next window requested while the current one is
// being consumed. The length is taken from the file system once, at creation.
//
// One thread uses a reader at a time (the persistent manager serializes access to a file). The
// asynchronous read manager must exist for the whole life of the reader. The read manager and
// the file system belong to the loader, above serialization: the reader reaches them through
// the hooks below and the core's file-system hooks, which the loader installs with them.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/AsyncReadCommand.h"
#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstdint>

class FileCacheReader : public CacheReaderBase
{
public:
    FileCacheReader(const core::string& path, size_t cacheSize);
    ~FileCacheReader() override;

    // A range that reaches past the file is reported as corruption; what could not be read is zeroed.
    void DirectRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return m_CacheSize; }
    const char* GetPathName() const override { return m_Path.c_str(); }
    size_t GetFileLength() const override { return m_FileLength; }

    static constexpr int kSlotCount = 2;
    static constexpr size_t kWindowBlocks = 16;
    // For tests: the block a slot holds (-1 none) and whether its bytes are still being read.
    int64_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    bool IsSlotPending(int slot) const { return IsSlotPending(m_Slots[slot]); }

private:
    struct Slot
    {
        unsigned char* buffer = nullptr;
        int64_t block = -1;
        int lockCount = 0;
        bool filled = false; // buffer holds the block's bytes (size of them in bytes)
        size_t bytes = 0;
    };
    // kWindowBlocks consecutive blocks, from a multiple of kWindowBlocks on.
    struct Window
    {
        unsigned char* buffer = nullptr;
        int64_t firstBlock = -1;
        AsyncReadCommand command;
    };

    static bool IsPending(const AsyncReadCommand& command)
    {
        return command.status.load(std::memory_order_acquire) == kAsyncReadPending;
    }
    bool IsSlotPending(const Slot& slot) const;
    int FindWindow(size_t block) const;
    int RequestWindow(size_t block, int keep);
    int ChooseSlot(size_t block);
    void FillSlot(Slot& slot, size_t block);
    void CompleteSlot(Slot& slot);
    void ReportCorruption() const;

    core::string m_Path;
    size_t m_CacheSize;
    size_t m_FileLength;
    Slot m_Slots[kSlotCount];
    Window m_Windows[2];
    AsyncReadCommand m_DirectCommand;
};

// The loader's asynchronous reads; while none are installed every request fails at once.
struct AsyncReadHooks
{
    void (*request)(AsyncReadCommand& command);
    void (*waitDone)(AsyncReadCommand& command);
    void (*closeFile)(const core::string& path);
};
void SetAsyncReadHooks(const AsyncReadHooks* hooks);
// Null until the read manager installs them.
const AsyncReadHooks* GetAsyncReadHooks();

// Reads a whole file into a block of label "Resource" (the caller frees it with that label);
// size receives the file's length. A short read is logged and the missing tail zeroed.
void* ReadResourceImage(const core::string& path, size_t* size);
