/*
 * Handles input-method messages for a window and passes composed text to the InputManager.
 * HandleImeMessage obtains the context and calls Handle, which updates the composition string or
 * sends finished text through Commit. Commit and AppendCharacterToInputString share s_Committed,
 * which joins UTF-16 units into whole characters, so units must arrive in order.
 */
#include "Platform/Windows/ImeWindows.h"

#include "Platform/Host/HostIme.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/InputEventsWindows.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Platform/Windows/TypedText.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Core/Utilities/UnicodeCodec.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Keeps a high surrogate between calls until its partner arrives.
Utf16TextJoiner s_Committed;

// The context's string, empty when it has none or the context fails.
std::vector<uint16_t> ReadCompositionString(host::Ime& ime, HIMC context, UINT index)
{
    std::vector<uint16_t> units;
    // The call without a buffer returns the size in bytes, so 6 means three units; a negative
    // value is an error.
    const long bytes = ime.ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return units;
    units.resize(static_cast<size_t>(bytes) / 2);
    const long copied = ime.ImmGetCompositionStringW(context, index, units.data(), UINT(units.size() * 2));
    // The second call may deliver less than announced, or fail, which leaves the list empty.
    units.resize(copied > 0 ? std::min(units.size(), static_cast<size_t>(copied) / 2) : 0);
    return units;
}

// Empty when the text holds a lone surrogate, as the engine's conversion refuses it.
core::string ToUTF8(const std::vector<uint16_t>& units)
{
    core::string text;
    unicode::Utf16ToUtf8(units.data(), units.size(), text, unicode::Utf16Unpaired::Fail);
    return text;
}

// Delivers each unit twice: as a character event for the window and as text for the input string.
void Commit(HWND window, const std::vector<uint16_t>& units)
{
    for (uint16_t unit : units)
    {
        PostInputEventForMessage(window, WM_CHAR, unit, 0);
        AppendCharacterToInputString(unit);
    }
    // A high surrogate at the very end has no partner coming.
    if (InputManager* input = GetInputManager())
    {
        core::string rest;
        s_Committed.Flush(rest);
        if (!rest.empty())
            input->AppendInputString(rest);
    }
    else
        s_Committed.Reset();
}

// Converting a float outside int's range is undefined, hence the clamp; NaN and infinities become
// 0. 12.9 gives 12 and -3.7 gives -3.
int Truncated(float value)
{
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0e9f, 1.0e9f)) : 0;
}

// True means the message is answered with result; on false, result is untouched and the message is
// left to the caller.
bool Handle(HWND window, host::Ime& ime, HIMC context, InputManager& input, UINT message, WPARAM wParam,
            LPARAM lParam, LRESULT& result)
{
    switch (message)
    {
    case WM_IME_STARTCOMPOSITION:
        result = 0;
        return true;
    case WM_IME_ENDCOMPOSITION:
        input.SetCompositionString(core::string());
        return false;
    case WM_IME_COMPOSITION:
    {
        const std::vector<uint16_t> composition = ReadCompositionString(ime, context, GCS_COMPSTR);
        // An empty string changes nothing here; WM_IME_ENDCOMPOSITION is what clears the
        // composition.
        if (!composition.empty())
        {
            input.SetCompositionString(ToUTF8(composition));
            InputEvent event;
            event.Init(0);
            event.type = InputEvent::kKeyDown;
            event.character = 0;
            event.keyCode = 0;
            GetGUIEventManager().QueueEvent(event);
        }
        // One message can carry both new composition text and a finished result, so this is
        // checked separately.
        if ((static_cast<uint32_t>(lParam) & GCS_RESULTSTR) != 0)
        {
            const std::vector<uint16_t> committed = ReadCompositionString(ime, context, GCS_RESULTSTR);
            if (!committed.empty())
                Commit(window, committed);
        }
        result = 0;
        return true;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    {
        const std::vector<uint16_t> pending = ReadCompositionString(ime, context, GCS_COMPSTR);
        if (!pending.empty())
        {
            // A click finishes the pending text. It is committed first, then the context's string
            // is emptied so the same text does not come a second time. Returning false lets the
            // click itself go on.
            Commit(window, pending);
            ime.ImmSetOpenStatus(context, false);
            ime.ImmSetCompositionStringW(context, SCS_SETSTR, u"", 0, u"", 0);
        }
        return false;
    }
    case WM_IME_NOTIFY:
    {
        if (wParam == IMN_SETCONVERSIONMODE)
        {
            UINT conversion = 0, sentence = 0;
            if (ime.ImmGetConversionStatus(context, &conversion, &sentence))
                input.SetIMEIsSelected((conversion & IME_CMODE_NATIVE) != 0);
        }
        const ScreenManager* screen = GetScreenManager();
        // In fullscreen the candidate list notifications are answered here and go no further.
        if (screen != nullptr && screen->IsFullscreen() &&
            (wParam == IMN_CHANGECANDIDATE || wParam == IMN_CLOSECANDIDATE || wParam == IMN_OPENCANDIDATE))
        {
            result = 0;
            return true;
        }
        return false;
    }
    case WM_IME_REQUEST:
    {
        IMECHARPOSITION* position = reinterpret_cast<IMECHARPOSITION*>(lParam);
        RECT rect{0, 0, 0, 0};
        if (wParam != IMR_QUERYCHARPOSITION || position == nullptr)
            return false;
        host::GetWindowRect(window, &rect);
        const Vector2f caret = input.GetCompositionCursorPos();
        // The caret is relative to the window, the answer to the screen. With the window at (100,
        // 50) and the caret at (20.7, 10.2), the point is (120, 90), including the 30 added
        // downwards.
        position->pt.x = Truncated(caret.x) + rect.left;
        position->pt.y = Truncated(caret.y) + rect.top + 30;
        result = 1;
        return true;
    }
    default:
        return false;
    }
}
} // namespace

bool HandleImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    host::Ime& ime = host::GetIme();
    HIMC context = ime.ImmGetContext(window);
    InputManager* input = GetInputManager();
    if (input == nullptr)
    {
        // The context was obtained before this check, so the early return has to release it too.
        if (context != nullptr)
            ime.ImmReleaseContext(window, context);
        return false;
    }
    if (context == nullptr)
    {
        // The input method stays enabled for the player's windows.
        ime.ImmAssociateContextEx(window, nullptr, IACE_DEFAULT);
        // The second attempt can also yield null, so the release below is conditional.
        context = ime.ImmGetContext(window);
    }
    const bool handled = Handle(window, ime, context, *input, message, wParam, lParam, result);
    if (context != nullptr)
        ime.ImmReleaseContext(window, context);
    return handled;
}

void AppendCharacterToInputString(uint16_t unit)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    core::string text;
    s_Committed.Append(unit, text);
    // Text is empty while a surrogate pair is half complete: 0xD83D adds nothing, and 0xDE00 after
    // it adds one character.
    if (!text.empty())
        input->AppendInputString(text);
}

void ResetImeInputForTests()
{
    s_Committed.Reset();
}
