#pragma once
// The interface every allocator of the memory manager implements. Counters are plain fields
// updated by the allocator itself under whatever discipline it documents; readers from other
// threads get approximate figures. Allocators never throw and answer null when they cannot serve.
#include <atomic>
#include <cstddef>
#include <cstdint>

class MainThreadSplitAllocator;
class SmallBlockAllocator;

class Allocator
{
public:
    explicit Allocator(const char* name);
    virtual ~Allocator() = default;
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    virtual void* Allocate(size_t size, int alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, int alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    virtual bool DeallocateIfOwned(void* p);
    virtual bool Owns(const void* p) const = 0;
    virtual size_t GetBlockSize(const void* p) const = 0;
    virtual bool IsUsableOnThisThread() const { return true; }
    virtual bool Validate() { return true; }
    virtual size_t GetUsedBytes() const { return m_UsedBytes; }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes; }
    virtual size_t GetPeakUsedBytes() const { return m_PeakUsedBytes; }
    virtual size_t GetOverheadBytes() const { return m_OverheadBytes; }
    virtual int GetAllocationCount() const { return m_AllocationCount; }
    virtual void ThreadHook1(void*, void*) {}
    virtual void ThreadHook2(void*, void*) {}
    virtual void AttachToCurrentThread(Allocator*) {}
    virtual void DetachFromCurrentThread() {}
    virtual void PerFrameUpkeep(bool /*final*/) {}
    virtual bool ReservedQuery() const { return false; }

    const char* GetName() const { return m_Name; }
    int GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }
    // The small-block allocator this one tries before anything else, for every request that
    // fits it and every free it owns; null when there is none. Lets the memory manager take
    // that first step itself.
    SmallBlockAllocator* GetSmallBlockFront() const { return m_SmallBlockFront; }
    // This allocator as a split allocator, whose thread caches the manager may serve from;
    // null for every other kind.
    MainThreadSplitAllocator* GetSplitFront() const { return m_SplitFront; }

protected:
    void RegisterAllocation(size_t size, size_t overhead)
    {
        ++m_AllocationCount;
        m_UsedBytes += size;
        m_OverheadBytes += overhead;
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
    }
    void RegisterDeallocation(size_t size, size_t overhead)
    {
        --m_AllocationCount;
        m_UsedBytes -= size;
        m_OverheadBytes -= overhead;
    }

    const char* m_Name;
    int m_AllocatorIdentifier;
    int m_AllocationCount = 0;
    size_t m_UsedBytes = 0;
    size_t m_ReservedBytes = 0;
    size_t m_PeakUsedBytes = 0;
    size_t m_OverheadBytes = 0;
    SmallBlockAllocator* m_SmallBlockFront = nullptr;
    MainThreadSplitAllocator* m_SplitFront = nullptr;
};

inline size_t AlignSize(size_t size, size_t alignment)
{
    return (size + alignment - 1) & ~(alignment - 1);
}

template <typename T>
inline T* AlignPointer(T* p, size_t alignment)
{
    return reinterpret_cast<T*>(AlignSize(reinterpret_cast<uintptr_t>(p), alignment));
}
