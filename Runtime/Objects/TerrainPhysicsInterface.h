#pragma once
// What terrain creation reaches of the terrain physics module: its interface object in the module
// slot GetTerrainPhysicsModule (null when the module is absent). Main thread only.
#include "Runtime/Objects/ModuleInterfaceSlots.h"

class GameObject;
class Object;

class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() = default;
    // Adds a terrain collider to the game object and, with terrain data given, sets it.
    virtual void CreateTerrainCollider(GameObject& gameObject, Object* terrainData) = 0;
};
