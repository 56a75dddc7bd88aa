#pragma once
// UTF-8 to UTF-16 conversion in the lenient mode: a sequence that is not well formed fails the
// whole conversion (0 units, false); decoded values UTF-16 cannot carry (surrogate code points,
// values above U+10FFFF) become U+FFFD; a sequence cut off at the end of the input ends the
// conversion with the units written so far (true). The destination must hold at least as many
// units as the source has bytes. Any thread may call it. (The codec's Lenient rule.)
#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <cstddef>
#include <cstdint>

inline bool ConvertUTF8ToUTF16(const char* source, size_t sourceLength, uint16_t* destination,
                               size_t& unitsWritten)
{
    unicode::PointerOutput<uint16_t> out{destination};
    const bool ok = unicode::DecodeUtf8(source, sourceLength, unicode::Utf8Malformed::Lenient,
                                        [&out](uint32_t cp) { unicode::AppendUtf16(cp, out); });
    unitsWritten = ok ? static_cast<size_t>(out.at - destination) : 0;
    return ok;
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
// encoded as it stands, in 3 bytes (the codec's Encode rule). Never fails.
inline size_t ConvertUTF16ToUTF8(const uint16_t* source, size_t sourceLength, char* destination)
{
    unicode::PointerOutput<char> out{destination};
    unicode::DecodeUtf16(source, sourceLength, unicode::Utf16Unpaired::Encode,
                         [&out](uint32_t cp) { unicode::AppendUtf8(cp, out); });
    return static_cast<size_t>(out.at - destination);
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
