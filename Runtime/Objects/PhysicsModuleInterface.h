#pragma once
// What other subsystems reach of the physics module: its interface
// object, published in the module interface slot GetPhysicsModule (null when physics is absent).
// Main thread only, except GetGravity.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Component;
class Object;

// A cooked physics shape, owned by the module until released.
using PhysicsShapeHandle = void*;

class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() = default;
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
    // The physics manager's gravity into out; false (out untouched) when the module gives none.
    // Particle update jobs ask from worker threads, so an implementation only reads here.
    virtual bool GetGravity(Vector3f& out) const
    {
        (void)out;
        return false;
    }
};

// The name the particle code knows the physics interface by.
using IPhysics = PhysicsModuleInterface;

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
