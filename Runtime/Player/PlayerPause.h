#pragma once
// Stand-in of the player's pause state changes, focus messages, background setting and the
// cancellable quit sequence, as the platform layer calls them. No script runs yet: a quit is
// accepted (a test turns that around), pausing only moves the pause state. Each call names
// itself to the host's stand-in record. Main thread only.
#include "Platform/Host/StandInCalls.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"

#include <string>

// Kept apart from the engine's own start-up and quit functions of the same names until the
// platform layer's main routine and its tests move over to them.
namespace platform_seams
{
// state: 0 running, 1 pause requested, 2 paused.
inline void SetPlayerPause(int state, bool sendMessages)
{
    host::StandInAnswer("SetPlayerPause", true, std::to_string(state) + (sendMessages ? " true" : " false"));
    SetPlayerPauseState(state);
}

inline void SendApplicationFocus(bool focus)
{
    host::StandInAnswer("SendApplicationFocus", true, focus ? "true" : "false");
}

inline bool IsRunningInBackground()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->runInBackground;
}

// True when the quit goes on (no script refused it).
inline bool QuitApplication(bool force)
{
    return host::StandInAnswer("QuitApplication", true, force ? "force" : "");
}
} // namespace platform_seams
using namespace platform_seams;
