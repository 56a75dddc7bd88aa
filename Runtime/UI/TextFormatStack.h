#pragma once
// The text format while walking text with rich-text tags: each opening tag pushes a changed copy
// of the current format, each closing tag pops it. Tag lists are balanced, so the first entry stays.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/UI/RichText.h"

#include <cstdint>

struct TextFormat
{
    int32_t style = 0; // 1 bold, 2 italic
    uint32_t color = 0xFFFFFFFFu;
    int32_t size = 0; // 0: the font's
    int32_t material = 0;
    Rectf quad{0.0f, 0.0f, 1.0f, 1.0f};
};

class TextFormatStack
{
public:
    TextFormatStack(int style, int size, uint32_t color) : m_Formats(kMemDynamicArray)
    {
        TextFormat first;
        first.style = style;
        first.size = size;
        first.color = color;
        m_Formats.push_back(first);
    }

    void ApplyTag(const RichTextTag& tag);
    const TextFormat& Current() const { return m_Formats.back(); }
    size_t Depth() const { return m_Formats.size(); }

private:
    dynamic_array<TextFormat> m_Formats;
};
