#pragma once
// Lays out several arrays in one labelled allocation. Arrays are planned in order; an array
// may name an earlier one as its parent, and its pointer then lives inside the parent's memory.
// Commit allocates the block and writes every planned pointer. Not thread-safe.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class ArrayBlockPlanner
{
public:
    static constexpr int kMaxArrays = 64;

    // pointerLocation: with no parent (-1), the address of the pointer variable to fill; with a
    // parent, the offset of the pointer field from the start of the parent array. Answers the
    // array's index, or -1 (with an error logged) when the plan cannot take it; once one array
    // was refused, every later one is refused without a further error.
    int AddArray(uintptr_t pointerLocation, int parentIndex, size_t elementSize, size_t count,
                 size_t alignment);
    template <typename T>
    int AddArray(T** pointer, size_t count, size_t alignment = alignof(T))
    {
        return AddArray(reinterpret_cast<uintptr_t>(pointer), -1, sizeof(T), count, alignment);
    }

    // The block (null when it could not be had; the pointers are then left untouched). A plan
    // that refused one of its arrays is incomplete: it commits nothing, so that no caller fills
    // arrays whose pointers were never set.
    void* Commit(MemoryLabel label);
    bool HasFailed() const { return m_Failed; }

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetLargestAlignment() const { return m_LargestAlignment; }
    size_t GetOffset(int index) const { return m_Arrays[index].offset; }

private:
    int PlanArray(uintptr_t pointerLocation, int parentIndex, size_t elementSize, size_t count, size_t alignment);

    struct PlannedArray
    {
        int parentIndex;
        size_t offset;
        size_t byteSize;
        uintptr_t pointerLocation;
    };

    size_t m_TotalSize = 0;
    int m_ArrayCount = 0;
    size_t m_LargestAlignment = 4;
    bool m_Failed = false;
    PlannedArray m_Arrays[kMaxArrays];
};
