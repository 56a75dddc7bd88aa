/*
 * Keeps a list of window records, most with an SDL window behind them, and runs a Windows-style
 * message loop over one queue per thread. A window uses the queue of the thread that created it.
 * Reading a queue first pumps, which turns a pending quit signal and SDL events into records; Take
 * then picks the next record and DispatchMessage hands it to the window's procedure. The lock on
 * the window list is released before a procedure is called, because procedures call back into
 * these functions.
 */
#include "Platform/Host/HostWindows.h"

#include "Platform/Host/HostIme.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostSdlWindows.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindowClasses.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// The state behind an HWND, whose value is this record's address. Class name and procedure are
// copies, so the window does not depend on its class staying registered.
struct HostWindow
{
    std::string className;
    WNDPROC procedure = nullptr;
    std::string title;
    UINT style = 0;
    UINT exStyle = 0;
    HWND parent = nullptr;
    // Position and size of the client area, without the borders; GetWindowRect adds those.
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
    intptr_t userData = 0;
    POINT minimumSize{0, 0};
    // Stays null for windows of a host-only class, so uses of it are guarded by a null test.
    SDL_Window* sdl = nullptr;
    struct HostQueue* queue = nullptr;
};

using HostClock = std::chrono::steady_clock;

// A timer belongs to a thread's queue and not to a window: its records carry a null window, and
// destroying a window leaves it running.
struct HostTimer
{
    uintptr_t id;
    std::chrono::milliseconds period;
    HostClock::time_point due;
    TIMERPROC procedure;
};

// One thread's records and timers. The lock guards the other fields, and the condition variable
// wakes the reading thread when a record is posted.
struct HostQueue
{
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> posted;
    // Quitting is a flag and not a queued record, so records posted before or after it are still
    // read first.
    bool quitPosted = false;
    int quitCode = 0;
    std::vector<HostTimer> timers;
    // Starts at 1 because an id of 0 asks SetTimer to choose one.
    uintptr_t nextTimerId = 1;
};

