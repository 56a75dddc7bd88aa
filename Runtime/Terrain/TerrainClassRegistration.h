#pragma once
// The terrain and wind classes that exist so far: whatever starts the engine adds them with
// AddClassListRegistrar(&RegisterTerrainClasses) before RegisterAllClasses.
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Terrain/WindZone.h"

inline void RegisterTerrainClasses()
{
    RegisterClassOfType<WindZone>(&Component::s_TypeRecord, "", WindZone::kPersistentID, false, 0, "WindZone");
}
