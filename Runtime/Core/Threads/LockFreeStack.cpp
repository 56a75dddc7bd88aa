/*
 * Places a stack in its own kMemThread block, giving null when allocation fails; destroying
 * accepts null and never touches nodes still linked, which stay their owner's business.
 */
#include "Runtime/Core/Threads/LockFreeStack.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <new>

LockFreeStack* CreateLockFreeStack()
{
    void* memory = AllocateWithLabelAndOptions(sizeof(LockFreeStack), alignof(LockFreeStack), kMemThread,
                                               kAllocateOptionMayFail, __FILE__, __LINE__);
    return memory ? new (memory) LockFreeStack() : nullptr;
}

void DestroyLockFreeStack(LockFreeStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~LockFreeStack();
    NIMBO_FREE(kMemThread, stack);
}