namespace host
{
namespace
{
using Clock = HostClock;
using Queue = HostQueue;
using Timer = HostTimer;
// Guards the list of windows, not the fields inside a record. It is not recursive, so nothing that
// looks up a window may be called while holding it. Here it is not held together with a queue's
// lock either, so there is no locking order between the two.
std::mutex s_WindowsLock;
// The records are held by pointer so that their addresses, which serve as handles, do not change
// when the vector grows.
std::vector<std::unique_ptr<HostWindow>>& Windows()
{
    static std::vector<std::unique_ptr<HostWindow>> windows;
    return windows;
}

// Makes the queue on a thread's first call; later calls return the thread's own pointer without
// taking the lock.
Queue& ThisThreadQueue()
{
    // Queues outlive their threads: a record posted to a thread that ended is simply never read.
    static std::mutex lock;
    static std::vector<std::unique_ptr<Queue>> all;
    thread_local Queue* queue = nullptr;
    if (queue == nullptr)
    {
        std::lock_guard<std::mutex> guard(lock);
        all.push_back(std::make_unique<Queue>());
        queue = all.back().get();
    }
    return *queue;
}

// Compares addresses with the live windows and does not look inside the handle, so a handle to a
// destroyed window gives null.
HostWindow* Find(HWND window)
{
    if (window == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(s_WindowsLock);
    for (const auto& entry : Windows())
        if (entry.get() == window)
            return entry.get();
    return nullptr;
}

// For calls that report failure through the last error. Plain queries such as IsWindowVisible use
// Find and leave the last error as it was.
HostWindow* FindOrFail(HWND window)
{
    HostWindow* found = Find(window);
    if (found == nullptr)
        SetLastError(EBADF);
    return found;
}

std::atomic<HWND> s_QuitWindow{nullptr};
// The type the language allows a signal handler to write; the handler sets it and Pump turns it
// into a close record.
volatile std::sig_atomic_t s_QuitSignal = 0;
bool s_SdlVideo = false;
// Set by a player that shows no window (batch mode) before video starts.
bool s_NoWindowsShown = false;

// Milliseconds of a steady clock cut to 32 bits, which wrap after about 49.7 days. Differences of
// two values mean something, a single value does not.
uint32_t Now()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void Post(Queue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.posted.push_back(MSG{message, wParam, lParam, window, Now(), 0});
    }
    // Woken after the lock is released, so the reader does not wake just to wait for it.
    queue.arrived.notify_all();
}

HostWindow* FindSdl(uint32_t windowId)
{
    SDL_Window* sdl = SDL_GetWindowFromID(windowId);
    if (sdl == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(s_WindowsLock);
    for (const auto& entry : Windows())
        if (entry->sdl == sdl)
            return entry.get();
    return nullptr;
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    HostWindow* window = FindSdl(event.windowID);
    if (window == nullptr)
        return;
    // Records go to the queue of the window's own thread, whichever thread pumps the event.
    Queue& queue = *window->queue;
    // WM_ACTIVATE carries the minimized state in the high word: gaining the focus while minimized
    // gives 0x00010001.
    const WPARAM minimizedWord = window->minimized ? (WPARAM(1) << 16) : 0;
    switch (event.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        Post(queue, window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Post(queue, window, WM_ACTIVATE, WA_ACTIVE | minimizedWord, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The system takes the capture away from an application that loses the focus.
        if (GetInput().GetCapture() != nullptr)
            GetInput().ReleaseCapture();
        Post(queue, window, WM_ACTIVATE, WA_INACTIVE | minimizedWord, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
        // The record is updated before the message is posted, so a procedure handling WM_SIZE
        // reads the new size from GetClientRect. For 800 x 600 the lParam is 0x02580320, width in
        // the low word.
        window->width = std::max(event.data1, 0);
        window->height = std::max(event.data2, 0);
        window->minimized = false;
        Post(queue, window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window->width, window->height));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window->minimized = true;
        Post(queue, window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->minimized = false;
        // These two events carry no size, so SDL is asked for it.
        if (window->sdl != nullptr)
            SDL_GetWindowSize(window->sdl, &window->width, &window->height);
        Post(queue, window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window->width, window->height));
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Post(queue, window, WM_PAINT, 0, 0);
        break;
    // A move just updates the record; no message tells the procedure.
    case SDL_WINDOWEVENT_MOVED:
        window->x = event.data1;
        window->y = event.data2;
        break;
    default:
        break;
    }
}

void PostDisplayChange()
{
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        mode.w = mode.h = 0;
    // The windows are collected under the list lock and posted to after it is released. Children
    // and windows without an SDL window are left out. The message carries 32 bits per pixel and
    // the desktop size, or 0 x 0 when the mode cannot be read.
    std::vector<HostWindow*> topLevel;
    {
        std::lock_guard<std::mutex> guard(s_WindowsLock);
        for (const auto& entry : Windows())
            if (entry->parent == nullptr && entry->sdl != nullptr)
                topLevel.push_back(entry.get());
    }
    for (HostWindow* window : topLevel)
        Post(*window->queue, window, WM_DISPLAYCHANGE, 32, MAKELPARAM(mode.w, mode.h));
}

void PostToQuitWindow()
{
    HWND window = s_QuitWindow.load();
    // With no quit window set, or one already destroyed, the request is dropped.
    if (HostWindow* found = Find(window))
        Post(*found->queue, window, WM_CLOSE, 0, 0);
}

// Turns outside events into records; runs on the thread that reads its queue.
void Pump()
{
    // Comes before the video test, so a quit signal also works in a run that has no SDL video.
    if (s_QuitSignal)
    {
        // Cleared before posting: a signal that arrives in between sets it again and is handled by
        // the next pump.
        s_QuitSignal = 0;
        PostToQuitWindow();
    }
    if (!s_SdlVideo)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
    {
        if (event.type == SDL_WINDOWEVENT)
            TranslateWindowEvent(event.window);
        else if (event.type == SDL_DISPLAYEVENT && event.display.event == SDL_DISPLAYEVENT_CONNECTED)
            PostDisplayChange();
        else if (event.type == SDL_QUIT)
            PostToQuitWindow();
        else
        {
            // One SDL event can become several records. PostRecord keeps the time they already
            // carry and refuses those whose window is unknown.
            std::vector<MSG> records;
            if (TranslateInputEvent(event, records) != 0)
                for (const MSG& record : records)
                    PostRecord(record);
        }
    }
}

// The next record without waiting: posted records, then the quit record, then a due timer.
bool Take(Queue& queue, MSG* message, bool remove)
{
    // When remove is false nothing changes: the record stays in front, the quit flag stays set and
    // the timer stays due, so the next look can find the same thing again.
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.posted.empty())
    {
        *message = queue.posted.front();
        if (remove)
            queue.posted.pop_front();
        return true;
    }
    if (queue.quitPosted)
    {
        *message = MSG{WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, nullptr, Now(), 0};
        if (remove)
            queue.quitPosted = false;
        return true;
    }
    const Clock::time_point now = Clock::now();
    for (Timer& timer : queue.timers)
    {
        if (timer.due > now)
            continue;
        *message = MSG{WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure), nullptr, Now(), 0};
        // The next tick counts from this moment, so missed ticks merge into one. A 100 ms timer
        // due at 100 and read at 450 fires once and is next due at 550.
        if (remove)
            timer.due = now + timer.period;
        return true;
    }
    return false;
}

// Runs at an arbitrary point of the program, possibly while a lock is held, so it does no more
// than set the flag; taking a lock or allocating here could hang.
extern "C" void OnQuitSignal(int)
{
    s_QuitSignal = 1;
}

// Does nothing once video is up. The hints are set before the initialisation because SDL reads
// them there. After a failure the flag stays false, so a later call tries again.
bool StartSdlVideo()
{
    if (s_SdlVideo)
        return true;
    // Quit signals are ours (they reach the quit window without SDL); the last window closing
    // is a WM_CLOSE of that window already.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // With no display named, SDL would probe X11 and then Wayland, whose client library tells
    // standard error that XDG_RUNTIME_DIR is not set, only to find no display: a run that shows
    // no window gets the dummy driver at once (its desktop is 1024 x 768).
    if (s_NoWindowsShown && IsWithoutDisplay())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    s_SdlVideo = true;
    return true;
}

// What the system gives a top-level window asked for at the default size (CW_USEDEFAULT as its
// width; the height is then ignored): three quarters of the primary desktop, of a 1024 x 768 one
// while no display is open (the batch-mode player then gives its window the size its screen is
// to have). Child and pop-up windows get no default size, as on the system.
constexpr int kFallbackDesktopWidth = 1024;
constexpr int kFallbackDesktopHeight = 768;

void ResolveDefaultSize(UINT style, int& width, int& height)
{
    if (width != CW_USEDEFAULT)
    {
        // With an explicit width a default height becomes 0, and negative sizes are raised to 0.
        width = std::max(width, 0);
        height = height == CW_USEDEFAULT ? 0 : std::max(height, 0);
        return;
    }
    if ((style & (WS_CHILD | WS_POPUP)) != 0)
    {
        width = height = 0;
        return;
    }
    int desktopWidth = 0, desktopHeight = 0;
    GetDesktopSize(desktopWidth, desktopHeight);
    if (desktopWidth <= 0 || desktopHeight <= 0)
    {
        desktopWidth = kFallbackDesktopWidth;
        desktopHeight = kFallbackDesktopHeight;
    }
    // A 1920 x 1080 desktop gives 1440 x 810, and the fallback gives 768 x 576.
    width = desktopWidth * 3 / 4;
    height = desktopHeight * 3 / 4;
}
} // namespace

// Checks the class and the parent, puts the record into the list, asks the procedure for its size
// limits, makes the hidden SDL window, sends WM_CREATE and shows the window last. Failures return
// null with the last error set.
HWND CreateWindowEx(UINT exStyle, const char* className, const char* title, UINT style, int x, int y,
                    int width, int height, HWND parent, HINSTANCE instance, void* createParam)
{
    const WindowClass* windowClass = FindWindowClass(className);
    if (windowClass == nullptr)
    {
        SetLastError(ENOENT);
        return nullptr;
    }
    // A child needs a parent, and only a window of ours can be one.
    if ((style & WS_CHILD) != 0 && Find(parent) == nullptr)
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    if (parent != nullptr && Find(parent) == nullptr)
    {
        SetLastError(EBADF);
        return nullptr;
    }

    // Read now because the class pointer leads into the class table, and a procedure called below
    // may register a class and move it.
    const bool hostOnly = windowClass->hostOnly;
    // The display is open before a default size is chosen from it.
    if (!hostOnly && !StartSdlVideo())
    {
        SetLastError(EIO);
        return nullptr;
    }
    ResolveDefaultSize(style, width, height);

    auto owned = std::make_unique<HostWindow>();
    HostWindow* window = owned.get();
    window->className = windowClass->name;
    window->procedure = windowClass->procedure;
    window->title = title != nullptr ? title : "";
    window->style = style;
    window->exStyle = exStyle;
    window->parent = parent;
    window->x = x == CW_USEDEFAULT ? 0 : x;
    window->y = y == CW_USEDEFAULT ? 0 : y;
    window->width = width;
    window->height = height;
    window->queue = &ThisThreadQueue();
    const WNDPROC procedure = window->procedure;
    {
        // The record joins the list before its first message; otherwise calls the procedure makes
        // with this handle would fail as unknown.
        std::lock_guard<std::mutex> guard(s_WindowsLock);
        Windows().push_back(std::move(owned));
    }

    // The limits start at zero, so a procedure that ignores the message leaves the window without
    // a minimum size.
    MINMAXINFO limits{};
    procedure(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    window->minimumSize = limits.ptMinTrackSize;

    if (!hostOnly)
    {
        // Created hidden, so nothing appears before the procedure has accepted the window in
        // WM_CREATE.
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if ((style & WS_THICKFRAME) != 0)
            flags |= SDL_WINDOW_RESIZABLE;
        if ((style & WS_CAPTION) == 0)
            flags |= SDL_WINDOW_BORDERLESS;
        if ((exStyle & WS_EX_NOACTIVATE) != 0)
            flags |= SDL_WINDOW_SKIP_TASKBAR;
        const int sdlX = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : x;
        const int sdlY = y == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : y;
        // SDL is given at least 1 x 1, while the record keeps a requested size of 0.
        window->sdl = SDL_CreateWindow(window->title.c_str(), sdlX, sdlY, std::max(window->width, 1),
                                       std::max(window->height, 1), flags);
        if (window->sdl == nullptr)
        {
            // The last error is set after the teardown, because WM_DESTROY runs the procedure,
            // which may change it. That procedure sees WM_DESTROY here without having seen
            // WM_CREATE.
            DestroyWindow(window);
            SetLastError(EIO);
            return nullptr;
        }
        // A side without a limit becomes 1, as SDL refuses a minimum of 0 on either side.
        if (window->minimumSize.x > 0 || window->minimumSize.y > 0)
            SDL_SetWindowMinimumSize(window->sdl, std::max(window->minimumSize.x, 1),
                                     std::max(window->minimumSize.y, 1));
        // Reads back where SDL put the window, which matters for a default position: the record
        // held 0 until now.
        SDL_GetWindowPosition(window->sdl, &window->x, &window->y);
    }

    CREATESTRUCT create{createParam, instance, parent, window->height, window->width, window->y,
                        window->x, style, window->title.c_str(), window->className.c_str(), exStyle};
    // Only an answer of -1 refuses the window; it is then destroyed and the caller gets null.
    if (procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(window);
        SetLastError(ECANCELED);
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0)
        ShowWindow(window, SW_SHOW);
    return window;
}

bool DestroyWindow(HWND window)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return false;
    // Sent while the window is still in the list, so the procedure can still read its user data or
    // title through the handle.
    found->procedure(window, WM_DESTROY, 0, 0);
    std::unique_ptr<HostWindow> owned;
    {
        std::lock_guard<std::mutex> guard(s_WindowsLock);
        auto& windows = Windows();
        auto it = std::find_if(windows.begin(), windows.end(), [&](const auto& entry) { return entry.get() == window; });
        if (it == windows.end())
            return true; // its WM_DESTROY already took it down
        // Ownership moves out of the list, so the SDL window is destroyed without the list lock
        // held and the record is freed on return.
        owned = std::move(*it);
        windows.erase(it);
    }
    if (owned->sdl != nullptr)
        SDL_DestroyWindow(owned->sdl);
    {
        // Records for a window that is gone are dropped, as the system does.
        std::lock_guard<std::mutex> guard(owned->queue->lock);
        auto& posted = owned->queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                     posted.end());
    }
    // Clears the quit window only if it is this one, in a single step, so another window set in
    // the meantime is kept.
    HWND expected = window;
    s_QuitWindow.compare_exchange_strong(expected, nullptr);
    return true;
}

bool IsWindow(HWND window)
{
    return Find(window) != nullptr;
}

HWND GetParent(HWND window)
{
    HostWindow* found = FindOrFail(window);
    return found != nullptr ? found->parent : nullptr;
}

// Answers whether the window was visible before the call, not whether the call worked. A minimized
// window counts as visible.
bool ShowWindow(HWND window, int command)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return false;
    const bool wasVisible = found->visible;
    switch (command)
    {
    case SW_HIDE:
        found->visible = false;
        if (found->sdl != nullptr)
            SDL_HideWindow(found->sdl);
        break;
    case SW_MINIMIZE:
        found->visible = true;
        found->minimized = true;
        if (found->sdl != nullptr)
            SDL_MinimizeWindow(found->sdl);
        break;
    case SW_RESTORE:
        found->visible = true;
        found->minimized = false;
        if (found->sdl != nullptr)
        {
            SDL_ShowWindow(found->sdl);
            SDL_RestoreWindow(found->sdl);
        }
        break;
    // The remaining commands, SW_SHOWNORMAL and SW_SHOW among them, show the window and leave the
    // minimized flag alone.
    default:
        found->visible = true;
        if (found->sdl != nullptr)
            SDL_ShowWindow(found->sdl);
        break;
    }
    return wasVisible;
}

