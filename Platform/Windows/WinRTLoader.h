#pragma once
// Stand-in of the Windows Runtime loader: no such runtime exists here, so nothing is loaded.
#include "Platform/Host/StandInCalls.h"

inline void LoadWindowsRuntimeLibraries()
{
    host::StandInAnswer("LoadWindowsRuntimeLibraries");
}
