/*
 * Stands in for the system clipboard: it holds one UTF-16 string in memory and logs each call it
 * implements here. Setting and reading text succeed only between a successful OpenClipboard and
 * CloseClipboard.
 */
#include "Platform/Host/Fakes/FakeClipboard.h"

#include "Platform/Host/HostText.h"
#include "Platform/Host/HostWindows.h"
#include <cstring>

namespace host
{
bool FakeClipboard::OpenClipboard()
{
    calls.push_back("OpenClipboard");
    // A second open without a close between fails, as does one with openFails set; the call is
    // logged either way.
    if (openFails || isOpen)
        return false;
    isOpen = true;
    return true;
}

bool FakeClipboard::EmptyClipboard()
{
    calls.push_back("EmptyClipboard");
    hasText = false;
    text.clear();
    return isOpen;
}

bool FakeClipboard::CloseClipboard()
{
    calls.push_back("CloseClipboard");
    const bool was = isOpen;
    isOpen = false;
    return was;
}

bool FakeClipboard::SetUnicodeText(const char16_t* units)
{
    calls.push_back("SetClipboardData");
    if (!isOpen || units == nullptr)
        return false;
    // Copies up to the terminating zero, so the caller keeps its buffer.
    text.assign(units, std::char_traits<char16_t>::length(units));
    hasText = true;
    return true;
}

bool FakeClipboard::GetUnicodeText(std::u16string& units)
{
    calls.push_back("GetClipboardData");
    if (!isOpen || !hasText || dataFails)
        return false;
    units = text;
    return true;
}
} // namespace host
