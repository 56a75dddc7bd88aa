#pragma once
// The host's windows and per-thread message queues. A window is an opaque record of the host,
// made from a registered class; unless its class is host-only it is backed by an SDL window
// (the video subsystem starts with the first such window). Each thread has one queue of MSG
// records: posted records first, then the quit record, then due thread timers, as the system
// orders them. SDL events become records at this boundary (close, focus, size, minimize,
// expose, display change); SIGINT and SIGTERM become WM_CLOSE to the quit window, so a run
// without any display ends the same way a closed window does. Handles are checked: a call on a
// destroyed or foreign handle fails instead of touching freed memory.
// Windows belong to the thread that created them; PostMessage may be called on any thread.
#include "Platform/Host/HostTypes.h"

#include <string>
#include <vector>

namespace host
{
// Null on failure with the last error set (ENOENT unknown class, EINVAL a child without a
// window of ours as parent, EIO the display refused the window, ECANCELED WM_CREATE refused).
// CW_USEDEFAULT as the width of a top-level window gives three quarters of the primary desktop
// (of 1024 x 768 without a display); a child or pop-up window gets 0 x 0.
HWND CreateWindowEx(UINT exStyle, const char* className, const char* title, UINT style, int x, int y,
                    int width, int height, HWND parent, HINSTANCE instance, void* createParam);
// Sends WM_DESTROY, then forgets the window.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
HWND GetParent(HWND window);
bool ShowWindow(HWND window, int command); // answers whether the window was visible before
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
// HWND_TOP raises (not for a window made without activation); HWND_TOPMOST keeps the window
// always on top, HWND_NOTOPMOST ends that; SWP_HIDEWINDOW and SWP_SHOWWINDOW hide and show. Sizes
// are client sizes. SWP_ flags as the system has them.
bool SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
bool GetWindowRect(HWND window, RECT* rectangle);
bool GetClientRect(HWND window, RECT* rectangle);
UINT GetWindowStyle(HWND window);
// WS_POPUP without WS_CAPTION is a borderless window, WS_THICKFRAME a resizable one.
bool SetWindowStyle(HWND window, UINT style);
bool IsWindowTopmost(HWND window);
// The native window behind a host window (the X11 window id), 0 when it has none.
uintptr_t GetNativeWindowHandle(HWND window);
// The native display connection the host windows live on (the X11 Display), null when the
// video driver has none (dummy, offscreen) or no window exists yet.
void* GetNativeDisplayHandle();
bool SetWindowText(HWND window, const char* text);
std::string GetWindowText(HWND window);
bool ValidateRect(HWND window, const RECT* rectangle);
// The pointer-sized user slot of the window; Set answers the previous value, 0 with the last
// error set on a bad handle.
intptr_t SetWindowUserData(HWND window, intptr_t value);
intptr_t GetWindowUserData(HWND window);
// The minimum size the window's WM_GETMINMAXINFO answered when it was created.
POINT GetWindowMinimumSize(HWND window);

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Test seam: how many messages reached DefWindowProc.
uint64_t GetDefaultProcessingCount();
// Calls the window's procedure at once.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a record for the window's thread (the calling thread's queue for a null window).
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// False when the queue has nothing; PM_REMOVE takes the record.
bool PeekMessage(MSG* message, UINT removal);
// Blocks until a record arrives; false for WM_QUIT.
bool GetMessage(MSG* message);
// Waits until the thread's queue holds a record or the time has passed; answers whether a record
// is waiting.
bool WaitForMessages(UINT milliseconds);
// WM_TIMER with a timer procedure calls the procedure; else the window's procedure.
LRESULT DispatchMessage(const MSG* message);

// Thread timers (no window): answers the timer id, 0 on failure.
uintptr_t SetTimer(uintptr_t id, UINT milliseconds, TIMERPROC procedure);
bool KillTimer(uintptr_t id);

// The same id in every process for one name, in 0xC000..0xFFFF; 0 for an empty name.
UINT RegisterWindowMessage(const char* name);

// The primary display's desktop size; 0 x 0 while no display is open.
void GetDesktopSize(int& width, int& height);
// Starts the video back-end without a window (display enumeration); false when none can start.
bool StartVideo();
// Called by a process that will show no window (a batch-mode player) before video starts: with
// no display named (IsWithoutDisplay) the video back-end then starts on its dummy driver instead
// of probing for a display that is not there.
void SetNoWindowsShown();

// Where SIGINT, SIGTERM and SDL's quit event deliver WM_CLOSE (the player's top-level window);
// setting one installs the signal handlers.
void SetQuitWindow(HWND window);
HWND GetQuitWindow();
// Installs the SIGINT and SIGTERM handlers (once; later calls do nothing).
void InstallQuitSignalHandlers();
// Whether a quit signal arrived that the next pump has not yet turned into WM_CLOSE; any thread.
bool IsQuitSignalPending();

// Where the window's client area begins on the screen; false with EBADF for a bad handle.
bool GetClientOrigin(HWND window, POINT* origin);
// The client size; false with EBADF for a bad handle.
bool GetClientSize(HWND window, int& width, int& height);
// Queues a record as it stands (its time and extra information kept) for its window's thread;
// false with EBADF when the window is gone.
bool PostRecord(const MSG& record);
// The character records a key-down record makes that SDL's text input does not deliver
// (backspace, tab, return, escape) go to the front of the thread's queue, to be read next.
bool TranslateMessage(const MSG* message);
// Whether the window is on screen: its SDL flags say shown and neither hidden nor minimized (a
// window without an SDL window answers from its own shown and minimized state).
bool IsWindowOnScreen(HWND window);
// The cursor relative to the window's top-left corner (the global mouse position minus the
// window's position), when the window under the cursor is this one; false otherwise, and always
// where the video driver cannot tell which window is under the cursor (Wayland).
bool GetCursorPositionInWindow(HWND window, int& x, int& y);

// Test seam: the SDL window behind a host window, or null.
void* GetSdlWindow(HWND window);
// Test seam: every window still alive, and destroys them all with the thread's queue state.
std::vector<HWND> GetAllWindows();
void ResetWindowsForTests();
} // namespace host
