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
    EXPECT_EQ(ConvertUTF8ToWide(nullptr, 4), u"");
}
} // namespace
