/*
 * Connects the scripts' screen calls to the current ScreenManager, which owns the state; nothing
 * is cached here. Each call looks the manager up again, so one that is replaced is picked up at
 * once, and without a manager setters do nothing while getters answer a fixed default. The four
 * auto-rotation properties share one bit mask through Allowed and Allow. The table at the end
 * registers the functions under their managed names.
 */
#include "Runtime/ScriptingAPI/Managers/ScreenBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

#include <cstring>
#include <vector>

namespace
{
// Auto-rotation masks: portrait, portrait upside down, landscape left, landscape right.
constexpr int kPortrait = 1;
// Each orientation has its own bit, so all four fit into the one value GetAllowedOrientations
// answers.
constexpr int kPortraitUpsideDown = 2;
constexpr int kLandscapeLeft = 4;
constexpr int kLandscapeRight = 8;

// Without a manager no orientation counts as allowed.
bool Allowed(int mask)
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && (screen->GetAllowedOrientations() & mask) != 0;
}
// Changes the orientation named by the mask and leaves combining it with the others to the
// manager.
void Allow(int mask, bool allowed)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetAllowedOrientation(mask, allowed);
}
} // namespace

namespace ScreenBindings
{
// Only a request: the size and mode getters keep asking the manager and need not show the new
// values straight away.
void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestResolution(width, height, fullscreen, preferredRefreshRate);
}

bool get_fullScreen()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullscreen();
}

void set_fullScreen(bool value)
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    // -1 means that no switch is waiting; otherwise the value is the mode asked for. Comparing
    // with that target matters while a switch is pending: in a window with fullscreen pending,
    // setting true again asks for nothing, while setting false does make a request, although
    // IsFullscreen still answers false.
    const int pending = screen->GetPendingFullscreen();
    const bool target = pending != -1 ? pending != 0 : screen->IsFullscreen();
    if (value != target)
        screen->RequestFullscreen(value);
}

int32_t get_width()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t get_height()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

// Returned by value; without a manager it is a value-initialised Resolution.
Resolution get_currentResolution()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetCurrentResolution() : Resolution{};
}

ScriptingArrayPtr get_resolutions()
{
    ScreenManager* screen = GetScreenManager();
    const std::vector<Resolution> modes = screen != nullptr ? screen->GetResolutions(0) : std::vector<Resolution>();
    // The element class is the managed Resolution, whose layout must match the native struct,
    // because the modes are copied over as raw bytes.
    ScriptingClassHandle klass = FindScriptingClass(kEngineAssemblyName, "NimboEngine", "Resolution");
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(Resolution), modes.size());
    // Skipped for an empty list, which has no element 0 to take the address of, and when no array
    // could be made; in that case null is returned.
    if (array != nullptr && !modes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Resolution)), modes.data(),
                    modes.size() * sizeof(Resolution));
    return array;
}

float get_dpi()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

int32_t get_orientation()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetScreenOrientation() : 0;
}
void set_orientation(int32_t value)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetScreenOrientation(value);
}

bool get_autorotateToPortrait()
{
    return Allowed(kPortrait);
}
void set_autorotateToPortrait(bool value)
{
    Allow(kPortrait, value);
}
bool get_autorotateToPortraitUpsideDown()
{
    return Allowed(kPortraitUpsideDown);
}
void set_autorotateToPortraitUpsideDown(bool value)
{
    Allow(kPortraitUpsideDown, value);
}
bool get_autorotateToLandscapeLeft()
{
    return Allowed(kLandscapeLeft);
}
void set_autorotateToLandscapeLeft(bool value)
{
    Allow(kLandscapeLeft, value);
}
bool get_autorotateToLandscapeRight()
{
    return Allowed(kLandscapeRight);
}
void set_autorotateToLandscapeRight(bool value)
{
    Allow(kLandscapeRight, value);
}

// Without a manager the answer is -1, not the 0 used by the other integer getters here.
int32_t get_sleepTimeout()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetSleepTimeout() : -1;
}
void set_sleepTimeout(int32_t value)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetSleepTimeout(value);
}
} // namespace ScreenBindings

// The managed side finds the bodies through these entries, so a new property needs its getter and
// setter listed here as well as defined above.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Screen,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Screen", ScreenBindings, get_resolutions, get_currentResolution,
                                 SetResolution, get_width, get_height, get_dpi, get_fullScreen,
                                 set_fullScreen, get_autorotateToPortrait, set_autorotateToPortrait,
                                 get_autorotateToPortraitUpsideDown, set_autorotateToPortraitUpsideDown,
                                 get_autorotateToLandscapeLeft, set_autorotateToLandscapeLeft,
                                 get_autorotateToLandscapeRight, set_autorotateToLandscapeRight,
                                 get_orientation, set_orientation, get_sleepTimeout, set_sleepTimeout))
