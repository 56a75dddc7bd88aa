#pragma once
// The terrain physics module: the TerrainCollider class, its two script calls and the interface
// object terrain creation adds colliders through, published in GetTerrainPhysicsModule while the
// module lives (memory label "TerrainPhysics"). Main thread only.
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Objects/TerrainPhysicsInterface.h"

#include <cstddef>

// The module's interface object, for tests of an interface not published.
ITerrainPhysics& GetTerrainPhysicsModuleObject();

// Module registration and its initialize and cleanup callbacks.
void RegisterModule_TerrainPhysics();
void CreateTerrainPhysicsModuleInterface();
void DestroyTerrainPhysicsModuleInterface();
void RegisterClasses_TerrainPhysics();

// The two script calls: a null or destroyed self raises the null-reference exception; the data
// set is the managed object's native one (none for null).
namespace TerrainColliderBindings
{
ScriptingObjectPtr get_terrainData(ScriptingObjectPtr self);
void set_terrainData(ScriptingObjectPtr self, ScriptingObjectPtr value);
} // namespace TerrainColliderBindings
const ScriptingInternalCall* GetTerrainColliderInternalCalls(size_t& count);
void RegisterTerrainColliderInternalCalls();
