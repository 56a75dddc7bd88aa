#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The listed helpers come from the one copy every test executable links: a failed comparison still
// prints its values as GoogleTest would in the unit itself.
TEST(AssertionInstances, FailedComparisonsPrintTheirValues)
{
    int one = 1;
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(one, 2),
                            "Expected equality of these values:\n  one\n    Which is: 1\n  2");
    size_t three = 3;
    EXPECT_NONFATAL_FAILURE(EXPECT_LT(three, 2u), "Expected: (three) < (2u), actual: 3 vs 2");
    std::vector<int> pair{1, 2};
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(pair, std::vector<int>{1}), "Which is: { 1, 2 }");
    std::string text = "a\"b";
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(text, std::string("b")), "Which is: \"a\\\"b\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_FLOAT_EQ(0.5f, 0.25f), "Which is: 0.25");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(false) << std::string("the reason"), "the reason");
}
