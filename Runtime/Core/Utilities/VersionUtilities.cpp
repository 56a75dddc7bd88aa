/*
 * Parses version texts into EngineVersion values and orders them. ParseVersion moves one
 * VersionParser cursor forward through three dotted numbers, a release letter and a release
 * number. The text may end at any step; a wrong character is logged and stops the parse.
 */
#include "Runtime/Core/Utilities/VersionUtilities.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"

namespace
{
class VersionParser
{
public:
    explicit VersionParser(const char* text) : m_Text(text ? text : ""), m_Cursor(m_Text) {}

    // False (after logging) when the next character is neither a digit nor the end.
    bool Number(int32_t& out)
    {
        // At the end of the text out keeps its earlier value, so "1.2" leaves patch as
        // EngineVersion initialised it.
        if (*m_Cursor == '\0')
            return true;
        if (!IsDigit(*m_Cursor))
            return Fail("number digit(0 - 9)");
        uint32_t value = 0; // wraps rather than overflowing on absurd texts
        while (IsDigit(*m_Cursor))
            value = value * 10u + static_cast<uint32_t>(*m_Cursor++ - '0');
        out = static_cast<int32_t>(value);
        return true;
    }

    bool Separator()
    {
        if (*m_Cursor == '\0')
            return true;
        if (*m_Cursor != '.')
            return Fail("separator (.)");
        ++m_Cursor;
        return true;
    }

    // Stores the letter's index in kLetters, in either case, so 'B' gives 1. The letter order must
    // therefore agree with the release type constants.
    bool Release(int32_t& out)
    {
        static constexpr char kLetters[] = "abfpx";
        if (*m_Cursor == '\0')
        {
            out = kFinalRelease;
            return true;
        }
        const char lower =
            (*m_Cursor >= 'A' && *m_Cursor <= 'Z') ? static_cast<char>(*m_Cursor - 'A' + 'a') : *m_Cursor;
        for (int i = 0; kLetters[i]; ++i)
        {
            if (kLetters[i] == lower)
            {
                out = i;
                ++m_Cursor;
                return true;
            }
        }
        return Fail("release type(a|b|f|p|x)");
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    bool Fail(const char* expected)
    {
        ErrorString(
            Format("Invalid version provided - %s or end of string expected, got %c", expected, *m_Cursor));
        return false;
    }

    // Must stay declared before m_Cursor, which is initialised from it.
    const char* m_Text;
    const char* m_Cursor;
};
} // namespace

EngineVersion ParseVersion(const char* text)
{
    EngineVersion version;
    VersionParser parser(text);
    // A failure keeps the fields read so far: "1.2z" returns major 1 and minor 2.
    if (!parser.Number(version.major) || !parser.Separator() || !parser.Number(version.minor) ||
        !parser.Separator() || !parser.Number(version.patch) || !parser.Release(version.releaseType))
        return version;
    // Whatever follows an 'x' is ignored, so releaseNumber keeps its initial value.
    if (version.releaseType == kExperimentalRelease)
        return version;
    parser.Number(version.releaseNumber);
    return version;
}

bool operator<(const EngineVersion& a, const EngineVersion& b)
{
    // Most significant first: 1.2.3b9 sorts before 1.2.3f1, because the type (1 against 2) decides
    // before the number.
    const int32_t left[5] = {a.major, a.minor, a.patch, a.releaseType, a.releaseNumber};
    const int32_t right[5] = {b.major, b.minor, b.patch, b.releaseType, b.releaseNumber};
    for (int i = 0; i < 5; ++i)
    {
        // Unsigned subtraction wraps where signed overflow would be undefined; 2 - 5 converts back
        // to -3, so left is less.
        if (left[i] != right[i])
            return static_cast<int32_t>(static_cast<uint32_t>(left[i]) - static_cast<uint32_t>(right[i])) < 0;
    }
    return false;
}

namespace
{
// Parsed before the entry point; the text is a constant, so it never logs.
const EngineVersion g_CurrentEngineVersion = ParseVersion(kEngineVersionText);
} // namespace

// Static initialisers in other source files must not depend on this value, as their order relative
// to this one is not fixed.
const EngineVersion& GetCurrentEngineVersion()
{
    return g_CurrentEngineVersion;
}
