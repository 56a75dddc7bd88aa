#pragma once
// Engine start-up without graphics and its counterpart at quit, as far as persistent data goes:
// the persistent manager with its built-in resource remaps, the data folder as the current
// directory with its player-data archive, and the required "globalgamemanagers". Main thread.

// False when the data folder holds no "globalgamemanagers".
bool PlayerInitEngineNoGraphics();
// Destroys what PlayerInitEngineNoGraphics made, and clears the current directory.
void PlayerCleanupEngineNoGraphics();
