#pragma once
// Stand-in of the engine's start-up and shutdown as the player's main routine calls them. Until
// the engine side is built these do the least the main routine relies on (the run-time set-up
// makes the file system, so the data folder can be found) and otherwise answer success. Each
// call names itself to the host's stand-in record. Main thread only.
#include "Platform/Host/StandInCalls.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Player/PlayerFileSystem.h"

// Kept apart from the engine's own start-up and quit functions of the same names until the
// platform layer's main routine and its tests move over to them.
namespace platform_seams
{
inline void InitializeRuntime()
{
    host::StandInAnswer("InitializeRuntime");
    SetMainThreadID(GetCurrentThreadID());
    CreateFileSystem();
}

inline void ShutdownRuntime()
{
    host::StandInAnswer("ShutdownRuntime");
}

inline bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& resourcesFolder)
{
    return host::StandInAnswer("PlayerInitEngineNoGraphics", true,
                               (dataFolder + " " + resourcesFolder).c_str());
}

inline bool PlayerInitEngineGraphics(int flags)
{
    (void)flags;
    return host::StandInAnswer("PlayerInitEngineGraphics");
}

inline bool ApplyResolutionPreferences()
{
    return host::StandInAnswer("ApplyResolutionPreferences");
}

// The asynchronous form hands back the loading operation; the stand-in loads nothing.
inline PreloadManagerOperation* StartFirstScene(bool async)
{
    host::StandInAnswer("StartFirstScene", true, async ? "async" : "sync");
    return nullptr;
}

inline void SendInitialPauseAndFocus()
{
    host::StandInAnswer("SendInitialPauseAndFocus");
}
} // namespace platform_seams
using namespace platform_seams;
