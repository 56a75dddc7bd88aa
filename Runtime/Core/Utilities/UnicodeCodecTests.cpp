/*
 * Holds the codec to exact outputs. Two tables run each input through every rule of one direction,
 * by way of helpers that turn a failed conversion into the text "fail". Two further tests check
 * that a failure rolls the output back, and that scalar values survive the trip from UTF-8 to
 * UTF-16 and back.
 */
#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <gtest/gtest.h>

#include <string>

using unicode::Utf16Unpaired;
using unicode::Utf8Malformed;

namespace
{
// The UTF-16 result, or "fail" as one unit string when the rule failed the conversion.
std::u16string ToUtf16(const std::string& text, Utf8Malformed rule)
{
    std::u16string out;
    return unicode::Utf8ToUtf16(text.data(), text.size(), out, rule) ? out : u"fail";
}

std::string ToUtf8(const std::u16string& units, Utf16Unpaired rule)
{
    std::string out;
    return unicode::Utf16ToUtf8(units.data(), units.size(), out, rule) ? out : "fail";
}

// Works as a marker because no row of the tables decodes to this text.
const std::u16string kFail = u"fail";
const std::u16string R = u"\uFFFD";
} // namespace

TEST(UnicodeCodec, Utf8ReadUnderEachRule)
{
    struct Case
    {
        const char* label;
        std::string text;
        std::u16string fail, eachByte, sequence, lenient;
    };
    // The last four columns follow the order Fail, ReplaceEachByte, ReplaceSequence, Lenient. E0
    // 80 AF decodes to 0x2F, below the three-byte minimum 0x800: ReplaceEachByte moves on one byte
    // at a time and writes three U+FFFD, while ReplaceSequence skips 1 + 2 bytes and writes one.
    // C0 and F5 start no sequence, so there ReplaceSequence also replaces each trailing byte.
    // Lenient accepts the cut-off E2 82 but not E0 9F, as 9F is below A0. "a\x80" and "b" are
    // separate literals because b would otherwise be read as another hex digit.
    const Case cases[] = {
        {"ascii and pairs", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600",
         u"a\u00E9\u20AC\U0001F600", u"a\u00E9\u20AC\U0001F600", u"a\u00E9\u20AC\U0001F600"},
        {"the replacement character itself", "\xEF\xBF\xBD", R, R, R, R},
        {"overlong two bytes", "\xC0\xAFz", kFail, R + R + u"z", R + R + u"z", kFail},
        {"overlong three bytes", "\xE0\x80\xAFz", kFail, R + R + R + u"z", R + u"z", kFail},
        {"overlong four bytes", "\xF0\x80\x80\xAF", kFail, R + R + R + R, R, kFail},
        {"encoded surrogate", "\xED\xA0\x80!", kFail, R + R + R + u"!", R + u"!", R + u"!"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kFail, R + R + R + R, R, R},
        {"lead F5", "\xF5\x80\x80\x80", kFail, R + R + R + R, R + R + R + R, R},
        {"stray continuation",
         "a\x80"
         "b",
         kFail, u"a" + R + u"b", u"a" + R + u"b", kFail},
        {"bad continuation", "\xE2\x82z", kFail, R + R + u"z", R + u"z", kFail},
        {"cut off at the end", "ab\xE2\x82", kFail, u"ab" + R + R, u"ab" + R, u"ab"},
        {"cut off after an overlong start", "ab\xE0\x9F", kFail, u"ab" + R + R, u"ab" + R, kFail},
        {"lead FF", "\xFF", kFail, R, R, kFail},
        {"empty", "", u"", u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToUtf16(c.text, Utf8Malformed::Fail), c.fail) << c.label;
        EXPECT_EQ(ToUtf16(c.text, Utf8Malformed::ReplaceEachByte), c.eachByte) << c.label;
        EXPECT_EQ(ToUtf16(c.text, Utf8Malformed::ReplaceSequence), c.sequence) << c.label;
        EXPECT_EQ(ToUtf16(c.text, Utf8Malformed::Lenient), c.lenient) << c.label;
    }
}

TEST(UnicodeCodec, Utf16ReadUnderEachRule)
{
    struct Case
    {
        const char* label;
        std::u16string units;
        std::string fail, replace, encode;
    };
    // The last three columns follow the order Fail, Replace, Encode. In D800 D800 DC00 the first
    // unit is unpaired because a high surrogate follows it; the other two still combine to
    // U+10000, which is F0 90 80 80.
    const Case cases[] = {
        {"pair", u"a\U0001F600", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
        {"the replacement character itself", u"\uFFFD", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"lone high at the end", std::u16string(u"a") + char16_t(0xD83D), "fail", "a\xEF\xBF\xBD",
         "a\xED\xA0\xBD"},
        {"lone low", std::u16string(1, char16_t(0xDE00)) + u"b", "fail",
         "\xEF\xBF\xBD"
         "b",
         "\xED\xB8\x80"
         "b"},
        {"high then high", std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}, "fail",
         "\xEF\xBF\xBD\xF0\x90\x80\x80", "\xED\xA0\x80\xF0\x90\x80\x80"},
        {"reversed pair", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "fail",
         "\xEF\xBF\xBD\xEF\xBF\xBD", "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToUtf8(c.units, Utf16Unpaired::Fail), c.fail) << c.label;
        EXPECT_EQ(ToUtf8(c.units, Utf16Unpaired::Replace), c.replace) << c.label;
        EXPECT_EQ(ToUtf8(c.units, Utf16Unpaired::Encode), c.encode) << c.label;
    }
}

TEST(UnicodeCodec, FailedConversionKeepsWhatTheOutputHeld)
{
    std::u16string wide = u"kept";
    // The letters "ok" are already appended when C0 fails, so this exercises the cut back to the
    // earlier length.
    EXPECT_FALSE(unicode::Utf8ToUtf16("ok\xC0\xAF", 4, wide, Utf8Malformed::Fail));
    EXPECT_EQ(wide, u"kept");
    std::string narrow = "kept";
    const char16_t lone[] = {u'x', char16_t(0xDC00)};
    EXPECT_FALSE(unicode::Utf16ToUtf8(lone, 2, narrow, Utf16Unpaired::Fail));
    EXPECT_EQ(narrow, "kept");
    // A count of 1 stops before the lone surrogate, and success appends to the held text.
    EXPECT_TRUE(unicode::Utf16ToUtf8(lone, 1, narrow, Utf16Unpaired::Fail));
    EXPECT_EQ(narrow, "keptx");
}

TEST(UnicodeCodec, EveryScalarValueRoundTrips)
{
    // Covers each one- and two-byte value, then every seventh to keep the run short; the last one
    // tried is U+10FFFE.
    for (uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x800 ? 1 : 7))
    {
        // AppendUtf8 would encode a surrogate as it stands, and the Fail rule would then reject
        // those bytes.
        if (unicode::IsSurrogate(cp))
            continue;
        std::string utf8;
        unicode::AppendUtf8(cp, utf8);
        std::u16string utf16;
        ASSERT_TRUE(unicode::Utf8ToUtf16(utf8.data(), utf8.size(), utf16, Utf8Malformed::Fail)) << cp;
        std::string back;
        ASSERT_TRUE(unicode::Utf16ToUtf8(utf16.data(), utf16.size(), back, Utf16Unpaired::Fail)) << cp;
        ASSERT_EQ(back, utf8) << cp;
    }
}
