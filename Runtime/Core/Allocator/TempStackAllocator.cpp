/*
 * Serves allocations from one block as a stack, with a header before each that links to the
 * previous top and holds the size. A free out of order only sets a bit in the header; the space
 * returns once everything above it is freed too. Requests that do not fit go to the allocator
 * behind m_OverflowLabel, and InBlock later tells the two kinds of pointer apart. The block is
 * resized only while the stack is empty.
 */
#include "Runtime/Core/Allocator/TempStackAllocator.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAllocator.h"

#include <cstring>

// If the block cannot be had, m_BlockSize is 0 while m_RequestedSize keeps the wish, so
// PerFrameUpkeep tries again on an empty stack.
TempStackAllocator::TempStackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name)
    : Allocator(name), m_Block(static_cast<char*>(SystemAlignedMalloc(blockSize))),
      m_BlockSize(m_Block ? blockSize : 0), m_RequestedSize(blockSize), m_OverflowLabel(overflowLabel)
{
    m_ReservedBytes = m_BlockSize;
}

TempStackAllocator::~TempStackAllocator()
{
    SystemAlignedFree(m_Block, m_BlockSize);
}

Allocator* TempStackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* TempStackAllocator::Allocate(size_t size, int alignment)
{
    const size_t align = static_cast<size_t>(alignment);
    char* candidate = AlignPointer(FreePosition(), align);
    const size_t headerArea = HeaderAreaSize(alignment);
    const size_t needed = AlignSize(headerArea + size, align);
    // Aligning can push candidate past the end, where the unsigned difference would wrap, hence
    // the first test. The size limit keeps size * 2 within 32 bits and catches sizes whose sum
    // with headerArea wrapped.
    if (candidate > m_Block + m_BlockSize ||
        static_cast<size_t>(m_Block + m_BlockSize - candidate) < needed || size > 0x7FFFFFFFu)
    {
        Allocator* overflow = OverflowAllocator();
        return overflow ? overflow->Allocate(size, static_cast<int>(AlignSize(align, 16))) : nullptr;
    }
    char* p = candidate + headerArea;
    Header* header = HeaderOf(p);
    header->previousTop = m_Top;
    // Bit 0 is the freed flag, the size sits above it: 20 bytes are stored as 40.
    header->sizeAndFreed = static_cast<uint32_t>(size * 2);
    m_Top = p;
    RegisterAllocation(size, sizeof(Header));
    return p;
}

bool TempStackAllocator::DeallocateIfOwned(void* p)
{
    if (p == nullptr)
        return true;
    if (!InBlock(p))
    {
        if (Allocator* overflow = OverflowAllocator())
            overflow->Deallocate(p);
        return true;
    }
    Header* header = HeaderOf(p);
    RegisterDeallocation(header->sizeAndFreed >> 1, sizeof(Header));
    header->sizeAndFreed |= 1;
    // With A, B, C allocated in turn, freeing B only marks it; freeing C then unwinds past both
    // and leaves A on top.
    if (p == m_Top)
        while (m_Top && (HeaderOf(m_Top)->sizeAndFreed & 1))
            m_Top = HeaderOf(m_Top)->previousTop;
    return true;
}

void* TempStackAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (!InBlock(p))
    {
        Allocator* overflow = OverflowAllocator();
        return overflow ? overflow->Reallocate(
                              p, size, static_cast<int>(AlignSize(static_cast<size_t>(alignment), 16)))
                        : nullptr;
    }
    const size_t oldSize = SizeOf(p);
    const size_t freeOffset =
        AlignSize(static_cast<size_t>(FreePosition() - m_Block), static_cast<size_t>(alignment));
    // The aligned offset may lie beyond the block's end, so it is clamped before the unsigned
    // subtraction.
    const size_t roomLeft = freeOffset > m_BlockSize ? 0 : m_BlockSize - freeOffset;
    const bool aligned = reinterpret_cast<uintptr_t>(p) % static_cast<size_t>(alignment) == 0;
    // Only the top can grow in place, but a lower element may shrink. With oldSize 100 and
    // roomLeft 28, a top element grows to 127 in place, while 128 moves.
    if ((p == m_Top || size <= oldSize) && aligned && size < oldSize + roomLeft)
    {
        Header* header = HeaderOf(p);
        header->sizeAndFreed = static_cast<uint32_t>(size * 2) | (header->sizeAndFreed & 1);
        m_UsedBytes = m_UsedBytes - oldSize + size;
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
        return p;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    // When moved lies above p in the block, this only marks p, and its space returns after moved
    // is freed.
    Deallocate(p);
    return moved;
}

bool TempStackAllocator::Owns(const void* p) const
{
    if (p != nullptr && (p == m_Top || (m_Top != nullptr && InBlock(p))))
        return true;
    Allocator* overflow = OverflowAllocator();
    return overflow && overflow->Owns(p);
}

size_t TempStackAllocator::GetBlockSize(const void* p) const
{
    if (!InBlock(p))
    {
        Allocator* overflow = OverflowAllocator();
        return overflow ? overflow->GetBlockSize(p) : 0;
    }
    return SizeOf(p);
}

void TempStackAllocator::ResizeBlock(size_t size)
{
    // Callers check IsEmpty first, since the block may move and would leave m_Top and the header
    // links dangling. On failure the old block and size stay in use.
    char* block = static_cast<char*>(SystemAlignedRealloc(m_Block, size, m_BlockSize));
    if (block == nullptr)
        return;
    m_Block = block;
    m_BlockSize = size;
    m_ReservedBytes = size;
    m_RequestedSize = size;
}

void TempStackAllocator::SetRequestedSize(size_t size)
{
    m_RequestedSize = size;
    if (IsEmpty())
        ResizeBlock(size);
}

void TempStackAllocator::PerFrameUpkeep(bool)
{
    if (m_RequestedSize != m_BlockSize && IsEmpty())
        ResizeBlock(m_RequestedSize);
}
