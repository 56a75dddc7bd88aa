#pragma once
// The immediate-mode GUI module: at engine start the GUI manager publishes the module's
// interface, fills its player-loop slot and repaint callback and makes the display states; at
// clean-up it frees them and publishes none; the module hands the GUI's internal calls to the
// scripting host. The player executable adds it (the module sits above the player's library
// lists). Main thread only.

// The module's start and clean-up, for tests that run them without the registry.
void StartIMGUIModule();
void StopIMGUIModule();
