#pragma once
// The terrain folder's classes' persistent ids, read from their class list (TerrainClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kTerrainClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Terrain/TerrainClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t TerrainClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kTerrainClassRows, name);
}
