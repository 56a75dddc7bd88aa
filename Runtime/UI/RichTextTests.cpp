/*
 * Tests the rich-text parser through ParseRichTextTags alone, feeding it short markup strings and
 * checking the records that come out. Parse widens the characters and keeps text and records
 * together in a ParsedText, and Bytes builds expected colours. The cases cover positions and
 * lengths, colour forms, self-closing quads, number limits and markup that drops the whole list.
 */
#include "Runtime/UI/RichText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The parser's input is only a pointer and a length, so the text is held here beside the records
// whose positions refer to it.
struct ParsedText
{
    std::u16string text;
    dynamic_array<RichTextTag> tags{kMemTempAlloc};
};

// Each byte becomes one code unit without any decoding, so the input has to be ASCII. Positions in
// the literal then equal positions in the parsed text.
void Parse(const char* utf8, ParsedText& parsed)
{
    parsed.text.clear();
    for (const char* c = utf8; *c != '\0'; ++c)
        parsed.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    ParseRichTextTags(RichTextInput{reinterpret_cast<const uint16_t*>(parsed.text.data()),
                                    static_cast<int>(parsed.text.size())},
                      parsed.tags);
}

// Puts the bytes in memory order, as the parser does, so the comparison holds on any byte order.
uint32_t Bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}
} // namespace

TEST(RichText, BoldTagsGiveAnOpeningAndAClosingRecord)
{
    ParsedText parsed;
    Parse("<b>x</b>", parsed);
    ASSERT_EQ(parsed.tags.size(), 2u);
    EXPECT_EQ(parsed.tags[0].start, 0);
    EXPECT_EQ(parsed.tags[0].length, 3);
    EXPECT_EQ(parsed.tags[0].flags, 1u);
    EXPECT_EQ(parsed.tags[1].start, 4);
    EXPECT_EQ(parsed.tags[1].length, 4);
    EXPECT_EQ(parsed.tags[1].flags, 0x8001u);
}

TEST(RichText, ColourValuesAndNameCase)
{
    struct Case
    {
        const char* text;
        uint32_t color;
    };
    for (const Case& c : {Case{"<color=#FF000080>x</color>", Bytes(255, 0, 0, 128)},
                          Case{"<color=red>x</color>", Bytes(255, 0, 0, 255)},
                          Case{"<color=Red>x</color>", Bytes(255, 0, 0, 255)},
                          Case{"<color='red'>x</color>", Bytes(255, 0, 0, 255)},
                          Case{"<COLOR=red>x</COLOR>", Bytes(255, 0, 0, 255)},
                          Case{"<color=nothing>x</color>", 0xFFFFFFFFu}})
    {
        ParsedText parsed;
        Parse(c.text, parsed);
        ASSERT_EQ(parsed.tags.size(), 2u) << c.text;
        EXPECT_EQ(parsed.tags[0].color, c.color) << c.text;
        EXPECT_EQ(parsed.tags[0].flags, 4u) << c.text;
    }
}

TEST(RichText, QuadsReadTheirAttributesAndCloseThemselves)
{
    ParsedText parsed;
    Parse("<quad size=20 width=2 height=1>", parsed);
    ASSERT_EQ(parsed.tags.size(), 2u);
    const RichTextTag& quad = parsed.tags[0];
    // 40 is the quad flag 32 plus the size flag 8. Width and height set no flag.
    EXPECT_EQ(quad.flags, 40u);
    EXPECT_EQ(quad.size, 20);
    EXPECT_EQ(quad.x, 0.0f);
    EXPECT_EQ(quad.y, 0.0f);
    EXPECT_EQ(quad.width, 2.0f);
    EXPECT_EQ(quad.height, 1.0f);
    EXPECT_EQ(quad.start + quad.length, static_cast<int>(parsed.text.size()));
    EXPECT_EQ(parsed.tags[1].start, 0);
    EXPECT_EQ(parsed.tags[1].length, 0);
    EXPECT_EQ(parsed.tags[1].flags, 40u | 0x8000u);

    // An attribute name found at the tail of a word.
    Parse("<quad index=3>", parsed);
    // The same ParsedText is used again, so a count of two also shows that the earlier records
    // were cleared.
    ASSERT_EQ(parsed.tags.size(), 2u);
    EXPECT_EQ(parsed.tags[0].x, 3.0f);
}

TEST(RichText, ABoldTagWithAValueEndsAtTheEqualsSign)
{
    ParsedText parsed;
    Parse("<b=1>x</b>", parsed);
    ASSERT_EQ(parsed.tags.size(), 2u);
    // The three characters are "<b=". A bold tag reads no value, so "1>" stays outside the record.
    EXPECT_EQ(parsed.tags[0].length, 3);
}

TEST(RichText, MalformedMarkupKeepsNoTags)
{
    // The first text closes bold while italic is innermost, and the second leaves colour open.
    // "<x>" is a name in the tag table, so it counts as an opening tag that nothing closes, and
    // "</width>" closes a tag that is not open. "<u>" is not in the table, and the last two end
    // before a name is complete.
    for (const char* text : {"<b><i>x</b></i>", "<color=red>x", "a<b", "<u>x</u>", "<b>x<x></b>", "<b>x</width></b>",
                             "<", "<b"})
    {
        ParsedText parsed;
        Parse(text, parsed);
        EXPECT_TRUE(parsed.tags.empty()) << text;
    }
}

TEST(RichText, NumbersOutOfRangeSaturateAndUnparsableOnesAreZero)
{
    struct Case
    {
        const char* text;
        int32_t size;
    };
    for (const Case& c : {Case{"<size=99999999999>x</size>", 2147483647}, Case{"<size=-99999999999>x</size>", -2147483647 - 1},
                          Case{"<size=abc>x</size>", 0}, Case{"<size= 12>x</size>", 12}, Case{"<size=>x</size>", 0}})
    {
        ParsedText parsed;
        Parse(c.text, parsed);
        ASSERT_EQ(parsed.tags.size(), 2u) << c.text;
        EXPECT_EQ(parsed.tags[0].size, c.size) << c.text;
        EXPECT_EQ(parsed.tags[0].flags, 8u) << c.text;
    }
}
