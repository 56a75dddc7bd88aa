/*
 * Wraps the shared UTF-8 decoder for text and for paths; null or empty input gives an empty
 * result.
 */
#include "Runtime/Core/Logging/WideStringConversion.h"

#include "Runtime/Core/Utilities/UnicodeCodec.h"

std::u16string ConvertUTF8ToWide(const char* utf8, size_t count)
{
    std::u16string wide;
    if (utf8 == nullptr || count == 0)
        return wide;
    // Enough for any input: four bytes make at most two units, shorter sequences one.
    wide.reserve(count);
    unicode::Utf8ToUtf16(utf8, count, wide, unicode::Utf8Malformed::Fail);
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
