#pragma once
// The host's input method: one input context per window, the composition and result strings the
// context holds, its open status and conversion mode. The SDL back-end turns SDL's text-editing
// events into the composition messages (WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION with
// GCS_COMPSTR, and with GCS_RESULTSTR for the text input that ends a composition, then
// WM_IME_ENDCOMPOSITION); each message carries in its extra information the strings as they were
// when it was made, and the context shows those strings while the message is dispatched, as the
// system's context does while it sends the message. After a composition message the window is asked
// for the caret position (WM_IME_REQUEST, IMR_QUERYCHARPOSITION), which becomes SDL's text-input
// rectangle. Clearing the composition clears SDL's and ends the composition. SDL reports no
// conversion mode and no candidate lists. The recording fake holds what a test sets. Main thread
// only.
#include "Platform/Host/HostTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HostImeContext
{
    int unused = 0;
};
using HIMC = HostImeContext*;

enum : UINT
{
    WM_IME_STARTCOMPOSITION = 0x010D,
    WM_IME_ENDCOMPOSITION = 0x010E,
    WM_IME_COMPOSITION = 0x010F,
    WM_IME_NOTIFY = 0x0282,
    WM_IME_REQUEST = 0x0288,
    GCS_COMPSTR = 0x0008,
    GCS_RESULTSTR = 0x0800,
    SCS_SETSTR = 0x0009,
    IACE_DEFAULT = 0x0010,
    IMN_CHANGECANDIDATE = 3,
    IMN_CLOSECANDIDATE = 4,
    IMN_OPENCANDIDATE = 5,
    IMN_SETCONVERSIONMODE = 6,
    IMR_QUERYCHARPOSITION = 6,
    IME_CMODE_NATIVE = 1,
};

// What WM_IME_REQUEST with IMR_QUERYCHARPOSITION points its lParam at.
struct IMECHARPOSITION
{
    uint32_t dwSize;
    uint32_t dwCharPos;
    POINT pt;
    UINT cLineHeight;
    RECT rcDocument;
};

namespace host
{
class Ime
{
public:
    virtual ~Ime() = default;
    // Null when the window has no context.
    virtual HIMC ImmGetContext(HWND window) = 0;
    virtual bool ImmReleaseContext(HWND window, HIMC context) = 0;
    // A null context with IACE_DEFAULT gives the window the default context.
    virtual bool ImmAssociateContextEx(HWND window, HIMC context, UINT flags) = 0;
    // Bytes of the string (GCS_COMPSTR or GCS_RESULTSTR, UTF-16 without terminator); with a
    // buffer, copies at most bufferBytes of it and answers the bytes copied. Negative on failure.
    virtual long ImmGetCompositionStringW(HIMC context, UINT index, void* buffer, UINT bufferBytes) = 0;
    virtual bool ImmSetOpenStatus(HIMC context, bool open) = 0;
    virtual bool ImmSetCompositionStringW(HIMC context, UINT index, const void* composition, UINT compositionBytes,
                                          const void* reading, UINT readingBytes) = 0;
    virtual bool ImmGetConversionStatus(HIMC context, UINT* conversion, UINT* sentence) = 0;
};

Ime& GetIme();
// Null restores the real back-end; answers the one before.
Ime* SetIme(Ime* ime);

// ---- The SDL back-end's side, called by the event translation and the dispatch.

// One SDL text-editing event for the window: the start of a composition first, then the
// composition update; empty text ends a composition. Answers the records appended.
size_t TranslateCompositionText(HWND window, const char* text, size_t length, uint32_t time, std::vector<MSG>& out);
// While a composition runs, SDL's text input is its result: the result record and the end of the
// composition; answers 0 (nothing appended) when no composition runs.
size_t TranslateCompositionResult(HWND window, const char* text, size_t length, uint32_t time, std::vector<MSG>& out);
// Around the dispatch of a record: the context shows the record's strings while it runs, and a
// composition record asks the window for the caret afterwards.
void BeginImeRecordDispatch(const MSG& record);
void EndImeRecordDispatch(const MSG& record);
// Test seam: no composition, no strings, no waiting records.
void ResetImeForTests();
// ImmGetCompositionStringW's copy: the byte length without a buffer, else whole units that fit.
long CopyCompositionString(const std::u16string& text, void* buffer, UINT bufferBytes);
} // namespace host
