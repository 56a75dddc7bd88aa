/*
 * Holds the host's own record of keys, cursor, mouse capture and unread touch batches, and answers
 * input queries from it. SetHostKeyState, SetHostCursorPos and StoreTouchRecords write the record,
 * and SdlInput reads it behind the replaceable Input that GetInput returns. The writers do not go
 * through that interface, so the record keeps changing while another Input is installed. A touch
 * batch lives from StoreTouchRecords, which gives out its handle, until CloseTouchInputHandle or
 * until newer batches push it out.
 */
#include "Platform/Host/HostInput.h"

#include "Platform/Host/HostSdlWindows.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host
{
namespace
{
constexpr uint8_t kHeld = 0x80;
constexpr uint8_t kToggled = 0x01;
constexpr size_t kMaxOpenTouchHandles = 256;

struct HostInputState
{
    uint8_t keys[256] = {};
    POINT cursor{0, 0};
    HWND capture = nullptr;
    // Ordered by handle, and handles count up, so the first entry is the oldest batch.
    std::map<HTOUCHINPUT, std::vector<TOUCHINPUT>> touches;
    HTOUCHINPUT nextTouchHandle = 1;
};

HostInputState& InputState()
{
    static HostInputState state;
    return state;
}

bool ValidKey(int virtualKey)
{
    return virtualKey >= 0 && virtualKey < 256;
}

// Widens a table byte to the Win32 key word: 0x81, held and toggled, becomes 0x8001, and 0x01
// becomes 1. A held key therefore reads as a negative number.
int16_t KeyWord(int virtualKey)
{
    if (!ValidKey(virtualKey))
        return 0;
    const uint8_t entry = InputState().keys[virtualKey];
    return static_cast<int16_t>(((entry & kHeld) != 0 ? 0x8000 : 0) | ((entry & kToggled) != 0 ? 1 : 0));
}

// The generic key is held while either side is: with both shifts down, releasing the left one
// leaves VK_SHIFT held. Its toggle bit is left alone.
void SetGeneric(int generic, int left, int right)
{
    uint8_t* keys = InputState().keys;
    const bool held = ((keys[left] | keys[right]) & kHeld) != 0;
    keys[generic] = static_cast<uint8_t>((keys[generic] & ~kHeld) | (held ? kHeld : 0));
}

class SdlInput final : public Input
{
public:
    // Both queries read the same table, so they give the same answer at any moment.
    int16_t GetAsyncKeyState(int virtualKey) override { return KeyWord(virtualKey); }
    int16_t GetKeyState(int virtualKey) override { return KeyWord(virtualKey); }

    bool GetCursorPos(POINT* point) override
    {
        if (point == nullptr)
        {
            SetLastError(EINVAL);
            return false;
        }
        *point = InputState().cursor;
        return true;
    }

    bool ScreenToClient(HWND window, POINT* point) override
    {
        POINT origin;
        // On failure the caller's point is left unchanged.
        if (point == nullptr || !GetClientOrigin(window, &origin))
            return false;
        point->x -= origin.x;
        point->y -= origin.y;
        return true;
    }

    bool ClientToScreen(HWND window, POINT* point) override
    {
        POINT origin;
        if (point == nullptr || !GetClientOrigin(window, &origin))
            return false;
        point->x += origin.x;
        point->y += origin.y;
        return true;
    }

    HWND SetCapture(HWND window) override
    {
        HostInputState& state = InputState();
        HWND previous = state.capture;
        // Stored before the message goes out, so a handler that calls GetCapture already sees the
        // new owner. Capturing again for the same window sends nothing.
        state.capture = window;
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            SDL_CaptureMouse(SDL_TRUE); // unsupported by some drivers; the host's own record holds
        if (previous != nullptr && previous != window)
            SendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
        return previous;
    }

    bool ReleaseCapture() override
    {
        HostInputState& state = InputState();
        HWND previous = state.capture;
        // Cleared first, so a handler that calls ReleaseCapture again finds no owner and the
        // message does not repeat itself.
        state.capture = nullptr;
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            SDL_CaptureMouse(SDL_FALSE);
        if (previous != nullptr)
            SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
        return true;
    }

    HWND GetCapture() override { return InputState().capture; }

    bool GetMouseTrails(UINT* length) override
    {
        (void)length;
        SetLastError(ENOTSUP);
        return false;
    }
    bool SetMouseTrails(UINT length) override
    {
        (void)length;
        SetLastError(ENOTSUP);
        return false;
    }

    bool OffersTouchRegistration() override { return true; }

    bool RegisterTouchWindow(HWND window, UINT flags) override
    {
        (void)flags;
        if (!IsWindow(window))
        {
            SetLastError(EBADF);
            return false;
        }
        return true;
    }

    bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int recordSize) override
    {
        auto found = InputState().touches.find(handle);
        if (found == InputState().touches.end() || records == nullptr ||
            recordSize != static_cast<int>(sizeof(TOUCHINPUT)))
        {
            SetLastError(EINVAL);
            return false;
        }
        // A smaller count gets the first records and still succeeds; a larger one leaves the rest
        // of the caller's array untouched. Reading does not close the handle, so it can be
        // repeated.
        const size_t copied = std::min<size_t>(count, found->second.size());
        if (copied != 0)
            std::memcpy(records, found->second.data(), copied * sizeof(TOUCHINPUT));
        return true;
    }

    bool CloseTouchInputHandle(HTOUCHINPUT handle) override
    {
        // Closing a handle twice fails, and so does closing one whose batch was dropped to make
        // room.
        if (InputState().touches.erase(handle) == 0)
        {
            SetLastError(EINVAL);
            return false;
        }
        return true;
    }

    bool HasTouchDevice() override { return SDL_GetNumTouchDevices() > 0; }
};

SdlInput s_SdlInput;
Input* s_Input = &s_SdlInput;
} // namespace

