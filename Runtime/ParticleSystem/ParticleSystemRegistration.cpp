// The particle module's registration, called by the module registry at start-up: its internal
// calls and its initialize and cleanup callbacks, which publish and withdraw the module's
// interface object. Its two classes come with the engine's class lists.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ParticleModuleInterface.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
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
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/ParticleSystem/ParticleSystemClasses.inc"
#undef ENGINE_CLASS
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
