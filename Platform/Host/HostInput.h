#pragma once
// The input side of the host: key state by virtual key, the cursor position in screen pixels,
// client/screen conversion, mouse capture, and the touch calls over the side records of WM_TOUCH
// messages. The real back-end keeps its own key-state table and cursor position, updated as the
// SDL keyboard and mouse events become message records (SDL's own keyboard state does not see
// events pushed into its queue); the recording fake holds what a test sets and can be told to
// fail. Main thread only.
#include "Platform/Host/HostTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host
{
class Input
{
public:
    virtual ~Input() = default;
    // Bit 15: held now; bit 0: toggled (caps lock and the like).
    virtual int16_t GetAsyncKeyState(int virtualKey) = 0;
    virtual int16_t GetKeyState(int virtualKey) = 0;
    // False with the last error set when the position cannot be read.
    virtual bool GetCursorPos(POINT* point) = 0;
    virtual bool ScreenToClient(HWND window, POINT* point) = 0;
    virtual bool ClientToScreen(HWND window, POINT* point) = 0;
    // Answers the window that had the capture; the one losing it gets WM_CAPTURECHANGED.
    virtual HWND SetCapture(HWND window) = 0;
    virtual bool ReleaseCapture() = 0;
    virtual HWND GetCapture() = 0;
    // Mouse trails do not exist here: both fail with ENOTSUP on the real back-end.
    virtual bool GetMouseTrails(UINT* length) = 0;
    virtual bool SetMouseTrails(UINT length) = 0;
    // Whether the touch entry points exist at all (a system without them has none to look up).
    virtual bool OffersTouchRegistration() = 0;
    virtual bool RegisterTouchWindow(HWND window, UINT flags) = 0;
    // Copies at most count records of the handle; false for an unknown handle or a wrong size.
    virtual bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int recordSize) = 0;
    virtual bool CloseTouchInputHandle(HTOUCHINPUT handle) = 0;
    // A touch device exists.
    virtual bool HasTouchDevice() = 0;
};

Input& GetInput();
// Null restores the real back-end; answers the one before.
Input* SetInput(Input* input);

// ---- The real back-end's own state, which the SDL event translation writes.

// Records a key transition in the host's key-state table (the generic VK_SHIFT, VK_CONTROL and
// VK_MENU follow their two sides); answers whether the key was held before.
bool SetHostKeyState(int virtualKey, bool down);
bool IsHostKeyHeld(int virtualKey);
void SetHostCursorPos(int x, int y);
// Stores the contacts of one WM_TOUCH message; answers its handle (never 0). The oldest handles
// go when too many are left open.
HTOUCHINPUT StoreTouchRecords(const TOUCHINPUT* records, size_t count);
// Test seam: empties the key table, the cursor, the capture and the open touch handles.
void ResetHostInputForTests();

// Turns one SDL input event, given as its raw bytes (at most the size of SDL's event union),
// into message records for the window it names, else the fallback window, else the window with
// the keyboard or mouse focus; answers how many it appended. Anything unreadable gives no record.
size_t TranslateInputEventBytes(const void* bytes, size_t size, std::vector<MSG>& out, HWND fallback = nullptr);
} // namespace host
