/*
 * Hands both conversions to the shared Unicode codec with its replacing policies chosen, so text
 * from other programs needs no error path here.
 */
#include "Platform/Host/HostText.h"

#include "Runtime/Core/Utilities/UnicodeCodec.h"

namespace host
{
std::u16string Utf8ToUtf16(const char* text, size_t length)
{
    std::u16string out;
    unicode::Utf8ToUtf16(text, length, out, unicode::Utf8Malformed::ReplaceEachByte);
    return out;
}

std::string Utf16ToUtf8(const char16_t* units, size_t count)
{
    std::string out;
    unicode::Utf16ToUtf8(units, count, out, unicode::Utf16Unpaired::Replace);
    return out;
}
} // namespace host
