/*
 * Turns UTF-16 units into UTF-8 at the end of the caller's string. Append settles a waiting high
 * surrogate first, by pairing it or through Flush, before it treats the new unit by itself.
 */
#include "Platform/Windows/TypedText.h"

#include "Runtime/Core/Utilities/UnicodeCodec.h"

void AppendCodePointAsUTF8(uint32_t cp, core::string& text)
{
    unicode::AppendUtf8(unicode::IsScalarValue(cp) ? cp : unicode::kReplacementCharacter, text);
}

void Utf16TextJoiner::Append(uint16_t unit, core::string& text)
{
    if (m_High != 0 && unicode::IsLowSurrogate(unit))
    {
        // D83D followed by DE00 gives U+1F600.
        const uint32_t cp = unicode::CombineSurrogates(m_High, unit);
        m_High = 0;
        AppendCodePointAsUTF8(cp, text);
        return;
    }
    Flush(text);
    if (unicode::IsHighSurrogate(unit))
    {
        m_High = unit;
        return;
    }
    AppendCodePointAsUTF8(unit, text);
}

void Utf16TextJoiner::Flush(core::string& text)
{
    if (m_High == 0)
        return;
    m_High = 0;
    AppendCodePointAsUTF8(0xFFFD, text);
}
