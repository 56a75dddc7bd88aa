#pragma once
// LIFO scratch memory for one step (islands, solver arrays). Requests are served from a buffer
// inside the allocator while they fit and spill to b2Alloc beyond it, so the allocator never
// fails for lack of space. Frees come in exact reverse order of allocation, with at most
// b2_maxStackEntries live at once; the step and its solvers keep to both.
#include "Runtime/Physics2D/Engine/Common/b2Settings.h"

constexpr int32 b2_stackSize = 100 * 1024;
constexpr int32 b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data = nullptr;
    int32 size = 0;
    bool usedMalloc = false;
};

class b2StackAllocator
{
public:
    b2StackAllocator();
    ~b2StackAllocator();
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    void* Allocate(int32 size);
    // Releases the last allocation; p is that allocation.
    void Free(void* p);

    // Bytes of the buffer in use.
    int32 GetIndex() const { return m_index; }
    // Bytes handed out now, buffer and heap together.
    int32 GetAllocation() const { return m_allocation; }
    // The peak of GetAllocation() over the allocator's life.
    int32 GetMaxAllocation() const { return m_maxAllocation; }

private:
    alignas(16) char m_data[b2_stackSize];
    int32 m_index;

    int32 m_allocation;
    int32 m_maxAllocation;

    b2StackEntry m_entries[b2_maxStackEntries];
    int32 m_entryCount;
};