bool IsWindowVisible(HWND window)
{
    HostWindow* found = Find(window);
    return found != nullptr && found->visible;
}

bool IsIconic(HWND window)
{
    HostWindow* found = Find(window);
    return found != nullptr && found->minimized;
}

// Each SWP_NO flag tested here switches one part off, so a call with flags of 0 moves, resizes and
// restacks together.
bool SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return false;
    if ((flags & SWP_NOMOVE) == 0)
    {
        found->x = x;
        found->y = y;
        if (found->sdl != nullptr)
            SDL_SetWindowPosition(found->sdl, x, y);
    }
    if ((flags & SWP_NOSIZE) == 0)
    {
        found->width = std::max(width, 0);
        found->height = std::max(height, 0);
        if (found->sdl != nullptr)
            SDL_SetWindowSize(found->sdl, std::max(width, 1), std::max(height, 1));
    }
    if ((flags & SWP_NOZORDER) == 0 && (after == HWND_TOPMOST || after == HWND_NOTOPMOST))
    {
        found->topmost = after == HWND_TOPMOST;
        if (found->sdl != nullptr)
            SDL_SetWindowAlwaysOnTop(found->sdl, found->topmost ? SDL_TRUE : SDL_FALSE);
    }
    // Hiding wins when both flags are given, and a window already visible is not shown again.
    if ((flags & SWP_HIDEWINDOW) != 0)
        ShowWindow(window, SW_HIDE);
    else if ((flags & SWP_SHOWWINDOW) != 0 && !found->visible)
        ShowWindow(window, SW_SHOW);
    // HWND_TOP is null, so a null second argument raises the window unless SWP_NOZORDER is given.
    // This comes after showing and hiding because a hidden window is not raised.
    const bool raise = (flags & SWP_NOZORDER) == 0 && after == HWND_TOP;
    if (raise && (found->exStyle & WS_EX_NOACTIVATE) == 0 && found->sdl != nullptr && found->visible)
        SDL_RaiseWindow(found->sdl);
    return true;
}

