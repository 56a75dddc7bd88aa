#pragma once
// Stand-in of the display records: one display, the primary, at the origin. Main thread only.
#include "Platform/Host/StandInCalls.h"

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

inline void RecreateDisplayList()
{
    host::StandInAnswer("RecreateDisplayList");
}

inline void ReleaseTaskbarList()
{
    host::StandInAnswer("ReleaseTaskbarList");
}
