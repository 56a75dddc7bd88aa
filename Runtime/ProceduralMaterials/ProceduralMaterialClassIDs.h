#pragma once
// The procedural material class's persistent ids, read from their class list (ProceduralMaterialClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kProceduralMaterialClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/ProceduralMaterials/ProceduralMaterialClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t ProceduralMaterialClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kProceduralMaterialClassRows, name);
}