Input& GetInput()
{
    return *s_Input;
}

Input* SetInput(Input* input)
{
    Input* previous = s_Input;
    s_Input = input != nullptr ? input : &s_SdlInput;
    return previous;
}

bool SetHostKeyState(int virtualKey, bool down)
{
    if (!ValidKey(virtualKey))
        return false;
    uint8_t& entry = InputState().keys[virtualKey];
    const bool wasHeld = (entry & kHeld) != 0;
    // Only the change from up to down flips the toggle, so key repeat does not. From 0, the
    // sequence down, down, up, down leaves 0x81, 0x81, 0x01 and 0x80.
    if (down && !wasHeld)
        entry ^= kToggled;
    entry = static_cast<uint8_t>((entry & ~kHeld) | (down ? kHeld : 0));
    // The generic keys' held bits are recomputed from their sides on each call, so the sided keys
    // decide them.
    SetGeneric(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    SetGeneric(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    SetGeneric(VK_MENU, VK_LMENU, VK_RMENU);
    // The earlier state lets the caller tell a first press from a repeat.
    return wasHeld;
}

bool IsHostKeyHeld(int virtualKey)
{
    return ValidKey(virtualKey) && (InputState().keys[virtualKey] & kHeld) != 0;
}

void SetHostCursorPos(int x, int y)
{
    InputState().cursor = POINT{x, y};
}

HTOUCHINPUT StoreTouchRecords(const TOUCHINPUT* records, size_t count)
{
    HostInputState& state = InputState();
    // Records nobody read (no window procedure took the message) must not pile up.
    while (state.touches.size() >= kMaxOpenTouchHandles)
        state.touches.erase(state.touches.begin());
    const HTOUCHINPUT handle = state.nextTouchHandle++;
    // The records are copied, so the caller may reuse its array right after the call.
    state.touches[handle].assign(records, records + count);
    return handle;
}

void ResetHostInputForTests()
{
    // Also drops the capture without sending WM_CAPTURECHANGED and restarts touch handles at 1.
    // The finger state is kept elsewhere and needs its own reset.
    InputState() = HostInputState();
    ResetFingersForTests();
}
} // namespace host
