#pragma once
// The script calls of the legacy particle classes, registered by the legacy particle module.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetParticleEmitterInternalCalls(size_t& count);
void RegisterParticleEmitterInternalCalls();
const ScriptingInternalCall* GetParticleAnimatorInternalCalls(size_t& count);
void RegisterParticleAnimatorInternalCalls();
const ScriptingInternalCall* GetParticleRendererInternalCalls(size_t& count);
void RegisterParticleRendererInternalCalls();
