/*
 * Exposes the splash to scripts through thin forwards to the process-wide splash state, keeping
 * none of its own. A constant table ties the managed names to these functions, and registration
 * hands it to the scripting layer.
 */
#include "Runtime/Player/SplashScreenBindings.h"

#include "Runtime/Objects/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Player/SplashScreen.h"

#include <iterator>

namespace SplashScreenBindings
{
void Begin()
{
    BeginSplashScreen();
}

void Draw()
{
    // Clears only until the fade-out starts; from then on the background is drawn over what the
    // target already holds.
    DrawSplashScreen(!IsSplashFadingOutOrDone());
}

bool get_isFinished()
{
    return IsSplashScreenFinished();
}

bool get_isShowingSplashScreen()
{
    // Turns false once the fade begins, while get_isFinished still waits for the fade to end.
    return !IsSplashFadingOutOrDone();
}
} // namespace SplashScreenBindings

namespace
{
const ScriptingInternalCall kSplashScreenInternalCalls[] = {
    SCRIPTING_INTERNAL_CALL("NimboEngine.Rendering.SplashScreen", SplashScreenBindings, Begin),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Rendering.SplashScreen", SplashScreenBindings, Draw),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Rendering.SplashScreen", SplashScreenBindings, get_isFinished),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Application", SplashScreenBindings, get_isShowingSplashScreen),
};
} // namespace

const ScriptingInternalCall* GetSplashScreenInternalCalls(size_t& count)
{
    count = std::size(kSplashScreenInternalCalls);
    // Static storage, so the pointer stays valid after the call.
    return kSplashScreenInternalCalls;
}

void RegisterPlayerInternalCalls()
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetSplashScreenInternalCalls(count);
    ScriptingRegisterInternalCalls(calls, count);
}
