/*
 * Serves display queries and cursor control through SDL, behind two service pointers that other
 * code can swap. Enumerate builds fresh records on each call, and TestMode judges a mode against
 * such a fresh list, so nothing is cached between calls. Calls that need SDL video go through
 * StartVideo first and answer empty or false when it fails. The setters turn null into the
 * built-in object, so the getters can dereference their pointer unchecked; neither setter takes
 * ownership.
 */
#include "Platform/Host/HostDisplays.h"

#include "Platform/Host/HostCursors.h"
#include "Platform/Host/HostWindows.h"

#include <SDL.h>

#include <algorithm>

namespace host
{
namespace
{
DisplayModeRecord FromSdl(const SDL_DisplayMode& mode)
{
    return DisplayModeRecord{mode.w, mode.h, mode.refresh_rate, static_cast<int>(SDL_BITSPERPIXEL(mode.format))};
}

class SdlDisplays final : public Displays
{
public:
    std::vector<DisplayRecord> Enumerate() override
    {
        std::vector<DisplayRecord> records;
        if (!StartVideo())
            return records;
        // SDL answers a negative count on error; the loop then does not run and the list stays
        // empty.
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i)
        {
            DisplayRecord record;
            const char* name = SDL_GetDisplayName(i);
            // Names must tell the displays apart, as the system's device names do.
            record.name = std::string(name != nullptr ? name : "") + "#" + std::to_string(i);
            // The result of the bounds query is not tested, so these zeros are what a failed query
            // leaves in the record.
            SDL_Rect bounds{0, 0, 0, 0};
            SDL_GetDisplayBounds(i, &bounds);
            // RECT edges are exclusive: x 1920 with w 1280 gives right 3200.
            record.bounds = RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
            SDL_DisplayMode mode;
            if (SDL_GetCurrentDisplayMode(i, &mode) == 0)
                record.current = FromSdl(mode);
            const int modes = SDL_GetNumDisplayModes(i);
            for (int m = 0; m < modes; ++m)
                if (SDL_GetDisplayMode(i, m, &mode) == 0)
                    record.modes.push_back(FromSdl(mode));
            float horizontal = 0.0f;
            if (SDL_GetDisplayDPI(i, nullptr, &horizontal, nullptr) == 0 && horizontal > 0.0f)
                record.dpi = horizontal;
            records.push_back(record);
        }
        return records;
    }

    // A refresh rate of 0 on either side matches any rate: 1920x1080 at 0 accepts an offered 60 Hz
    // mode, while 75 does not. Bit depth is not compared.
    bool TestMode(int display, const DisplayModeRecord& mode) override
    {
        const std::vector<DisplayRecord> records = Enumerate();
        if (display < 0 || display >= static_cast<int>(records.size()))
            return false;
        for (const DisplayModeRecord& offered : records[display].modes)
            if (offered.width == mode.width && offered.height == mode.height &&
                (mode.refreshRate == 0 || offered.refreshRate == 0 || offered.refreshRate == mode.refreshRate))
                return true;
        return false;
    }
};

class SdlCursor final : public Cursor
{
public:
    int ShowCursor(bool show) override
    {
        m_Counter += show ? 1 : -1;
        // The cursor images share SDL's one switch: a hidden current cursor keeps it off.
        SetSdlCursorCounterShows(m_Counter >= 0);
        return m_Counter;
    }

    bool ClipCursor(HWND window, const RECT* rectangle) override
    {
        if (!StartVideo())
            return false;
        auto* sdl = static_cast<SDL_Window*>(GetSdlWindow(window));
        // Releasing undoes both ways of holding the cursor, relative mode and the window's mouse
        // rectangle, and works without a window.
        if (rectangle == nullptr)
        {
            SDL_SetRelativeMouseMode(SDL_FALSE);
            if (sdl != nullptr)
                SDL_SetWindowMouseRect(sdl, nullptr);
            return true;
        }
        if (rectangle->right - rectangle->left <= 0 && rectangle->bottom - rectangle->top <= 0)
        {
            // Held at one point: relative motion, the cursor parked where it was asked to stay.
            SDL_WarpMouseGlobal(rectangle->left, rectangle->top);
            return SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        }
        // Ends an earlier one-point hold; this happens even when there is no window and the call
        // answers false.
        SDL_SetRelativeMouseMode(SDL_FALSE);
        if (sdl == nullptr)
            return false;
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        // SDL wants the rectangle relative to the window: with the window at (100, 50), a desktop
        // corner at (300, 250) becomes (200, 200).
        const SDL_Rect local{rectangle->left - x, rectangle->top - y, rectangle->right - rectangle->left,
                             rectangle->bottom - rectangle->top};
        return SDL_SetWindowMouseRect(sdl, &local) == 0;
    }

    bool SetCursorPos(int x, int y) override
    {
        if (!StartVideo())
            return false;
        return SDL_WarpMouseGlobal(x, y) == 0;
    }

private:
    int m_Counter = 0;
};

SdlDisplays s_SdlDisplays;
SdlCursor s_SdlCursor;
Displays* s_Displays = &s_SdlDisplays;
Cursor* s_Cursor = &s_SdlCursor;
} // namespace

Displays& GetDisplays()
{
    return *s_Displays;
}

// The first call returns the built-in object, not null; passing the returned pointer back restores
// the former state.
Displays* SetDisplays(Displays* displays)
{
    Displays* previous = s_Displays;
    s_Displays = displays != nullptr ? displays : &s_SdlDisplays;
    return previous;
}

Cursor& GetCursor()
{
    return *s_Cursor;
}

Cursor* SetCursor(Cursor* cursor)
{
    Cursor* previous = s_Cursor;
    s_Cursor = cursor != nullptr ? cursor : &s_SdlCursor;
    return previous;
}

RECT VirtualScreen(const std::vector<DisplayRecord>& displays)
{
    if (displays.empty())
        return RECT{0, 0, 0, 0};
    // Starting from a real display, not from zeros, keeps a lone display spanning 1920 to 3840
    // from being stretched back to 0.
    RECT all = displays[0].bounds;
    for (const DisplayRecord& display : displays)
    {
        all.left = std::min(all.left, display.bounds.left);
        all.top = std::min(all.top, display.bounds.top);
        all.right = std::max(all.right, display.bounds.right);
        all.bottom = std::max(all.bottom, display.bounds.bottom);
    }
    return all;
}
} // namespace host
