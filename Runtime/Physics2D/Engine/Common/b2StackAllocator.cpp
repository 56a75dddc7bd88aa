/*
 * Hands out scratch memory by advancing an index through an inline buffer and turns to b2Alloc for
 * a request that does not fit. Each entry records its size and source, so Free can undo the last
 * Allocate from the pointer alone.
 */
#include "Runtime/Physics2D/Engine/Common/b2StackAllocator.h"

#include "Runtime/Physics2D/Engine/Common/b2Math.h"

#include <cassert>

b2StackAllocator::b2StackAllocator()
{
    m_index = 0;
    m_allocation = 0;
    m_maxAllocation = 0;
    m_entryCount = 0;
}

b2StackAllocator::~b2StackAllocator()
{
    assert(m_index == 0 && m_entryCount == 0);
}

void* b2StackAllocator::Allocate(int32 size)
{
    assert(m_entryCount < b2_maxStackEntries);

    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    // With 100000 of 102400 bytes used, 2400 still fits and 2401 spills. A spill leaves m_index
    // alone.
    if (m_index + size > b2_stackSize)
    {
        entry->data = static_cast<char*>(b2Alloc(size));
        entry->usedMalloc = true;
    }
    else
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        m_index += size;
    }

    m_allocation += size;
    m_maxAllocation = b2Max(m_maxAllocation, m_allocation);
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    assert(m_entryCount > 0);
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    assert(p == entry->data);
    (void)p;
    if (entry->usedMalloc)
        b2Free(p);
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
}
