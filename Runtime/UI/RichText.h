#pragma once
// The rich-text markup parser: UTF-16 text in, an ordered list of tag records out (bold, italic,
// colour, size, material and inline image quads). A list whose tags do not nest is dropped whole,
// so the text is then laid out as plain text, brackets included. Nothing is ever reported.
// Pure functions over the caller's text and array; any thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

enum RichTextTagFlags : uint32_t
{
    kRichTextBold = 1,
    kRichTextItalic = 2,
    kRichTextColor = 4,
    kRichTextSize = 8,
    kRichTextMaterial = 16,
    kRichTextQuad = 32,
    kRichTextClosing = 0x8000,
};

enum RichTextTagName : int
{
#define RICH_TEXT_TAG(name, flags) kRichTextTag_##name,
#include "Runtime/UI/RichTextTags.inc"
#undef RICH_TEXT_TAG
    kRichTextTagNameCount
};
static_assert(kRichTextTagNameCount == 10, "ten tag names");

struct RichTextTag
{
    int32_t start = 0;
    int32_t length = 0;
    uint32_t color = 0xFFFFFFFFu; // bytes r, g, b, a in memory order
    int32_t size = 0;
    int32_t material = 0;
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    uint32_t flags = 0;
};

// A UTF-16 text of `length` code units; no terminator is read.
struct RichTextInput
{
    const uint16_t* text;
    int length;
};

// Clears the array and fills it; a list that does not nest leaves it empty with its memory freed.
void ParseRichTextTags(const RichTextInput& text, dynamic_array<RichTextTag>& tags);
// A tag at position: its name index (position moved just past the name), or -1 (unchanged).
int ParseTagAt(const RichTextInput& text, int& position, bool& closing);
// A name directly followed by "=" at position: its index (position moved onto the "="), or -1.
int ParseTagAttributeName(const RichTextInput& text, int& position);
// The value after an "=" at position (the low eight bits of each code unit), up to ">", the end
// or, with stopAtSpace, a space; position is left on what stopped it. Matching quotes around a
// value longer than two characters are removed.
core::string ReadTagValue(const RichTextInput& text, int& position, bool stopAtSpace);
void ParseQuadAttributes(const RichTextInput& text, int& position, RichTextTag& tag);
bool ValidateRichTextTags(const dynamic_array<RichTextTag>& tags);

// The parser's decimal conversion: leading white space, an optional sign, digits (0 without
// any), saturated at the int range.
int32_t RichTextValueToInt(const core::string& value);
