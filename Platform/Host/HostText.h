#pragma once
// Text conversions at the host boundary, where text comes from other programs (SDL's clipboard,
// the input method): any bytes are accepted. A malformed or cut UTF-8 sequence becomes U+FFFD for
// its first byte and reading goes on after it; a lone surrogate in UTF-16 becomes U+FFFD. No
// state; any thread.
#include <cstddef>
#include <string>

namespace host
{
std::u16string Utf8ToUtf16(const char* text, size_t length);
std::string Utf16ToUtf8(const char16_t* units, size_t count);
} // namespace host
