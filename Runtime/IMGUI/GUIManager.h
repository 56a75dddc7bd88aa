#pragma once
// Stand-in of the immediate-mode GUI's repaint, as the window's repaint while paused calls it.
// No GUI exists yet. Main thread only.
#include "Platform/Host/StandIns.h"

inline void GUIManagerRepaint()
{
    host::StandInAnswer(host::StandIn::GUIManagerRepaint);
}
