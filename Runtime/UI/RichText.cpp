/*
 * Turns rich-text markup into a flat list of tag records. ParseRichTextTags jumps from one "<" to
 * the next, lets ParseTagAt recognise a name from the shared tag table, and then reads the value
 * or, for a quad, the attributes. The helpers pass one position along, and each leaves it on the
 * character that stopped it, which the next step and the record's length rely on.
 * ValidateRichTextTags runs last and decides whether the whole list is kept.
 */
#include "Runtime/UI/RichText.h"

#include "Runtime/Core/Math/Color.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
struct RichTextTagEntry
{
    const char* name;
    uint32_t flags;
};

// Expanded from the same list as the RichTextTagName enum, so an index into this table is also the
// enum value. The parse functions return that index and ParseRichTextTags reads the flags through
// it.
constexpr RichTextTagEntry kRichTextTagTable[] = {
#define RICH_TEXT_TAG(name, flags) {#name, flags},
#include "Runtime/UI/RichTextTags.inc"
#undef RICH_TEXT_TAG
};
static_assert(sizeof(kRichTextTagTable) / sizeof(kRichTextTagTable[0]) == kRichTextTagNameCount);

// Folds A to Z only. The table's names are compared as they stand, so they have to be in lower
// case to match at all.
uint8_t FoldedLowByte(uint16_t unit)
{
    const uint8_t low = static_cast<uint8_t>(unit & 0xFF);
    return low >= 'A' && low <= 'Z' ? static_cast<uint8_t>(low - 'A' + 'a') : low;
}

// The name's letters at position, each within the text; the index just past it, or -1.
int MatchName(const RichTextInput& text, int position, const char* name)
{
    int at = position;
    // The range is tested before the unit is read, so a name cut off by the end of the text fails
    // without reading past it.
    for (const char* letter = name; *letter != '\0'; ++letter, ++at)
        if (at < 0 || at >= text.length || FoldedLowByte(text.text[at]) != static_cast<uint8_t>(*letter))
            return -1;
    return at;
}

// A value that is not a colour gives opaque white, the same as a record's default. The four bytes
// are copied rather than shifted, which keeps r, g, b, a in memory order on any byte order.
uint32_t ParseTagColor(const core::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (!ParseHtmlColor(value.c_str(), color))
        return 0xFFFFFFFFu;
    uint32_t bytes = 0;
    std::memcpy(&bytes, &color, sizeof(bytes));
    return bytes;
}

// Text that does not start with a number leaves the field alone, so "width=abc" keeps the default
// width of 1.
void ScanFloat(const core::string& value, float& field)
{
    float scanned = 0.0f;
    if (std::sscanf(value.c_str(), "%f", &scanned) == 1)
        field = scanned;
}
} // namespace

int32_t RichTextValueToInt(const core::string& value)
{
    const char* cursor = value.c_str();
    while (*cursor == ' ' || (*cursor >= '\t' && *cursor <= '\r'))
        ++cursor;
    bool negative = false;
    if (*cursor == '+' || *cursor == '-')
        negative = *cursor++ == '-';
    int64_t magnitude = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor)
    {
        magnitude = magnitude * 10 + (*cursor - '0');
        // Clamping after each digit keeps the next multiplication far inside 64 bits however many
        // digits follow. The cap is 2147483648, one above INT_MAX, because that magnitude is valid
        // when negative: "-99999999999" gives INT_MIN, while the positive form is cut to INT_MAX
        // below.
        if (magnitude > static_cast<int64_t>(INT_MAX) + 1)
            magnitude = static_cast<int64_t>(INT_MAX) + 1;
    }
    const int64_t signed_ = negative ? -magnitude : magnitude;
    if (signed_ > INT_MAX)
        return INT_MAX;
    return static_cast<int32_t>(signed_);
}

int ParseTagAt(const RichTextInput& text, int& position, bool& closing)
{
    const int p = position;
    if (p < 0 || p >= text.length || text.text[p] != '<' || p + 1 == text.length)
        return -1;
    // Written before a name is recognised, so it means something to the caller only when the
    // result is not -1.
    closing = text.text[p + 1] == '/';
    const int nameStart = closing ? p + 2 : p + 1;
    for (int k = 0; k < kRichTextTagNameCount; ++k)
    {
        const int n = MatchName(text, nameStart, kRichTextTagTable[k].name);
        // A name that ends exactly at the end of the text has no character after it to end the
        // tag, so it does not count.
        if (n < 0 || n >= text.length)
            continue;
        const uint16_t next = text.text[n];
        // The character after the name settles the match. "=" is accepted for opening tags only
        // and a space for quad only, so "<b x>" is plain text. A name that is merely the start of
        // a longer word fails here and the loop tries the next one.
        if ((!closing && next == '=') || (next == ' ' && k == kRichTextTag_quad) || next == '>')
        {
            position = n;
            return k;
        }
    }
    return -1;
}

