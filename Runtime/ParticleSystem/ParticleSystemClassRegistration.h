#pragma once
// The particle library's class list: "ParticleSystem" (198) and "ParticleSystemRenderer" (199),
// added with the engine's class lists (Runtime/Player/EngineClassLists.h).

void RegisterParticleSystemClasses();
