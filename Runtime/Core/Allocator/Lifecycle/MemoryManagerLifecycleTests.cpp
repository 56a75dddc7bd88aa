#include "Runtime/Core/Allocator/MemoryManager.h"
#include <gtest/gtest.h>
TEST(MemoryManagerLifecycle, Placeholder) {}
