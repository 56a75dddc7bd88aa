#pragma once
// The immediate-mode GUI module: at engine start it makes the display states and their shared
// control state, at clean-up it frees them, and it hands the GUI's internal calls to the
// scripting host. The player executable adds it (the module sits above the player's library
// lists). Main thread only.

// The module's start and clean-up, for tests that run them without the registry.
void StartIMGUIModule();
void StopIMGUIModule();
