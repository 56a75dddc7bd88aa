#pragma once
// The terrain physics module: the TerrainCollider class, its two script calls and the interface
// object terrain creation adds colliders through, published in GetTerrainPhysicsModule while the
// module lives (memory label "TerrainPhysics"). Main thread only.
#include "Runtime/Objects/TerrainPhysicsInterface.h"

// The module's interface object, for tests of an interface not published.
ITerrainPhysics& GetTerrainPhysicsModuleObject();

// Module registration and its initialize and cleanup callbacks.
void RegisterModule_TerrainPhysics();
void CreateTerrainPhysicsModuleInterface();
void DestroyTerrainPhysicsModuleInterface();
void RegisterClasses_TerrainPhysics();
void RegisterTerrainColliderInternalCalls();