bool SetWindowStyle(HWND window, UINT style)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return false;
    found->style = style;
    if (found->sdl != nullptr)
    {
        // A pop-up gets no border even with the caption bits set. The WS_VISIBLE bit is stored
        // with the style but does not show or hide anything here.
        const bool bordered = (style & WS_CAPTION) != 0 && (style & WS_POPUP) == 0;
        SDL_SetWindowBordered(found->sdl, bordered ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(found->sdl, (style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    }
    return true;
}

bool IsWindowTopmost(HWND window)
{
    HostWindow* found = Find(window);
    return found != nullptr && found->topmost;
}

uintptr_t GetNativeWindowHandle(HWND window)
{
    HostWindow* found = Find(window);
    if (found == nullptr || found->sdl == nullptr)
        return 0;
    SDL_SysWMinfo info;
    // SDL compares this version with its own to know the structure's layout, so it must be filled
    // in before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(found->sdl, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return static_cast<uintptr_t>(info.info.x11.window);
#endif
    return 0;
}

// Returns the X11 display of the first window that has one; null with other video drivers or while
// no SDL window exists. The list is copied first so that SDL is called without the lock.
void* GetNativeDisplayHandle()
{
    std::vector<SDL_Window*> windows;
    {
        std::lock_guard<std::mutex> guard(s_WindowsLock);
        for (const auto& entry : Windows())
            if (entry->sdl != nullptr)
                windows.push_back(entry->sdl);
    }
    for (SDL_Window* sdl : windows)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdl, &info))
            continue;
#if defined(SDL_VIDEO_DRIVER_X11)
        if (info.subsystem == SDL_SYSWM_X11)
            return info.info.x11.display;
#endif
    }
    return nullptr;
}

