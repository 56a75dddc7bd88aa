/*
 * Forwards every allocation call to the stack in the calling thread's thread-local slot, which
 * takes no lock here. Attaching puts a stack into that slot and into a shared list; detaching
 * removes it from both and destroys it. The mutex guards the list alone, which the statistics walk
 * to add up the stacks of all threads.
 */
#include "Runtime/Core/Allocator/PerThreadTempAllocator.h"

#include "Runtime/Core/Allocator/AllocatorForkLocks.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/TempStackAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
thread_local TempStackAllocator* t_Stack = nullptr;
std::atomic<int> s_InstanceCount{0};
} // namespace

PerThreadTempAllocator::PerThreadTempAllocator(const char* name) : Allocator(name)
{
    // The slot belongs to the file and not to an instance, so two instances would share each
    // thread's stack. The second one is still constructed; the error only reports it.
    if (s_InstanceCount.fetch_add(1) != 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

PerThreadTempAllocator::~PerThreadTempAllocator()
{
    s_InstanceCount.fetch_sub(1);
}

TempStackAllocator* PerThreadTempAllocator::GetCurrentThreadStack()
{
    return t_Stack;
}

void* PerThreadTempAllocator::Allocate(size_t size, int alignment)
{
    return t_Stack ? t_Stack->Allocate(size, alignment) : nullptr;
}

void* PerThreadTempAllocator::Reallocate(void* p, size_t size, int alignment)
{
    return t_Stack ? t_Stack->Reallocate(p, size, alignment) : nullptr;
}

void PerThreadTempAllocator::Deallocate(void* p)
{
    if (t_Stack)
        t_Stack->Deallocate(p);
}

bool PerThreadTempAllocator::DeallocateIfOwned(void* p)
{
    return t_Stack ? t_Stack->DeallocateIfOwned(p) : false;
}

bool PerThreadTempAllocator::Owns(const void* p) const
{
    return t_Stack ? t_Stack->Owns(p) : false;
}

size_t PerThreadTempAllocator::GetBlockSize(const void* p) const
{
    return t_Stack ? t_Stack->GetBlockSize(p) : 0;
}

bool PerThreadTempAllocator::IsUsableOnThisThread() const
{
    return t_Stack != nullptr;
}

// Adds up f over the listed stacks. The lock is held during the calls to f, so no listed stack can
// be destroyed meanwhile: detaching has to clear the entry under the same lock first.
template <typename F>
size_t PerThreadTempAllocator::SumOverStacks(F f) const
{
    Mutex::AutoLock lock(m_ListMutex);
    size_t total = 0;
    for (const TempStackAllocator* stack : m_Stacks)
        if (stack)
            total += f(*stack);
    return total;
}

size_t PerThreadTempAllocator::GetUsedBytes() const
{
    return SumOverStacks([](const TempStackAllocator& s) { return s.GetUsedBytes(); });
}

size_t PerThreadTempAllocator::GetReservedBytes() const
{
    return SumOverStacks([](const TempStackAllocator& s) { return s.GetReservedBytes(); });
}

size_t PerThreadTempAllocator::GetOverheadBytes() const
{
    return SumOverStacks([](const TempStackAllocator& s) { return s.GetOverheadBytes(); });
}

// Takes ownership of the stack. It must be a TempStackAllocator, since the cast is unchecked, in
// memory allocated under kMemManager, because detaching frees it with that label.
void PerThreadTempAllocator::AttachToCurrentThread(Allocator* stack)
{
    // A second attach on the same thread replaces the first stack instead of leaking it.
    if (t_Stack)
        DetachFromCurrentThread();
    t_Stack = static_cast<TempStackAllocator*>(stack);
    Mutex::AutoLock lock(m_ListMutex);
    // Detached stacks leave null gaps, and the first gap is reused. If all 128 entries are taken,
    // the stack still serves its thread but is missing from the statistics.
    for (TempStackAllocator*& entry : m_Stacks)
        if (entry == nullptr)
        {
            entry = t_Stack;
            break;
        }
}

void PerThreadTempAllocator::DetachFromCurrentThread()
{
    TempStackAllocator* stack = t_Stack;
    if (stack == nullptr)
        return;
    t_Stack = nullptr;
    {
        Mutex::AutoLock lock(m_ListMutex);
        for (TempStackAllocator*& entry : m_Stacks)
            if (entry == stack)
                entry = nullptr;
    }
    // Destructor and free are separate steps because the stack was built in memory allocated
    // beforehand. Both must follow the unlisting above, or another thread's statistics could read
    // a dead stack.
    stack->~TempStackAllocator();
    NIMBO_FREE(kMemManager, stack);
}

void PerThreadTempAllocator::PerFrameUpkeep(bool)
{
    if (t_Stack)
        t_Stack->PerFrameUpkeep(false);
}

void PerThreadTempAllocator::TakeForkLocks(AllocatorForkLocks& locks)
{
    locks.Take(m_ListMutex);
}
