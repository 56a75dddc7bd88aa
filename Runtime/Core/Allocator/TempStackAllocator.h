#pragma once
// One thread's last-in-first-out scratch block ("ALLOC_TEMP_THREAD"). Blocks are bumped from
// one system block; a block freed out of order stays marked until everything above it is
// freed, then the whole run is reclaimed. Requests that do not fit go to the allocator of the
// overflow label. Used only by its own thread; takes no lock.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryLabels.h"

class TempStackAllocator : public Allocator
{
public:
    TempStackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name);
    ~TempStackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override { DeallocateIfOwned(p); }
    bool DeallocateIfOwned(void* p) override;
    bool Owns(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    void PerFrameUpkeep(bool final) override;

    void SetRequestedSize(size_t size);
    size_t GetStackBlockSize() const { return m_BlockSize; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }
    // Bytes of bookkeeping in front of a block served at this alignment.
    static size_t HeaderAreaSize(int alignment)
    {
        return AlignSize(sizeof(Header), static_cast<size_t>(alignment));
    }

private:
    struct Header
    {
        char* previousTop;
        uint32_t sizeAndFreed; // size x 2 | freed bit
    };

    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p))) - 1;
    }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }
    bool InBlock(const void* p) const { return p >= m_Block && p < m_Block + m_BlockSize; }
    char* FreePosition() const { return m_Top ? m_Top + SizeOf(m_Top) : m_Block; }
    void ResizeBlock(size_t size);
    Allocator* OverflowAllocator() const;

    char* m_Block;
    size_t m_BlockSize;
    size_t m_RequestedSize;
    MemoryLabel m_OverflowLabel;
    char* m_Top = nullptr;
};
