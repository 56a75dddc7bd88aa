#pragma once
// The main thread's memory start-up: records the calling thread as the main thread and starts
// the memory manager with that thread's 1 MB temporary stack, unless the manager is up already.
// The player's run-time start-up, the test processes and the benchmark executables all start
// through it, so each runs on the allocators a game runs on. Main thread only, before any other
// engine thread exists. Apart from MemoryManager.h, which nearly every file includes.
#include <cstddef>

inline constexpr size_t kMainThreadTempAllocatorSize = 1024 * 1024;

// A manager that is up (started earlier in the process, even with another stack size) is left
// as it is; one that was shut down stays down, as the manager never starts twice.
void InitializeMainThreadMemory();
