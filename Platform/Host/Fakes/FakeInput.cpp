/*
 * Answers key, cursor, capture and touch queries from fields a test fills in, with no window
 * system behind them. Switches such as cursorError make single calls fail, and those failures set
 * the host's last error to an errno value. Touch input runs through a handle: AddTouchMessage
 * stores the records, GetTouchInputInfo copies them out as often as asked, and
 * CloseTouchInputHandle drops them.
 */
#include "Platform/Host/Fakes/FakeInput.h"

#include "Platform/Host/HostSdlWindows.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindows.h"
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host
{
// ---- The recording fake

int16_t FakeInput::GetAsyncKeyState(int virtualKey)
{
    // A lookup with find leaves the map as the test filled it, where operator[] would add an entry
    // for each key asked about.
    auto found = keys.find(virtualKey);
    return found != keys.end() ? found->second : int16_t(0);
}

int16_t FakeInput::GetKeyState(int virtualKey)
{
    return GetAsyncKeyState(virtualKey);
}

bool FakeInput::GetCursorPos(POINT* point)
{
    // The field is both the switch and the error reported; on failure the point is left untouched.
    if (cursorError != 0)
    {
        SetLastError(cursorError);
        return false;
    }
    *point = cursor;
    return true;
}

bool FakeInput::ScreenToClient(HWND window, POINT* point)
{
    (void)window;
    if (screenToClientFails)
    {
        SetLastError(EBADF);
        return false;
    }
    // With clientOrigin at 100,50 the screen point 130,70 becomes 30,20; ClientToScreen adds the
    // same origin back.
    point->x -= clientOrigin.x;
    point->y -= clientOrigin.y;
    return true;
}

bool FakeInput::ClientToScreen(HWND window, POINT* point)
{
    (void)window;
    point->x += clientOrigin.x;
    point->y += clientOrigin.y;
    return true;
}

HWND FakeInput::SetCapture(HWND window)
{
    calls.push_back("SetCapture");
    HWND previous = capture;
    capture = window;
    return previous;
}

bool FakeInput::ReleaseCapture()
{
    calls.push_back("ReleaseCapture");
    capture = nullptr;
    return true;
}

bool FakeInput::GetMouseTrails(UINT* length)
{
    (void)length;
    SetLastError(ENOTSUP);
    return false;
}

bool FakeInput::SetMouseTrails(UINT length)
{
    (void)length;
    SetLastError(ENOTSUP);
    return false;
}

bool FakeInput::RegisterTouchWindow(HWND window, UINT flags)
{
    (void)window, (void)flags;
    calls.push_back("RegisterTouchWindow");
    if (registerTouchFails)
    {
        SetLastError(EPERM);
        return false;
    }
    return true;
}

bool FakeInput::GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* records, int recordSize)
{
    auto found = touches.find(handle);
    // An unknown or already closed handle fails, and so does a record size other than this build's
    // TOUCHINPUT.
    if (found == touches.end() || recordSize != static_cast<int>(sizeof(TOUCHINPUT)))
        return false;
    // The smaller count wins: 3 stored records and a count of 2 copy 2, while a count of 5 copies
    // 3 and leaves the last 2 entries as they were.
    const size_t copied = std::min<size_t>(count, found->second.size());
    for (size_t i = 0; i < copied; ++i)
        records[i] = found->second[i];
    return true;
}

bool FakeInput::CloseTouchInputHandle(HTOUCHINPUT handle)
{
    calls.push_back("CloseTouchInputHandle");
    // Closing a handle a second time answers false, because the first close erased it.
    return touches.erase(handle) != 0;
}

HTOUCHINPUT FakeInput::AddTouchMessage(const std::vector<TOUCHINPUT>& records)
{
    // Handles count up from 1 and are not reused after a close, so a stale handle does not find a
    // newer message.
    const HTOUCHINPUT handle = m_NextHandle++;
    touches[handle] = records;
    return handle;
}
} // namespace host
