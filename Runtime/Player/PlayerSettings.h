#pragma once
// Stand-in of the PlayerSettings global manager: only the fields the core reads. Before the
// global managers are loaded GetPlayerSettings answers null; tests install an instance through
// SetPlayerSettingsForTests. Fields change on the main thread only; the log core reads
// usePlayerLog from whichever thread logs.
#include "Runtime/Core/Logging/LogAssert.h"

class PlayerSettings
{
public:
    int m_ActiveColorSpace = 0; // 0 gamma, 1 linear
    bool usePlayerLog = true;   // redirect the log stream into the player log file
    core::string bundleIdentifier;
    core::string bundleVersion;
    // Read by the player's main routine.
    core::string companyName;
    core::string productName;
    bool forceSingleInstance = false;
    int d3d9FullscreenMode = 1;  // 0 exclusive, 1 borderless window
    int d3d11FullscreenMode = 1; // 0 exclusive, 1 borderless window
    // Stack-trace policy per log type (0 None, 1 ScriptOnly, 2 Full).
    int m_StackTraceTypes[kStackTraceLogTypeEntries] = {1, 1, 1, 1, 1, 1};

    // The loading step that concerns the core: the policies go to the log core in type order.
    void AwakeFromLoad(int awakeMode)
    {
        (void)awakeMode;
        for (int i = 0; i < kStackTraceLogTypeEntries; ++i)
            SetStackTraceLogType(i, static_cast<StackTraceLogType>(m_StackTraceTypes[i]));
    }
};

namespace playersettings_detail
{
inline PlayerSettings*& Instance()
{
    static PlayerSettings* s_Instance = nullptr;
    return s_Instance;
}
} // namespace playersettings_detail

inline PlayerSettings* GetPlayerSettings()
{
    return playersettings_detail::Instance();
}

// Test seam: installs (or, with null, removes) the settings GetPlayerSettings answers.
inline void SetPlayerSettingsForTests(PlayerSettings* settings)
{
    playersettings_detail::Instance() = settings;
}
