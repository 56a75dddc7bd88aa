#pragma once
// The player's pause state (0 running, 1 pausing, 2 paused) with its notifications to scripts,
// the run-in-background setting that decides whether losing the focus pauses, and the quit
// sequence that asks the scripts, stops the services and cleans up the engine. The platform's
// window procedure and loop step call these. Main thread only.

// Without player settings: false.
bool ShouldRunInBackground();
bool GetRunInBackground();
void SetRunInBackground(bool value);

// state: 0, 1 or 2. notify sends "OnApplicationPause" for states 0 and 2.
void SetPlayerPause(int state, bool notify);
void SetApplicationFocus(bool focused);
// Once the first scene is loaded.
void SendInitialPauseAndFocus();

// True when the scripts let the player quit (always with force); then the services are stopped.
bool AskScriptsToQuit(bool force);
// True when the player quits: the engine is cleaned up and the managed runtime shut down.
bool QuitApplication(bool force);
