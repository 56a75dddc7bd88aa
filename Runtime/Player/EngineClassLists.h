#pragma once
// The class lists and internal-call binding lists of the libraries above the object model,
// lowest library first: a new subsystem with classes or binding files of its own adds its
// registrar here (AddClassListRegistrar, AddInternalCallRegistrar), never to the object model's
// lists. Player initialization and the tools call this before registering classes.
#include "Runtime/Animation/AnimationClassRegistration.h"
#include "Runtime/Director/DirectorClassRegistration.h"
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/MonoClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/PlayerClassRegistration.h"
#include "Runtime/Player/SplashScreenBindings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/Properties/ShaderPropertyBindings.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureBindings.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"
#include "Runtime/Terrain/TerrainClassRegistration.h"
#include "Runtime/UI/UIClassRegistration.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

inline void AddEngineClassLists()
{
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
    AddClassListRegistrar(&RegisterPlayerClasses);
    AddInternalCallRegistrar(&RegisterShaderPropertyInternalCalls);
    AddInternalCallRegistrar(&RegisterTextureInternalCalls);
    AddInternalCallRegistrar(&RegisterScriptingAPIInternalCalls);
    AddInternalCallRegistrar(&RegisterSplashScreenInternalCalls);
}
