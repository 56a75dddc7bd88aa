// Starts, draws and watches the splash the way a game script does.
using NimboEngine;
using NimboEngine.Rendering;

public static class SplashProbe
{
    public static void Begin() { SplashScreen.Begin(); }
    public static void Draw() { SplashScreen.Draw(); }
    public static bool IsFinished() { return SplashScreen.isFinished; }
    public static bool IsShowing() { return Application.isShowingSplashScreen; }
}
