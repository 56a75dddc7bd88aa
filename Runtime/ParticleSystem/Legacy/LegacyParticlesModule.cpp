// The legacy particle module: its classes, its internal calls and the per-frame update in its
// player-loop slot, also run once while a loaded scene is finalized.
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/ParticleSystem/Bindings/LegacyParticleBindings.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleComponents.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesModule.h"
#include "Runtime/ParticleSystem/Legacy/ParticleAnimator.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/ParticleSystem/Legacy/ParticleRenderer.h"
#include "Runtime/ParticleSystem/Legacy/WorldParticleCollider.h"

namespace
{
// The index is looked up by hook name while compiling. If the loop's slots shift, the assertion
// stops the build, so the slot number quoted elsewhere cannot silently go stale.
constexpr int kLegacyParticlesSlot = PlayerLoopSlotOfHook("LegacyParticles::UpdateAllHook");
static_assert(kLegacyParticlesSlot == 69);

void CleanupModule_ParticlesLegacy() {}
} // namespace

LegacyParticleComponentHooks& GetLegacyParticleComponentHooks()
{
    // Built on the first call and shared by reference, so what one caller sets is seen by the
    // next.
    static LegacyParticleComponentHooks hooks;
    return hooks;
}

void LegacyParticles::UpdateAllHook()
{
    ParticleEmitter::UpdateAll();
}

void RegisterClasses_ParticlesLegacy()
{
// Each entry of the list expands to one registration, in list order. The macro is undefined
// afterwards so that another includer can give it a different meaning.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/ParticleSystem/Legacy/LegacyParticleClasses.inc"
#undef ENGINE_CLASS
}

void InitializeModule_ParticlesLegacy()
{
    GetPlayerLoopHooks()[kLegacyParticlesSlot] = &LegacyParticles::UpdateAllHook;
    EngineEventCallback& finalize = GetEngineEventCallbacks().resetAfterSceneLoad;
    // Writing the slot twice is harmless, but a callback registered twice would run the update
    // twice per load, hence the check.
    if (!finalize.IsRegistered(&LegacyParticles::UpdateAllHook))
        finalize.Register(&LegacyParticles::UpdateAllHook);
}

void RegisterModule_LegacyParticles()
{
    // Classes are registered at once; the other three steps are handed over as callbacks for the
    // registry to run.
    RegisterClasses_ParticlesLegacy();
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterICalls_ParticlesLegacy);
    registry.initializeCallbacks.Register(&InitializeModule_ParticlesLegacy);
    registry.cleanupCallbacks.Register(&CleanupModule_ParticlesLegacy);
}
