#include "Runtime/Core/Allocator/BaseAllocator.h"

namespace
{
// Constant-initialised: allocators are built from the first allocation of the process on.
std::atomic<int> s_NextAllocatorIdentifier{1};
} // namespace

Allocator::Allocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed))
{
}

bool Allocator::DeallocateIfOwned(void* p)
{
    if (!Owns(p))
        return false;
    Deallocate(p);
    return true;
}
