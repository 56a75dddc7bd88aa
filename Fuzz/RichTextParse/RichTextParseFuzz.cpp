// ParseRichTextTags on UTF-16 text: the input's bytes are the text's code units (little-endian
// pairs; an odd last byte is dropped). Every record must lie inside the text, and a kept list
// must nest. The seeds are the parser's edge-case strings.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/UI/RichText.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

void WriteFuzzSeeds(const std::string& folder)
{
    const char* const texts[] = {"<b>x</b>", "<color=#FF000080>x</color>", "<color='red'>x</color>",
                                 "<COLOR=Red>x</COLOR>", "<quad size=20 width=2 height=1>", "<quad index=3 material=2>",
                                 "<b><i>x</b></i>", "<color=red>x", "a<b", "<u>x</u>", "<b=1>x</b>",
                                 "<size=99999999999>x</size>", "<x>", "</width>", "<material=7>m</material>"};
    int n = 0;
    for (const char* text : texts)
    {
        std::vector<uint8_t> bytes;
        for (const char* c = text; *c != '\0'; ++c)
        {
            bytes.push_back(static_cast<uint8_t>(*c));
            bytes.push_back(0);
        }
        WriteSeedFile(folder, "text-" + std::to_string(n++), bytes);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    dynamic_array<RichTextTag> tags(kMemTempAlloc);
    const RichTextInput text{units.data(), static_cast<int>(units.size())};
    ParseRichTextTags(text, tags);
    for (const RichTextTag& tag : tags)
        if (tag.start < 0 || tag.start >= text.length || tag.length < 0 || tag.start + tag.length > text.length + 1)
            std::abort();
    if (!tags.empty() && !ValidateRichTextTags(tags))
        std::abort();
    return 0;
}
