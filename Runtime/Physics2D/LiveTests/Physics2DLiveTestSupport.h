#pragma once
// The start-up every 2D live test shares: the engine started as the player starts it, on the data
// folder our builder wrote, headless, with the scripting managers' calls and a test clock.
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"

#include <gtest/gtest.h>

#include <string>

// Answers whether the first scene started; what start-up printed goes to `console`.
inline bool StartPhysics2DLiveEngine(const std::string& data, double (*now)(), ScriptingDataFolderFunction dataFolder,
                                     std::string& console)
{
    SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
    GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
    SetTimeManagerRealtime({now, [](double) {}});
    InitializeRuntime();
    AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
    SetScriptingDataFolderFunction(dataFolder);
    const core::string base = data.c_str();
    testing::internal::CaptureStdout();
    const bool started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                              base + "/Mono/mono.dll") &&
                         PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                         StartFirstScene(false) == nullptr;
    console = testing::internal::GetCapturedStdout();
    return started;
}
