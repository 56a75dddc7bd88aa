// The Core test process starts the memory manager as the runtime does, before any test runs.
// Tests that need the manager uninitialised or shut down live in CoreLifecycleTests.
#include "Runtime/Core/Allocator/MainThreadMemory.h"

#include <gtest/gtest.h>

namespace
{
class MemoryManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { InitializeMainThreadMemory(); }
};

[[maybe_unused]] ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new MemoryManagerEnvironment);
} // namespace
