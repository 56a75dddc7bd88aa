// Stored input overrides come from the preference file, which anyone can edit: any text must be
// either a key name that names its own code, or no key; and either a number by the selector's
// rule, whose value matches a plain decimal reading of its integer part, or nothing.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/ScreenSelector.h"
#include "Runtime/Player/KeyNames.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The rule spelled out independently: sign, digits with at most one separator, nothing else.
bool ReferenceNumber(const std::string& text, long long& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    bool digit = false, separator = false, fraction = false;
    value = 0;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            digit = true;
            if (!fraction && value < (1LL << 40))
                value = value * 10 + (c - '0');
        }
        else if ((c == '.' || c == ',') && !separator)
            separator = fraction = true;
        else
            return false;
    }
    if (negative)
        value = -value;
    value = value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value;
    return digit;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Map = (CreateKeyNameMap(), true);
    (void)s_Map;
    const std::string text(reinterpret_cast<const char*>(data), size);

    int value = 0;
    long long expected = 0;
    const bool number = ParseInputPreferenceNumber(text, value);
    if (number != ReferenceNumber(text, expected) || (number && value != expected))
        std::abort();

    // Key names are read up to the first NUL, as the stored string is.
    const std::string name(text.c_str());
    const int code = NameToKeyCode(name.c_str());
    if (code < 0 || code >= kKeyCodeCount)
        std::abort();
    if (code != 0 && std::strcmp(KeyCodeToName(code), name.c_str()) != 0)
        std::abort();
    if (code != 0 && InputBindingName(code).empty())
        std::abort();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    const char* const seeds[] = {"2", "+2", "-1", "2.0", "2,0", "x2", "2.0.0", "", " 2",
                                 "left shift", "joystick 3 button 7", "mouse 0", "no such key"};
    int index = 0;
    for (const char* seed : seeds)
        WriteSeedFile(folder, "seed" + std::to_string(index++), std::string(seed));
}
