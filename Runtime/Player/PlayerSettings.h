#pragma once
// Access to the PlayerSettings global manager (manager slot 0). Until the global managers are
// loaded there is none, and readers cope with null.
class PlayerSettings;

inline PlayerSettings* GetPlayerSettings()
{
    return nullptr;
}
