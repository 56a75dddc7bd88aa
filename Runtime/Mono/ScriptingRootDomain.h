#pragma once
// The root domain: started once when the runtime library is bound, shut down once by the quit
// sequence. Starting tells the runtime where its assemblies and configuration are, what the
// process's arguments were, and every internal call of the engine. Main thread only.
#include "Runtime/Core/Containers/String.h"

#include <vector>

// False when the runtime gave no root domain.
bool StartScriptingRootDomain(const std::vector<core::string>& searchFolders, const core::string& configFolder,
                              int argumentCount, const char** arguments);
// Prints the folders, hands them to the runtime (the first folder is also its assembly root) and
// records their absolute forms.
void SetScriptingSearchPaths(const std::vector<core::string>& searchFolders, const core::string& configFolder);
// Stops the runtime's threads and the root domain, and forgets the absolute search folders.
// Does nothing towards the runtime when none is bound.
void ShutdownScriptingRuntime();

// The absolute forms of the search folders, one per folder in order ("" for a folder that could
// not be resolved); empty before the start and after the shutdown.
const std::vector<core::string>& GetScriptingAbsoluteSearchFolders();

// The SIGABRT handler installed by the start: reports the signal and lets the process go on.
void OnAbortSignal(int signal);

// The name the root domain gets.
constexpr const char* kScriptingRootDomainName = "Nimbo Root Domain";
