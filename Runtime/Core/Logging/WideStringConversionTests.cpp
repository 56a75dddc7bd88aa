/*
 * Checks both directions of the conversion with tables of byte sequences and UTF-16 units:
 * decoding must refuse malformed input as a whole, while encoding must replace what it cannot pair
 * and carry on.
 */
#include "Runtime/Core/Logging/WideStringConversion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(WideStringConversion, PathSeparatorsBecomeBackslashes)
{
    EXPECT_EQ(ConvertUTF8PathToWide("a/b/c.dll"), u"a\\b\\c.dll");
    EXPECT_EQ(ConvertUTF8PathToWide(""), u"");
}

// The bytes F0 9F 98 80 are U+1F600: less 0x10000 that is 0xF600, whose upper ten bits give D83D
// and lower ten DE00. In the truncated case the valid "a" is lost too, as no partial result is
// returned.
TEST(WideStringConversion, DecodesEveryLengthAndRejectsMalformedInput)
{
    struct Case
    {
        const char* utf8;
        std::u16string expected;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", std::u16string(1, char16_t(0x00E9))},
        {"\xE2\x82\xAC", std::u16string(1, char16_t(0x20AC))},
        {"\xF0\x9F\x98\x80", std::u16string({char16_t(0xD83D), char16_t(0xDE00)})},
        {"a\xC3", u""},             // truncated tail
        {"\xC0\xAF", u""},          // overlong '/'
        {"\xED\xA0\x80", u""},      // surrogate code point
        {"\xF4\x90\x80\x80", u""},  // past U+10FFFF
        {"\x80", u""},              // stray continuation
        {"\xC3\x28", u""},          // bad continuation
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertUTF8ToWide(c.utf8, std::strlen(c.utf8)), c.expected) << c.utf8;
    // A null pointer counts as empty even with a length given.
    EXPECT_EQ(ConvertUTF8ToWide(nullptr, 4), u"");
}
TEST(WideStringConversion, WideToUTF8CombinesPairsAndReplacesLoneSurrogates)
{
    struct Case
    {
        std::u16string wide;
        std::string expected;
    } cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {std::u16string({char16_t(0x00E9), char16_t(0x20AC)}), "\xC3\xA9\xE2\x82\xAC"},
        {std::u16string({char16_t(0xD83D), char16_t(0xDE00)}), "\xF0\x9F\x98\x80"},
        {std::u16string({char16_t(0xD83D), u'x'}), "\xEF\xBF\xBDx"},      // high without its low
        {std::u16string({u'x', char16_t(0xDE00)}), "x\xEF\xBF\xBD"},      // low alone
        {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},            // high cut off at the end
    };
    for (const Case& c : cases)
    {
        // The leading ">" proves that the function appends and does not overwrite.
        std::string out = ">";
        AppendWideAsUTF8(c.wide.data(), c.wide.size(), out);
        EXPECT_EQ(out, ">" + c.expected);
        // The script runtime hands 16-bit units rather than char16_t.
        std::string fromUnits;
        AppendWideAsUTF8(reinterpret_cast<const uint16_t*>(c.wide.data()), c.wide.size(), fromUnits);
        EXPECT_EQ(fromUnits, c.expected);
    }
    // Null units with a count of 3 must neither be read nor change the string.
    std::string untouched = "kept";
    AppendWideAsUTF8(static_cast<const char16_t*>(nullptr), 3, untouched);
    EXPECT_EQ(untouched, "kept");
}
} // namespace
