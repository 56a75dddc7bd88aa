#pragma once
// Loading the managed runtime library, binding its exports into the function table, and handing
// over to the root-domain start; unloading at exit; and the file a native plug-in name stands
// for. Loading and unloading happen once per process, on the main thread, before the engine
// starts and after it stopped.
#include "Runtime/Core/Containers/String.h"

#include <vector>

// Loads the library at libraryPath ('/' separators), binds all 216 exports and starts the root
// domain with the assembly search folders and the configuration folder. On failure the reasons
// are in the error details (ScriptingErrorDetails.h), the library is released, every table entry
// is null, and the answer is false. The log path and flags the platform layer passes are not used
// by the runtime here.
bool LoadScriptingRuntime(const std::vector<core::string>& searchPaths, const core::string& configFolder,
                          const core::string& libraryPath, const char* logPath = nullptr, int flags = 0);
// Clears every table entry and releases the library when one is loaded.
void UnloadScriptingRuntime();
// Whether a library is loaded and bound.
bool IsScriptingRuntimeLoaded();

// "<data>/Plugins[/x86]/<name>.dll" when that file exists (the "x86" folder is chosen whenever it
// exists), else the name unchanged. A name that could leave the folder ('/', '\' or "..") is never
// joined to it and comes back unchanged.
core::string GetPluginPath(const core::string& pluginName);

// The data folder is the player's to find; it installs its answer here at start-up. Until then
// the data folder reads as "".
using ScriptingDataFolderFunction = core::string (*)();
void SetScriptingDataFolderFunction(ScriptingDataFolderFunction function);
core::string GetScriptingDataFolder();
