#pragma once
// Lock-free buddy allocation of power-of-two ranges of an abstract address space (offsets, not
// memory), for sub-allocating device memory. A 32-bit handle carries the range's byte offset
// (bits 0-25) and its level + 1 (bits 26-31), so freeing needs only the handle; the whole space
// (maxBlockSize × topBlockCount, rounded up to a power of two) must stay below 2^26 bytes.
//
// Every bit change is one single-word atomic operation: any thread may allocate and free at any
// time. Free counts and search hints are advisory only. Nothing is allocated after construction.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <atomic>
#include <cstdint>

class BuddyAllocator
{
public:
    // Sizes are raised to powers of two: minSize to at least 1, maxSize to at least minSize;
    // topBlocks to at least 1. The topBlocks largest ranges start free.
    BuddyAllocator(MemoryLabel label, uint32_t minSize, uint32_t maxSize, uint32_t topBlocks);
    ~BuddyAllocator();
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    // 0 when no range of that size is free.
    uint32_t Allocate(uint32_t size);
    // Handles with no level (below 2^26) or a level this allocator does not have are ignored.
    void Free(uint32_t handle);
    // 0 for the handles Free ignores.
    uint32_t GetBlockSize(uint32_t handle) const;

    static uint32_t GetOffset(uint32_t handle) { return handle & kOffsetMask; }
    uint32_t GetMinBlockSize() const { return m_MinBlockSize; }
    uint32_t GetMaxBlockSize() const { return m_MaxBlockSize; }
    uint32_t GetTopBlockCount() const { return m_TopBlockCount; }
    uint32_t GetLevelCount() const { return m_LevelCount; }
    // Advisory: exact only while no other thread allocates or frees.
    int GetFreeCount(uint32_t level) const;

    static constexpr uint32_t kLevelShift = 26;
    static constexpr uint32_t kOffsetMask = (1u << kLevelShift) - 1;

private:
    struct Level
    {
        explicit Level(MemoryLabel label) : bits(label) {}
        dynamic_array<uint32_t> bits; // bit set: the range is free
        std::atomic<int> freeCount{0};
        uint32_t wordCount = 0;
        std::atomic<uint32_t> hint{0};
    };

    bool TakeBit(uint32_t level, uint32_t& index);
    bool TakeRange(uint32_t level, uint32_t& index);
    void MarkFree(uint32_t level, uint32_t index);

    MemoryLabel m_Label;
    uint32_t m_MinBlockSize;
    uint32_t m_MaxBlockSize;
    uint32_t m_TopBlockCount;
    uint32_t m_MinShift;
    uint32_t m_MaxShift;
    uint32_t m_LevelCount;
    Level* m_Levels = nullptr;
};
