#include "Platform/Host/HostText.h"

#include <cstdint>

namespace host
{
namespace
{
uint32_t NextCodePoint(const uint8_t* text, size_t length, size_t& at)
{
    const uint8_t lead = text[at++];
    if (lead < 0x80)
        return lead;
    int extra = 0;
    uint32_t cp = 0, minimum = 0;
    if ((lead & 0xE0) == 0xC0)
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    else
        return 0xFFFD;
    size_t next = at;
    for (int i = 0; i < extra; ++i, ++next)
    {
        if (next >= length || (text[next] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (text[next] & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    at = next;
    return cp;
}

void AppendUtf8(uint32_t cp, std::string& out)
{
    if (cp < 0x80)
        out.push_back(char(cp));
    else if (cp < 0x800)
    {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}
} // namespace

std::u16string Utf8ToUtf16(const char* text, size_t length)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t at = 0; at < length;)
    {
        const uint32_t cp = NextCodePoint(bytes, length, at);
        if (cp >= 0x10000)
        {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            out.push_back(char16_t(cp));
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* units, size_t count)
{
    std::string out;
    if (units == nullptr)
        return out;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        AppendUtf8(cp, out);
    }
    return out;
}
} // namespace host
