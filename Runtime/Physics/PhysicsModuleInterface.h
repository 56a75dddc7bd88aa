#pragma once
// What other subsystems reach of the physics module, until the module exists: its interface
// object, published in the module interface slot GetPhysicsModule (null when physics is absent).
// Main thread only.
#include "Runtime/Core/Math/Matrix4x4.h"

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
};
