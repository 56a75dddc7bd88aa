#pragma once
// What other subsystems reach of the physics module: its interface
// object, published in the module interface slot GetPhysicsModule (null when physics is absent).
// Main thread only, except GetGravity.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"

#include <cstddef>
#include <cstdint>

class Component;
class GameObject;
class Object;

// Kit objects behind the mesh, height-field and release slots; only the physics module sees
// their insides.
class PxTriangleMesh;
class PxConvexMesh;
class PxHeightField;
struct PxHeightFieldDesc;

// A cooked physics shape, owned by the module until released: a triangle mesh (kind 0) or a
// convex mesh (kind 1).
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

// A body's pose and motion as slots 3 and 4 set and read it.
struct PhysicsRigidbodyState
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
};

// Called by slot 0 for each collider whose shape overlaps the box.
class PhysicsColliderVisitor
{
public:
    virtual void VisitCollider(Component& collider) = 0;

protected:
    ~PhysicsColliderVisitor() = default;
};

// The physics module's interface object: no fields, one pointer to its table of 20 operations,
// declared here in slot order (Runtime/Objects/PhysicsModuleSlots.inc names them and a test
// checks each one's place in the table). The module owns and frees it, so it has no virtual
// destructor taking table entries. Main thread only, except GetGravity, which particle update
// jobs call from workers and which only reads.
class IPhysics
{
public:
    // 0: calls the visitor for each collider whose shape overlaps the box.
    virtual void ForEachColliderInBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation,
                                      int layerMask, int triggerInteraction, PhysicsColliderVisitor& visitor) = 0;
    // 1: the world geometry of a mesh, box, sphere or capsule collider; false (kind and collider
    // still set when known) for anything else or a mesh collider without a mesh.
    virtual bool GetColliderGeometry(Component& collider, PhysicsColliderGeometry& out) = 0;
    // 2: the colliders of the object and its children, depth first; without includeDisabled the
    // disabled ones are dropped (the last takes a dropped one's place, so the order may change).
    virtual void GetCollidersInChildren(GameObject& object, bool includeInactive, bool includeDisabled,
                                        dynamic_array<Component*>& out) = 0;
    // 3, 4: a Rigidbody's position, rotation, velocity and angular velocity.
    virtual void SetRigidbodyState(Component& rigidbody, const PhysicsRigidbodyState& state) = 0;
    virtual void GetRigidbodyState(Component& rigidbody, PhysicsRigidbodyState& out) = 0;
    // 5: the body's linear velocity, also written to out.
    virtual Vector3f GetVelocity(Vector3f& out, Component& rigidbody) = 0;
    // 6: the physics manager's gravity, also written to out.
    virtual Vector3f GetGravity(Vector3f& out) const = 0;
    // 7
    virtual bool IsKinematic(Component& rigidbody) = 0;
    // 8: sets a CapsuleCollider's `m_Height` and refreshes its physics shape.
    virtual void SetCapsuleHeight(Component& capsuleCollider, float height) = 0;
    // 9: the managed Collision of a native collision record, for the receiver's side it holds.
    virtual ScriptingObjectPtr ConvertCollisionToScripting(const void* collision) = 0;
    // 10, 11: the collider's material and the mesh collider's mesh, as instance ids (0 for none).
    virtual int32_t GetColliderMaterial(Component& collider) = 0;
    virtual int32_t GetMeshColliderMesh(Component& meshCollider) = 0;
    // 12: cooks the mesh into a kit mesh of the kind (0 triangle, 1 convex); null when it cannot.
    virtual PhysicsShapeHandle CreateKitMeshFromMesh(Object& mesh, int kind, int flags, const Matrix4x4f& transform,
                                                     int options, float skinWidth) = 0;
    // 13: cooks the mesh into bytes a later CreateKitMeshFromBytes takes; false when it cannot.
    virtual bool CookMeshToBytes(Object& mesh, int kind, dynamic_array<uint8_t>& out) = 0;
    // 14
    virtual void ReleaseKitObject(PxTriangleMesh* mesh) = 0;
    // 15: the kit's own height-field creation; null when it cannot.
    virtual PxHeightField* CreateHeightField(const PxHeightFieldDesc& desc) = 0;
    // 16, 17
    virtual void ReleaseKitObject(PxHeightField* heightField) = 0;
    virtual void ReleaseKitObject(PxConvexMesh* mesh) = 0;
    // 18: a kit mesh from cooked bytes (convex or triangle); null when it cannot.
    virtual PhysicsShapeHandle CreateKitMeshFromBytes(bool convex, const void* data, size_t size) = 0;
    // 19: frees a block the module allocated with the global operator new, such as cooked bytes.
    virtual void FreeMemory(void* block) = 0;

protected:
    ~IPhysics() = default;
};

class PxClothScene;

// The cloth module's interface object, published in GetClothModule (null while the module is
// absent): the cloth scene the Cloth components share, and the calls of the physics manager and
// of the skinned mesh renderer. Main thread only. Operations in slot order.
class ICloth
{
public:
    // 0: the cloth scene, created on first use.
    virtual PxClothScene* GetClothScene() = 0;
    // 1: the cloth scene's gravity, when it exists.
    virtual void SetGravity(const Vector3f& gravity) = 0;
    // 2: hands the cloth its skinned vertices (normals may be null, the third pointer is not
    // read), then writes the particles back at once when writeBackNow is set.
    virtual void SetSkinnedVertices(Component& cloth, void* vertices, void* normals, void* unused, int stride,
                                    bool writeBackNow) = 0;
    // 3: the kit's cloth support and the cloth step in the player loop's cloth slot.
    virtual void Init() = 0;
    // 4: forgets the cloth scene without releasing it (the physics object it lived on is gone).
    virtual void ForgetScene() = 0;
    // 5: under the cloth lock: fetches the scene's results, releases it and forgets it.
    virtual void ReleaseScene() = 0;
    // 6: the cloth's world bounds as its last creation or write-back left them; what the skinned
    // mesh renderer reads after the upload (it cannot see the component's class).
    virtual AABB GetClothBounds(Component& cloth) = 0;

protected:
    ~ICloth() = default;
};

