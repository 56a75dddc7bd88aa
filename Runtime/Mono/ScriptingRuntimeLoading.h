#pragma once
// Stand-in of loading and unloading the managed runtime: nothing is loaded and the load answers
// success. Main thread only.
#include "Platform/Host/StandInCalls.h"
#include "Runtime/Core/Containers/String.h"

#include <vector>

// (assembly search folders, configuration folder, library path, log path or null, flags)
inline bool LoadScriptingRuntime(const std::vector<core::string>& searchFolders,
                                 const core::string& configFolder, const core::string& libraryPath,
                                 const char* logPath, int flags)
{
    (void)flags;
    core::string detail;
    for (const core::string& folder : searchFolders)
        detail += folder + " ";
    detail += configFolder + " " + libraryPath + " " + (logPath != nullptr ? logPath : "<none>");
    return host::StandInAnswer("LoadScriptingRuntime", true, detail.c_str());
}

inline void UnloadScriptingRuntime()
{
    host::StandInAnswer("UnloadScriptingRuntime");
}
