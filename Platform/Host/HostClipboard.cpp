/*
 * Gives the host a UTF-16 clipboard on top of SDL's UTF-8 one, converting on each read and write.
 * Callers reach it through GetClipboard, which follows a pointer that SetClipboard can aim at
 * another implementation.
 */
#include "Platform/Host/HostClipboard.h"

#include "Platform/Host/HostText.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>

#include <cstring>

namespace host
{
namespace
{
// The units must be non-null and end in a NUL, as nothing else stops the loop; SetUnicodeText
// checks for null first.
size_t UnitsBeforeNul(const char16_t* units)
{
    size_t count = 0;
    while (units[count] != u'\0')
        ++count;
    return count;
}

class SdlClipboard final : public Clipboard
{
public:
    // SDL's clipboard needs the video subsystem; without one the clipboard cannot be opened.
    bool OpenClipboard() override { return StartVideo(); }
    bool EmptyClipboard() override { return SDL_SetClipboardText("") == 0; }
    bool CloseClipboard() override { return true; }
    // SDL reports only non-empty text, so this is false right after EmptyClipboard.
    bool IsUnicodeTextAvailable() override { return SDL_HasClipboardText() == SDL_TRUE; }

    bool SetUnicodeText(const char16_t* units) override
    {
        if (units == nullptr)
            return false;
        const std::string text = Utf16ToUtf8(units, UnitsBeforeNul(units));
        return SDL_SetClipboardText(text.c_str()) == 0;
    }

    bool GetUnicodeText(std::u16string& units) override
    {
        char* text = SDL_GetClipboardText();
        if (text == nullptr)
            return false;
        units = Utf8ToUtf16(text, std::strlen(text));
        // SDL allocated the text, so SDL_free must release it, and only after the conversion has
        // read it.
        SDL_free(text);
        return true;
    }
};

SdlClipboard s_SdlClipboard;
// Never null, because SetClipboard swaps a null for the SDL back-end; GetClipboard can therefore
// dereference it unchecked.
Clipboard* s_Clipboard = &s_SdlClipboard;
} // namespace

Clipboard& GetClipboard()
{
    return *s_Clipboard;
}

Clipboard* SetClipboard(Clipboard* clipboard)
{
    Clipboard* previous = s_Clipboard;
    s_Clipboard = clipboard != nullptr ? clipboard : &s_SdlClipboard;
    return previous;
}
} // namespace host
