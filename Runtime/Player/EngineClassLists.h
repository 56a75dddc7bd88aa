#pragma once
// The class lists, internal-call binding lists and modules of the libraries above the object
// model, lowest library first: a new subsystem with classes, binding files or a module of its
// own adds its registrar here (AddClassListRegistrar, AddInternalCallRegistrar,
// AddEngineModule), never to the object model's lists or the core's module registry. Player
// initialization and the tools call this before registering classes.
#include "Runtime/Animation/AnimationClassRegistration.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Director/DirectorClassRegistration.h"
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/MonoClassRegistration.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/ParticleSystem/ParticleSystemClassRegistration.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesModule.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/TerrainPhysicsModule.h"
#include "Runtime/Player/PlayerClassRegistration.h"
#include "Runtime/Player/Bindings/SplashScreenBindings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Properties/Bindings/ShaderPropertyBindings.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/Bindings/TexturesBindingsRegistration.h"
#include "Runtime/Shaders/Bindings/ShadersBindingsRegistration.h"
#include "Runtime/Meshes/Bindings/MeshesBindingsRegistration.h"
#include "Runtime/Rendering/Bindings/RenderingBindingsRegistration.h"
#include "Runtime/Director/Bindings/DirectorBindings.h"
#include "Runtime/Networking/Bindings/WWWBindings.h"
#include "Runtime/ProceduralMaterials/Bindings/ProceduralMaterialBindings.h"
#include "Runtime/Terrain/Bindings/TerrainModule.h"
#include "Runtime/Terrain/Bindings/WindZoneBindings.h"
#include "Runtime/UI/Bindings/GUIElement/GUIElementBindings.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"
#include "Runtime/Terrain/TerrainClassRegistration.h"
#include "Runtime/UI/UIClassRegistration.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

// One row per way a library joins the player: its module (index and registration function),
// its class list and its internal-call bindings, each null where the library has none (a library
// with two modules or class lists takes a row for each). Rows run in this order within each kind:
// class lists bases first, bindings in their fixed order; modules are kept by index, so their
// place here does not matter. A module left out registers nothing (its interface slot stays null).
struct EngineLibraryRow
{
    const char* library;
    int moduleIndex; // -1: no module
    ModuleRegistrationFunction module;
    ClassListRegistrar classes;
    InternalCallRegistrar internalCalls;
};

inline constexpr EngineLibraryRow kEngineLibraryRows[] = {
    {"Runtime/Loading", -1, nullptr, &RegisterLoadingClasses, nullptr},
    {"Runtime/Shaders/Properties", -1, nullptr, nullptr, &RegisterShaderPropertyInternalCalls},
    {"Runtime/Textures", -1, nullptr, &RegisterTextureClasses, nullptr},
    {"Runtime/Shaders", -1, nullptr, &RegisterShaderClasses, nullptr},
    {"Runtime/Meshes", -1, nullptr, &RegisterMeshClasses, nullptr},
    {"Runtime/Meshes", -1, nullptr, &RegisterRendererClasses, nullptr},
    {"Runtime/Meshes", -1, nullptr, &RegisterMeshRendererClasses, nullptr},
    {"Runtime/Rendering", kModuleIndex_OcclusionCulling, &RegisterModule_OcclusionCulling, &RegisterRenderingClasses, nullptr},
    {"Runtime/Terrain", -1, nullptr, &RegisterTerrainClasses, nullptr},
    {"Runtime/ProceduralMaterials", -1, nullptr, &RegisterProceduralMaterialClasses, nullptr},
    {"Runtime/Mono", -1, nullptr, &RegisterMonoClasses, nullptr},
    {"Runtime/Animation", kModuleIndex_Animation, &RegisterModule_Animation, &RegisterAnimationClasses, nullptr},
    {"Runtime/ScriptingAPI", kModuleIndex_JSONSerialization, &RegisterModule_JSONSerialization, nullptr, &RegisterScriptingAPIInternalCalls},
    {"Runtime/Director", -1, nullptr, &RegisterDirectorClasses, &RegisterDirectorInternalCalls},
    {"Runtime/Networking/Bindings", -1, nullptr, nullptr, &RegisterNetworkingBindingsInternalCalls},
    {"Runtime/UI/Bindings/GUIElement", -1, nullptr, nullptr, &RegisterGUIElementInternalCalls},
    {"Runtime/Terrain/Bindings", kModuleIndex_Terrain, &RegisterModule_Terrain, nullptr, &RegisterWindZoneInternalCalls},
    {"Runtime/ProceduralMaterials/Bindings", -1, nullptr, nullptr, &RegisterProceduralMaterialInternalCalls},
    {"Runtime/Textures/Bindings", -1, nullptr, nullptr, &RegisterTexturesBindingsInternalCalls},
    {"Runtime/Shaders/Bindings", -1, nullptr, nullptr, &RegisterShadersBindingsInternalCalls},
    {"Runtime/Meshes/Bindings", -1, nullptr, nullptr, &RegisterMeshesBindingsInternalCalls},
    {"Runtime/Rendering/Bindings", -1, nullptr, nullptr, &RegisterRenderingBindingsInternalCalls},
    {"Runtime/UI", kModuleIndex_CanvasUI, &RegisterModule_CanvasUI, &RegisterUIClasses, nullptr},
    {"Runtime/UI", kModuleIndex_TextRendering, &RegisterModule_TextRendering, nullptr, nullptr},
    {"Runtime/ParticleSystem", kModuleIndex_ParticleSystem, &RegisterModule_ParticleSystem, &RegisterParticleSystemClasses, nullptr},
    {"Runtime/ParticleSystem", kModuleIndex_LegacyParticles, &RegisterModule_LegacyParticles, nullptr, nullptr},
    {"Runtime/Physics2D", kModuleIndex_Physics2D, &RegisterModule_Physics2D, nullptr, nullptr},
    {"Runtime/Physics", kModuleIndex_Physics, &RegisterModule_Physics, nullptr, nullptr},
    {"Runtime/Physics", kModuleIndex_Vehicles, &RegisterModule_Vehicles, nullptr, nullptr},
    {"Runtime/Physics", kModuleIndex_TerrainPhysics, &RegisterModule_TerrainPhysics, nullptr, nullptr},
    {"Runtime/Physics", kModuleIndex_Cloth, &RegisterModule_Cloth, nullptr, nullptr},
    {"Runtime/Audio", kModuleIndex_Audio, &RegisterModule_Audio, nullptr, nullptr},
    {"Runtime/Player", -1, nullptr, &RegisterPlayerClasses, &RegisterSplashScreenInternalCalls},
};

// The player's modules: the built ones, each defined by its own library.
void AddEngineModules();

// The modules first, then every class list, then every bindings registrar, each in row order.
// Compiled once in the player library: inline, every unit that called it would emit the rows and,
// through their addresses, the header-only classes' registrars with every transfer they
// instantiate (a seventh of the code of a live test unit).
void AddEngineClassLists();
