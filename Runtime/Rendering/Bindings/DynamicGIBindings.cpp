/*
 * Forwards script calls to native objects: the scene's GI settings, the render settings, the
 * realtime GI manager and the GI debugging object. No state is kept here, and each function
 * fetches its target anew and tests it for null, so a getter falls back to 0 or false and a setter
 * drops its value when the target is absent. The two tables at the end tie the functions to their
 * managed classes.
 */
#include "Runtime/Rendering/Bindings/DynamicGIBindings.h"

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
// An int because the warning prints it with %i; the range test and the clamp cast it to float, so
// all three share one limit.
constexpr int kMaxIndirectScale = 5;

// The engine object behind a required wrapper; a null or destroyed one raises.
} // namespace

namespace DynamicGIBindings
{
float get_indirectScale()
{
    const GISettings* settings = GetGISettings();
    return settings != nullptr ? settings->m_IndirectOutputScale : 0.0f;
}
void set_indirectScale(float value)
{
    // Both ends are inclusive: 0 and 5 pass silently, while 7.5 warns and becomes 5, and -1 warns
    // and becomes 0.
    if (value < 0.0f || value > static_cast<float>(kMaxIndirectScale))
    {
        // Formatted before value is overwritten, so the message shows what the script asked for.
        WarningString(Format("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale,
                             static_cast<double>(value)));
        value = value < 0.0f ? 0.0f : static_cast<float>(kMaxIndirectScale);
    }
    // The range check has already run, so an out-of-range value warns even when there are no
    // settings to store it in.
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
    // Stored as given, with no clamp or warning, unlike the indirect scale.
    if (GISettings* settings = GetGISettings())
        settings->m_TemporalCoherenceThreshold = value;
}
void INTERNAL_CALL_SetEmissive(ScriptingObjectPtr renderer, const ColorRGBAf* color)
{
    // The wrapper is resolved and the colour dereferenced only once a manager is found; without
    // one neither argument is touched.
    if (RealtimeGIManager* manager = GetRealtimeGIManager())
        manager->SetEmissive(ScriptingObjectToNative<Object>(renderer), *color);
}
void UpdateMaterialsForRenderer(ScriptingObjectPtr renderer)
{
    // The manager receives the renderer's instance ID rather than a pointer to it.
    if (RealtimeGIManager* manager = GetRealtimeGIManager())
        manager->UpdateMaterialsForRenderer(ScriptingSelf<Object>(renderer).GetInstanceID());
}
bool INTERNAL_CALL_UpdateMaterialsForTerrain(ScriptingObjectPtr terrain, const Rectf* uvBounds)
{
    RealtimeGIManager* manager = GetRealtimeGIManager();
    // Returns before the terrain is resolved, so a null terrain raises nothing here.
    if (manager == nullptr)
        return false;
    return manager->UpdateMaterialsForTerrain(ScriptingSelf<Object>(terrain).GetInstanceID(), *uvBounds);
}
// The settings' environment update recomputes the ambient probe from the skybox when that is the
// ambient source, else from the ambient colours.
void UpdateEnvironment()
{
    // The two steps are guarded separately, so either runs without the other. The settings go
    // first, so that the manager's forced update comes after the ambient probe is recomputed.
    if (RenderSettings* settings = GetRenderSettings())
        settings->UpdateEnvironment();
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
        // The cache is reset before the materials are updated; in the opposite order the reset
        // would discard what the update had just put there.
        manager->ResetInputTextureCache();
        manager->UpdateAllMaterials();
    }
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
    {
        // A default identity replaces the shown system, so the earlier selection does not outlast
        // the texture reset.
        debug->m_ShownSystem = GISystemIdentity();
        debug->ResetTextures();
    }
}
void PlayCycleMode()
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
    {
        debug->SetCycleMode(true);
        // Clearing the flag makes this call serve as resume too: play after pause leaves the pause
        // flag false.
        debug->m_PauseCycleMode = false;
    }
}
void PauseCycleMode()
{
    // Sets only the flag and leaves the cycle mode itself alone, so pausing is distinct from
    // stopping.
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->m_PauseCycleMode = true;
}
void StopCycleMode()
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
    {
        debug->SetCycleMode(false);
        // Dropped along with the mode, so a stop after a pause does not leave get_pauseCycleMode
        // answering true.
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
    // A script cannot tell a missing debugging object from a stored type of 0.
    return debug != nullptr ? debug->m_TexType : 0;
}
void set_texType(int32_t value)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->m_TexType = value;
}
void CycleSkipInstances(int32_t skip)
{
    // The skip is handed on unchanged; neither its sign nor its size is checked here.
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->CycleSkipInstances(skip);
}
void CycleSkipSystems(int32_t skip)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->CycleSkipSystems(skip);
}
} // namespace GIDebugVisualisationBindings

// Functions are listed by their bare names within the given namespace, so renaming one above means
// changing its entry here as well.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    DynamicGI, SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.DynamicGI", DynamicGIBindings, get_indirectScale,
                                            set_indirectScale, get_updateThreshold, set_updateThreshold,
                                            INTERNAL_CALL_SetEmissive, UpdateMaterialsForRenderer,
                                            INTERNAL_CALL_UpdateMaterialsForTerrain, UpdateEnvironment,
                                            get_synchronousMode, set_synchronousMode))

DEFINE_SCRIPTING_INTERNAL_CALLS(GIDebugVisualisation,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngineInternal.GIDebugVisualisation",
                                                             GIDebugVisualisationBindings,
                                                             ResetRuntimeInputTextures, PlayCycleMode,
                                                             PauseCycleMode, StopCycleMode, get_cycleMode,
                                                             get_pauseCycleMode, get_texType, set_texType,
                                                             CycleSkipInstances, CycleSkipSystems))
