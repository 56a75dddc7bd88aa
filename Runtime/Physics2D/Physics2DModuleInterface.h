#pragma once
// What other subsystems reach of the 2D physics module, until its components exist: its
// interface object, published in the module interface slot GetPhysics2DModule (null when the
// module is absent). Main thread only.
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>

class Component;
class GameObject;

class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;
    // Casts from the origin along the normalized direction up to the distance against the
    // colliders of the layers in the mask; true with the hit collider when one is hit.
    virtual bool Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                         Component*& outCollider) = 0;
    // The game object of a collider a raycast answered.
    virtual GameObject* GetColliderGameObject(Component& collider) = 0;
};
