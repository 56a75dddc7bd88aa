#pragma once
// The player state flags the main routine and the main message loop share. Main thread only.

struct PlayerState
{
    bool active = true;        // the application has focus
    bool running = false;      // frames and input forwarding may run
    bool quitAccepted = false; // never clears once set
    bool shutDown = false;     // PlayerShutdown has run
    bool splashActive = false; // the start-up splash runs instead of frames
    bool minimized = false;    // the last size change minimized the window
};

inline PlayerState& GetPlayerState()
{
    static PlayerState state;
    return state;
}
