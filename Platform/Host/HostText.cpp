#include "Platform/Host/HostText.h"

#include "Runtime/Core/Logging/WideStringConversion.h"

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
    AppendWideAsUTF8(units, count, out);
    return out;
}
} // namespace host
