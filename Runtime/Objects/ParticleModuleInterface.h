#pragma once
// What other subsystems reach of the particle module until its systems exist: its interface
// object, published in the module interface slot GetParticleModule (null when the module is
// absent). Main thread only.

class ParticleModuleInterface
{
public:
    virtual ~ParticleModuleInterface() = default;
    // Waits for the module's pending simulation jobs; rendering reads their results.
    virtual void SyncJobs() = 0;
};
