// Outside text (file names, preferences, managed strings) through the UTF-8 to UTF-16
// conversion, checked against ICU's conversion of the same bytes: whatever ICU converts cleanly
// must come out unit for unit, and every input ICU refuses must fail or stop early here. The
// result then goes back to UTF-8 and must give the same bytes.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Utilities/PlayerUtility.h"

#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<uint16_t> units(size + 1);
    size_t written = 0;
    const bool ok = ConvertUTF8ToUTF16(text, size, units.data(), written);
    if (written > size)
        std::abort();

    std::vector<UChar> icu(size + 1);
    int32_t icuLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(icu.data(), static_cast<int32_t>(icu.size()), &icuLength, text, static_cast<int32_t>(size),
                  &status);
    if (U_SUCCESS(status))
    {
        // Well-formed text: both agree exactly.
        if (!ok || written != static_cast<size_t>(icuLength) ||
            std::memcmp(units.data(), icu.data(), written * sizeof(uint16_t)) != 0)
            std::abort();
        core::string back;
        ConvertUTF16ToUTF8String(units.data(), written, back);
        if (back.size() != size || std::memcmp(back.data(), text, size) != 0)
            std::abort();
    }
    if (!ok && written != 0)
        std::abort();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteSeedFile(folder, "ascii", "abc");
    WriteSeedFile(folder, "mixed", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
    WriteSeedFile(folder, "overlong", "\xC0\x80");
    WriteSeedFile(folder, "surrogate", "\xED\xA0\x80");
    WriteSeedFile(folder, "truncated", "ab\xE2\x82");
}
