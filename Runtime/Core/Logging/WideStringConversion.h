#pragma once
// UTF-8 to UTF-16 conversion for the places that hand text to wide-character interfaces. A
// malformed sequence (bad lead or continuation byte, overlong form, surrogate code point, value
// past U+10FFFF, truncated tail) fails the whole conversion, which then answers empty. Pure
// functions: any thread.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <string>

std::u16string ConvertUTF8ToWide(const char* utf8, size_t count);
// As above, then every '/' becomes '\'.
std::u16string ConvertUTF8PathToWide(const core::string& utf8Path);

// UTF-16 to UTF-8 for text from other programs and the script runtime, which never fails: a
// surrogate pair becomes its code point and a lone surrogate U+FFFD. Appends to any string type.
template <typename Unit, typename String>
void AppendWideAsUTF8(const Unit* units, size_t count, String& out)
{
    if (units == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t code = static_cast<uint16_t>(units[i]);
        const bool paired = code >= 0xD800 && code <= 0xDBFF && i + 1 < count &&
                            static_cast<uint16_t>(units[i + 1]) >= 0xDC00 &&
                            static_cast<uint16_t>(units[i + 1]) <= 0xDFFF;
        if (paired)
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(units[++i]) - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80)
            out.push_back(static_cast<char>(code));
        else if (code < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
}
