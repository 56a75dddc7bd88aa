/*
 * Runs every row of one table through all three power-of-two helpers.
 */
#include "Runtime/Core/Math/PowerOfTwo.h"

#include <gtest/gtest.h>

namespace
{
TEST(PowerOfTwo, Table)
{
    struct Case
    {
        uint32_t value, next, closest;
        bool power;
    };
    // 5 is 1 above 4 and 3 below 8, so 4 is closest. Above 0x80000000 the next power wraps to 0,
    // and the closest comes out 0 with it.
    const Case cases[] = {
        {0, 0, 0, true},          {1, 1, 1, true},         {2, 2, 2, true},
        {3, 4, 4, false},         {5, 8, 4, false},        {6, 8, 8, false}, // a tie goes up
        {7, 8, 8, false},         {1024, 1024, 1024, true}, {1025, 2048, 1024, false},
        {0x80000000u, 0x80000000u, 0x80000000u, true},      {0x80000001u, 0, 0, false},
        {0xFFFFFFFFu, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(NextPowerOfTwo(c.value), c.next) << c.value;
        EXPECT_EQ(ClosestPowerOfTwo(c.value), c.closest) << c.value;
        EXPECT_EQ(IsPowerOfTwo(c.value), c.power) << c.value;
    }
}
} // namespace
