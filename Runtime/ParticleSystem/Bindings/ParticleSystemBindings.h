#pragma once
// The particle module's one internal-call table: managed names and the parallel native
// functions, null-terminated, walked by the module's internal-call registration.

extern const char* const kParticleSystemCallNames[];
extern const void* const kParticleSystemCallFunctions[];

void RegisterICalls_ParticleSystem();
