#pragma once
// Characters arrive one UTF-16 unit per message, so a character outside the basic plane comes as
// two messages. The joiner holds a high surrogate until the next unit: a following low surrogate
// makes one 4-byte UTF-8 sequence with it; any other unit, or a low surrogate without its high
// half, leaves a lone half, which becomes U+FFFD. Used for WM_CHAR and committed IME text. Main
// thread only.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Utf16TextJoiner
{
public:
    // Appends what the unit completes to text (nothing while a high surrogate waits).
    void Append(uint16_t unit, core::string& text);
    // A waiting high surrogate is lone from here on: U+FFFD.
    void Flush(core::string& text);
    bool IsHolding() const { return m_High != 0; }
    void Reset() { m_High = 0; }

private:
    uint16_t m_High = 0;
};

// One code point (U+FFFD for a surrogate or a value past U+10FFFF) as UTF-8.
void AppendCodePointAsUTF8(uint32_t codePoint, core::string& text);
