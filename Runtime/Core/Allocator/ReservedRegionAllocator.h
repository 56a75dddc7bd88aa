#pragma once
// A heap inside one address range reserved once (on the first request) and committed on demand
// in steps, never moved or grown: every block it hands out lies within the range, so any two of
// them are less than the range's size apart. The memory manager serves the "Animation" label
// from one of at most 1 GiB, because blob data and the runtime records built from it point at
// each other with 32-bit self-relative offsets across separately allocated chunks.
// Locked: any thread may allocate and free. Committed memory stays committed until destruction.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class AllocatorForkLocks;

class ReservedRegionAllocator : public Allocator
{
public:
    static constexpr size_t kCommitStep = 4 * 1024 * 1024;

    ReservedRegionAllocator(size_t reserveSize, const char* name);
    ~ReservedRegionAllocator() override;

    // Null when the range is used up or cannot be reserved or committed.
    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override { DeallocateIfOwned(p); }
    bool DeallocateIfOwned(void* p) override;
    bool Owns(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    bool Validate() override;

    const char* GetRegionStart() const { return m_Region; }
    size_t GetRegionSize() const { return m_RegionSize; }
    size_t GetCommittedBytes() const { return m_Committed; }

    // Its lock, for a fork.
    void TakeForkLocks(AllocatorForkLocks& locks);

private:
    bool EnsureReserved();
    bool CommitFor(size_t size, int alignment);

    mutable Mutex m_Mutex;
    size_t m_RegionSize;
    char* m_Region = nullptr;
    size_t m_Committed = 0;
    void* m_Tlsf = nullptr;
    bool m_ReserveFailed = false;
};
