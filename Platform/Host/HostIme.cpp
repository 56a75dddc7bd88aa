/*
 * Turns SDL's composition text into message records and keeps the strings a context reports in
 * step with the record being dispatched. The Translate functions append records and store each
 * one's strings under an id carried in its extraInfo. BeginImeRecordDispatch looks that id up and
 * makes its strings current for ImmGetCompositionStringW, so it has to run before the window
 * procedure; EndImeRecordDispatch follows it and passes the caret position to SDL. One state
 * object serves all windows, so there is at most one running composition.
 */
#include "Platform/Host/HostIme.h"

#include "Platform/Host/HostText.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace host
{
namespace
{
// The strings one composition record was made with.
struct Snapshot
{
    uintptr_t id;
    std::u16string composition;
    std::u16string result;
};

// Bounds the snapshots whose records are never dispatched: when 256 are waiting, storing another
// drops the oldest.
constexpr size_t kMaxWaitingSnapshots = 256;
// Record ids stay well below the pen-or-touch signature bits of mouse records.
constexpr uintptr_t kMaxSnapshotId = 0xFFFFFF;

struct SdlImeState
{
    // Follows translation, not dispatch: it can already be false while the start record is still
    // queued. The two strings below change at dispatch or on a clear.
    bool composing = false;
    std::deque<Snapshot> waiting;
    uintptr_t nextId = 1;
    std::u16string composition; // what the context shows now
    std::u16string result;
};

SdlImeState& ImeState()
{
    static SdlImeState state;
    return state;
}

uintptr_t Remember(std::u16string composition, std::u16string result)
{
    SdlImeState& state = ImeState();
    const uintptr_t id = state.nextId;
    // Ids run from 1 to 0xFFFFFF and then start at 1 again, so 0 is never handed out. With at most
    // 256 waiting, a reused id cannot meet its older twin.
    state.nextId = state.nextId >= kMaxSnapshotId ? 1 : state.nextId + 1;
    if (state.waiting.size() >= kMaxWaitingSnapshots)
        state.waiting.pop_front();
    state.waiting.push_back(Snapshot{id, std::move(composition), std::move(result)});
    return id;
}

class SdlIme final : public Ime
{
public:
    // All windows get the same context object, so a context does not tell which window it came
    // from.
    HIMC ImmGetContext(HWND window) override { return IsWindow(window) ? &m_Default : nullptr; }
    bool ImmReleaseContext(HWND, HIMC) override { return true; }
    bool ImmAssociateContextEx(HWND window, HIMC, UINT) override { return IsWindow(window); }

    long ImmGetCompositionStringW(HIMC context, UINT index, void* buffer, UINT bufferBytes) override
    {
        if (context == nullptr)
            return -1;
        // The index is compared whole, not as a bit mask: GCS_COMPSTR and GCS_RESULTSTR combined
        // in one call give -1.
        if (index == GCS_COMPSTR)
            return CopyCompositionString(ImeState().composition, buffer, bufferBytes);
        if (index == GCS_RESULTSTR)
            return CopyCompositionString(ImeState().result, buffer, bufferBytes);
        return -1;
    }

    bool ImmSetOpenStatus(HIMC context, bool) override { return context != nullptr; }

    bool ImmSetCompositionStringW(HIMC context, UINT index, const void*, UINT compositionBytes, const void*,
                                  UINT) override
    {
        // Clearing is the one change accepted; a call that brings text of its own gets false and
        // alters nothing.
        if (context == nullptr || index != SCS_SETSTR || compositionBytes != 0)
            return false;
        SdlImeState& state = ImeState();
        // Takes effect at once, so a read before the end message is dispatched already gets an
        // empty string.
        state.composition.clear();
        if (state.composing)
        {
            // Dropped here so that an empty edit arriving later finds no composition and does not
            // add a second end record.
            state.composing = false;
            if (StartVideo())
                SDL_ClearComposition();
            // The system ends the composition it was told to clear.
            if (HWND window = FindActiveCompositionWindow())
                PostMessage(window, WM_IME_ENDCOMPOSITION, 0, 0);
        }
        return true;
    }

    bool ImmGetConversionStatus(HIMC, UINT*, UINT*) override { return false; }

    HWND m_CompositionWindow = nullptr;

private:
    // The window may have been destroyed since the composition started, so the stored handle is
    // checked at each use.
    HWND FindActiveCompositionWindow() const { return IsWindow(m_CompositionWindow) ? m_CompositionWindow : nullptr; }
    HostImeContext m_Default;
};

SdlIme s_Sdl;
Ime* s_Ime = &s_Sdl;

void AppendRecord(std::vector<MSG>& out, HWND window, UINT message, LPARAM lParam, uint32_t time, uintptr_t id)
{
    out.push_back(MSG{message, 0, lParam, window, time, id});
}
} // namespace

long CopyCompositionString(const std::u16string& text, void* buffer, UINT bufferBytes)
{
    const size_t bytes = text.size() * sizeof(char16_t);
    if (buffer == nullptr || bufferBytes == 0)
        return static_cast<long>(bytes);
    // Rounds down to whole UTF-16 units: a 5-byte buffer receives 4 bytes.
    const size_t copied = std::min<size_t>(bytes, bufferBytes) & ~size_t(1);
    std::memcpy(buffer, text.data(), copied);
    return static_cast<long>(copied);
}

Ime& GetIme()
{
    return *s_Ime;
}

Ime* SetIme(Ime* ime)
{
    Ime* previous = s_Ime;
    s_Ime = ime != nullptr ? ime : &s_Sdl;
    return previous;
}

// From idle, "a" appends a start and an update and returns 2; a following "ab" returns 1, and an
// empty text then appends the end and returns 1.
size_t TranslateCompositionText(HWND window, const char* text, size_t length, uint32_t time, std::vector<MSG>& out)
{
    if (window == nullptr)
        return 0;
    SdlImeState& state = ImeState();
    std::u16string units = Utf8ToUtf16(text, length);
    if (units.empty())
    {
        if (!state.composing)
            return 0;
        state.composing = false;
        AppendRecord(out, window, WM_IME_ENDCOMPOSITION, 0, time, Remember(u"", u""));
        return 1;
    }
    size_t appended = 0;
    if (!state.composing)
    {
        state.composing = true;
        s_Sdl.m_CompositionWindow = window;
        AppendRecord(out, window, WM_IME_STARTCOMPOSITION, 0, time, Remember(u"", u""));
        ++appended;
    }
    AppendRecord(out, window, WM_IME_COMPOSITION, GCS_COMPSTR, time, Remember(std::move(units), u""));
    return appended + 1;
}

size_t TranslateCompositionResult(HWND window, const char* text, size_t length, uint32_t time, std::vector<MSG>& out)
{
    SdlImeState& state = ImeState();
    if (window == nullptr || !state.composing)
        return 0;
    state.composing = false;
    // The composition string is stored empty here, so a window handling this record sees only the
    // finished text.
    AppendRecord(out, window, WM_IME_COMPOSITION, GCS_RESULTSTR, time, Remember(u"", Utf8ToUtf16(text, length)));
    AppendRecord(out, window, WM_IME_ENDCOMPOSITION, 0, time, Remember(u"", u""));
    return 2;
}

void BeginImeRecordDispatch(const MSG& record)
{
    if (record.message != WM_IME_STARTCOMPOSITION && record.message != WM_IME_COMPOSITION &&
        record.message != WM_IME_ENDCOMPOSITION)
        return;
    SdlImeState& state = ImeState();
    auto found = std::find_if(state.waiting.begin(), state.waiting.end(),
                              [&](const Snapshot& s) { return s.id == record.extraInfo; });
    // A record whose snapshot was dropped, or that had none, leaves the current strings as they
    // are.
    if (found == state.waiting.end())
        return;
    state.composition = found->composition;
    state.result = found->result;
    // Older snapshots go together with the match: with ids 4, 5 and 6 waiting, dispatching 6
    // empties the queue. This relies on records being dispatched in the order they were made.
    state.waiting.erase(state.waiting.begin(), found + 1);
}

void EndImeRecordDispatch(const MSG& record)
{
    if (record.message != WM_IME_COMPOSITION || !IsWindow(record.hwnd))
        return;
    // As an input method does, ask where the caret is so the candidates appear next to it.
    IMECHARPOSITION position{};
    position.dwSize = sizeof(position);
    // A zero answer means the window gave no position, so SDL keeps its previous rectangle.
    if (SendMessage(record.hwnd, WM_IME_REQUEST, IMR_QUERYCHARPOSITION, reinterpret_cast<LPARAM>(&position)) == 0)
        return;
    POINT origin{0, 0};
    if (!GetClientOrigin(record.hwnd, &origin) || !StartVideo())
        return;
    // The window answers in screen coordinates and SDL wants them relative to the window: a caret
    // at (110, 70) with the client origin at (100, 50) becomes (10, 20).
    SDL_Rect rect{position.pt.x - origin.x, position.pt.y - origin.y, 1, 1};
    SDL_SetTextInputRect(&rect);
}

void ResetImeForTests()
{
    ImeState() = SdlImeState();
    // Kept outside SdlImeState, so replacing the state does not clear it. An Ime installed through
    // SetIme stays installed.
    s_Sdl.m_CompositionWindow = nullptr;
}
} // namespace host
