#pragma once
// The base of the 3D collision shapes. A collider owns at most one kit shape (user data: this
// collider) and decides where it lives: on the dynamic actor of the nearest Rigidbody found on its
// own game object or up its transform parents (an inactive body's game object is skipped), or on
// a static actor of its own (user data null). It writes the shape's flags, its filter words, its
// material, contact offset and local pose, and keeps them in step with enabling, activation,
// transform and layer changes and the game object's message handlers. The kinds supply the
// geometry. Main thread only; the filter shader reads the ignore lists on the step's worker while
// the main thread waits for the step.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Kit/PxKit.h"

class Collider;
class PhysicMaterial;
class Rigidbody;
class Transform;
struct RaycastHit;

// A geometry problem a collider found while building its shape: owned by the collider, linked
// into the manager's pending reports (PhysicsManager::QueueColliderWarning) and logged at the
// start of the next fixed step.
struct PhysicsColliderReport : IntrusiveListNode
{
    core::string message;
    Collider* collider = nullptr;
    bool warning = true;
};

// The pose of a shape frame in world space (no scale).
struct ColliderFrame
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

inline Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    const Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0.0f) * Conjugate(q);
    return Vector3f(r.x, r.y, r.z);
}

// Bit 31 of a transform change marks the changes a collider raises itself (centre and axis
// setters, fitting, loading).
inline constexpr int kColliderOwnChange = static_cast<int>(0x80000000u);

class Collider : public Component
{
public:
    Collider(MemoryLabel label, ObjectCreationMode mode);
    ~Collider() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    void Deactivate(int operation) override;
    uint32_t GetComponentFlags() const override { return 0; }
    void OnComponentFlagsChanged(uint32_t mask) override;
    bool CanBeEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    // The body whose actor holds the shape; null without a shape or on an own static actor (a
    // wheel, which has no shape, names its vehicle's body).
    virtual Rigidbody* GetAttachedRigidbody() const;
    virtual AABB GetWorldBounds() const;
    // Each kind releases its old shape, builds the geometry and calls CreateShapeAndActor.
    virtual void CreateShape(const Rigidbody* ignoredBody) = 0;
    // Each kind rewrites the geometry of its shape for the new lossy scale.
    virtual void ScaleChanged() = 0;
    virtual void ReleaseShape();
    void RecreateShape();
    virtual void CreateShapeIfNeeded();
    virtual ColliderFrame GetShapeFrame(const Transform& transform) const;
    virtual void TransformChanged(int flags);
    virtual void UpdateStaticActorPose();

    PhysicMaterial* GetMaterial() const;
    void SetMaterial(PhysicMaterial* material);
    InstanceID GetMaterialInstanceID() const { return m_Material.GetInstanceID(); }
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float offset);
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const;
    // The collider's shape alone; false without a shape, without a hit, or for a ray starting
    // inside it.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const;

    Rigidbody* FindAttachedRigidbody(const Rigidbody* ignoredBody) const;
    // Called by a body whose actor goes away for each collider that was on it.
    void RecreateIgnoringBody(const Rigidbody* body);
    bool CreateShapeAndActor(const PxGeometry& geometry, const Rigidbody* ignoredBody);
    bool ComputeLocalPose(const Transform& bodyTransform, PxTransform& pose) const;
    bool IsIgnoring(const Collider* other) const;
    void SetIgnoreCollision(Collider* other, bool ignore);
    const dynamic_array<Collider*>& GetIgnoreList() const { return m_IgnoreList; }
    void UpdateRigidbodyMass();
    void ApplyLocalPose(const PxTransform& pose);
    void SetStaticPoseWithOffset(const Vector3f& offset);
    void SetNoCollisionsBit(bool on);

    PxShape* GetShape() const { return m_Shape; }
    bool IsLive() const;

protected:
    Transform* GetTransform() const;
    // The primitives' shared steps: a stored size changed (the geometry and the body's mass are
    // rewritten while there is a shape), a stored centre set (the shape moves), and a local point
    // of the collider in world space (the point itself without a transform).
    void StoredSizeChanged();
    void SetStoredCenter(Vector3f& stored, const Vector3f& center);
    Vector3f WorldPointOf(const Vector3f& local) const;
    // Forgets the shape after its actor released it (the body's actor goes with its shapes).
    friend class Rigidbody;
    void ForgetShape() { m_Shape = nullptr; }

    PPtr<PhysicMaterial> m_Material;
    PxShape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    dynamic_array<Collider*> m_IgnoreList;
    float m_ContactOffset = 0.0f;

private:
    void CreateShapeOnActor(const PxGeometry& geometry, PxRigidActor& actor, int32_t collisionDetection, bool noCollisions,
                            const PxTransform& localPose);
    PxShapeFlags ShapeFlagsFor(PxShapeFlags flags, PxGeometryType::Enum type, const PxRigidActor& actor) const;

protected:
    // The material's kit material, else the manager's default one.
    PxMaterial* KitMaterial() const;
};

// The filter shader's answer for two colliders named by their filter word 1 (instance ids).
bool ColliderPairIgnored(PxU32 collider0, PxU32 collider1);
