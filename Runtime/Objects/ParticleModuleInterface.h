#pragma once
// What other subsystems reach of the particle module: its interface object `IParticleSystem`,
// published in the module interface slot (GetParticleSystemModule, null when the module is
// absent or not running). Its one operation waits for all particle work. Main thread only.
#include "Runtime/Objects/ModuleInterfaceSlots.h"

class ParticleModuleInterface
{
public:
    virtual ~ParticleModuleInterface() = default;
    // Waits for the module's pending simulation jobs; rendering reads their results.
    virtual void SyncJobs() = 0;
};
using IParticleSystem = ParticleModuleInterface;

inline IParticleSystem* GetParticleSystemModule()
{
    return GetParticleModule();
}
inline void SetParticleSystemModule(IParticleSystem* module)
{
    SetParticleModule(module);
}
