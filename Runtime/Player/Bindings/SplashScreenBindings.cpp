#include "Runtime/Player/Bindings/SplashScreenBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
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
    DrawSplashScreen(!IsSplashFadingOutOrDone());
}

bool get_isFinished()
{
    return IsSplashScreenFinished();
}

bool get_isShowingSplashScreen()
{
    return !IsSplashFadingOutOrDone();
}
} // namespace SplashScreenBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(SplashScreen,
    SCRIPTING_INTERNAL_CALL("NimboEngine.Rendering.SplashScreen", SplashScreenBindings, Begin),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Rendering.SplashScreen", SplashScreenBindings, Draw),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Rendering.SplashScreen", SplashScreenBindings, get_isFinished),
    SCRIPTING_INTERNAL_CALL("NimboEngine.Application", SplashScreenBindings, get_isShowingSplashScreen))

