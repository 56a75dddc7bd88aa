#pragma once
// Stand-in of the immediate-mode GUI's repaint, as the window's repaint while paused calls it.
// The GUI library has its states and clip stack; the manager that repaints them is not built yet.
// Main thread only.
#include "Platform/Host/StandIns.h"

inline void GUIManagerRepaint()
{
    host::StandInAnswer(host::StandIn::GUIManagerRepaint);
}
