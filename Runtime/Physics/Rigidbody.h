#pragma once
// A simulated body: one kit dynamic actor (user data: this body) kept consistent with the stored
// settings and the transform. The actor exists from the first AwakeFromLoad; it is in the scene
// while the game object is active, filed in the manager's depth bucket of its hierarchy depth,
// with an interpolation record while it interpolates. Forces use the engine's modes (Force 0,
// Impulse 1, VelocityChange 2, Acceleration 5; any other value counts as Force) and do nothing
// outside the scene, for a zero vector or on a kinematic body. Without an actor the getters
// answer the stored values. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/PhysicsManager.h"

class Collider;
struct RootMotionData;

// A concave mesh collider's place in its body's list: rebuilt when the body's kinematic state
// changes (a triangle mesh may only be on a kinematic body).
struct RigidbodyConcaveLink : IntrusiveListNode
{
    Collider* collider = nullptr;
};

enum RigidbodyForceMode : int32_t
{
    kRigidbodyForce = 0,
    kRigidbodyImpulse = 1,
    kRigidbodyVelocityChange = 2,
    kRigidbodyAcceleration = 5
};

// Bits of m_Constraints.
enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 1 << 1,
    kFreezePositionY = 1 << 2,
    kFreezePositionZ = 1 << 3,
    kFreezeRotationX = 1 << 4,
    kFreezeRotationY = 1 << 5,
    kFreezeRotationZ = 1 << 6,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ
};

class Rigidbody : public Component, public PhysicsBody
{
public:
    Rigidbody(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    void CleanupOnMainThread() override;
    void OnComponentFlagsChanged(uint32_t mask) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    // PhysicsBody
    PxRigidDynamic* GetKitActor() const override { return m_Actor; }
    GameObject* GetBodyGameObject() const override { return m_GameObject; }
    bool GetTransformDrivesActor() const override { return (m_Flags & kTransformDrivesActor) != 0; }
    bool HasConstraints() const override { return m_Constraints != 0; }
    void ApplyConstraints() override;
    int GetInterpolationMode() const override { return m_Interpolate; }

    // Makes sure the actor exists and is in the scene exactly when active.
    void Create(bool active);
    // A joint's set-up: the actor exists, is in the scene while the object is active, and is
    // moved to the transform's pose.
    void EnsureActorAtTransform();
    // Releases the actor (its shapes with it); the body keeps no actor afterwards. With recreate
    // the colliders that were on it move to the next body up or to static actors of their own.
    void ReleaseActor(bool recreateColliders);
    // The colliders whose shapes are on the actor.
    dynamic_array<Collider*> CollidersOnActor() const;
    // Moves the link into this body's concave list (from wherever it was).
    void LinkConcaveCollider(RigidbodyConcaveLink& link);
    bool HasConcaveColliders() const { return m_ConcaveColliders.GetNext() != &m_ConcaveColliders; }
    bool IsInScene() const { return m_InScene; }

    // Inline: a script's velocity read goes straight from its call to the kit's handle read.
    Vector3f GetVelocity() const
    {
        if (m_Body == nullptr)
            return Vector3f(0.0f, 0.0f, 0.0f);
        const PxVec3 v = PxRigidBody::getLinearVelocityByHandle(m_Body);
        return Vector3f(v.x, v.y, v.z);
    }
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float threshold);
    int32_t GetSolverIterationCount() const;
    void SetSolverIterationCount(int32_t count);
    int32_t GetSolverVelocityIterationCount() const;
    void SetSolverVelocityIterationCount(int32_t count);
    float GetMass() const { return m_Mass; }
    // The actor's own mass (a density sets it without the stored one); the stored one without it.
    float GetActorMass() const;
    void SetMass(float mass);
    void SetDensity(float density);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& centre);
    void ResetCenterOfMass();
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& tensor);
    void ResetInertiaTensor();
    Vector3f GetWorldCenterOfMass() const;
    // The rotation part of the actor's centre-of-mass pose (identity without an actor). The setter
    // refuses a rotation that is not unit length with the rotation message; otherwise the rotation
    // stops following the shapes and the vehicle's sprung masses follow.
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    // The actor's; the kit's default without one. The setter refuses values not above zero (NaN).
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float velocity);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool freeze);
    void SetInterpolation(int interpolation);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int32_t mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool IsSleeping() const;
    void Sleep();
    void WakeUp();
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;

    void AddForce(const Vector3f& force, int32_t mode);
    void AddRelativeForce(const Vector3f& force, int32_t mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode);
    void AddTorque(const Vector3f& torque, int32_t mode);
    void AddRelativeTorque(const Vector3f& torque, int32_t mode);
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int32_t mode);
    // The manager's sweeps of the body's shapes with the layer mask of its layer's matrix row (all
    // layers but 2 for a layer above 31); the direction unit length. Without an actor: no hit.
    bool SweepTest(const Vector3f& direction, float maxDistance, RaycastHit& out, int32_t triggerInteraction) const;
    const dynamic_array<RaycastHit>& SweepTestAll(const Vector3f& direction, float maxDistance, int32_t triggerInteraction) const;
    // The nearest point of the body's bounds and its squared distance to the point.
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const;

    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);

    // The mass, centre of mass and inertia from the actor's shapes, now.
    void UpdateMassDistribution();
    // The same, put off until the next step or the next call that reads or uses them: a body
    // gaining many colliders computes its mass once.
    void MarkMassDistributionDirty();
    void ApplyPendingChanges() override;
    void UpdateInterpolationRecord();
    PhysicsInterpolationRecord* GetInterpolationRecord() const { return m_InterpolationRecord; }
    void OnTransformChanged(int flags);
    void OnAnimatorMove(RootMotionData& motion);

    // The body's vehicle, kept with the vehicles module: the kit vehicle (null without wheels),
    // the wheel query result array the body owns (freed with the body or when replaced) and the
    // vehicle's registry index (-1 without a vehicle).
    PxVehicleNoDrive* GetVehicle() const { return m_Vehicle; }
    void SetVehicle(PxVehicleNoDrive* vehicle) { m_Vehicle = vehicle; }
    PxWheelQueryResult* GetWheelQueryResults() const { return m_WheelQueryResults; }
    void SetWheelQueryResults(PxWheelQueryResult* results);
    int32_t GetVehicleIndex() const { return m_VehicleIndex; }
    void SetVehicleIndex(int32_t index) { m_VehicleIndex = index; }
    // The registry released the vehicle: the body has none (its result array stays).
    void ForgetVehicle()
    {
        m_Vehicle = nullptr;
        m_VehicleIndex = -1;
    }
    // Queues the vehicle's filter refresh (the colliders call it after they put a shape on the
    // actor); nothing without a vehicle or the module.
    void MarkVehicleDirty();
    // IVehicles::UpdateSprungMasses with the body's mass when it has a vehicle.
    void UpdateVehicleSprungMasses();

