#pragma once
// "ALLOC_TEMP_JOB": lock-free linear allocator for job scratch memory that may change threads
// and must be freed within four frames. Allocation is two atomic additions on the current
// block; a block is reset wholesale when its last allocation is freed. Requests larger than a
// block, or arriving when no block can be had, go to "TempOverflow". The mutex only
// serialises choosing a new current block. Any thread may allocate and free. Overflow runs
// are listed under their own mutex, so Owns answers exactly for the pointers handed out (the
// overflow allocator would claim any address inside its pools).
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class AllocatorForkLocks;

class ThreadsafeLinearAllocator : public Allocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override
    {
        Deallocate(p);
        return true;
    }
    bool Owns(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    void PerFrameUpkeep(bool final) override;

    int GetBlockCount() const { return m_BlockCount.load(); }
    int GetLiveOverflowCount() const { return m_OverflowCount.load(); }

    // Its block and overflow locks, for a fork. A lock-free request a vanished thread had
    // under way leaves its block's live count raised in the child: that block is never reset
    // there, which only keeps its memory.
    void TakeForkLocks(AllocatorForkLocks& locks);

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> usedBytes;
        std::atomic<int> liveAllocations;
    };
    struct Header
    {
        uint32_t size;
        uint32_t blockAndOffset; // bits 0-7 block, bit 8 overflow, bits 9-31 distance from the run start
        uint32_t frameAndTag;    // bits 28-31 frame slot, bits 0-27 the live tag
    };
    static_assert(sizeof(Header) == 12);

    // Sits at the start of every overflow run, in front of the header area.
    struct OverflowRecord
    {
        OverflowRecord* prev;
        OverflowRecord* next;
        const void* block; // the pointer handed out
    };
    static constexpr size_t kOverflowRecordSize = 32; // keeps the run's 16-byte alignment
    static_assert(sizeof(OverflowRecord) <= kOverflowRecordSize);

    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p))) - 1;
    }
    bool SelectNewBlock(int current);
    void* WriteHeader(char* runStart, size_t headerOffset, size_t size, int alignment, uint32_t blockIndex,
                      bool overflow);

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_OverflowCount{0};
    size_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<int> m_FrameSlot{0};
    std::atomic<int> m_FrameCounters[4] = {};
    bool m_ReportedFinalLeak = false;
    mutable Mutex m_OverflowMutex;
    OverflowRecord m_OverflowRuns{&m_OverflowRuns, &m_OverflowRuns, nullptr}; // circular list head
};
