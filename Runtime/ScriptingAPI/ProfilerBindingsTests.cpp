/*
 * Checks SaturateMemoryTotal on both sides of the 32-bit limit: byte counts up to 0xFFFFFFFF come
 * back unchanged, and larger ones come back as 0xFFFFFFFF.
 */
#include "Runtime/ScriptingAPI/ProfilerBindings.h"

#include <gtest/gtest.h>

TEST(ProfilerBindings, MemoryTotalsSaturateAtTheLargestUintInsteadOfWrapping)
{
    const struct
    {
        uint64_t bytes;
        uint32_t answered;
    } cases[] = {
        {0, 0},
        {1048576, 1048576},
        {0xFFFFFFFFull, 0xFFFFFFFFu},
        {0x100000000ull, 0xFFFFFFFFu},       // 4 GiB would wrap to 0
        {0x140000000ull, 0xFFFFFFFFu},       // 5 GiB would wrap to 1 GiB
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturateMemoryTotal(static_cast<size_t>(c.bytes)), c.answered) << c.bytes;
}
