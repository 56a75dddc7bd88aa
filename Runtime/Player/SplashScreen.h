#pragma once
// Stand-in of the start-up splash: no splash is built, so none is enabled. Main thread only.
#include "Platform/Host/StandInCalls.h"

inline bool IsSplashScreenEnabled()
{
    return host::StandInAnswer("IsSplashScreenEnabled", false);
}

inline void BeginSplashScreen()
{
    host::StandInAnswer("BeginSplashScreen");
}
