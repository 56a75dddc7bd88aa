#pragma once
// The bytes of in-memory files, and of streams over caller memory or over a download in
// progress: one reference-counted family, so a file's bytes outlive the node that named them for
// as long as any open stream holds them.
//
// - ChunkedMemoryFileData: fixed-size blocks allocated on first write (unwritten blocks read as
//   zeros); its size is 32-bit, so a write never carries it past 4 GB - 1.
// - ContiguousMemoryFileData: one buffer, possibly the caller's; a buffer it does not own is
//   never reallocated, so writes stop at its capacity.
// - StreamedMemoryFileData: one producer appends, any number of readers consume, through a queue
//   of 32 KB blocks; with the limit on, the producer waits once 4 blocks are in use.
//
// Chunked and contiguous data take their own mutex in every operation (Lock holds it until
// Unlock), so any thread may use them.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/SharedObject.h"

#include <atomic>
#include <cstdint>

class MemoryFileData : public SharedObject
{
public:
    explicit MemoryFileData(MemoryLabel label) : SharedObject(label) {}

    // All bytes in one piece, valid until Unlock.
    virtual bool Lock(void** data) = 0;
    virtual void Unlock(void* data) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* buffer) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // A new data object holding a copy of the bytes; null when this kind cannot be copied.
    virtual MemoryFileData* Clone() = 0;
};

class ChunkedMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint32_t kMemoryFileBlockSize = 8192;
    static constexpr uint64_t kMaximumSize = 0xFFFFFFFFu;

    ChunkedMemoryFileData(MemoryLabel label, uint32_t blockSize);
    ~ChunkedMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    // Blocks holding memory (tests).
    uint32_t GetAllocatedBlockCount();

private:
    void FreeBlocksFrom(size_t first);

    dynamic_array<uint8_t*> m_Blocks;
    uint32_t m_BlockSize;
    uint32_t m_Size;
    // The copy handed out by Lock when the bytes span several blocks.
    uint8_t* m_LockedCopy;
    Mutex m_Mutex;
};

class ContiguousMemoryFileData : public MemoryFileData
{
public:
    // An empty owned buffer.
    explicit ContiguousMemoryFileData(MemoryLabel label);
    // Wraps size bytes at data; with takeOwnership the buffer (allocated with the label) is freed
    // by this object and may grow, without it the caller keeps it and writes stop at its end.
    ContiguousMemoryFileData(MemoryLabel label, void* data, uint64_t size, bool takeOwnership);
    ~ContiguousMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    // Makes room for at least the capacity; false for a buffer it does not own.
    bool Reserve(uint64_t capacity);

    uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
    Mutex m_Mutex;
};

class StreamedMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint32_t kStreamBlockSize = 32768;
    static constexpr uint32_t kStreamBlockLimit = 4;

    explicit StreamedMemoryFileData(MemoryLabel label);
    ~StreamedMemoryFileData() override;

    bool Lock(void**) override { return false; }
    void Unlock(void*) override {}
    // Blocks until the bytes from the position are queued, the producer finished, or readers are
    // stopped; answers what it copied.
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    // Appends (the position is ignored); 0 once finished.
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetLength(uint64_t) override {}
    // Every byte written so far.
    uint64_t Size() override;
    MemoryFileData* Clone() override { return nullptr; }

    // Recycles every queued block that lies wholly below the position.
    void ReleaseBefore(uint64_t position);
    // Queues the partial block; no write succeeds afterwards.
    void Finish();
    void SetUnlimited(bool unlimited);
    // The blocks a limited queue may allocate (4 unless set); a consumer that needs more bytes
    // at once than 4 blocks hold raises it before it limits the queue.
    void SetBlockLimit(uint32_t limit);
    // False wakes every waiter and makes waits return at once; true restores waiting.
    void SetBlocking(bool blocking);
    // For a consumer that runs on the producer's own thread: its reads also see the bytes of the
    // block still being filled (nothing else could fill it while it waited).
    void SetReaderIsProducer(bool readerIsProducer) { m_ReaderIsProducer = readerIsProducer; }

    uint32_t GetAllocatedBlockCount();

private:
    uint8_t* AcquireBlock();
    void SignalReaders();
    void SignalWriters();

    MemoryLabel m_DataLabel;
    uint32_t m_BlocksAllocated;
    uint32_t m_BlockSize;
    uint32_t m_BlockLimit;
    uint32_t m_CurrentFill;
    uint8_t* m_CurrentBlock;
    uint64_t m_ReleasedOffset;
    uint64_t m_QueuedBytes;
    std::atomic<uint64_t> m_BytesWritten;
    dynamic_array<uint8_t*> m_Queue;
    Mutex m_QueueMutex;
    dynamic_array<uint8_t*> m_FreeBlocks;
    Mutex m_FreeBlocksMutex;
    bool m_ReaderIsProducer = false;
    std::atomic<bool> m_Unlimited;
    std::atomic<bool> m_Finished;
    std::atomic<bool> m_WriterStop;
    std::atomic<bool> m_WriterStopForever;
    Semaphore m_WriterSemaphore;
    std::atomic<bool> m_ReaderStop;
    std::atomic<bool> m_ReaderStopForever;
    Semaphore m_ReaderSemaphore;
};
