#pragma once
// Where the player's files are: the data folder (found once and kept for the process) and the
// managed runtime's folder inside it. A folder is a data folder when it holds the global
// managers file or the player data archive. The first GetDataFolder call after the file system
// exists computes the answer; later calls return that answer whatever changed on disk since.
// Any thread may ask once start-up has computed it.
#include "Runtime/Core/Containers/String.h"

// The cached data folder; "" when no candidate qualified.
core::string GetDataFolder();
// The candidate search, uncached: "<executable without extension>_Data", then "DataSource" and
// "Data" in the application folder.
core::string FindDataFolder();
bool IsDataFolder(const core::string& folder);
// "<data folder>/Mono/x86" when that is a directory, else "<data folder>/Mono".
core::string GetMonoFolder();
// Frees the cached answer; the next GetDataFolder searches again. Registered as a runtime-static
// clean-up.
void ReleaseDataFolderCache();

// Replaces the cached answer (tests run from a test executable, not a player). "" forgets it.
void SetDataFolderForTests(const core::string& folder);
