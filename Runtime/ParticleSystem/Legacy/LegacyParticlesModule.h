#pragma once
// The legacy particle module's entry points (the player adds the module in AddEngineModules).
namespace LegacyParticles
{
// Player-loop slot 69: every legacy emitter's frame.
void UpdateAllHook();
} // namespace LegacyParticles

void RegisterClasses_ParticlesLegacy();
void InitializeModule_ParticlesLegacy();
void RegisterICalls_ParticlesLegacy();
void RegisterModule_LegacyParticles();
