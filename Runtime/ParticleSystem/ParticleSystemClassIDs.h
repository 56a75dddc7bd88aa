#pragma once
// The particle classes' persistent ids, read from their class list (ParticleSystemClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kParticleSystemClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/ParticleSystem/ParticleSystemClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t ParticleSystemClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kParticleSystemClassRows, name);
}
