#pragma once
// UTF-8 to UTF-16 conversion (the codec's Fail rule) for the places that hand text to wide-character interfaces. A
// malformed sequence (bad lead or continuation byte, overlong form, surrogate code point, value
// past U+10FFFF, truncated tail) fails the whole conversion, which then answers empty. Pure
// functions: any thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

std::u16string ConvertUTF8ToWide(const char* utf8, size_t count);
// As above, then every '/' becomes '\'.
std::u16string ConvertUTF8PathToWide(const core::string& utf8Path);

// UTF-16 to UTF-8 for text from other programs and the script runtime, which never fails: a
// surrogate pair becomes its code point and a lone surrogate U+FFFD (the codec's Replace rule). Appends to any string type.
template <typename Unit, typename String>
void AppendWideAsUTF8(const Unit* units, size_t count, String& out)
{
    unicode::Utf16ToUtf8(units, count, out, unicode::Utf16Unpaired::Replace);
}
