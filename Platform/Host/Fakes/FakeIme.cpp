/*
 * Stands in for the system's input method: queries are answered from fields a test sets, and the
 * calls that get, release or change something are logged as text in calls. A caller gets a
 * context, reads or changes the composition through it, then releases it. Most methods ignore the
 * context they are given, because the state lives in the FakeIme itself.
 */
#include "Platform/Host/Fakes/FakeIme.h"

#include "Platform/Host/HostText.h"
#include "Platform/Host/HostWindows.h"
#include <algorithm>
#include <cstring>
#include <deque>

namespace host
{
namespace
{
// One object serves every FakeIme; its address only has to be a non-null handle.
HostImeContext s_Context;
} // namespace

HIMC FakeIme::ImmGetContext(HWND)
{
    calls.push_back("ImmGetContext");
    return windowHasContext ? &s_Context : nullptr;
}

bool FakeIme::ImmReleaseContext(HWND, HIMC context)
{
    // A release without a context gets its own log text, so a test can tell an unpaired release
    // from a real one.
    calls.push_back(context != nullptr ? "ImmReleaseContext" : "ImmReleaseContext null");
    return context != nullptr;
}

bool FakeIme::ImmAssociateContextEx(HWND, HIMC context, UINT flags)
{
    calls.push_back("ImmAssociateContextEx");
    // Only a null context together with IACE_DEFAULT gives the window its context back; other
    // combinations are logged and change nothing.
    if (context == nullptr && (flags & IACE_DEFAULT) != 0)
        windowHasContext = true;
    return true;
}

long FakeIme::ImmGetCompositionStringW(HIMC context, UINT index, void* buffer, UINT bufferBytes)
{
    // A null context and an index other than the two strings both answer -1, which keeps them
    // apart from an empty string's length.
    if (context == nullptr)
        return -1;
    if (index == GCS_COMPSTR)
        return CopyCompositionString(composition, buffer, bufferBytes);
    if (index == GCS_RESULTSTR)
        return CopyCompositionString(result, buffer, bufferBytes);
    return -1;
}

bool FakeIme::ImmSetOpenStatus(HIMC, bool openNow)
{
    calls.push_back(openNow ? "ImmSetOpenStatus true" : "ImmSetOpenStatus false");
    open = openNow;
    return true;
}

bool FakeIme::ImmSetCompositionStringW(HIMC, UINT index, const void*, UINT compositionBytes, const void*,
                                       UINT readingBytes)
{
    calls.push_back("ImmSetCompositionStringW " + std::to_string(index) + " " +
                    std::to_string(compositionBytes) + " " + std::to_string(readingBytes));
    // Only an empty SCS_SETSTR changes the composition, by clearing it; other text is logged by
    // its byte counts and not stored.
    if (index == SCS_SETSTR && compositionBytes == 0)
        composition.clear();
    return true;
}

bool FakeIme::ImmGetConversionStatus(HIMC, UINT* mode, UINT* sentence)
{
    if (conversionFails)
        return false;
    if (mode != nullptr)
        *mode = conversion;
    if (sentence != nullptr)
        *sentence = 0;
    return true;
}
} // namespace host