bool GetWindowRect(HWND window, RECT* rectangle)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr || rectangle == nullptr)
        return false;
    // Stay 0 for a window without SDL. With a client area at 100,100 of 800 x 600, a top border of
    // 30 and 2 on the other sides, the result is 98,70 to 902,702.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (found->sdl != nullptr)
        SDL_GetWindowBordersSize(found->sdl, &top, &left, &bottom, &right);
    *rectangle = RECT{found->x - left, found->y - top, found->x + found->width + right,
                      found->y + found->height + bottom};
    return true;
}

bool GetClientRect(HWND window, RECT* rectangle)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr || rectangle == nullptr)
        return false;
    *rectangle = RECT{0, 0, found->width, found->height};
    return true;
}

UINT GetWindowStyle(HWND window)
{
    HostWindow* found = Find(window);
    return found != nullptr ? found->style : 0;
}

bool SetWindowText(HWND window, const char* text)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return false;
    found->title = text != nullptr ? text : "";
    if (found->sdl != nullptr)
        SDL_SetWindowTitle(found->sdl, found->title.c_str());
    return true;
}

std::string GetWindowText(HWND window)
{
    HostWindow* found = Find(window);
    return found != nullptr ? found->title : std::string();
}

// No region waiting to be painted is kept, so this just tells whether the handle is valid; null is
// accepted.
bool ValidateRect(HWND window, const RECT* rectangle)
{
    (void)rectangle;
    return window == nullptr || Find(window) != nullptr;
}

