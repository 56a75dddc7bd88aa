#pragma once
// What other subsystems reach of the 3D physics raycasts, until the physics module exists: its
// interface object, published in the module interface slot GetRaycastInterface (null when
// physics is absent). Main thread only.
#include "Runtime/Core/Math/Plane.h"

#include <cstdint>

class Component;
class GameObject;

class RaycastInterface
{
public:
    virtual ~RaycastInterface() = default;
    // Casts from the origin along the normalized direction up to the distance against the
    // colliders of the layers in the mask; true with the hit collider when one is hit.
    // queryOption says whether trigger colliders count.
    virtual bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int queryOption,
                         Component*& outCollider) = 0;
    // The game object of a collider a raycast answered.
    virtual GameObject* GetColliderGameObject(Component& collider) = 0;
};
