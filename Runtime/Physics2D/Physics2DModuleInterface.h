#pragma once
// The 2D physics module's interface object, published in the module interface slot
// GetPhysics2DModule (null when the module is absent or not running). The first ten operations
// are the module's own, in their slot order; the last two are the camera's ray test in the form
// its mouse events call. Operations whose components are not built yet answer neutrally here
// (null, false, 0, nothing written), so test doubles override only what they use. Main thread only.
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>

class Component;
class GameObject;
class Rigidbody2D;

class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;
    // One 2D step per fixed step, then the per-frame pose interpolation.
    virtual void FixedUpdate() {}
    virtual void Interpolate() {}
    // A managed Collision2D for a contact record; null without the 2D module.
    virtual void* CreateCollision2D(const void* contact)
    {
        (void)contact;
        return nullptr;
    }
    virtual bool RaycastForCamera(const float origin[3], const float direction[3], float distance,
                                  uint32_t layerMask, void* hitBuffer)
    {
        (void)origin, (void)direction, (void)distance, (void)layerMask, (void)hitBuffer;
        return false;
    }
    virtual GameObject* GetHitGameObject(const void* hit)
    {
        (void)hit;
        return nullptr;
    }
    virtual void CollideParticles(const void* blocks, int32_t particleCount, void* outCollisions,
                                  uint32_t layerMask)
    {
        (void)blocks, (void)particleCount, (void)outCollisions, (void)layerMask;
    }
    virtual int32_t ResolveColliders(const int32_t* instanceIDs, Component** outColliders, int32_t count)
    {
        (void)instanceIDs, (void)outColliders, (void)count;
        return 0;
    }
    virtual void OverlapParticles(void* blocks, Component* const* colliders, int32_t colliderCount)
    {
        (void)blocks, (void)colliders, (void)colliderCount;
    }
    virtual Vector2f GetRigidbodyVelocity(const Rigidbody2D& body)
    {
        (void)body;
        return Vector2f(0.0f, 0.0f);
    }
    virtual bool GetUseFullKinematicContacts(const Rigidbody2D& body)
    {
        (void)body;
        return false;
    }

    // Casts from the origin along the normalized direction up to the distance against the
    // colliders of the layers in the mask; true with the hit collider when one is hit.
    virtual bool Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                         Component*& outCollider) = 0;
    // The game object of a collider a raycast answered.
    virtual GameObject* GetColliderGameObject(Component& collider) = 0;
};
using IPhysics2D = Physics2DModuleInterface;
