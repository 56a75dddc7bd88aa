#include "Runtime/Core/Utilities/VersionUtilities.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(ParseVersion, ReadsEveryFieldThatIsGiven)
{
    struct Case
    {
        const char* text;
        EngineVersion expected;
    } cases[] = {
        {"2.1.3b4", {2, 1, 3, kBetaRelease, 4}},
        {"2.1", {2, 1, 0, kFinalRelease, 0}},
        {"7", {7, 0, 0, kFinalRelease, 0}},
        {"5.5.0f3", {5, 5, 0, kFinalRelease, 3}},
        {"10.20.30A1", {10, 20, 30, kAlphaRelease, 1}},
        {"1.0.0p12", {1, 0, 0, kPatchRelease, 12}},
        {"1.2.3X9", {1, 2, 3, kExperimentalRelease, 0}}, // parsing stops after x
        {"1.2.3f", {1, 2, 3, kFinalRelease, 0}},
        {"", {0, 0, 0, kFinalRelease, 0}},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(ParseVersion(c.text), c.expected) << c.text;
        EXPECT_EQ(log.Count(), 0u) << c.text;
    }
    EXPECT_EQ(GetCurrentEngineVersion(), (EngineVersion{5, 5, 0, kFinalRelease, 3}));
}

TEST(ParseVersion, AnUnreadableFieldIsLoggedAndEndsParsing)
{
    struct Case
    {
        const char* text;
        EngineVersion expected;
        const char* message;
    } cases[] = {
        {"7x", {7, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got x"},
        {"x",
         {0, 0, 0, 0, 0},
         "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
        {"1..2",
         {1, 0, 0, 0, 0},
         "Invalid version provided - number digit(0 - 9) or end of string expected, got ."},
        {"1.2.3c4",
         {1, 2, 3, 0, 0},
         "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got c"},
        {"1.2.3.4",
         {1, 2, 3, 0, 0},
         "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got ."},
        {"1.2.3b4z", {1, 2, 3, kBetaRelease, 4}, nullptr}, // trailing text after the last field is not read
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(ParseVersion(c.text), c.expected) << c.text;
        if (c.message == nullptr)
        {
            EXPECT_EQ(log.Count(), 0u) << c.text;
            continue;
        }
        ASSERT_EQ(log.Count(), 1u) << c.text;
        EXPECT_EQ(log.Entries()[0].text, c.message);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    }
}

TEST(EngineVersionOrder, ComparesNumbersFieldByFieldWithTheLetterBeforeItsNumber)
{
    const char* ascending[] = {"1.2.3a9", "1.2.3b1", "1.2.3f1", "1.2.3p0", "1.2.9", "1.2.10", "1.10", "2"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i)
    {
        const EngineVersion lower = ParseVersion(ascending[i]);
        const EngineVersion higher = ParseVersion(ascending[i + 1]);
        EXPECT_TRUE(lower < higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_FALSE(higher < lower) << ascending[i + 1] << " < " << ascending[i];
    }
    const EngineVersion same = ParseVersion("1.2.3f1");
    EXPECT_FALSE(same < ParseVersion("1.2.3f1"));
    EXPECT_FALSE(ParseVersion("1.2.3f1") < same);

    // Differences are taken as wrapping 32-bit values.
    const EngineVersion small{-2147483647 - 1, 0, 0, 0, 0};
    const EngineVersion large{1, 0, 0, 0, 0};
    EXPECT_TRUE(large < small);
}
} // namespace
