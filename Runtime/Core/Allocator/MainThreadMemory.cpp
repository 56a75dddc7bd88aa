/*
 * Records the calling thread's id before the manager starts, and does so even when the manager is
 * already up.
 */
#include "Runtime/Core/Allocator/MainThreadMemory.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"

void InitializeMainThreadMemory()
{
    SetMainThreadID(GetCurrentThreadID());
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsInitialized())
        manager.InitializeCurrentThread(kMainThreadTempAllocatorSize);
}
