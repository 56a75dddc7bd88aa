/*
 * Moves text between engine strings and the host clipboard, converting the encoding on the way.
 * Each successful open is paired with one close, including when the conversion or the data call in
 * between yields nothing.
 */
#include "Platform/Windows/Clipboard.h"

#include "Platform/Host/HostClipboard.h"
#include "Platform/Host/HostText.h"
#include "Platform/Windows/WinUtils.h"
#include "Runtime/Player/ClipboardHooks.h"

#include <memory>
#include <new>

void SetClipboardText(const core::string& text)
{
    host::Clipboard& clipboard = host::GetClipboard();
    if (!clipboard.OpenClipboard())
        return;
    clipboard.EmptyClipboard();
    // One unit per byte is always enough, plus the terminator.
    const size_t capacity = text.size() + 1;
    std::unique_ptr<char16_t[]> block(new (std::nothrow) char16_t[capacity]);
    if (block != nullptr)
    {
        // An empty string stands ready in case the conversion is skipped because the capacity does
        // not fit an int.
        block[0] = u'\0';
        if (capacity <= size_t(INT32_MAX))
            Utf8ToWideBuffer(text.c_str(), block.get(), static_cast<int>(capacity));
        clipboard.SetUnicodeText(block.get());
    }
    clipboard.CloseClipboard();
}

core::string GetClipboardText()
{
    host::Clipboard& clipboard = host::GetClipboard();
    // The format is asked first, so without text the clipboard is not opened and needs no close.
    if (!clipboard.IsUnicodeTextAvailable() || !clipboard.OpenClipboard())
        return core::string();
    std::u16string units;
    core::string result;
    if (clipboard.GetUnicodeText(units))
    {
        // The clipboard's text ends at its terminator.
        const size_t length = units.find(u'\0');
        // For the five units 'a', 0xD800, 'b', 0, 'c' the length is 3; without a terminator all
        // units count.
        const std::string text = host::Utf16ToUtf8(units.data(), length == std::u16string::npos ? units.size() : length);
        result.assign(text.data(), text.size());
    }
    clipboard.CloseClipboard();
    return result;
}

void InstallClipboardHooks()
{
    ClipboardHooks& hooks = GetClipboardHooks();
    hooks.getText = &GetClipboardText;
    hooks.setText = &SetClipboardText;
}
