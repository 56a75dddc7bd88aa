// The player's initialisation as its entry drives it, on a folder our builder writes and with the
// real managed runtime (the host is the fake one, as in the main routine's own tests): every slot
// the hook table calls required is set once the player runs, and the module registry holds the
// modules the player has always had.
#include "Platform/Windows/PlayerFolderServices.h"
#include "Platform/Windows/PlayerHookTable.h"
#include "Platform/Windows/PlayerMainTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class PlayerHooksLive : public PlayerFolderFixture
{
};

std::vector<std::string> s_Unset;
std::vector<std::string> s_Modules;
bool s_Walked = false;

// Read at quit, when every start-up step has run and the clean-up has not begun.
void WalkTheTable()
{
    s_Unset = FindUnsetRequiredPlayerHooks();
    for (int i = 0; i < kModuleCount; ++i)
        if (GetAddedModuleRegistrations()[i] != nullptr)
            s_Modules.push_back(GetModuleName(i));
    s_Walked = true;
}

TEST_F(PlayerHooksLive, InitialisationSetsEveryRequiredHookAndAddsTheBuiltModules)
{
    ASSERT_NO_FATAL_FAILURE(WriteBuiltDataFolder());
    GetScriptingRuntimeLoader() = {&LoadScriptingRuntime, &UnloadScriptingRuntime};
    // What the executable's entry and WinMain do before the main routine.
    AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
    InstallPlayerFolderServices();
    GetEngineEventCallbacks().quit.Register(&WalkTheTable);

    const Outcome outcome = RunPlayer({});

    EXPECT_EQ(outcome.code, 0) << m_Stdout;
    ASSERT_TRUE(s_Walked);
    EXPECT_EQ(s_Unset, std::vector<std::string>{});
    const std::vector<std::string> modules = {"CanvasUI", "Animation", "ParticleSystem", "Physics", "Physics2D",
                                              "TextRendering", "OcclusionCulling", "JSONSerialization"};
    EXPECT_EQ(s_Modules, modules);
}
} // namespace
