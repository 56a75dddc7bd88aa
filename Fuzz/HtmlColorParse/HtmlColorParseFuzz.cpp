// Scripts hand ColorUtility any text. The parser must stop at the text's end whatever its length,
// always write the output (opaque white when it refuses), and accept only the "#" forms of 3, 4,
// 6 or 8 hex digits, decoded as a plain reading of the digits gives them, or a bare word.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Math/Color.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The channels of a "#" form by its digits: one digit stands for itself twice.
bool Decode(const std::string& text, uint8_t channels[4])
{
    const size_t digits = text.size() - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8)
        return false;
    const size_t width = digits <= 4 ? 1 : 2;
    channels[3] = 255;
    for (size_t channel = 0; channel < digits / width; ++channel)
    {
        int value = 0;
        for (size_t i = 0; i < 2; ++i)
        {
            const int digit = Hex(text[1 + channel * width + (width == 1 ? 0 : i)]);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        channels[channel] = static_cast<uint8_t>(value);
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The binding hands the parser the managed text as C text: it ends at its first NUL.
    const std::string whole(reinterpret_cast<const char*>(data), size);
    const std::string text = whole.substr(0, whole.find('\0'));
    ColorRGBA32 color(1, 2, 3, 4);
    const bool parsed = ParseHtmlColor(text.c_str(), color);
    if (!parsed)
    {
        if (!(color == ColorRGBA32(255, 255, 255, 255)))
            std::abort();
        return 0;
    }
    if (!text.empty() && text[0] == '#')
    {
        uint8_t channels[4] = {255, 255, 255, 255};
        if (!Decode(text, channels) || !(color == ColorRGBA32(channels[0], channels[1], channels[2], channels[3])))
            std::abort();
        return 0;
    }
    // A colour name: letters only, opaque.
    if (text.empty() || text.size() > 9 || color.a != 255)
        std::abort();
    for (char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            std::abort();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    const char* const seeds[] = {"#F00",     "#ff000080", "red",   "RED",       "red ",       "#12345",
                                 "#123456789", "#00FF0080", "#1234", "lightblue", "Magenta",    "#",
                                 "#12G",     "#A0B1C2",   "",      "rouge"};
    int index = 0;
    for (const char* seed : seeds)
        WriteSeedFile(folder, "seed" + std::to_string(index++), seed);
    WriteSeedFile(folder, "embedded-nul", std::string("#F00\0FF", 7));
}
