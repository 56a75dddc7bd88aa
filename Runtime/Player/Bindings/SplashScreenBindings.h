#pragma once
// The script calls of the start-up splash: a script may start the splash, draw it each frame and
// watch it end. They live with the splash because the scripting API's library sits below the
// player. Main thread, like every script call.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

namespace SplashScreenBindings
{
void Begin();
void Draw();
bool get_isFinished();
// The splash counts as showing until its fade-out begins.
bool get_isShowingSplashScreen();
} // namespace SplashScreenBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(SplashScreen);
