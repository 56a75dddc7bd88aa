/*
 * Hands out memory by moving one cursor through a singly linked chain of blocks, each a single
 * memory-manager allocation with its header in front. Allocate takes from the last block and opens
 * another when the request does not fit, unless the allocator is bounded, in which case it fails.
 * Contains and the size queries walk the chain from the first block. Release frees the chain,
 * after which pointers handed out earlier are dead.
 */
#include "Runtime/Animation/ClipBlockAllocator.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>

namespace
{
char* AlignClipCursor(char* p, size_t alignment)
{
    if (alignment <= 1)
        return p;
    // Rounds up by adding alignment - 1 and masking, so alignment must be a power of two: 100 at
    // 16 becomes 115, masked to 112.
    const uintptr_t value = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<char*>((value + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1));
}
} // namespace

ClipBlockAllocator::Block* ClipBlockAllocator::NewBlock(size_t usableSize)
{
    const size_t rounded = (usableSize + 15) & ~static_cast<size_t>(15);
    char* memory = static_cast<char*>(AllocateWithLabel(kHeaderSize + rounded, kMemAnimation, 16, __FILE__, __LINE__));
    Block* block = reinterpret_cast<Block*>(memory);
    block->next = nullptr;
    block->first = memory + kHeaderSize;
    // The memory is rounded up to 16 but the exact request is recorded, so a block reserved with
    // 100 takes 112 and still offers only 100.
    block->usableSize = usableSize;
    if (m_FirstBlock == nullptr)
        m_FirstBlock = block;
    else
        m_CurrentBlock->next = block;
    m_CurrentBlock = block;
    m_Cursor = block->first;
    return block;
}

void* ClipBlockAllocator::Allocate(size_t size, size_t alignment)
{
    // Alignments above 16 may need slack in a fresh block.
    const size_t slack = alignment > 16 ? alignment : 0;
    if (m_FirstBlock == nullptr)
    {
        if (m_Bounded)
        {
            Fail("the stored size is smaller than its records");
            return nullptr;
        }
        NewBlock(std::max(size + slack, m_MinimumBlockSize));
    }
    char* p = AlignClipCursor(m_Cursor, alignment);
    const char* end = m_CurrentBlock->first + m_CurrentBlock->usableSize;
    // Aligning can carry p past the end, so that is tested first; a negative end - p would turn
    // into a huge size_t.
    if (p > end || size > static_cast<size_t>(end - p))
    {
        if (m_Bounded)
        {
            Fail("the stored size is smaller than its records");
            return nullptr;
        }
        NewBlock(std::max(size + slack, m_MinimumBlockSize));
        p = AlignClipCursor(m_Cursor, alignment);
    }
    m_Cursor = p + size;
    return p;
}

void ClipBlockAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    NewBlock(m_FirstBlock == nullptr ? size : std::max(size, m_MinimumBlockSize));
}

void ClipBlockAllocator::Release()
{
    for (Block* block = m_FirstBlock; block != nullptr;)
    {
        // The link lives in the memory about to be freed, so it is read first.
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    m_FirstBlock = nullptr;
    m_CurrentBlock = nullptr;
    m_Cursor = nullptr;
}

bool ClipBlockAllocator::Contains(const void* p, size_t size, size_t* blockIndex) const
{
    const char* address = static_cast<const char*>(p);
    size_t index = 0;
    for (const Block* block = m_FirstBlock; block != nullptr; block = block->next, ++index)
    {
        const char* end = block->first + block->usableSize;
        if (address >= block->first && address <= end && size <= static_cast<size_t>(end - address))
        {
            if (blockIndex != nullptr)
                *blockIndex = index;
            return true;
        }
    }
    return false;
}

size_t ClipBlockAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_FirstBlock; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t ClipBlockAllocator::GetBlockUsableSize(size_t index) const
{
    const Block* block = m_FirstBlock;
    for (size_t i = 0; block != nullptr && i < index; ++i)
        block = block->next;
    return block != nullptr ? block->usableSize : 0;
}

size_t ClipBlockAllocator::GetUsedSize() const
{
    size_t used = 0;
    // A block before the current one counts whole, with the tail left over when the next block
    // opened: 60 used of 100 and then 8 in a second block give 108.
    for (const Block* block = m_FirstBlock; block != nullptr && block != m_CurrentBlock; block = block->next)
        used += block->usableSize;
    if (m_CurrentBlock != nullptr)
        used += static_cast<size_t>(m_Cursor - m_CurrentBlock->first);
    return used;
}
