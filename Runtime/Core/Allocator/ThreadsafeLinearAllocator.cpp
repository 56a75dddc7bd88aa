/*
 * Serves scratch memory by atomically bumping the current block's used count; the mutex is needed
 * only to switch blocks or bring an emptied one back. WriteHeader puts 12 bytes in front of each
 * pointer, from which Deallocate and Reallocate find the size, block and frame slot. A block's
 * live count guards its reset, so Allocate raises it before relying on the current index. Requests
 * that find no block go to the memory manager and are linked into a list that Owns searches.
 * PerFrameUpkeep rotates four frame slots to notice allocations kept too long.
 */
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"

#include "Runtime/Core/Allocator/AllocatorForkLocks.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstring>
#include <new>

namespace
{
// Both tags fit in the low 28 bits, which leaves the top four for the frame slot. They differ, so
// a second free of the same pointer fails the live test.
constexpr uint32_t kTagMask = 0x0FFFFFFF;
constexpr uint32_t kLiveTag = 0x0B10C7A;
constexpr uint32_t kFreedTag = 0x0F4EED5;
constexpr uint32_t kOverflowFlag = 0x100;
constexpr int kHeaderSize = 12;
} // namespace

// Only the first block is allocated here; SelectNewBlock adds the others on demand. If the table
// or the first block cannot be had, the current index stays -1 and every request is served by the
// overflow allocator. A header keeps the block index in eight bits, so maxBlocks must not exceed
// 256.
ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : Allocator(name), m_Blocks(static_cast<Block*>(SystemAlignedMalloc(sizeof(Block) * maxBlocks))),
      m_BlockSize(blockSize), m_MaxBlocks(m_Blocks ? maxBlocks : 0)
{
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    if (m_MaxBlocks > 0)
    {
        m_Blocks[0].memory = static_cast<char*>(SystemAlignedMalloc(blockSize));
        if (m_Blocks[0].memory)
        {
            m_BlockCount.store(1);
            m_CurrentBlock.store(0);
        }
    }
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        SystemAlignedFree(m_Blocks[i].memory, m_BlockSize);
    SystemAlignedFree(m_Blocks, sizeof(Block) * m_MaxBlocks);
}

// Called under the mutex when the current block is full.
bool ThreadsafeLinearAllocator::SelectNewBlock(int current)
{
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].liveAllocations.load() == 0)
        {
            // The reset happens before the block becomes current: an allocator that sees it
            // current after raising its live count also sees the reset.
            m_Blocks[i].usedBytes.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (count < m_MaxBlocks)
    {
        if (char* memory = static_cast<char*>(SystemAlignedMalloc(m_BlockSize)))
        {
            m_Blocks[count].memory = memory;
            m_Blocks[count].usedBytes.store(0);
            m_Blocks[count].liveAllocations.store(0);
            // Raised only after the block's fields are set, because Owns and GetUsedBytes read all
            // blocks below the count without the mutex.
            m_BlockCount.store(count + 1);
            m_CurrentBlock.store(count);
            return true;
        }
    }
    int expected = current;
    // With -1 as the index, Allocate skips the blocks until one is emptied and made current again.
    m_CurrentBlock.compare_exchange_strong(expected, -1);
    return false;
}