intptr_t SetWindowUserData(HWND window, intptr_t value)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return 0;
    // The previous value may well be 0, so the error is cleared to let the caller tell that from a
    // failed call.
    SetLastError(0);
    const intptr_t previous = found->userData;
    found->userData = value;
    return previous;
}

intptr_t GetWindowUserData(HWND window)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return 0;
    SetLastError(0);
    return found->userData;
}

POINT GetWindowMinimumSize(HWND window)
{
    HostWindow* found = Find(window);
    return found != nullptr ? found->minimumSize : POINT{0, 0};
}

namespace
{
std::atomic<uint64_t> s_DefaultProcessing{0};
}

// An id of 0 marks an SDL event that belongs to no window, and SDL is not asked before its video
// is up.
HWND FindWindowForSdlId(uint32_t windowId)
{
    return windowId != 0 && s_SdlVideo ? FindSdl(windowId) : nullptr;
}

namespace
{
HWND HostWindowOf(SDL_Window* sdl)
{
    if (sdl == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(s_WindowsLock);
    for (const auto& entry : Windows())
        if (entry->sdl == sdl)
            return entry.get();
    return nullptr;
}
} // namespace

HWND GetKeyboardFocusWindow()
{
    return s_SdlVideo ? HostWindowOf(SDL_GetKeyboardFocus()) : nullptr;
}

HWND GetMouseFocusWindow()
{
    return s_SdlVideo ? HostWindowOf(SDL_GetMouseFocus()) : nullptr;
}

bool GetClientOrigin(HWND window, POINT* origin)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr || origin == nullptr)
        return false;
    *origin = POINT{found->x, found->y};
    return true;
}

bool GetClientSize(HWND window, int& width, int& height)
{
    HostWindow* found = FindOrFail(window);
    if (found == nullptr)
        return false;
    width = found->width;
    height = found->height;
    return true;
}

// Queues the record as given, with its own time and extra information, where PostMessage stamps
// the current time. A null window fails here with EBADF.
bool PostRecord(const MSG& record)
{
    Queue* queue = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_WindowsLock);
        for (const auto& entry : Windows())
            if (entry.get() == record.hwnd)
                queue = entry->queue;
    }
    if (queue == nullptr)
    {
        SetLastError(EBADF);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->posted.push_back(record);
    }
    queue->arrived.notify_all();
    return true;
}

// Makes WM_CHAR for Backspace, Tab, Enter and Escape; other keys answer false and produce no
// character here.
bool TranslateMessage(const MSG* message)
{
    if (message == nullptr || message->message != WM_KEYDOWN)
        return false;
    WPARAM character = 0;
    switch (message->wParam)
    {
    case VK_BACK: character = 8; break;
    case VK_TAB: character = 9; break;
    case VK_RETURN: character = 13; break;
    case VK_ESCAPE: character = 27; break;
    default: return false;
    }
    // The character goes to the front of the calling thread's queue, so it is read straight after
    // its key and before records already waiting. It must therefore be called by the thread that
    // read the key.
    Queue& queue = ThisThreadQueue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        // Same repeat count, scan code and flags as the key record, as the system copies them.
        queue.posted.push_front(MSG{WM_CHAR, character, message->lParam, message->hwnd, message->time, 0});
    }
    queue.arrived.notify_all();
    return true;
}

uint64_t GetDefaultProcessingCount()
{
    return s_DefaultProcessing.load();
}

// Counts each message that reaches it. WM_CLOSE destroys the window, so the handle is dead when
// this returns; WM_TOUCH closes the input handle that the message brought along.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    s_DefaultProcessing.fetch_add(1);
    (void)wParam;
    if (message == WM_CLOSE)
        DestroyWindow(window);
    else if (message == WM_TOUCH)
        GetInput().CloseTouchInputHandle(static_cast<HTOUCHINPUT>(lParam));
    return 0;
}

