// The particle module's registration, called by the module registry at start-up: its internal
// calls and its initialize and cleanup callbacks, which publish and withdraw the module's
// interface object. Its two classes come with the engine's class lists.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ParticleModuleInterface.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemClassRegistration.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

namespace
{
class ParticleSystemInterface final : public IParticleSystem
{
public:
    void SyncJobs() override { ParticleSystem::SyncJobs(true); }
};
} // namespace

void RegisterParticleSystemClasses()
{
    RegisterClassOfType<ParticleSystem>(&Component::s_TypeRecord, "", ParticleSystem::kPersistentTypeID, false, 0,
                                        "ParticleSystem");
    RegisterClassOfType<ParticleSystemRenderer>(&Component::s_TypeRecord, "", ParticleSystemRenderer::kPersistentTypeID,
                                                false, 0, "ParticleSystemRenderer");
}

void CreateParticleModuleInterface()
{
    if (GetParticleSystemModule() == nullptr)
        SetParticleSystemModule(NIMBO_NEW(ParticleSystemInterface, kMemParticles));
}

void DestroyParticleModuleInterface()
{
    IParticleSystem* module = GetParticleSystemModule();
    SetParticleSystemModule(nullptr);
    NIMBO_DELETE(module, kMemParticles);
}

void RegisterModule_ParticleSystem()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterICalls_ParticleSystem);
    registry.initializeCallbacks.Register(&CreateParticleModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyParticleModuleInterface);
}
