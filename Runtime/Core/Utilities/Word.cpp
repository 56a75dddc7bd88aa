#include "Runtime/Core/Utilities/Word.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

core::string VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        return core::string();
    return core::string(buffer, n < kMaxFormatLength ? static_cast<size_t>(n) : kMaxFormatLength);
}

core::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormat(format, args);
    va_end(args);
    return result;
}

int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    return std::vsnprintf(buffer, size, format, args);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = VFormatToBuffer(buffer, size, format, args);
    va_end(args);
    return n;
}

core::string IntToString(int value)
{
    return Format("%i", value);
}
core::string UIntToString(unsigned int value)
{
    return Format("%u", value);
}
core::string Int64ToString(int64_t value)
{
    return Format("%lli", static_cast<long long>(value));
}
core::string UInt64ToString(uint64_t value)
{
    return Format("%llu", static_cast<unsigned long long>(value));
}
core::string DoubleToString(double value)
{
    return Format("%f", value);
}

core::string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return "Unknown";
    if (bytes < 512)
        return Format("%lld B", static_cast<long long>(bytes));
    if (bytes < 512 * 1024)
        return Format("%01.1f KB", bytes / 1024.0);
    const int64_t kilobytes = bytes / 1024;
    if (kilobytes < 512 * 1024)
        return Format("%01.1f MB", kilobytes / 1024.0);
    return Format("%01.2f GB", (kilobytes / 1024) / 1024.0);
}

namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";

inline unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
} // namespace

size_t BytesToHex(const void* bytes, size_t count, char* out)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kHexDigits[b[i] >> 4];
        out[2 * i + 1] = kHexDigits[b[i] & 0xF];
    }
    return 2 * count;
}

core::string BytesToHexString(const void* bytes, size_t count)
{
    core::string result(2 * count, '\0');
    BytesToHex(bytes, count, result.data());
    return result;
}

bool HexToBytes(const char* hex, size_t count, void* out)
{
    uint8_t* o = static_cast<uint8_t*>(out);
    std::memset(o, 0, count);
    for (size_t i = 0; i < count; ++i)
    {
        // A NUL is not a digit, so a short text stops here before reading past its end.
        const int high = HexDigitValue(hex[2 * i]);
        if (high < 0)
            return false;
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (low < 0)
            return false;
        o[i] = static_cast<uint8_t>((high << 4) | low);
    }
    return true;
}

int StringToInt(const char* text)
{
    // strtol saturates where atoi would be undefined.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

uint64_t StringToUInt64(const char* text)
{
    return std::strtoull(text, nullptr, 10);
}

float StringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double sum = 0.0;
    while (*p >= '0' && *p <= '9')
        sum = sum * 10.0 + (*p++ - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            sum += (*p++ - '0') * weight;
            weight *= 0.1;
        }
    }
    if (consumed != nullptr)
        *consumed = static_cast<int>(p - text);
    return static_cast<float>(negative ? -sum : sum);
}

bool IsNumber(const char* text, int* stopIndex)
{
    bool digit = false;
    bool separator = false;
    int i = 0;
    for (; text[i] != 0; ++i)
    {
        const char c = text[i];
        if ((c == '+' || c == '-') && i == 0)
            continue;
        if ((c == '.' || c == ',') && !separator)
        {
            separator = true;
            continue;
        }
        if (c >= '0' && c <= '9')
        {
            digit = true;
            continue;
        }
        if (stopIndex != nullptr)
            *stopIndex = i;
        return false;
    }
    if (stopIndex != nullptr)
        *stopIndex = i;
    return digit;
}

int StrCmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; *x != 0 && *x == *y; ++x, ++y)
    {
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int StrICmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; *x != 0 && Fold(*x) == Fold(*y); ++x, ++y)
    {
    }
    return static_cast<int>(Fold(*x)) - static_cast<int>(Fold(*y));
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i)
    {
        const int d = static_cast<int>(Fold(x[i])) - static_cast<int>(Fold(y[i]));
        if (d != 0 || x[i] == 0)
            return d;
    }
    return 0;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return StrNICmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (suffixLength > textLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithNoCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (suffixLength > textLength)
        return false;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(text + textLength - suffixLength);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(suffix);
    for (size_t i = 0; i < suffixLength; ++i)
        if (Fold(x[i]) != Fold(y[i]))
            return false;
    return true;
}

void ReplaceAll(core::string& text, const core::string& search, const core::string& replacement, size_t start)
{
    if (search.empty())
        return;
    if (search.size() == 1 && replacement.size() == 1)
    {
        for (char& c : text)
            if (c == search[0])
                c = replacement[0];
        return;
    }
    if (start > text.size())
        start = text.size();
    core::string result(text.get_allocator());
    result.reserve(text.size());
    result.append(text, 0, start);
    size_t position = start;
    for (size_t match; (match = text.find(search, position)) != core::string::npos;)
    {
        result.append(text, position, match - position);
        result.append(replacement);
        position = match + search.size();
    }
    result.append(text, position, core::string::npos);
    text = static_cast<core::string&&>(result);
}

core::string Trim(const core::string& text, const char* characters)
{
    const size_t first = text.find_first_not_of(characters);
    if (first == core::string::npos)
        return core::string();
    const size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

core::string JoinPair(const core::string& a, const char* separator, const core::string& b)
{
    core::string result;
    result.reserve(a.size() + std::strlen(separator) + b.size());
    result += a;
    if (!a.empty() && !b.empty())
        result += separator;
    result += b;
    return result;
}

core::string ConcatStrings(const char* a, const char* b)
{
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    core::string result;
    result.reserve(la + lb);
    result.append(a, la);
    result.append(b, lb);
    return result;
}

core::string Concat(const core::string& a, const char* b)
{
    const size_t lb = std::strlen(b);
    core::string result;
    result.reserve(a.size() + lb);
    result += a;
    result.append(b, lb);
    return result;
}

void SplitString(const core::string& text, char separator, std::vector<core::string>& out, int maxParts)
{
    // maxParts of 0 or below never reaches 1: no limit.
    int remaining = maxParts;
    size_t begin = 0;
    while (remaining != 1)
    {
        const size_t sep = text.find(separator, begin);
        if (sep == core::string::npos)
            break;
        if (sep > begin)
        {
            out.push_back(text.substr(begin, sep - begin));
            if (remaining > 0)
                --remaining;
        }
        begin = sep + 1;
    }
    if (begin < text.size())
        out.push_back(text.substr(begin));
}

bool IsAsciiUTF16(const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (units[i] > 127)
            return false;
    return true;
}

bool NarrowAsciiUTF16(char* out, const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] > 127)
            return false;
        out[i] = static_cast<char>(units[i]);
    }
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

core::string ToLower(const core::string& text)
{
    core::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}
