// The player's initialisation as its entry drives it, on a folder our builder writes and with the
// real managed runtime (the host is the fake one, as in the main routine's own tests): every slot
// the hook table calls required is set once the player runs, every class of the libraries' class
// lists is registered with its list's id, name and base, and the module registry holds the
// modules the player has always had.
#include "Platform/Windows/PlayerFolderServices.h"
#include "Platform/Windows/PlayerHookTable.h"
#include "Platform/Windows/PlayerMainTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/EngineClassList.h"
#include "Runtime/Objects/TypeRegistry.h"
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

// Every library's class list, lowest library first.
constexpr EngineClassRow kListedClasses[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#define ENGINE_CLASS_STORED_BELOW ENGINE_CLASS_ROW
#include "Runtime/Objects/CoreClasses.inc"
#include "Runtime/Loading/LoadingClasses.inc"
#include "Runtime/Textures/TextureClasses.inc"
#include "Runtime/Shaders/ShaderClasses.inc"
#include "Runtime/Meshes/MeshClasses.inc"
#include "Runtime/Meshes/RendererClasses.inc"
#include "Runtime/Meshes/MeshRendererClasses.inc"
#include "Runtime/Meshes/LineRendererClasses.inc"
#include "Runtime/Rendering/RenderingClasses.inc"
#include "Runtime/Terrain/TerrainClasses.inc"
#include "Runtime/ProceduralMaterials/ProceduralMaterialClasses.inc"
#include "Runtime/Mono/MonoClasses.inc"
#include "Runtime/Director/DirectorClasses.inc"
#include "Runtime/Physics2D/Physics2DClasses.inc"
#include "Runtime/UI/UIClasses.inc"
#include "Runtime/Audio/AudioClasses.inc"
#include "Runtime/Physics/PhysicsClasses.inc"
#include "Runtime/Physics/Vehicles/VehiclesClasses.inc"
#include "Runtime/Physics/TerrainPhysicsClasses.inc"
#include "Runtime/ParticleSystem/ParticleSystemClasses.inc"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleClasses.inc"
#include "Runtime/Animation/AnimationClasses.inc"
#include "Runtime/Player/PlayerClasses.inc"
#undef ENGINE_CLASS_STORED_BELOW
#undef ENGINE_CLASS
};

std::vector<std::string> s_Unset;
std::vector<std::string> s_ClassMismatches;
std::vector<std::string> s_Modules;
bool s_Walked = false;

// Read at quit, when every start-up step has run and the clean-up has not begun.
void WalkTheTable()
{
    s_Unset = FindUnsetRequiredPlayerHooks();
    for (const EngineClassRow& row : kListedClasses)
    {
        const std::string name(row.name);
        const TypeRecord* record = FindTypeByPersistentID(row.persistentID);
        if (record == nullptr)
            s_ClassMismatches.push_back(name + ": no class with id " + std::to_string(row.persistentID));
        else if (record->className != name)
            s_ClassMismatches.push_back(name + ": id " + std::to_string(row.persistentID) + " is " + record->className);
        else if (record->baseType == nullptr || record->baseType->className != std::string(row.base))
            s_ClassMismatches.push_back(name + ": base is not " + std::string(row.base));
    }
    for (int i = 0; i < kModuleCount; ++i)
        if (GetAddedModuleRegistrations()[i] != nullptr)
            s_Modules.push_back(GetModuleName(i));
    s_Walked = true;
}

TEST_F(PlayerHooksLive, InitialisationSetsEveryRequiredHookAndRegistersTheListedClassesAndModules)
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
    EXPECT_EQ(s_ClassMismatches, std::vector<std::string>{});
    const std::vector<std::string> modules = {"CanvasUI", "Animation", "ParticleSystem", "LegacyParticles", "Terrain", "TerrainPhysics", "Physics",
                                              "Physics2D", "Audio", "TextRendering", "OcclusionCulling",
                                              "ImmediateModeGUI", "JSONSerialization", "Vehicles", "Cloth"};
    EXPECT_EQ(s_Modules, modules);
}
} // namespace
