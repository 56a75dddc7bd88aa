/*
 * Connects the managed global illumination properties and the debug visualisation controls to the
 * engine's GI objects. Each call fetches the settings, manager or visualisation object anew and
 * tolerates its absence: setters and actions do nothing, getters return zero or false. Values live
 * in those engine objects, so a property set while its object is absent is lost. The two
 * namespaces are registered as separate groups at the end.
 */
#include "Runtime/ScriptingAPI/DynamicGIBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings.h"

namespace
{
// An integer because the warning prints it with %i; comparisons and the clamp cast it to float.
constexpr int kMaxIndirectScale = 5;

// The engine object behind a required wrapper; a null or destroyed one raises.
Object& RequiredObject(ScriptingObjectPtr wrapper)
{
    // Yields null for a missing wrapper as well as for one whose engine object is gone, so one
    // test covers both.
    Object* object = ScriptingObjectToNative<Object>(wrapper);
    if (object == nullptr)
        RaiseNullReferenceException();
    return *object;
}
} // namespace

namespace DynamicGIBindings
{
float get_indirectScale()
{
    // Without settings the getter reports 0, which a script cannot tell from a stored scale of 0.
    const GISettings* settings = GetGISettings();
    return settings != nullptr ? settings->m_IndirectOutputScale : 0.0f;
}
void set_indirectScale(float value)
{
    if (value < 0.0f || value > static_cast<float>(kMaxIndirectScale))
    {
        // Logged before the clamp so that the message shows the value the script passed: 7.5 is
        // reported as 7.5 and then stored as 5, and -1 is reported as -1 and stored as 0. The
        // warning appears even when there are no settings to write to.
        WarningString(Format("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale,
                             static_cast<double>(value)));
        value = value < 0.0f ? 0.0f : static_cast<float>(kMaxIndirectScale);
    }
    if (GISettings* settings = GetGISettings())
        settings->m_IndirectOutputScale = value;
}
float get_updateThreshold()
{
    const GISettings* settings = GetGISettings();
    return settings != nullptr ? settings->m_TemporalCoherenceThreshold : 0.0f;
}
void set_updateThreshold(float value)
{
    // Stored as given; unlike the indirect scale, this value has no range applied here.
    if (GISettings* settings = GetGISettings())
        settings->m_TemporalCoherenceThreshold = value;
}
void INTERNAL_CALL_SetEmissive(ScriptingObjectPtr renderer, const ColorRGBAf* color)
{
    // The renderer does not go through RequiredObject, so this function raises nothing itself for
    // a null wrapper and passes on the pointer it gets.
    if (RealtimeGIManager* manager = GetRealtimeGIManager())
        manager->SetEmissive(ScriptingObjectToNative<Object>(renderer), *color);
}
void UpdateMaterialsForRenderer(ScriptingObjectPtr renderer)
{
    // The wrapper is resolved only when a manager exists. Without one the call returns quietly,
    // even for a null renderer.
    if (RealtimeGIManager* manager = GetRealtimeGIManager())
        manager->UpdateMaterialsForRenderer(RequiredObject(renderer).GetInstanceID());
}
bool INTERNAL_CALL_UpdateMaterialsForTerrain(ScriptingObjectPtr terrain, const Rectf* uvBounds)
{
    RealtimeGIManager* manager = GetRealtimeGIManager();
    // False also means that there is no manager; in that case the terrain wrapper is not examined.
    if (manager == nullptr)
        return false;
    return manager->UpdateMaterialsForTerrain(RequiredObject(terrain).GetInstanceID(), *uvBounds);
}
// The settings' environment update recomputes the ambient probe from the skybox when that is the
// ambient source, else from the ambient colours.
void UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->UpdateEnvironment();
    // Forced after the settings have updated, so the manager's refresh follows the new environment
    // rather than preceding it. The two objects are tested separately, and either step can run
    // without the other.
    if (RealtimeGIManager* manager = GetRealtimeGIManager())
        manager->ForceEnvironmentUpdate();
}
bool get_synchronousMode()
{
    const RealtimeGIManager* manager = GetRealtimeGIManager();
    return manager != nullptr && manager->m_SynchronousMode;
}
void set_synchronousMode(bool value)
{
    if (RealtimeGIManager* manager = GetRealtimeGIManager())
        manager->m_SynchronousMode = value;
}
} // namespace DynamicGIBindings

