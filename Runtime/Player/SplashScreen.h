#pragma once
// The start-up splash: while the first scene loads behind it, the main loop draws a background
// (a colour or a cover-fitted image), then each logo of the project's list for its phase with a
// fade in and out and an optional slow zoom, the engine's logo small below them when the project
// shows it, and at last a half-second fade of the background. Scripts may start and draw it
// too. Settings come from the player settings' splash record; time is the time manager's
// real-time source. One process-wide state, main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Objects/BaseObject.h"

#include <vector>

enum SplashState
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashFinished = 3,
};

struct SplashScreenState
{
    int state = kSplashNotStarted;
    double splashStart = 0.0;
    double phaseStart = 0.0;
    double phaseDuration = 0.0;
    float totalLogoTime = 2.0f;
    int logoIndex = 0;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    InstanceID engineLogo = 0; // the built-in sprite
    float engineLogoAspect = 1.0f;
    bool showEngineLogoBelow = false;
    InstanceID logoTexture = 0; // 0: no texture for this phase
    float logoAspect = 1.0f;
    Rectf logoUV{0.0f, 0.0f, 1.0f, 1.0f};
    ColorRGBAf logoColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Per logo entry: whether it is the engine's own logo.
    std::vector<bool> logoIsEngineLogo;
};
const SplashScreenState& GetSplashScreenState();

bool ShouldShowSplash();
void BeginSplashScreen();
void UpdateSplashScreen();
void DrawSplashScreen(bool clearBackground);
void StartSplashFadeOut();
bool IsSplashFadingOutOrDone();
bool IsSplashScreenFinished();

// Where a logo lands in its area at a time of its phase: the box of the area scaled by the
// zoom, fitted to the aspect and centred, and its fade (0 to 1; nothing is drawn at 0).
struct SplashLogoPlacement
{
    Rectf rect;
    float alpha;
};
SplashLogoPlacement PlaceSplashLogo(const Rectf& area, float aspect, bool animate, float logoZoom, double now,
                                    double start, double end);

// Back to not started, with the drawing material released (it is otherwise kept for the process).
void ResetSplashScreenForTests();
