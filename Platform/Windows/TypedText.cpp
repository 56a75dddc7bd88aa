#include "Platform/Windows/TypedText.h"

namespace
{
bool IsHigh(uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
} // namespace

void AppendCodePointAsUTF8(uint32_t cp, core::string& text)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80)
    {
        text.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void Utf16TextJoiner::Append(uint16_t unit, core::string& text)
{
    if (m_High != 0 && IsLow(unit))
    {
        const uint32_t cp = 0x10000 + ((uint32_t(m_High) - 0xD800) << 10) + (uint32_t(unit) - 0xDC00);
        m_High = 0;
        AppendCodePointAsUTF8(cp, text);
        return;
    }
    Flush(text);
    if (IsHigh(unit))
    {
        m_High = unit;
        return;
    }
    AppendCodePointAsUTF8(unit, text);
}

void Utf16TextJoiner::Flush(core::string& text)
{
    if (m_High == 0)
        return;
    m_High = 0;
    AppendCodePointAsUTF8(0xFFFD, text);
}
