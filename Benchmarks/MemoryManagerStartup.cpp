// Linked into every benchmark executable of ours: before main, on the main thread, the memory
// manager starts as the player's start-up starts it, so our timed code allocates from the
// allocators the player gives each label rather than from the locked heap that serves requests
// before start-up. A benchmark that later runs the runtime's own start-up finds the manager up
// and does not start it again.
#include "Runtime/Core/Allocator/MainThreadMemory.h"

namespace
{
[[maybe_unused]] const bool s_MemoryManagerStarted = [] {
    InitializeMainThreadMemory();
    return true;
}();
} // namespace