// Calls the procedure directly on the calling thread, past the queue. An unknown window gives 0,
// which a procedure may also return.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HostWindow* found = FindOrFail(window);
    return found != nullptr ? found->procedure(window, message, wParam, lParam) : 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A record without a window goes to the caller's own queue. DispatchMessage drops it unless it
    // is a timer record with a procedure, so the reading loop has to look for it.
    if (window == nullptr)
    {
        Post(ThisThreadQueue(), nullptr, message, wParam, lParam);
        return true;
    }
    // The pointer stays good after the lock is released, because queues are not freed even when
    // the window or its thread is gone.
    Queue* queue = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_WindowsLock);
        for (const auto& entry : Windows())
            if (entry.get() == window)
                queue = entry->queue;
    }
    if (queue == nullptr)
    {
        SetLastError(EBADF);
        return false;
    }
    Post(*queue, window, message, wParam, lParam);
    return true;
}

// Nobody needs waking: the queue is the caller's own, so its reader is not waiting at this moment.
void PostQuitMessage(int exitCode)
{
    Queue& queue = ThisThreadQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.quitPosted = true;
    queue.quitCode = exitCode;
}

// Pumps even when the message pointer is null. Unlike GetMessage it answers true for WM_QUIT, so
// the caller has to check for it.
bool PeekMessage(MSG* message, UINT removal)
{
    Queue& queue = ThisThreadQueue();
    Pump();
    return message != nullptr && Take(queue, message, (removal & PM_REMOVE) != 0);
}

bool GetMessage(MSG* message)
{
    Queue& queue = ThisThreadQueue();
    for (;;)
    {
        Pump();
        if (Take(queue, message, true))
            return message->message != WM_QUIT;
        // Outside events (SDL, signals) have no way to wake the wait, so it is bounded.
        auto wait = std::chrono::milliseconds(s_SdlVideo ? 5 : 20);
        std::unique_lock<std::mutex> guard(queue.lock);
        const Clock::time_point now = Clock::now();
        // Shortens the wait to the nearest timer: with video up, a timer due in 3 ms cuts 5 to 3,
        // and one overdue cuts it to 0.
        for (const Timer& timer : queue.timers)
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::max(timer.due - now, Clock::duration::zero())));
        // Checked again under the lock, since a record posted after Take has already sent its
        // wake-up and the wait would sleep through it.
        if (queue.posted.empty() && !queue.quitPosted)
            queue.arrived.wait_for(guard, wait);
    }
}

// Answers true for a posted record or a pending quit and takes neither out. Timers do not end the
// wait. With 12 ms and no events it sleeps about 5, 5 and 2 ms; with 0 it pumps once and returns.
bool WaitForMessages(UINT milliseconds)
{
    Queue& queue = ThisThreadQueue();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        Pump();
        {
            std::unique_lock<std::mutex> guard(queue.lock);
            if (!queue.posted.empty() || queue.quitPosted)
                return true;
            const Clock::time_point now = Clock::now();
            if (now >= end)
                return false;
            // SDL events cannot wake the wait, so it polls them in short steps.
            queue.arrived.wait_for(guard, std::min<Clock::duration>(end - now, std::chrono::milliseconds(5)));
        }
    }
}

LRESULT DispatchMessage(const MSG* message)
{
    if (message == nullptr)
        return 0;
    // A timer with a procedure calls it directly, since its record has no window to dispatch to.
    if (message->message == WM_TIMER && message->lParam != 0)
    {
        reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, message->time);
        return 0;
    }
    HostWindow* found = Find(message->hwnd);
    if (found == nullptr)
        return 0;
    BeginImeRecordDispatch(*message);
    // The procedure may destroy its window, so the found record is not touched after this call.
    const LRESULT result = found->procedure(message->hwnd, message->message, message->wParam, message->lParam);
    EndImeRecordDispatch(*message);
    return result;
}

uintptr_t SetTimer(uintptr_t id, UINT milliseconds, TIMERPROC procedure)
{
    Queue& queue = ThisThreadQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    // At least 1 ms; a period of 0 would leave the timer due at every look.
    const auto period = std::chrono::milliseconds(std::max<UINT>(milliseconds, 1));
    for (Timer& timer : queue.timers)
    {
        // Setting an id again restarts that timer in place with the new period and procedure. An
        // id not in use is added as given, and 0 gets the next free number of this thread.
        if (id != 0 && timer.id == id)
        {
            timer.period = period;
            timer.due = Clock::now() + period;
            timer.procedure = procedure;
            return id;
        }
    }
    if (id == 0)
        id = queue.nextTimerId++;
    queue.timers.push_back(Timer{id, period, Clock::now() + period, procedure});
    return id;
}

