#pragma once
// The host's text clipboard, holding UTF-16 text as the system's clipboard does. The real back-end
// is SDL's clipboard (UTF-8; the dummy video driver keeps one inside the process, X11 the real
// one); the recording fake holds what a test sets and can be told to fail. Main thread only.
#include <string>
#include <vector>

namespace host
{
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual bool OpenClipboard() = 0;
    virtual bool EmptyClipboard() = 0;
    virtual bool CloseClipboard() = 0;
    // IsClipboardFormatAvailable(CF_UNICODETEXT).
    virtual bool IsUnicodeTextAvailable() = 0;
    // SetClipboardData(CF_UNICODETEXT): the units up to the first NUL.
    virtual bool SetUnicodeText(const char16_t* units) = 0;
    // GetClipboardData(CF_UNICODETEXT); false when there is no text handle.
    virtual bool GetUnicodeText(std::u16string& units) = 0;
};

Clipboard& GetClipboard();
// Null restores the real back-end; answers the one before.
Clipboard* SetClipboard(Clipboard* clipboard);
} // namespace host
