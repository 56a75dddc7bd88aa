#pragma once
// UTF-8 to UTF-16 conversion for the places that hand text to wide-character interfaces. A
// malformed sequence (bad lead or continuation byte, overlong form, surrogate code point, value
// past U+10FFFF, truncated tail) fails the whole conversion, which then answers empty. Pure
// functions: any thread.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <string>

std::u16string ConvertUTF8ToWide(const char* utf8, size_t count);
// As above, then every '/' becomes '\'.
std::u16string ConvertUTF8PathToWide(const core::string& utf8Path);
