/*
 * Calls that fill an out parameter overwrite it with an empty value, and the others return a
 * constant or do nothing, so a caller does not read leftovers of an earlier call.
 */
#pragma once
// A physics module interface with nothing behind it, for tests and benchmarks of modules that
// reach physics: every slot answers "none" (null, false, zero) and touches nothing. A double
// overrides only the slots its test watches.
#include "Runtime/Objects/PhysicsModuleInterface.h"

// The class has no virtual destructor, here or in IPhysics, so a double derived from it must be
// destroyed as its own type.
class NullPhysicsModule : public IPhysics
{
public:
    void ForEachColliderInBox(const Vector3f&, const Vector3f&, const Quaternionf&, int, int,
                              PhysicsColliderVisitor&) override
    {
    }
    bool GetColliderGeometry(Component& collider, PhysicsColliderGeometry& out) override
    {
        // The reset puts kind back to -1 and mesh to null. The collider is stored after it, since
        // the reset would null it again, and the slot reports a known collider even when it
        // answers false.
        out = PhysicsColliderGeometry();
        out.collider = &collider;
        return false;
    }
    void GetCollidersInChildren(GameObject&, bool, bool, dynamic_array<Component*>& out) override { out.clear(); }
    void SetRigidbodyState(Component&, const PhysicsRigidbodyState&) override {}
    void GetRigidbodyState(Component&, PhysicsRigidbodyState& out) override { out = PhysicsRigidbodyState(); }
    // Returning the assignment gives out and the return value the same zero vector.
    Vector3f GetVelocity(Vector3f& out, Component&) override { return out = Vector3f(0.0f, 0.0f, 0.0f); }
    Vector3f GetGravity(Vector3f& out) const override { return out = Vector3f(0.0f, 0.0f, 0.0f); }
    bool IsKinematic(Component&) override { return false; }
    void SetCapsuleHeight(Component&, float) override {}
    ScriptingObjectPtr ConvertCollisionToScripting(const void*) override { return nullptr; }
    int32_t GetColliderMaterial(Component&) override { return 0; }
    int32_t GetMeshColliderMesh(Component&) override { return 0; }
    PhysicsShapeHandle CreateKitMeshFromMesh(Object&, int, int, const Matrix4x4f&, int, float) override { return nullptr; }
    bool CookMeshToBytes(Object&, int, dynamic_array<uint8_t>& out) override
    {
        out.clear();
        return false;
    }
    // The creation slots here return null, so this module has no kit object of its own to release.
    void ReleaseKitObject(PxTriangleMesh*) override {}
    PxHeightField* CreateHeightField(const PxHeightFieldDesc&) override { return nullptr; }
    void ReleaseKitObject(PxHeightField*) override {}
    void ReleaseKitObject(PxConvexMesh*) override {}
    PhysicsShapeHandle CreateKitMeshFromBytes(bool, const void*, size_t) override { return nullptr; }
    void FreeMemory(void*) override {}
};
