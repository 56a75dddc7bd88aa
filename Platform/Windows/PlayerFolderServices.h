#pragma once
// Start-up of the platform layer: gives the loader's player folders and bundle cache what they
// need from above it: the data folder, the player settings' names, the profile folders and the
// SHA-1 hashing.
void InstallPlayerFolderServices();
