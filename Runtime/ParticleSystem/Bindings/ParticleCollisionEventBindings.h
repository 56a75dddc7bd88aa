#pragma once
// The script calls of the particle collision events and trigger particles, and the particle
// script classes they create arrays of.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstddef>
#include <cstdint>

// One per process (label "ScriptManager"), looked up in the engine assembly; rebuilt at every
// scripting domain start and freed at every teardown once first asked for.
struct ParticleScriptClassCache
{
    ScriptingClassPtr particle = nullptr;               // "Particle"
    ScriptingClassPtr particleCollisionEvent = nullptr; // "ParticleCollisionEvent"
    ScriptingClassPtr particleSystemParticle = nullptr; // "ParticleSystem/Particle"
};
const ParticleScriptClassCache* GetParticleScriptClassCache();
void BuildParticleScriptClassCache();
void ReleaseParticleScriptClassCache();

// The managed wrapper of the object of that id, whatever its class, or null.
ScriptingObjectPtr InstanceIDToColliderComponent(int32_t instanceID);

DECLARE_SCRIPTING_INTERNAL_CALLS(ParticleCollisionEvent);
