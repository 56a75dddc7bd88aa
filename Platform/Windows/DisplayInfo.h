#pragma once
// Stand-in of the display records: one display, the primary, at the origin. Main thread only.
#include "Platform/Host/StandInCalls.h"

#include <string>

struct DisplayInfo
{
    int left = 0, top = 0, width = 0, height = 0;
};

// False when no display record has the index.
inline bool GetDisplayInfo(int index, DisplayInfo& info)
{
    if (index != 0)
        return false;
    info = DisplayInfo();
    return true;
}

// The engine's start-up reads the display records once the screen manager exists.
inline void InitDisplays()
{
    host::StandInAnswer("InitDisplays");
}

inline void RecreateDisplayList()
{
    host::StandInAnswer("RecreateDisplayList");
}

inline void ReleaseTaskbarList()
{
    host::StandInAnswer("ReleaseTaskbarList");
}

// Display changes reported by the window: display 0's native and rendering size.
inline void SetPrimaryDisplaySize(int width, int height)
{
    host::StandInAnswer("SetPrimaryDisplaySize", true, std::to_string(width) + "x" + std::to_string(height));
}

// Secondary displays are activated by scripts; none exist yet.
inline bool AreSecondaryDisplaysActivated()
{
    return false;
}

// Reads the desktop's display mode again after a display change.
inline void ReadDesktopMode()
{
    host::StandInAnswer("ReadDesktopMode");
}
