#pragma once
// Stand-in of the PlayerSettings global manager: only the fields the core reads. Before the
// global managers are loaded GetPlayerSettings answers null; tests install an instance through
// SetPlayerSettingsForTests. Main thread only.

class PlayerSettings
{
public:
    int m_ActiveColorSpace = 0; // 0 gamma, 1 linear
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