void* ThreadsafeLinearAllocator::WriteHeader(char* runStart, size_t headerOffset, size_t size, int alignment,
                                             uint32_t blockIndex, bool overflow)
{
    char* p = AlignPointer(runStart + headerOffset + kHeaderSize, static_cast<size_t>(alignment));
    const uint32_t distance = static_cast<uint32_t>(p - runStart);
    // Read once, so the header and the counter name the same slot even if PerFrameUpkeep moves on
    // meanwhile; Deallocate lowers the counter of the slot stored here.
    const uint32_t slot = static_cast<uint32_t>(m_FrameSlot.load());
    Header* header = HeaderOf(p);
    header->size = static_cast<uint32_t>(size);
    // For an overflow run at alignment 16, p is 32 + 12 = 44 rounded up to 48 bytes past the
    // start, which gives 0x100 | (48 << 9) = 0x6100.
    header->blockAndOffset = (overflow ? kOverflowFlag : blockIndex) | (distance << 9);
    header->frameAndTag = (slot << 28) | kLiveTag;
    m_FrameCounters[slot].fetch_add(1);
    return p;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int alignment)
{
    // Covers the worst case: the 12-byte header plus up to alignment - 1 bytes of padding. A
    // request for 100 bytes at alignment 16 takes a run of 127.
    const size_t run = size + static_cast<size_t>(alignment) + 11;
    if (run < m_BlockSize)
    {
        int index = m_CurrentBlock.load();
        while (index >= 0)
        {
            Block& block = m_Blocks[index];
            block.liveAllocations.fetch_add(1);
            // Re-checking the current index after raising the live count keeps a block from
            // being reset under us by a thread that switched blocks meanwhile.
            if (m_CurrentBlock.load() == index)
            {
                // The addition is not undone when the run does not fit, so usedBytes can pass the
                // block size. That also makes later requests for this block fail until it is
                // reset.
                const uint32_t old = block.usedBytes.fetch_add(static_cast<uint32_t>(run));
                if (old + run <= m_BlockSize)
                    return WriteHeader(block.memory + old, 0, size, alignment, static_cast<uint32_t>(index),
                                       false);
            }
            block.liveAllocations.fetch_sub(1);
            {
                Mutex::AutoLock lock(m_Mutex);
                const int current = m_CurrentBlock.load();
                if (current == index)
                    SelectNewBlock(index);
                else if (current == -1 && block.liveAllocations.load() == 0)
                {
                    block.usedBytes.store(0);
                    m_CurrentBlock.store(index);
                }
            }
            index = m_CurrentBlock.load();
        }
    }

    // Raised before the run is listed and lowered after it is unlinked, so a count of 0 means an
    // empty list and Owns can skip the lock.
    m_OverflowCount.fetch_add(1);
    char* runStart = static_cast<char*>(GetMemoryManager().Allocate(
        run + kOverflowRecordSize, 16, kMemTempOverflow, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (runStart == nullptr)
    {
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    void* p = WriteHeader(runStart, kOverflowRecordSize, size, alignment, 0, true);
    OverflowRecord* record = reinterpret_cast<OverflowRecord*>(runStart);
    Mutex::AutoLock lock(m_OverflowMutex);
    *record = {&m_OverflowRuns, m_OverflowRuns.next, p};
    m_OverflowRuns.next->prev = record;
    m_OverflowRuns.next = record;
    return p;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    Header* header = HeaderOf(p);
    if ((header->frameAndTag & kTagMask) != kLiveTag)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    const uint32_t slot = header->frameAndTag >> 28;
    header->frameAndTag = (slot << 28) | kFreedTag;
    m_FrameCounters[slot].fetch_sub(1);

    if (header->blockAndOffset & kOverflowFlag)
    {
        // The header lies inside the run, so the distance must be read before the memory goes
        // back. Unlinking also comes first, or Owns could walk into freed memory.
        char* runStart = static_cast<char*>(p) - (header->blockAndOffset >> 9);
        {
            OverflowRecord* record = reinterpret_cast<OverflowRecord*>(runStart);
            Mutex::AutoLock lock(m_OverflowMutex);
            record->prev->next = record->next;
            record->next->prev = record->prev;
        }
        GetMemoryManager().Deallocate(runStart, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }
    const int index = static_cast<int>(header->blockAndOffset & 0xFF);
    // Dropping from 1 to 0 empties the block, but it is reset here only when no block is current.
    // Otherwise it keeps its used count until SelectNewBlock picks it.
    if (m_Blocks[index].liveAllocations.fetch_sub(1) == 1 && m_CurrentBlock.load() == -1)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == -1)
        {
            m_Blocks[index].usedBytes.store(0);
            m_CurrentBlock.store(index);
        }
    }
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    const Header* header = HeaderOf(p);
    if ((header->frameAndTag & kTagMask) != kLiveTag)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return nullptr;
    }
    // The header keeps the original size when a block shrinks in place, so 100 to 40 and back to
    // 100 never moves. If a needed move fails, null is returned and p stays valid.
    if (header->size >= size && reinterpret_cast<uintptr_t>(p) % static_cast<size_t>(alignment) == 0)
        return p;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, header->size < size ? header->size : size);
    Deallocate(p);
    return moved;
}

bool ThreadsafeLinearAllocator::Owns(const void* p) const
{
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_BlockSize)
            return true;
    if (p == nullptr || m_OverflowCount.load() == 0)
        return false;
    // Only the list is trusted: the bytes in front of a foreign pointer may look like a header.
    Mutex::AutoLock lock(m_OverflowMutex);
    for (const OverflowRecord* record = m_OverflowRuns.next; record != &m_OverflowRuns; record = record->next)
        if (record->block == p)
            return true;
    return false;
}

size_t ThreadsafeLinearAllocator::GetBlockSize(const void* p) const
{
    return HeaderOf(p)->size;
}

size_t ThreadsafeLinearAllocator::GetUsedBytes() const
{
    size_t used = 0;
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        if (m_Blocks[i].liveAllocations.load() > 0)
        {
            // Counts headers, padding and freed runs as well, as long as the block has one live
            // allocation. The cap removes what failed attempts added beyond the end. Overflow runs
            // are not included.
            const size_t blockUsed = m_Blocks[i].usedBytes.load();
            used += blockUsed < m_BlockSize ? blockUsed : m_BlockSize;
        }
    return used;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return static_cast<size_t>(m_BlockCount.load()) * m_BlockSize;
}

void ThreadsafeLinearAllocator::PerFrameUpkeep(bool final)
{
    // The slot about to be reused was last current four upkeeps ago, so whatever its counter still
    // holds is that old. Slot and leak flag are updated without a lock, so upkeep calls must not
    // overlap.
    const int next = (m_FrameSlot.load() + 1) % 4;
    if (m_FrameCounters[next].exchange(0) > 0)
        WarningString(
            "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed "
            "and likely a leak");
    m_FrameSlot.store(next);

    if (!final || m_ReportedFinalLeak)
        return;
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        if (m_Blocks[i].liveAllocations.load() > 0)
        {
            WarningString(
                "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will "
                "impact performance");
            m_ReportedFinalLeak = true;
            return;
        }
}

void ThreadsafeLinearAllocator::TakeForkLocks(AllocatorForkLocks& locks)
{
    locks.Take(m_Mutex);
    locks.Take(m_OverflowMutex);
}
