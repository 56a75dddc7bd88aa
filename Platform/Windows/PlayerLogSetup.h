#pragma once
// The player main routine's log set-up: the choice of the player log path and the cleaned log.
// Main thread only, at start-up.
#include "Runtime/Core/Containers/String.h"

#include <cstdio>

// "nolog": no log. Else the value of "logfile" when given and not empty; else "output_log.txt"
// in the data folder, or, at low integrity, in the per-user folder that "app.info" of the data
// folder names (missing or unusable: FatalError "Missing 'app.info' in Data folder"). With no
// data folder there is no default. The environment may replace the path; a previous run's file
// at the effective path is deleted. Returns the effective path.
core::string ChoosePlayerLogFile(const core::string& dataFolder);

// "cleanedLogFile" P: opens P for writing (truncating) and hands it to the log core. A file that
// cannot be opened does not stop the start-up. Returns the open file or null.
FILE* OpenCleanedLogFileOption();
