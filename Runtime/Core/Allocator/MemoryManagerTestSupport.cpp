// The Core test process starts the memory manager as the runtime does: the main thread's id
// is recorded and the main thread is initialised with a 1 MB temp stack before any test runs.
// Tests that need the manager uninitialised or shut down live in CoreLifecycleTests.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/CurrentThread.h"

#include <gtest/gtest.h>

namespace
{
class MemoryManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetMainThreadID(GetCurrentThreadID());
        GetMemoryManager().InitializeCurrentThread(1024 * 1024);
    }
};

[[maybe_unused]] ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new MemoryManagerEnvironment);
} // namespace