int ParseTagAttributeName(const RichTextInput& text, int& position)
{
    for (int k = 0; k < kRichTextTagNameCount; ++k)
    {
        const int n = MatchName(text, position, kRichTextTagTable[k].name);
        if (n >= 0 && n < text.length && text.text[n] == '=')
        {
            position = n;
            return k;
        }
    }
    return -1;
}

core::string ReadTagValue(const RichTextInput& text, int& position, bool stopAtSpace)
{
    core::string value;
    if (position < 0 || position >= text.length || text.text[position] != '=')
        return value;
    ++position;
    for (; position < text.length; ++position)
    {
        const uint16_t unit = text.text[position];
        if (unit == '>' || (stopAtSpace && unit == ' '))
            break;
        value += static_cast<char>(unit & 0xFF);
    }
    // The length has to exceed two, so "'red'" becomes "red" while an empty pair of quotes stays
    // as it is.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

// Steps forward one character at a time until an attribute name followed by "=" starts at the
// position, so unknown words are passed over. In "index=3" the first four letters match nothing
// and "x=3" is then read as x. Position ends on the ">" or at the end of the text.
void ParseQuadAttributes(const RichTextInput& text, int& position, RichTextTag& tag)
{
    while (position < text.length && text.text[position] != '>')
    {
        const int name = ParseTagAttributeName(text, position);
        if (name < 0)
        {
            ++position;
            continue;
        }
        // No name starts with "=", so the next round steps over it and the loop still moves on.
        if (name == kRichTextTag_b || name == kRichTextTag_i || name == kRichTextTag_quad)
            continue; // resumes at the "="
        const core::string value = ReadTagValue(text, position, true);
        switch (name)
        {
        case kRichTextTag_color:
            tag.flags |= kRichTextColor;
            tag.color = ParseTagColor(value);
            break;
        case kRichTextTag_size:
            tag.flags |= kRichTextSize;
            tag.size = RichTextValueToInt(value);
            break;
        case kRichTextTag_material:
            tag.flags |= kRichTextMaterial;
            tag.material = RichTextValueToInt(value);
            break;
        case kRichTextTag_x:
            ScanFloat(value, tag.x);
            break;
        case kRichTextTag_y:
            ScanFloat(value, tag.y);
            break;
        case kRichTextTag_width:
            ScanFloat(value, tag.width);
            break;
        case kRichTextTag_height:
            ScanFloat(value, tag.height);
            break;
        default:
            break;
        }
    }
}

// Keeps the flags of the open tags on a stack. A closing record must equal the innermost one apart
// from the closing bit, and nothing may stay open at the end.
bool ValidateRichTextTags(const dynamic_array<RichTextTag>& tags)
{
    dynamic_array<uint32_t> stack(kMemTempAlloc);
    for (const RichTextTag& tag : tags)
    {
        if ((tag.flags & kRichTextClosing) == 0)
        {
            stack.push_back(tag.flags);
            continue;
        }
        if (stack.empty() || (tag.flags & ~static_cast<uint32_t>(kRichTextClosing)) != stack.back())
            return false;
        stack.pop_back();
    }
    return stack.empty();
}

void ParseRichTextTags(const RichTextInput& text, dynamic_array<RichTextTag>& tags)
{
    tags.clear();
    for (int i = 0; i < text.length; ++i)
    {
        // Only a "<" can start a tag: the text up to the next one is passed over at once.
        while (i < text.length && text.text[i] != '<')
            ++i;
        if (i >= text.length)
            break;
        const int start = i;
        bool closing = false;
        const int kind = ParseTagAt(text, i, closing);
        if (kind < 0)
        {
            i = start;
            continue;
        }
        RichTextTag tag;
        tag.start = start;
        tag.flags = kRichTextTagTable[kind].flags;
        if (closing)
            tag.flags |= kRichTextClosing;
        else if (kind == kRichTextTag_color)
            tag.color = ParseTagColor(ReadTagValue(text, i, false));
        else if (kind == kRichTextTag_size)
            tag.size = RichTextValueToInt(ReadTagValue(text, i, false));
        else if (kind == kRichTextTag_material)
            tag.material = RichTextValueToInt(ReadTagValue(text, i, false));
        else if (kind == kRichTextTag_quad)
            ParseQuadAttributes(text, i, tag);
        // Counts the character that i stopped on: "<b>" at 0 leaves i at 2 and gives 3.
        tag.length = i - start + 1;
        tags.push_back(tag);
        if (kind == kRichTextTag_quad)
        {
            // A quad has no closing tag in the text, so a closing record of length 0 follows it at
            // once. It is copied after the attributes were read because validation compares flags
            // exactly: with a size the opener holds 40, and the closer has to hold 40 plus the
            // closing bit.
            RichTextTag closer = tag;
            closer.flags |= kRichTextClosing;
            closer.length = 0;
            tags.push_back(closer);
        }
    }
    if (!ValidateRichTextTags(tags))
        tags.clear_dealloc();
}
