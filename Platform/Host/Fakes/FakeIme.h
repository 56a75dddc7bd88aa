#pragma once
// An input method whose strings and answers a test sets, recording every call. Tests and fuzzers link it;
// the player never does.
#include "Platform/Host/HostIme.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host
{
class FakeIme final : public Ime
{
public:
    bool windowHasContext = true; // false until ImmAssociateContextEx gives the default one
    std::u16string composition;
    std::u16string result;
    bool open = true;
    UINT conversion = 0;
    bool conversionFails = false;
    std::vector<std::string> calls; // "ImmGetContext", "ImmReleaseContext", "ImmAssociateContextEx",
                                    // "ImmSetOpenStatus false", "ImmSetCompositionStringW", ...

    HIMC ImmGetContext(HWND window) override;
    bool ImmReleaseContext(HWND window, HIMC context) override;
    bool ImmAssociateContextEx(HWND window, HIMC context, UINT flags) override;
    long ImmGetCompositionStringW(HIMC context, UINT index, void* buffer, UINT bufferBytes) override;
    bool ImmSetOpenStatus(HIMC context, bool open) override;
    bool ImmSetCompositionStringW(HIMC context, UINT index, const void* composition, UINT compositionBytes,
                                  const void* reading, UINT readingBytes) override;
    bool ImmGetConversionStatus(HIMC context, UINT* conversion, UINT* sentence) override;
};

class ScopedFakeIme
{
public:
    ScopedFakeIme() : m_Previous(SetIme(&ime)) {}
    ~ScopedFakeIme() { SetIme(m_Previous); }
    ScopedFakeIme(const ScopedFakeIme&) = delete;
    ScopedFakeIme& operator=(const ScopedFakeIme&) = delete;

    FakeIme ime;

private:
    Ime* m_Previous;
};
} // namespace host
