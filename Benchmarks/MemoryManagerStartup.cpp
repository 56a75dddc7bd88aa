// Linked into every benchmark executable of ours: before main, on the main thread, the memory
// manager starts as the player's start-up starts it (the main thread's id, then the main thread
// with a 1 MB temporary stack), so our timed code allocates from the allocators the player gives
// each label rather than from the locked heap that serves requests before start-up. A benchmark
// that later runs the runtime's own start-up finds the manager up and does not start it again.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <cstddef>

namespace
{
constexpr size_t kMainThreadTempStackSize = 1024 * 1024;

[[maybe_unused]] const bool s_MemoryManagerStarted = [] {
    SetMainThreadID(GetCurrentThreadID());
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeCurrentThread(kMainThreadTempStackSize);
    return true;
}();
} // namespace