// Timer records are made at the moment they are read and not queued ahead, so after this no
// further one comes from the timer.
bool KillTimer(uintptr_t id)
{
    Queue& queue = ThisThreadQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    auto it = std::find_if(queue.timers.begin(), queue.timers.end(), [&](const Timer& t) { return t.id == id; });
    if (it == queue.timers.end())
    {
        SetLastError(EINVAL);
        return false;
    }
    queue.timers.erase(it);
    return true;
}

UINT RegisterWindowMessage(const char* name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    // FNV-1a folded into the 16 K registered-message ids.
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    // The remainder is below 0x4000, so ids lie in 0xC000 to 0xFFFF. The id depends on the name
    // alone, so the same name gives the same id in another process without a shared table.
    return 0xC000u + (hash % 0x4000u);
}

bool StartVideo()
{
    return StartSdlVideo();
}

void SetNoWindowsShown()
{
    s_NoWindowsShown = true;
}

void GetDesktopSize(int& width, int& height)
{
    // Stays 0 x 0 until video is up, which ResolveDefaultSize takes as the sign to use its
    // fallback.
    width = height = 0;
    SDL_DisplayMode mode;
    if (s_SdlVideo && SDL_GetDesktopDisplayMode(0, &mode) == 0)
    {
        width = mode.w;
        height = mode.h;
    }
}

void SetQuitWindow(HWND window)
{
    // The handlers go in with the first real quit window; clearing it with null leaves them in
    // place.
    if (window != nullptr)
        InstallQuitSignalHandlers();
    s_QuitWindow.store(window);
}

HWND GetQuitWindow()
{
    return s_QuitWindow.load();
}

void InstallQuitSignalHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The flags are zero, without SA_RESTART, so a blocking system call interrupted by one of
    // these signals can return EINTR.
    struct sigaction action = {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// True from the arrival of the signal until the next pump turns it into a close record.
bool IsQuitSignalPending()
{
    return s_QuitSignal != 0;
}

bool IsWindowOnScreen(HWND window)
{
    HostWindow* found = Find(window);
    if (found == nullptr)
        return false;
    // Without an SDL window the record alone decides. With one, SDL's flags and the record's
    // minimized mark must both agree.
    if (found->sdl == nullptr)
        return found->visible && !found->minimized;
    const Uint32 flags = SDL_GetWindowFlags(found->sdl);
    return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0 &&
           !found->minimized;
}

bool GetCursorPositionInWindow(HWND window, int& x, int& y)
{
    HostWindow* found = Find(window);
    if (found == nullptr || found->sdl == nullptr)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Wayland does not tell a client where its windows or the pointer are on the screen, so the
    // subtraction below would mean nothing.
    if (driver != nullptr && std::strcmp(driver, "wayland") == 0)
        return false;
    if (SDL_GetMouseFocus() != found->sdl)
        return false;
    int globalX = 0, globalY = 0, windowX = 0, windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(found->sdl, &windowX, &windowY);
    // A pointer at 500,400 over a window at 100,100 gives 400,300.
    x = globalX - windowX;
    y = globalY - windowY;
    return true;
}

void* GetSdlWindow(HWND window)
{
    HostWindow* found = Find(window);
    return found != nullptr ? found->sdl : nullptr;
}

// A snapshot in creation order; a handle in it may be destroyed afterwards, so check it with
// IsWindow before relying on it.
std::vector<HWND> GetAllWindows()
{
    std::lock_guard<std::mutex> guard(s_WindowsLock);
    std::vector<HWND> all;
    for (const auto& entry : Windows())
        all.push_back(entry.get());
    return all;
}

// Takes the windows down without sending WM_DESTROY, so no procedure runs. It empties the calling
// thread's queue alone; queues of other threads, the timer id counter, SDL video and the signal
// handlers stay as they are.
void ResetWindowsForTests()
{
    std::vector<std::unique_ptr<HostWindow>> windows;
    {
        std::lock_guard<std::mutex> guard(s_WindowsLock);
        windows.swap(Windows());
    }
    for (auto& window : windows)
        if (window->sdl != nullptr)
            SDL_DestroyWindow(window->sdl);
    Queue& queue = ThisThreadQueue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.posted.clear();
    queue.quitPosted = false;
    queue.timers.clear();
    s_QuitWindow.store(nullptr);
    s_QuitSignal = 0;
}
} // namespace host