namespace GIDebugVisualisationBindings
{
void ResetRuntimeInputTextures()
{
    if (RealtimeGIManager* manager = GetRealtimeGIManager())
    {
        // The cache is reset before the materials are updated; the opposite order would reset it
        // after the refresh.
        manager->ResetInputTextureCache();
        manager->UpdateAllMaterials();
    }
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
    {
        // A default-constructed identity replaces the previously shown system before the debug
        // textures are reset.
        debug->m_ShownSystem = GISystemIdentity();
        debug->ResetTextures();
    }
}
void PlayCycleMode()
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
    {
        debug->SetCycleMode(true);
        // Clearing the pause flag lets the same call both start cycling and resume it after
        // PauseCycleMode.
        debug->m_PauseCycleMode = false;
    }
}
void PauseCycleMode()
{
    // Only the pause flag changes. Cycle mode itself stays as it was, so a paused cycle differs
    // from a stopped one.
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->m_PauseCycleMode = true;
}
void StopCycleMode()
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
    {
        debug->SetCycleMode(false);
        // The pause flag is cleared as well, so get_pauseCycleMode does not go on reporting a
        // pause after a stop.
        debug->m_PauseCycleMode = false;
    }
}
bool get_cycleMode()
{
    const GIDebugVisualisation* debug = GetGIDebugVisualisation();
    return debug != nullptr && debug->m_CycleMode;
}
bool get_pauseCycleMode()
{
    const GIDebugVisualisation* debug = GetGIDebugVisualisation();
    return debug != nullptr && debug->m_PauseCycleMode;
}
int32_t get_texType()
{
    const GIDebugVisualisation* debug = GetGIDebugVisualisation();
    return debug != nullptr ? debug->m_TexType : 0;
}
void set_texType(int32_t value)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->m_TexType = value;
}
void CycleSkipInstances(int32_t skip)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->CycleSkipInstances(skip);
}
void CycleSkipSystems(int32_t skip)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->CycleSkipSystems(skip);
}
} // namespace GIDebugVisualisationBindings

// These two shorthands fix the managed class name and the namespace for the lists below, and are
// undefined again after use.
#define DYNAMIC_GI_CALL(function) SCRIPTING_INTERNAL_CALL("NimboEngine.DynamicGI", DynamicGIBindings, function)
#define GI_DEBUG_CALL(function)                                                                              \
    SCRIPTING_INTERNAL_CALL("NimboEngineInternal.GIDebugVisualisation", GIDebugVisualisationBindings, function)

DEFINE_SCRIPTING_INTERNAL_CALLS(DynamicGI,
    DYNAMIC_GI_CALL(get_indirectScale), DYNAMIC_GI_CALL(set_indirectScale), DYNAMIC_GI_CALL(get_updateThreshold),
    DYNAMIC_GI_CALL(set_updateThreshold), DYNAMIC_GI_CALL(INTERNAL_CALL_SetEmissive),
    DYNAMIC_GI_CALL(UpdateMaterialsForRenderer), DYNAMIC_GI_CALL(INTERNAL_CALL_UpdateMaterialsForTerrain),
    DYNAMIC_GI_CALL(UpdateEnvironment), DYNAMIC_GI_CALL(get_synchronousMode), DYNAMIC_GI_CALL(set_synchronousMode))

DEFINE_SCRIPTING_INTERNAL_CALLS(GIDebugVisualisation,
    GI_DEBUG_CALL(ResetRuntimeInputTextures), GI_DEBUG_CALL(PlayCycleMode), GI_DEBUG_CALL(PauseCycleMode),
    GI_DEBUG_CALL(StopCycleMode), GI_DEBUG_CALL(get_cycleMode), GI_DEBUG_CALL(get_pauseCycleMode),
    GI_DEBUG_CALL(get_texType), GI_DEBUG_CALL(set_texType), GI_DEBUG_CALL(CycleSkipInstances),
    GI_DEBUG_CALL(CycleSkipSystems))

#undef DYNAMIC_GI_CALL
#undef GI_DEBUG_CALL
