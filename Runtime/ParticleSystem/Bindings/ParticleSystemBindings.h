#pragma once
// The particle module's script calls: one table, registered by the module's internal-call
// registration.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

DECLARE_SCRIPTING_INTERNAL_CALLS(ParticleSystem);
void RegisterICalls_ParticleSystem();
