#pragma once
// The terrain and wind classes that exist so far: whatever starts the engine adds them with
// AddClassListRegistrar(&RegisterTerrainClasses) before RegisterAllClasses.
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/WindZone.h"

inline void RegisterTerrainClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Terrain/TerrainClasses.inc"
#undef ENGINE_CLASS
}
