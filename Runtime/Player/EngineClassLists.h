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
#include "Runtime/Player/PlayerClassRegistration.h"
#include "Runtime/Player/Bindings/SplashScreenBindings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Properties/Bindings/ShaderPropertyBindings.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/Bindings/TexturesBindingsRegistration.h"
#include "Runtime/Shaders/Bindings/ShadersBindingsRegistration.h"
#include "Runtime/Meshes/Bindings/MeshesBindingsRegistration.h"
#include "Runtime/Rendering/Bindings/RenderingBindingsRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"
#include "Runtime/Terrain/TerrainClassRegistration.h"
#include "Runtime/UI/UIClassRegistration.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

// The player's modules: the built ones, each defined by its own library. A module left out
// registers nothing (its interface slot stays null).
inline void AddEngineModules()
{
    AddEngineModule(kModuleIndex_Animation, &RegisterModule_Animation);
    AddEngineModule(kModuleIndex_ParticleSystem, &RegisterModule_ParticleSystem);
    AddEngineModule(kModuleIndex_LegacyParticles, &RegisterModule_LegacyParticles);
    AddEngineModule(kModuleIndex_Physics, &RegisterModule_Physics);
    AddEngineModule(kModuleIndex_Physics2D, &RegisterModule_Physics2D);
    AddEngineModule(kModuleIndex_OcclusionCulling, &RegisterModule_OcclusionCulling);
    AddEngineModule(kModuleIndex_JSONSerialization, &RegisterModule_JSONSerialization);
    AddEngineModule(kModuleIndex_CanvasUI, &RegisterModule_CanvasUI);
    AddEngineModule(kModuleIndex_Audio, &RegisterModule_Audio);
    AddEngineModule(kModuleIndex_TextRendering, &RegisterModule_TextRendering);
}

inline void AddEngineClassLists()
{
    AddEngineModules();
    AddClassListRegistrar(&RegisterLoadingClasses);
    AddClassListRegistrar(&RegisterTextureClasses);
    AddClassListRegistrar(&RegisterShaderClasses);
    AddClassListRegistrar(&RegisterMeshClasses);
    AddClassListRegistrar(&RegisterRendererClasses);
    AddClassListRegistrar(&RegisterMeshRendererClasses);
    AddClassListRegistrar(&RegisterRenderingClasses);
    AddClassListRegistrar(&RegisterTerrainClasses);
    AddClassListRegistrar(&RegisterProceduralMaterialClasses);
    AddClassListRegistrar(&RegisterMonoClasses);
    AddClassListRegistrar(&RegisterAnimationClasses);
    AddClassListRegistrar(&RegisterDirectorClasses);
    AddClassListRegistrar(&RegisterUIClasses);
    AddClassListRegistrar(&RegisterParticleSystemClasses);
    AddClassListRegistrar(&RegisterPlayerClasses);
    AddInternalCallRegistrar(&RegisterShaderPropertyInternalCalls);
    AddInternalCallRegistrar(&RegisterScriptingAPIInternalCalls);
    AddInternalCallRegistrar(&RegisterTexturesBindingsInternalCalls);
    AddInternalCallRegistrar(&RegisterShadersBindingsInternalCalls);
    AddInternalCallRegistrar(&RegisterMeshesBindingsInternalCalls);
    AddInternalCallRegistrar(&RegisterRenderingBindingsInternalCalls);
    AddInternalCallRegistrar(&RegisterSplashScreenInternalCalls);
}
