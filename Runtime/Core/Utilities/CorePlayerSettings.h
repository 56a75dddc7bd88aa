#pragma once
// What the libraries below the player read of the player settings (the log core, the colour
// space, the application info, device creation): a plain struct reached through
// GetCorePlayerSettings, whose getter the player's class initialization installs. Before the
// global managers are loaded it answers null. Fields change on the main thread only; the log core
// reads usePlayerLog from whichever thread logs.
#include "Runtime/Core/Containers/String.h"

#include <atomic>

// What lower libraries read of the player settings.
struct CorePlayerSettings
{
    int m_ActiveColorSpace = 0; // 0 gamma, 1 linear
    bool usePlayerLog = true;   // redirect the log stream into the player log file
    bool graphicsJobs = false;  // render jobs record on worker threads; "force-gfx-jobs" sets it
    core::string bundleIdentifier;
    core::string bundleVersion;
};

namespace playersettings_detail
{
using CoreGetter = CorePlayerSettings* (*)();
inline std::atomic<CoreGetter>& Getter()
{
    static std::atomic<CoreGetter> s_Getter{nullptr};
    return s_Getter;
}
inline CorePlayerSettings*& TestInstance()
{
    static CorePlayerSettings* s_Instance = nullptr;
    return s_Instance;
}
inline CorePlayerSettings* TestGetter()
{
    return TestInstance();
}
} // namespace playersettings_detail

// The loaded settings as lower libraries see them, or null.
inline CorePlayerSettings* GetCorePlayerSettings()
{
    const playersettings_detail::CoreGetter getter =
        playersettings_detail::Getter().load(std::memory_order_acquire);
    return getter != nullptr ? getter() : nullptr;
}

// Installed by the player at class initialization; null uninstalls.
inline void SetCorePlayerSettingsGetter(playersettings_detail::CoreGetter getter)
{
    playersettings_detail::Getter().store(getter, std::memory_order_release);
}

// Test seam of the lower libraries: the settings GetCorePlayerSettings answers; null gives back
// the getter that was installed before (the player's own, when a test runs after start-up).
inline void SetPlayerSettingsForTests(CorePlayerSettings* settings)
{
    static playersettings_detail::CoreGetter s_Previous = nullptr;
    const playersettings_detail::CoreGetter current = playersettings_detail::Getter().load();
    playersettings_detail::TestInstance() = settings;
    if (settings != nullptr)
    {
        if (current != &playersettings_detail::TestGetter)
            s_Previous = current;
        SetCorePlayerSettingsGetter(&playersettings_detail::TestGetter);
    }
    else if (current == &playersettings_detail::TestGetter)
    {
        SetCorePlayerSettingsGetter(s_Previous);
        s_Previous = nullptr;
    }
}
