#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

TEST(FormatBytes, PicksTheUnitAtEachThreshold)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {1536, "1.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},
        {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},
        {int64_t(1) << 32, "4.00 GB"},
        {-1, "Unknown"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FormatBytes(bytes), text) << bytes;
}

TEST(Format, FormatsIntoAnEngineStringAndCutsAt10239Characters)
{
    AllocationRecorder recorder;
    const core::string s = Format("%s-%d-%05.2f", "x", 42, 3.14159);
    EXPECT_EQ(s, "x-42-03.14");
    EXPECT_TRUE(recorder.Events().empty()); // short results stay inline

    const core::string long_ =
        Format("%s%s", core::string(10000, 'a').c_str(), core::string(500, 'b').c_str());
    EXPECT_EQ(long_.size(), 10239u);
    EXPECT_EQ(long_.back(), 'b');
    for (const MemoryTestEvent& e : recorder.Events())
        EXPECT_EQ(e.label, kMemString);

    EXPECT_EQ(IntToString(-7), "-7");
    EXPECT_EQ(UIntToString(4000000000u), "4000000000");
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(UInt64ToString(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(DoubleToString(0.5), "0.500000");

    char buffer[4];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%d", 12345), 5);
    EXPECT_STREQ(buffer, "123");
}

TEST(Hex, RoundTripsAndRejectsBadDigits)
{
    const uint8_t bytes[] = {0x00, 0x9A, 0xFF, 0x10};
    EXPECT_EQ(BytesToHexString(bytes, 4), "009aff10");
    uint8_t back[4];
    EXPECT_TRUE(HexToBytes("009AfF10", 4, back));
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_FALSE(HexToBytes("00g0", 2, back));
    EXPECT_FALSE(HexToBytes("0", 2, back)); // ends early: never reads past the text
    EXPECT_EQ(back[0], 0);
}

TEST(Parsing, NumbersFollowTheirOwnRules)
{
    EXPECT_EQ(StringToInt("  -42abc"), -42);
    EXPECT_EQ(StringToInt("99999999999"), INT_MAX);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), UINT64_MAX);

    int consumed = 0;
    EXPECT_FLOAT_EQ(StringToFloat("-12.25x", &consumed), -12.25f);
    EXPECT_EQ(consumed, 6);
    EXPECT_FLOAT_EQ(StringToFloat("1.5e3", &consumed), 1.5f); // no exponent
    EXPECT_EQ(consumed, 3);
    EXPECT_FLOAT_EQ(StringToFloat("+.5"), 0.5f);

    const std::pair<const char*, bool> numbers[] = {
        {"-1.5", true}, {"1,5", true}, {"+7", true},    {"12", true}, {"1.5.2", false},
        {"1-2", false}, {"-", false},  {"1.,2", false}, {"", false},  {"1a", false},
    };
    for (const auto& [text, expected] : numbers)
        EXPECT_EQ(IsNumber(text), expected) << text;
    int stop = -1;
    EXPECT_FALSE(IsNumber("1.5.2", &stop));
    EXPECT_EQ(stop, 3);
}

TEST(Comparing, OnlyAsciiLettersFold)
{
    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    EXPECT_LT(StrCmp("abc", "abd"), 0);
    EXPECT_GT(StrCmp("\xE9", "a"), 0); // unsigned bytes
    EXPECT_EQ(StrICmp("HeLLo", "hello"), 0);
    EXPECT_NE(StrICmp("[", "{"), 0);
    EXPECT_NE(StrICmp("\xC9", "\xE9"), 0);
    EXPECT_EQ(StrNICmp("ABCx", "abcy", 3), 0);
    EXPECT_NE(StrNICmp("ab", "abc", 3), 0);
    EXPECT_EQ(StrNICmp("ab", "ab", 10), 0);
    EXPECT_TRUE(StartsWith("prefix.txt", "prefix"));
    EXPECT_FALSE(StartsWith("pre", "prefix"));
    EXPECT_TRUE(StartsWithNoCase("PREfix", "prefix"));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    EXPECT_FALSE(EndsWith("txt", 3, ".txt", 4));
    EXPECT_TRUE(EndsWithNoCase("FILE.TXT", 8, ".txt", 4));
}

TEST(Editing, ReplaceTrimJoinAndConcat)
{
    core::string text = "a\r\nb\r\n";
    ReplaceAll(text, "\r\n", "\n");
    EXPECT_EQ(text, "a\nb\n");
    text = "x.y.z";
    ReplaceAll(text, ".", "/", 3); // single characters: the start position is ignored
    EXPECT_EQ(text, "x/y/z");
    text = "aaaa";
    ReplaceAll(text, "aa", "b", 1);
    EXPECT_EQ(text, "aba");
    ReplaceAll(text, "", "q");
    EXPECT_EQ(text, "aba");

    EXPECT_EQ(Trim("  \tmid dle \n", " \t\n"), "mid dle");
    EXPECT_EQ(Trim("   ", " "), "");
    EXPECT_EQ(JoinPair("a", ", ", "b"), "a, b");
    EXPECT_EQ(JoinPair("", ", ", "b"), "b");
    EXPECT_EQ(JoinPair("a", ", ", ""), "a");
    EXPECT_EQ(ConcatStrings("ab", "cd"), "abcd");
    EXPECT_EQ(Concat(core::string("ab"), "cd"), "abcd");
}

TEST(Editing, SplitStringSkipsEmptyPiecesAndKeepsTheRestAtTheLimit)
{
    struct Case
    {
        const char* text;
        int maxParts;
        std::vector<core::string> parts;
    };
    const Case cases[] = {
        {"a,,b", 0, {"a", "b"}}, {"a,,b", 2, {"a", ",b"}},       {",a,b,c", 2, {"a", "b,c"}},
        {"a,b,c", 1, {"a,b,c"}}, {"a,b,c", -3, {"a", "b", "c"}}, {",,", 0, {}},
        {"abc", 0, {"abc"}},     {"a,b,", 3, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        std::vector<core::string> out;
        SplitString(c.text, ',', out, c.maxParts);
        EXPECT_EQ(out, c.parts) << c.text << " " << c.maxParts;
    }
}

TEST(Utf16, AsciiChecksAndNarrowing)
{
    const uint16_t ascii[] = {'o', 'k'};
    const uint16_t wide[] = {'o', 0xE9, 'k'};
    EXPECT_TRUE(IsAsciiUTF16(ascii, 2));
    EXPECT_FALSE(IsAsciiUTF16(wide, 3));
    char out[4] = {};
    EXPECT_TRUE(NarrowAsciiUTF16(out, ascii, 2));
    EXPECT_STREQ(out, "ok");
    char partial[4] = {};
    EXPECT_FALSE(NarrowAsciiUTF16(partial, wide, 3));
    EXPECT_STREQ(partial, "o");
}

TEST(ToLower, LowersOnlyAsciiCapitals)
{
    EXPECT_EQ(ToLower("Textures/Hero_01"), "textures/hero_01");
    const core::string mixed("\xC4@[Z`a\x80", 7);
    EXPECT_EQ(ToLower(mixed), core::string("\xC4@[z`a\x80", 7));
    EXPECT_EQ(ToLower(""), "");
}
