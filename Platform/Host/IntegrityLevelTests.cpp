/*
 * Checks when the host is asked for the integrity level and when the kept answer serves instead.
 * Replacement queries count their calls in a shared counter, and the fixture forgets the kept
 * level before and after each test and removes the replacement, so no answer leaks into the next.
 */
#include "Platform/Host/IntegrityLevel.h"

#include <gtest/gtest.h>

namespace
{
int s_Queries = 0;
uint32_t s_Level = 0;

int Answer(uint32_t& level)
{
    ++s_Queries;
    level = s_Level;
    return 0;
}

class IntegrityLevel : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Queries = 0;
        ResetIntegrityLevelForTests();
    }
    void TearDown() override
    {
        host::SetIntegrityLevelQuery(nullptr);
        ResetIntegrityLevelForTests();
    }
};

TEST_F(IntegrityLevel, OnLinuxTheQueryFailsAndIsAskedAgain)
{
    // Starts at 99 to show that a failed query overwrites the caller's value with 0.
    uint32_t level = 99;
    EXPECT_EQ(GetProcessIntegrityLevel(level), ENOTSUP);
    EXPECT_EQ(level, 0u);
    host::SetIntegrityLevelQuery([](uint32_t&) {
        ++s_Queries;
        return ENOTSUP;
    });
    EXPECT_FALSE(IsLowIntegrityProcess());
    EXPECT_FALSE(IsLowIntegrityProcess());
    EXPECT_EQ(s_Queries, 2);
}

TEST_F(IntegrityLevel, AKnownLevelIsKept)
{
    host::SetIntegrityLevelQuery(&Answer);
    struct Case
    {
        uint32_t level;
        bool low;
    };
    // 4096 is 0x1000, the one level that counts as low. A level of 0 is kept like the others,
    // because only -1 means unknown.
    for (const Case c : {Case{4096, true}, Case{8192, false}, Case{0, false}, Case{12288, false}})
    {
        ResetIntegrityLevelForTests();
        s_Queries = 0;
        s_Level = c.level;
        EXPECT_EQ(IsLowIntegrityProcess(), c.low) << c.level;
        s_Level = c.low ? 8192 : 4096; // a later answer would differ: it is never asked
        EXPECT_EQ(IsLowIntegrityProcess(), c.low) << c.level;
        EXPECT_EQ(s_Queries, 1) << c.level;
    }
}
} // namespace
