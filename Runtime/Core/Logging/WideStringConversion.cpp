#include "Runtime/Core/Logging/WideStringConversion.h"

#include <cstdint>

namespace
{
bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}
} // namespace

std::u16string ConvertUTF8ToWide(const char* utf8, size_t count)
{
    std::u16string wide;
    if (utf8 == nullptr || count == 0)
        return wide;
    wide.reserve(count);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
    size_t i = 0;
    while (i < count)
    {
        const unsigned char lead = bytes[i];
        uint32_t codePoint;
        size_t length;
        uint32_t minimum;
        if (lead < 0x80)
        {
            codePoint = lead;
            length = 1;
            minimum = 0;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            codePoint = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            codePoint = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            codePoint = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        }
        else
            return std::u16string();
        if (length > count - i)
            return std::u16string();
        for (size_t k = 1; k < length; ++k)
        {
            if (!IsContinuation(bytes[i + k]))
                return std::u16string();
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::u16string();
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
        else
            wide.push_back(static_cast<char16_t>(codePoint));
        i += length;
    }
    return wide;
}

std::u16string ConvertUTF8PathToWide(const core::string& utf8Path)
{
    std::u16string wide = ConvertUTF8ToWide(utf8Path.c_str(), utf8Path.size());
    for (char16_t& unit : wide)
    {
        if (unit == u'/')
            unit = u'\\';
    }
    return wide;
}
