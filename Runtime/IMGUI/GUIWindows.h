#pragma once
// Stand-in of the GUI window list a display owns, until the GUI windows' own code is built (its
// source, Runtime/IMGUI/GUIWindows.cpp, replaces this header's body): the named controls focus a
// window through it. It holds no windows, so it has no modal window and a focus changes nothing.
// Main thread only.
#include <cstdint>

class GUIWindowList
{
public:
    void FocusWindow(int32_t windowId) { m_FocusedWindow = windowId; }
    int32_t GetFocusedWindow() const { return m_FocusedWindow; }

private:
    int32_t m_FocusedWindow = -1;
};
