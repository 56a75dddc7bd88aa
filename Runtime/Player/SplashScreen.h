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

// The stand-in's timeline: a test moves it along; nothing is drawn.
struct SplashScreenStandInState
{
    bool fadingOutOrDone = false;
    bool finished = false;
};

inline SplashScreenStandInState& GetSplashScreenStandInState()
{
    static SplashScreenStandInState s_State;
    return s_State;
}

inline void DrawSplashScreen(bool clearBackground)
{
    host::StandInAnswer("DrawSplashScreen", true, clearBackground ? "clear" : "keep");
}

inline bool IsSplashFadingOutOrDone()
{
    return GetSplashScreenStandInState().fadingOutOrDone;
}

inline void StartSplashFadeOut()
{
    host::StandInAnswer("StartSplashFadeOut");
    GetSplashScreenStandInState().fadingOutOrDone = true;
}

inline bool IsSplashScreenFinished()
{
    return GetSplashScreenStandInState().finished;
}
