#pragma once
// What other subsystems reach of the physics module: its interface
// object, published in the module interface slot GetPhysicsModule (null when physics is absent).
// Main thread only, except GetGravity.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Component;
class GameObject;
class Object;

// A cooked physics shape, owned by the module until released.
using PhysicsShapeHandle = void*;

// A collider's world shape as navigation and terrain code see it.
struct PhysicsColliderGeometry
{
    enum Kind : int
    {
        kMesh = 0,
        kBox = 1,
        kSphere = 2,
        kCapsule = 3
    };
    Component* collider = nullptr;
    int kind = -1;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    Vector3f size = Vector3f(0.0f, 0.0f, 0.0f);
    Object* mesh = nullptr; // mesh kind only
};

class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // The world geometry of a mesh, box, sphere or capsule collider; false (kind and collider
    // still set when known) for anything else or a mesh collider without a mesh.
    virtual bool GetColliderGeometry(Component& collider, PhysicsColliderGeometry& out)
    {
        (void)collider;
        out = PhysicsColliderGeometry();
        return false;
    }
    // The colliders of the object and its children, depth first; without includeDisabled the
    // disabled ones are dropped (the last takes a dropped one's place, so the order may change).
    virtual void GetCollidersInChildren(GameObject& object, bool includeInactive, bool includeDisabled,
                                        dynamic_array<Component*>& out)
    {
        (void)object;
        (void)includeInactive;
        (void)includeDisabled;
        out.clear();
    }
    // Sets the CapsuleCollider's `m_Height` and refreshes its physics shape.
    virtual void SetCapsuleColliderHeight(Component& capsuleCollider, float height) = 0;
    // Cooks the mesh into a shape of kind 0 or 1; null when it cannot be cooked.
    virtual PhysicsShapeHandle CookMesh(Object& mesh, int kind, int flags, const Matrix4x4f& transform,
                                        int options, float skinWidth) = 0;
    virtual void ReleaseCookedShapeKind0(PhysicsShapeHandle shape) = 0;
    virtual void ReleaseCookedShapeKind1(PhysicsShapeHandle shape) = 0;
    // Makes a mesh shape from bytes the physics engine cooked at build time (kind 1 convex, 0
    // triangle); null when it cannot. Modules that keep no baked data leave it null.
    virtual PhysicsShapeHandle CreateMeshFromBakedData(int kind, const void* data, size_t size)
    {
        (void)kind;
        (void)data;
        (void)size;
        return nullptr;
    }
    // A Rigidbody's linear velocity, also written to out, and its kinematic flag; until the
    // module answers them, zero and true: no body moves an emitter.
    virtual Vector3f GetVelocity(Vector3f& out, Component& rigidbody)
    {
        (void)rigidbody;
        return out = Vector3f(0.0f, 0.0f, 0.0f);
    }
    virtual bool IsKinematic(Component& rigidbody)
    {
        (void)rigidbody;
        return true;
    }
    // The physics manager's gravity into out; false (out untouched) when the module gives none.
    // Particle update jobs ask from worker threads, so an implementation only reads here.
    virtual bool GetGravity(Vector3f& out) const
    {
        (void)out;
        return false;
    }
};

// What the skinned mesh renderer reaches of the cloth module, published in the module interface
// slot GetClothInterface (null when the module is absent). The Cloth component sets the
// renderer's cloth pointer, runs the cloth pass (UpdateAllSkinnedMeshes with update type 0)
// before its simulation, writes the simulated vertices into the renderer's cloth vertex array
// and calls UploadClothVertices after it. Main thread only.
class ClothInterface
{
public:
    virtual ~ClothInterface() = default;
    // Hands the cloth the skinned stream (normals and tangents may be null); applyNow 1 makes it
    // take the vertices at once.
    virtual void SetSkinnedVertices(Component& cloth, const void* vertices, const void* normals, const void* tangents,
                                    int stride, int applyNow) = 0;
    // The simulated cloth's world bounds.
    virtual AABB GetWorldBounds(Component& cloth) = 0;
};
