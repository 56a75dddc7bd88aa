/*
 * Answers display mode tests from a scene that the caller fills in, and logs cursor calls as text
 * instead of touching the real cursor. The cursor's clips and moves succeed without being applied;
 * only the show counter is kept as state.
 */
#include "Platform/Host/Fakes/FakeDisplays.h"

#include "Platform/Host/HostCursors.h"
#include "Platform/Host/HostWindows.h"
#include <algorithm>

namespace host
{
bool FakeDisplays::TestMode(int display, const DisplayModeRecord& mode)
{
    // The name is worked out before the range check, so a bad index is still logged, as "?
    // 800x600@60" for instance.
    const std::string name =
        display >= 0 && display < static_cast<int>(displays.size()) ? displays[display].name : "?";
    tests.push_back(name + " " + std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" +
                    std::to_string(mode.refreshRate));
    if (display < 0 || display >= static_cast<int>(displays.size()))
        return false;
    // Refusals win over offered modes, and both compare only width and height, never the refresh
    // rate.
    for (const DisplayModeRecord& no : refused)
        if (no.width == mode.width && no.height == mode.height)
            return false;
    for (const DisplayModeRecord& offered : displays[display].modes)
        if (offered.width == mode.width && offered.height == mode.height)
            return true;
    return false;
}

int FakeCursor::ShowCursor(bool show)
{
    // Starting from 0, a hide gives -1 and the next show 0.
    counter += show ? 1 : -1;
    calls.push_back("ShowCursor " + std::to_string(counter));
    return counter;
}

bool FakeCursor::ClipCursor(HWND window, const RECT* rectangle)
{
    (void)window;
    if (rectangle == nullptr)
        calls.push_back("ClipCursor none");
    else
        calls.push_back("ClipCursor " + std::to_string(rectangle->left) + "," +
                        std::to_string(rectangle->top) + "," + std::to_string(rectangle->right) + "," +
                        std::to_string(rectangle->bottom));
    return true;
}

bool FakeCursor::SetCursorPos(int x, int y)
{
    calls.push_back("SetCursorPos " + std::to_string(x) + "," + std::to_string(y));
    return true;
}
} // namespace host
