/*
 * Turns a list of array sizes into offsets within one block, then allocates that block and writes
 * the pointers. AddArray passes each request to PlanArray and makes the first refusal final;
 * Commit runs last, since it needs the total size and the largest alignment of the whole plan.
 */
#include "Runtime/Core/Allocator/ArrayBlockPlanner.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

int ArrayBlockPlanner::AddArray(uintptr_t pointerLocation, int parentIndex, size_t elementSize, size_t count,
                                size_t alignment)
{
    // One error a plan: the arrays after a refused one are refused quietly.
    if (m_Failed)
        return -1;
    const int index = PlanArray(pointerLocation, parentIndex, elementSize, count, alignment);
    if (index < 0)
        m_Failed = true;
    return index;
}

int ArrayBlockPlanner::PlanArray(uintptr_t pointerLocation, int parentIndex, size_t elementSize, size_t count,
                                 size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        ErrorString("ArrayBlockPlanner: alignment must be a power of two");
        return -1;
    }
    if (parentIndex < -1 || parentIndex >= m_ArrayCount || m_ArrayCount == kMaxArrays)
    {
        ErrorString("ArrayBlockPlanner: a parent must be planned before its children");
        return -1;
    }
    // A 16-byte parent accepts a pointer field at offset 8 at the latest when pointers take 8
    // bytes.
    if (parentIndex >= 0 && pointerLocation + sizeof(void*) > m_Arrays[parentIndex].byteSize)
    {
        ErrorString("ArrayBlockPlanner: the pointer field lies outside its parent array");
        return -1;
    }
    // After 10 planned bytes, an array aligned to 8 starts at 16.
    const size_t offset = AlignSize(m_TotalSize, alignment);
    // Dividing by count avoids forming a product that could wrap.
    if (count != 0 && elementSize > (0xFFFFFFFFu - offset) / count)
    {
        ErrorString("ArrayBlockPlanner: planned block exceeds 4 GB");
        return -1;
    }
    m_TotalSize = offset + elementSize * count;
    // Alignments are powers of two, so a block aligned to the largest one aligns every offset in
    // it.
    if (alignment > m_LargestAlignment)
        m_LargestAlignment = alignment;
    m_Arrays[m_ArrayCount] = {parentIndex, offset, elementSize * count, pointerLocation};
    return m_ArrayCount++;
}

void* ArrayBlockPlanner::Commit(MemoryLabel label)
{
    if (m_Failed)
        return nullptr;
    char* block =
        static_cast<char*>(NIMBO_MALLOC_ALIGNED(label, m_TotalSize, static_cast<int>(m_LargestAlignment)));
    if (block == nullptr)
        return nullptr;
    for (int i = 0; i < m_ArrayCount; ++i)
    {
        const PlannedArray& array = m_Arrays[i];
        // A child's pointer is found from its parent's offset in the block, not by reading the
        // parent's pointer. Only one field is written per planned array; for a later parent
        // element, pointerLocation must include that element's offset.
        void** location = array.parentIndex < 0
                              ? reinterpret_cast<void**>(array.pointerLocation)
                              : reinterpret_cast<void**>(block + m_Arrays[array.parentIndex].offset +
                                                         array.pointerLocation);
        *location = block + array.offset;
    }
    return block;
}