private:
    uint32_t SweepLayerMask() const;

    enum Flags : uint32_t
    {
        kTransformDrivesActor = 1
    };

    Transform* GetTransform() const;
    void RecreateColliderShapes();
    void ApplySettingsToActor();
    void SyncActorToTransform();
    void RelinkDepthNode();
    bool CheckRotation(const Quaternionf& rotation);
    // The kinematic target takes the given parts (from the current target, or the pose).
    void MoveKinematicTarget(const Vector3f* position, const Quaternionf* rotation);
    // Set (teleport: skips interpolation) or move (kinematic: the target only) the given parts.
    void Teleport(const Vector3f* position, const Quaternionf* rotation, bool move);
    void FreeInterpolationRecord();

    // Applies a pending mass distribution before a read.
    void ApplyPendingMass() const;

    void RebuildConcaveColliders();

    IntrusiveListNode m_ConcaveColliders;
    PhysicsBodyListNode m_DepthNode;
    PhysicsBodyListNode m_PendingNode;
    mutable bool m_MassPending = false;
    PxRigidDynamic* m_Actor = nullptr;
    PxKitBody* m_Body = nullptr; // the actor's body handle: forces and velocities skip the actor
    // What the per-call paths read sits beside the handle.
    float m_Mass = 1.0f;
    int32_t m_Constraints = 0;
    bool m_InScene = false;
    bool m_IsKinematic = false;
    bool m_ImplicitTensor = true;
    bool m_ImplicitCenter = true;
    bool m_UseGravity = true;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    int32_t m_CollisionDetection = 0;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    uint8_t m_Interpolate = 0;
    uint32_t m_Flags = 0;
    PhysicsInterpolationRecord* m_InterpolationRecord = nullptr;
    PxVehicleNoDrive* m_Vehicle = nullptr;
    PxWheelQueryResult* m_WheelQueryResults = nullptr;
    int32_t m_VehicleIndex = -1;
};
