// Empty registrations of the modules not built yet, so that the player links and runs without
// them. A module that lands defines its own RegisterModule_<name> and deletes its line here.
#include "Runtime/Core/Utilities/ModuleRegistry.h"

#define EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(name)                                                     \
    void RegisterModule_##name() {}

EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(ClusterNetworking)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(ClusterInput)
// The canvas module lives in its own library above this one.
__attribute__((weak)) void RegisterModule_CanvasUI() {}
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(NNet)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(NScreen)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(WebRequest)
// The animation module lives in its own library above this one.
__attribute__((weak)) void RegisterModule_Animation() {}
// The particle module lives in its own library above this one.
__attribute__((weak)) void RegisterModule_ParticleSystem() {}
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(LegacyParticles)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Terrain)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Navigation)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(TerrainPhysics)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Physics)
// The 2D physics module lives in its own library above this one.
__attribute__((weak)) void RegisterModule_Physics2D() {}
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(HardwareStatistics)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Ads)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(CloudWebServices)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Analytics)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(CrashReporting)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Audio)
// The text module lives in the canvas UI library, above this one.
__attribute__((weak)) void RegisterModule_TextRendering() {}
// The occlusion module lives in the rendering library, above this one.
__attribute__((weak)) void RegisterModule_OcclusionCulling() {}
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(VR)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(ImmediateModeGUI)
// The JSON module lives in the scripting API library, above this one: executables without that
// library keep this empty registration.
__attribute__((weak)) void RegisterModule_JSONSerialization() {}
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(AnalyticsDataUpload)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Vehicles)
EMPTY_REGISTRATION_OF_MODULE_NOT_BUILT_YET(Cloth)
