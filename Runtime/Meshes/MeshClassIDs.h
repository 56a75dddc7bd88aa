#pragma once
// The mesh library's persistent ids, read from its class lists (MeshClasses.inc,
// RendererClasses.inc, MeshRendererClasses.inc, LineRendererClasses.inc).
#include "Runtime/Objects/EngineClassList.h"

inline constexpr EngineClassRow kMeshClassRows[] = {
#define ENGINE_CLASS ENGINE_CLASS_ROW
#include "Runtime/Meshes/MeshClasses.inc"
#include "Runtime/Meshes/RendererClasses.inc"
#include "Runtime/Meshes/MeshRendererClasses.inc"
#include "Runtime/Meshes/LineRendererClasses.inc"
#undef ENGINE_CLASS
};

constexpr int32_t MeshClassPersistentID(std::string_view name)
{
    return EngineClassPersistentID(kMeshClassRows, name);
}
