#pragma once
// UTF-8 to UTF-16 conversion in the lenient mode: a sequence that is not well formed fails the
// whole conversion (0 units, false); decoded values UTF-16 cannot carry (surrogate code points,
// values above U+10FFFF) become U+FFFD; a sequence cut off at the end of the input ends the
// conversion with the units written so far (true). The destination must hold at least as many
// units as the source has bytes. Any thread may call it.
#include <cstddef>
#include <cstdint>

inline bool ConvertUTF8ToUTF16(const char* source, size_t sourceLength, uint16_t* destination,
                               size_t& unitsWritten)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    const uint8_t* const end = s + sourceLength;
    uint16_t* out = destination;
    while (s < end)
    {
        const uint8_t lead = *s;
        int trail;
        uint32_t cp;
        uint8_t min2 = 0x80, max2 = 0xBF; // range of the first trail byte
        if (lead < 0x80)
        {
            *out++ = lead;
            ++s;
            continue;
        }
        else if (lead >= 0xC2 && lead <= 0xDF)
        {
            trail = 1;
            cp = lead & 0x1F;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            trail = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                min2 = 0xA0; // overlong
        }
        else if (lead >= 0xF0 && lead <= 0xF7)
        {
            trail = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                min2 = 0x90; // overlong
        }
        else
        {
            unitsWritten = 0;
            return false; // stray trail byte, overlong 2-byte lead, or 5/6-byte form
        }

        if (end - s <= trail)
        {
            // Cut off at the end: check what is there, then stop with what was converted.
            for (const uint8_t* t = s + 1; t < end; ++t)
                if ((*t & 0xC0) != 0x80 || (t == s + 1 && (*t < min2 || *t > max2)))
                {
                    unitsWritten = 0;
                    return false;
                }
            break;
        }
        for (int i = 1; i <= trail; ++i)
        {
            const uint8_t b = s[i];
            if ((b & 0xC0) != 0x80 || (i == 1 && (b < min2 || b > max2)))
            {
                unitsWritten = 0;
                return false;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        s += trail + 1;

        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            *out++ = 0xFFFD;
        else if (cp >= 0x10000)
        {
            cp -= 0x10000;
            *out++ = static_cast<uint16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
            *out++ = static_cast<uint16_t>(cp);
    }
    unitsWritten = static_cast<size_t>(out - destination);
    return true;
}

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"

// The array and string forms size the output for the worst case first (one unit per byte), then
// cut it to what was converted; a failed conversion leaves them empty.
inline bool ConvertUTF8ToUTF16Array(const char* source, size_t sourceLength, dynamic_array<uint16_t>& result)
{
    result.resize_uninitialized(sourceLength);
    size_t written = 0;
    const bool ok = ConvertUTF8ToUTF16(source, sourceLength, result.data(), written);
    result.resize_uninitialized(ok ? written : 0);
    return ok;
}

inline bool ConvertUTF8ToUTF16Array(const core::string& source, dynamic_array<uint16_t>& result)
{
    return ConvertUTF8ToUTF16Array(source.c_str(), source.size(), result);
}

// UTF-16 to UTF-8: a surrogate pair becomes one 4-byte sequence; an unpaired surrogate is
// encoded as it stands, in 3 bytes. Never fails.
inline size_t ConvertUTF16ToUTF8(const uint16_t* source, size_t sourceLength, char* destination)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    for (size_t i = 0; i < sourceLength; ++i)
    {
        uint32_t cp = source[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < sourceLength && source[i + 1] >= 0xDC00 &&
            source[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (source[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80)
            *out++ = static_cast<uint8_t>(cp);
        else if (cp < 0x800)
        {
            *out++ = static_cast<uint8_t>(0xC0 | (cp >> 6));
            *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            *out++ = static_cast<uint8_t>(0xE0 | (cp >> 12));
            *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
        else
        {
            *out++ = static_cast<uint8_t>(0xF0 | (cp >> 18));
            *out++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        }
    }
    return static_cast<size_t>(out - reinterpret_cast<uint8_t*>(destination));
}

inline bool ConvertUTF16ToUTF8String(const uint16_t* source, size_t sourceLength, core::string& result)
{
    result.resize(sourceLength * 4);
    result.resize(ConvertUTF16ToUTF8(source, sourceLength, result.data()));
    return true;
}

inline bool ConvertUTF16ToUTF8String(const dynamic_array<uint16_t>& source, core::string& result)
{
    return ConvertUTF16ToUTF8String(source.data(), source.size(), result);
}
