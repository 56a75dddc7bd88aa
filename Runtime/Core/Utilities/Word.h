#pragma once
// Text formatting into engine strings, number conversions, comparisons (exact and ASCII
// case-insensitive: only A-Z fold), hex conversions and small editing helpers. Results are
// engine strings (label "String"). No locale is consulted except by the printf family itself.
// Every function is reentrant and may be called from any thread.
#include "Runtime/Core/Containers/String.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

// Formatting. Results longer than kMaxFormatLength characters are cut.
constexpr int kFormatBufferSize = 10240;
constexpr int kMaxFormatLength = kFormatBufferSize - 1;

core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormat(const char* format, va_list args);
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args);

core::string IntToString(int value);
core::string UIntToString(unsigned int value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
core::string DoubleToString(double value);
// "511 B", "0.5 KB", "1.5 MB", "2.00 GB"; "Unknown" for negative sizes.
core::string FormatBytes(int64_t bytes);

// Two lowercase hex digits per byte into out (2 * count characters, no NUL); returns them.
size_t BytesToHex(const void* bytes, size_t count, char* out);
core::string BytesToHexString(const void* bytes, size_t count);
// count bytes from 2 * count hex digits (high digit first). False when the text ends early or
// holds a non-hex character; the bytes not read are zero.
bool HexToBytes(const char* hex, size_t count, void* out);
// Value of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);

// Parsing.
int StringToInt(const char* text);
uint64_t StringToUInt64(const char* text);
// Optional sign, digits, optional '.' and digits; no exponent, no locale.
float StringToFloat(const char* text, int* consumed = nullptr);
// An optional leading sign, digits and at most one '.' or ','. stopIndex gets where scanning ended.
bool IsNumber(const char* text, int* stopIndex = nullptr);
inline bool IsNumber(const core::string& text, int* stopIndex = nullptr)
{
    return IsNumber(text.c_str(), stopIndex);
}

// Comparing: the first difference as unsigned bytes, 0 when equal.
int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t n);
bool StartsWith(const char* text, const char* prefix);
bool StartsWithNoCase(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithNoCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

// Editing.
// A copy with 'A' to 'Z' lowered; every other byte unchanged.
core::string ToLower(const core::string& text);
void ReplaceAll(core::string& text, const core::string& search, const core::string& replacement,
                size_t start = 0);
core::string Trim(const core::string& text, const char* characters);
core::string JoinPair(const core::string& a, const char* separator, const core::string& b);
core::string ConcatStrings(const char* a, const char* b);
core::string Concat(const core::string& a, const char* b);
// Non-empty pieces between separators; with maxParts > 1 the last piece holds the rest.
void SplitString(const core::string& text, char separator, std::vector<core::string>& out, int maxParts = 0);
bool IsAsciiUTF16(const uint16_t* units, size_t count);
bool NarrowAsciiUTF16(char* out, const uint16_t* units, size_t count);
