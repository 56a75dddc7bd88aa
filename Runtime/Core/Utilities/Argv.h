#pragma once
// The process-wide command-line store. Arguments are held by reference (the caller keeps argv
// alive); argv[0] takes part in matching like any other argument. An option is "-" + name,
// matched with ASCII case folding; its values are the arguments after its first occurrence up
// to the next one that starts with "-". Set up once on the main thread before other threads
// ask; before SetupCommandLine every query reports absence.
#include "Runtime/Core/Containers/String.h"

#include <vector>

void SetupCommandLine(int argc, const char* const* argv);

bool HasCommandLineArgument(const core::string& name);
std::vector<core::string> GetCommandLineValues(const core::string& name);
// The first value, or an empty string.
core::string GetCommandLineValue(const core::string& name);
// Every argument on its own line, through PrintToConsole.
void LogCommandLineArguments();

bool IsBatchMode();
void SetBatchMode(bool batchMode);
bool IsRunningTests();
// Neither batch mode nor an automated run.
bool IsInteractiveSession();
