#pragma once
// The screen manager's and the main window's answers to the player's frame rendering: the
// screen's size, displays, full-screen and stereo state and its update, whether the main window
// is on screen, and where the cursor is in it. Installed when the screen manager is created;
// each answer reads the screen manager of the moment, so none is needed before or after it.
// Main thread only.
void InstallPresentationHooks();
