#pragma once
// The display sizes canvases are laid out on. The canvas library sits below the platform layer,
// which installs these hooks at start-up (tests install their own screen). A null display hook
// answers the screen's size for every display; a null screen hook answers (0, 0). Main thread.
#include "Runtime/Core/Math/Vector2.h"

struct CanvasDisplayHooks
{
    // The number of displays (the main one included).
    int (*getDisplayCount)() = nullptr;
    // The rendering size of a display of the list.
    void (*getDisplaySize)(int displayIndex, int& width, int& height) = nullptr;
    // The screen manager's current width and height.
    void (*getScreenSize)(int& width, int& height) = nullptr;
};

inline CanvasDisplayHooks& GetCanvasDisplayHooks()
{
    static CanvasDisplayHooks s_Hooks;
    return s_Hooks;
}

// A display index above 0 and below the display count names that display's size; any other
// index the screen's.
inline Vector2f GetCanvasDisplaySize(int displayIndex)
{
    const CanvasDisplayHooks& hooks = GetCanvasDisplayHooks();
    int width = 0;
    int height = 0;
    const int displays = hooks.getDisplayCount != nullptr ? hooks.getDisplayCount() : 1;
    if (displayIndex > 0 && displayIndex < displays && hooks.getDisplaySize != nullptr)
        hooks.getDisplaySize(displayIndex, width, height);
    else if (hooks.getScreenSize != nullptr)
        hooks.getScreenSize(width, height);
    return Vector2f(static_cast<float>(width), static_cast<float>(height));
}

inline int GetCanvasDisplayCount()
{
    const CanvasDisplayHooks& hooks = GetCanvasDisplayHooks();
    return hooks.getDisplayCount != nullptr ? hooks.getDisplayCount() : 1;
}
