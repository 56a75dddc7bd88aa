// Clipboard text comes from other programs: any bytes as SDL's UTF-8, any units as the clipboard's
// UTF-16. Both roads of the clipboard (the host's UTF-8 to UTF-16 and back, the engine's read and
// write over the clipboard's units) must accept everything and give well-formed text: the UTF-16
// never holds a lone surrogate, the UTF-8 always converts back, and well-formed input survives
// unchanged.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Host/Fakes/FakeClipboard.h"
#include "Platform/Host/HostClipboard.h"
#include "Platform/Host/HostText.h"
#include "Platform/Windows/Clipboard.h"
#include "Runtime/Core/Utilities/PlayerUtility.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool IsWellFormedUtf16(const std::u16string& units)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF)
        {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
        else if (units[i] >= 0xDC00 && units[i] <= 0xDFFF)
            return false;
    }
    return true;
}

void CheckUtf8(const std::string& text)
{
    std::vector<uint16_t> units(text.size() + 1);
    size_t written = 0;
    // Fails only on malformed UTF-8; a cut end would also stop early.
    if (!ConvertUTF8ToUTF16(text.data(), text.size(), units.data(), written))
        std::abort();
    core::string back;
    ConvertUTF16ToUTF8String(units.data(), written, back);
    if (back.size() != text.size() || std::memcmp(back.data(), text.data(), text.size()) != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);

    // SDL's side: bytes to units and back.
    const std::u16string units = host::Utf8ToUtf16(bytes, size);
    if (!IsWellFormedUtf16(units) || units.size() > size)
        std::abort();
    const std::string again = host::Utf16ToUtf8(units.data(), units.size());
    CheckUtf8(again);
    std::vector<uint16_t> strict(size + 1);
    size_t strictUnits = 0;
    // Well-formed input, decoded the same by the engine's strict conversion, comes back unchanged.
    if (ConvertUTF8ToUTF16(bytes, size, strict.data(), strictUnits) &&
        std::u16string(strict.begin(), strict.begin() + strictUnits) == units && again != std::string(bytes, size))
        std::abort();

    // The engine's side over the clipboard's units: the bytes read as UTF-16, then written back.
    host::ScopedFakeClipboard fake;
    fake.clipboard.hasText = true;
    for (size_t i = 0; i + 1 < size; i += 2)
        fake.clipboard.text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    const core::string read = GetClipboardText();
    CheckUtf8(std::string(read.c_str(), read.size()));
    SetClipboardText(core::string(bytes, size));
    if (!IsWellFormedUtf16(fake.clipboard.text))
        std::abort();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteSeedFile(folder, "plain", "plain");
    WriteSeedFile(folder, "astral", "\xF0\x9F\x98\x80 and \xF0\x90\x8D\x88");
    WriteSeedFile(folder, "accents", "caf\xC3\xA9 \xE6\xBC\xA2");
    WriteSeedFile(folder, "bad", "a\xFF\xC3(");
    WriteSeedFile(folder, "cut", "x\xC3");
    WriteSeedFile(folder, "lone", std::string("a\x00\xD8\x00", 4));
}
