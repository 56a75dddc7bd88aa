#pragma once
// The one UTF-8 / UTF-16 codec of the engine. Every place that turns text from one form into the
// other calls it and picks what it does with input that is not well formed; the rules differ on
// purpose (a registry key must round-trip exactly, typed text must never be lost, a crash report
// must print whatever it finds), so they are options here rather than copies elsewhere.
//
// UTF-8 input (Utf8Malformed):
//   Fail            any bad lead or continuation byte, overlong form, surrogate code point, value
//                   past U+10FFFF or cut-off tail fails the whole conversion;
//   ReplaceEachByte each such sequence gives U+FFFD and reading goes on after its lead byte;
//   ReplaceSequence each gives U+FFFD for its lead and the continuation bytes it took; a lead that
//                   never starts a sequence (80-C1, F5-FF) is one U+FFFD alone;
//   Lenient         a sequence that is not well formed (bad lead, bad continuation, overlong form)
//                   fails the whole conversion; surrogate code points and values past U+10FFFF
//                   (leads F5-F7 included) become U+FFFD; a sequence cut off at the end of the
//                   input ends the conversion with what was read, successfully.
// UTF-16 input (Utf16Unpaired), for a surrogate without its partner:
//   Fail      fails the whole conversion;
//   Replace   becomes U+FFFD;
//   Encode    is encoded as it stands, in 3 bytes.
// A failed conversion leaves the output as it was. Pure functions: any thread; they allocate only
// through the output string.
#include <cstddef>
#include <cstdint>

namespace unicode
{
constexpr uint32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool IsSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}
// A value UTF-8 and UTF-16 may carry.
constexpr bool IsScalarValue(uint32_t cp)
{
    return cp <= 0x10FFFF && !IsSurrogate(cp);
}
constexpr uint32_t CombineSurrogates(uint32_t high, uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

enum class Utf8Malformed
{
    Fail,
    ReplaceEachByte,
    ReplaceSequence,
    Lenient,
};

enum class Utf16Unpaired
{
    Fail,
    Replace,
    Encode,
};

// Outputs for writers into buffers the caller sized: one encoded character, or a running pointer.
template <typename Char, size_t Capacity>
struct CharacterBuffer
{
    using value_type = Char;
    Char units[Capacity];
    size_t size = 0;
    void push_back(Char unit) { units[size++] = unit; }
};

template <typename Char>
struct PointerOutput
{
    using value_type = Char;
    Char* at;
    void push_back(Char unit) { *at++ = unit; }
};

// Appends cp as 1 to 4 bytes, as it stands (a surrogate takes 3); the caller decides what a
// value that is not a scalar value becomes.
template <typename String>
void AppendUtf8(uint32_t cp, String& out)
{
    using Char = typename String::value_type;
    if (cp < 0x80)
        out.push_back(static_cast<Char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<Char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<Char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<Char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<Char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<Char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<Char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<Char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<Char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<Char>(0x80 | (cp & 0x3F)));
    }
}

// Appends cp as one unit, or as a surrogate pair from U+10000 on.
template <typename String>
void AppendUtf16(uint32_t cp, String& out)
{
    using Unit = typename String::value_type;
    if (cp >= 0x10000)
    {
        out.push_back(static_cast<Unit>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<Unit>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    else
        out.push_back(static_cast<Unit>(cp));
}

// Hands every code point of the UTF-8 text to sink(uint32_t) under the rule given; false when
// the rule fails the conversion (the sink may have seen part of the text by then).
template <typename Sink>
bool DecodeUtf8(const char* text, size_t length, Utf8Malformed rule, Sink&& sink)
{
    if (text == nullptr)
        return length == 0 || rule != Utf8Malformed::Fail;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t at = 0; at < length;)
    {
        const uint8_t lead = bytes[at];
        if (lead < 0x80)
        {
            sink(uint32_t(lead));
            ++at;
            continue;
        }
        size_t trail = 0;
        uint32_t cp = 0, minimum = 0;
        if ((lead & 0xE0) == 0xC0)
            trail = 1, cp = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            trail = 2, cp = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            trail = 3, cp = lead & 0x07, minimum = 0x10000;
        size_t got = 0; // continuation bytes that follow, up to trail
        while (got < trail && at + 1 + got < length && (bytes[at + 1 + got] & 0xC0) == 0x80)
            cp = (cp << 6) | (bytes[at + 1 + got++] & 0x3F);
        const bool complete = trail > 0 && got == trail;
        if (complete && cp >= minimum && IsScalarValue(cp))
        {
            sink(cp);
            at += 1 + trail;
            continue;
        }
        switch (rule)
        {
        case Utf8Malformed::Fail:
            return false;
        case Utf8Malformed::ReplaceEachByte:
            sink(kReplacementCharacter);
            ++at;
            break;
        case Utf8Malformed::ReplaceSequence:
            sink(kReplacementCharacter);
            at += lead >= 0xC2 && lead <= 0xF4 ? 1 + got : 1;
            break;
        case Utf8Malformed::Lenient:
        {
            if (trail == 0 || lead < 0xC2)
                return false;
            // The first continuation byte of E0 and F0 rules out the overlong forms.
            const bool firstInRange = got == 0 || (lead == 0xE0 && bytes[at + 1] >= 0xA0) ||
                                      (lead == 0xF0 && bytes[at + 1] >= 0x90) ||
                                      (lead != 0xE0 && lead != 0xF0);
            if (length - at - 1 < trail)
                return got == length - at - 1 && firstInRange; // cut off: stop with what was read
            if (!complete || !firstInRange)
                return false;
            sink(kReplacementCharacter);
            at += 1 + trail;
            break;
        }
        }
    }
    return true;
}

// Hands every code point of the UTF-16 units to sink(uint32_t) under the rule given.
template <typename Unit, typename Sink>
bool DecodeUtf16(const Unit* units, size_t count, Utf16Unpaired rule, Sink&& sink)
{
    if (units == nullptr)
        return true;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t unit = static_cast<uint16_t>(units[i]);
        if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(static_cast<uint16_t>(units[i + 1])))
        {
            sink(CombineSurrogates(unit, static_cast<uint16_t>(units[++i])));
            continue;
        }
        if (IsSurrogate(unit))
        {
            if (rule == Utf16Unpaired::Fail)
                return false;
            sink(rule == Utf16Unpaired::Replace ? kReplacementCharacter : unit);
            continue;
        }
        sink(unit);
    }
    return true;
}

// Appends the UTF-16 form of the UTF-8 text; on failure the output keeps what it held.
template <typename String>
bool Utf8ToUtf16(const char* text, size_t length, String& out, Utf8Malformed rule)
{
    const size_t before = out.size();
    if (DecodeUtf8(text, length, rule, [&out](uint32_t cp) { AppendUtf16(cp, out); }))
        return true;
    out.resize(before);
    return false;
}

// Appends the UTF-8 form of the UTF-16 units; on failure the output keeps what it held.
template <typename Unit, typename String>
bool Utf16ToUtf8(const Unit* units, size_t count, String& out, Utf16Unpaired rule)
{
    const size_t before = out.size();
    if (DecodeUtf16(units, count, rule, [&out](uint32_t cp) { AppendUtf8(cp, out); }))
        return true;
    out.resize(before);
    return false;
}
} // namespace unicode
