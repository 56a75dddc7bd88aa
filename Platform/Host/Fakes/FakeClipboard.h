#pragma once
// A clipboard that holds what a test sets and can be told to fail. Tests and fuzzers link it;
// the player never does.
#include "Platform/Host/HostClipboard.h"

#include <string>
#include <vector>

namespace host
{
class FakeClipboard final : public Clipboard
{
public:
    bool hasText = false;
    std::u16string text;
    bool openFails = false;
    bool dataFails = false; // GetUnicodeText answers no handle although text is announced
    bool isOpen = false;
    std::vector<std::string> calls;

    bool OpenClipboard() override;
    bool EmptyClipboard() override;
    bool CloseClipboard() override;
    bool IsUnicodeTextAvailable() override { return hasText; }
    bool SetUnicodeText(const char16_t* units) override;
    bool GetUnicodeText(std::u16string& units) override;
};

class ScopedFakeClipboard
{
public:
    ScopedFakeClipboard() : m_Previous(SetClipboard(&clipboard)) {}
    ~ScopedFakeClipboard() { SetClipboard(m_Previous); }
    ScopedFakeClipboard(const ScopedFakeClipboard&) = delete;
    ScopedFakeClipboard& operator=(const ScopedFakeClipboard&) = delete;

    FakeClipboard clipboard;

private:
    Clipboard* m_Previous;
};
} // namespace host
