#pragma once
// "ALLOC_TEMP_THREAD": the one front for every thread's TempStackAllocator. Each thread's
// stack sits in a thread-local slot; every operation forwards to the calling thread's stack
// (null, false or 0 when it has none). Up to 128 live stacks are listed, under a mutex, for
// the statistics. Only one instance may exist.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class AllocatorForkLocks;
class TempStackAllocator;

class PerThreadTempAllocator : public Allocator
{
public:
    static constexpr int kMaxListedStacks = 128;

    explicit PerThreadTempAllocator(const char* name);
    ~PerThreadTempAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool Owns(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    bool IsUsableOnThisThread() const override;
    bool Validate() override { return true; }
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetOverheadBytes() const override;
    void AttachToCurrentThread(Allocator* stack) override;
    void DetachFromCurrentThread() override;
    void PerFrameUpkeep(bool final) override;

    // The calling thread's stack, or null.
    static TempStackAllocator* GetCurrentThreadStack();

    // The stack list's lock, for a fork.
    void TakeForkLocks(AllocatorForkLocks& locks);

private:
    template <typename F>
    size_t SumOverStacks(F f) const;

    mutable Mutex m_ListMutex;
    TempStackAllocator* m_Stacks[kMaxListedStacks] = {};
};
