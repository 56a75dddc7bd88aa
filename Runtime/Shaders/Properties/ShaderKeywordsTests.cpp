#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
class Keywords : public ::testing::Test
{
protected:
    void SetUp() override { ExecutePendingRuntimeStaticInitializers(); }
    ShaderKeywordMap m_Map;
};

ShaderKeywordSet SetOf(std::initializer_list<int> indices)
{
    ShaderKeywordSet set;
    for (int i : indices)
        set.Enable(i);
    return set;
}
} // namespace

TEST_F(Keywords, BuiltinNamesHoldTheFirstIndicesAndNewNamesFollowCaseSensitively)
{
    EXPECT_EQ(m_Map.Create("SPOT"), 0);
    EXPECT_EQ(m_Map.Create("STEREO_INSTANCING_ON"), 27);
    EXPECT_EQ(m_Map.Create("_MY_KEYWORD"), 28);
    EXPECT_EQ(m_Map.Create("_my_keyword"), 29);
    EXPECT_EQ(m_Map.Create("_MY_KEYWORD"), 28);
    EXPECT_STREQ(m_Map.GetName(29), "_my_keyword");
    EXPECT_STREQ(m_Map.GetName(200), "");

    // The process-wide map is the shader subsystem's start-up's.
    ASSERT_NE(GetShaderKeywordMap(), nullptr);
    EXPECT_EQ(GetShaderKeywordMap()->Create("FOG_EXP2"), 17);
}

TEST_F(Keywords, KeywordStringsSplitOnSpacesOnly)
{
    struct Case
    {
        std::string text;
        ShaderKeywordSet expected;
    };
    const int ab = m_Map.Create("A\tB");
    for (const Case& c : {Case{"  FOG_LINEAR   SHADOWS_SOFT ", SetOf({8, 15})}, Case{"", SetOf({})},
                          Case{"A\tB", SetOf({ab})}, Case{" ", SetOf({})}, Case{"SPOT", SetOf({0})}})
    {
        ShaderKeywordSet set = SetOf({1, 2, 255});
        ParseKeywordString(c.text.c_str(), set, m_Map);
        EXPECT_EQ(set, c.expected) << "'" << c.text << "'";
    }

    // A text of 3000 bytes takes the heap path and parses like a short one; so does a token that
    // long.
    std::string longText = "SPOT";
    while (longText.size() < 3000)
        longText += " DIRECTIONAL";
    ShaderKeywordSet set;
    ParseKeywordString(longText.c_str(), set, m_Map);
    EXPECT_EQ(set, SetOf({0, 1}));
    const std::string longToken(2500, 'K');
    ParseKeywordString((longToken + " POINT").c_str(), set, m_Map);
    EXPECT_EQ(set, SetOf({m_Map.Create(longToken.c_str()), 3}));
}

TEST_F(Keywords, SetsPrintAsSortedNamesJoinedBySpaces)
{
    EXPECT_EQ(KeywordSetToString(SetOf({0, 16, 11}), m_Map), "FOG_EXP LIGHTMAP_ON SPOT");
    EXPECT_EQ(KeywordSetToString(SetOf({}), m_Map), "");
    std::vector<core::string> names;
    KeywordSetToNames(SetOf({27, 5}), names, m_Map);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "SHADOWS_DEPTH");
    EXPECT_EQ(KeywordNamesToString({"b", "B", "a"}), "B a b");

    ShaderKeywordSet set = SetOf({3, 40, 255});
    EXPECT_TRUE(set.IsEnabled(40));
    set.Disable(40);
    EXPECT_FALSE(set.IsEnabled(40));
    EXPECT_TRUE(set.IsEnabled(255));
    EXPECT_EQ(set.m_Bits[7], 0x80000000u);
    set.Reset();
    EXPECT_TRUE(set.IsEmpty());
}

TEST_F(Keywords, BeyondTheLimitANewNameIsReportedOnceAndSetsNoBit)
{
    std::vector<std::string> added;
    for (int i = m_Map.GetKeywordCount(); i < kMaxShaderKeywords; ++i)
    {
        added.push_back("KW_" + std::to_string(1000 + i));
        ASSERT_EQ(m_Map.Create(added.back().c_str()), i);
    }
    ASSERT_EQ(m_Map.GetKeywordCount(), 256);

    std::vector<std::string> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(m_Map.GetName(i));
    std::sort(all.begin(), all.end());
    std::string expected =
        "Maximum number (256) of shader keywords exceeded, keyword TOO_MANY will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:";
    for (const std::string& name : all)
        expected += " " + name;

    ClearLoggedOnceMessages();
    LogCapture capture;
    EXPECT_EQ(m_Map.Create("TOO_MANY"), 255);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    EXPECT_EQ(capture.Entries()[0].text, expected);
    EXPECT_EQ(m_Map.Create("TOO_MANY"), 255);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(m_Map.GetKeywordCount(), 256);

    // The overflowed name does not alias the real keyword 255; the real one still parses.
    EXPECT_EQ(m_Map.CreateOrReportOverflow("TOO_MANY"), -1);
    ShaderKeywordSet set;
    ParseKeywordString(("SPOT TOO_MANY " + added.back()).c_str(), set, m_Map);
    EXPECT_EQ(set, SetOf({0, 255}));
    ParseKeywordString("TOO_MANY", set, m_Map);
    EXPECT_TRUE(set.IsEmpty());
}

TEST_F(Keywords, ThreadsRegisteringTheSameNamesAgreeOnEachIndex)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 100;
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int k = 0; k < kNames; ++k)
                {
                    const int i = t % 2 ? kNames - 1 - k : k;
                    seen[t][i] = m_Map.Create(("THREADED_" + std::to_string(i)).c_str());
                }
            });
    for (std::thread& t : threads)
        t.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(m_Map.GetKeywordCount(), kBuiltinShaderKeywordCount + kNames);
}
