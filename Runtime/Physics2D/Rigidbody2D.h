#pragma once
// The component that puts a game object under 2D physics: it owns one engine body while its
// game object is active, mirrors its serialized settings into it, answers the engine's mass
// rules as the body's owner, and keeps the motion record the manager interpolates from. Its
// colliders' fixtures sit on its body (or, once it goes, on an ancestor's or the ground body).
// Main thread only.
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <cstdint>

class b2Joint;
class Collider2D;
struct RootMotionData;
class PhysicsMaterial2D;
class Rigidbody2D;
class Transform;

// A list node that knows the rigidbody it belongs to.
struct Rigidbody2DListNode : IntrusiveListNode
{
    Rigidbody2D* owner = nullptr;
};

struct Physics2DPose
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

inline constexpr float kRigidbody2DMinMass = 0.0001f;
inline constexpr float kRigidbody2DMaxValue = 1000000.0f;
inline constexpr float kPhysics2DDegreesToRadians = 0.0174532924f;
inline constexpr float kPhysics2DRadiansToDegrees = 57.29578f;

class Rigidbody2D : public Component, public b2BodyOwner
{
public:
    Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // Kinds 1 and 2 come with destroying the component or its game object.
    void Deactivate(int kind) override { ReleaseBody(kind); }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    enum Interpolation : int32_t
    {
        kInterpolateNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    enum BodyType : int32_t
    {
        kDynamic = 0,
        kKinematic = 1,
        kStatic = 2,
    };
    enum SleepMode : int32_t
    {
        kNeverSleep = 0,
        kStartAwake = 1,
        kStartAsleep = 2,
    };
    enum Constraints : int32_t
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4,
    };

    // The body's life.
    void EnsureBody();
    void ReleaseBody(int kind);
    b2Body* GetBody() const { return m_Body; }
    Transform* GetTransformPtr() const;

    // The distinct owners of the body's fixtures, each once; 0 without body or fixtures.
    int GetAttachedColliders(dynamic_array<Collider2D*>& out) const;
    void RefilterAndWake();
    // Fixed rotation from the constraints, then the freeze joints: removed always, made again
    // unless onlyRemoveFreezeJoints (or the body is static).
    void ApplyConstraints(bool onlyRemoveFreezeJoints);
    void RecreateAttachedJoints();
    // Wakes the body under the engine's awake rule (a static body is put to sleep).
    void WakeBody();

    // Motion state, driven by the manager around each step.
    void FinishMovePosition();
    void FinishMoveRotation();
    void ResetPoses(bool copy);
    void BeginInterpolatedStep()
    {
        previousPose = currentPose;
        interpolationValid = true;
    }
    void ResetNonFinitePose();

    // Properties as scripts set them.
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    float GetRotationDegrees() const;
    void SetRotationDegrees(float degrees);
    bool GetUseAutoMassSetting() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool on);
    float GetMassSetting() const { return m_Mass; }
    void SetMass(float mass);
    PPtr<PhysicsMaterial2D> GetSharedMaterial() const { return m_Material; }
    void SetSharedMaterial(PPtr<PhysicsMaterial2D> material);
    Vector2f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& center);
    Vector2f GetWorldCenterOfMass() const;
    float GetInertia() const;
    void SetInertia(float inertia);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    int32_t GetBodyType() const { return m_BodyType; }
    void SetBodyType(int32_t type);
    void SetDragBehaviour(bool dragged);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool on);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    bool IsSleeping() const;
    bool IsAwake() const { return !IsSleeping(); }
    void Sleep();
    void WakeUp() { WakeBody(); }
    bool GetSimulated() const { return m_Simulated; }
    void SetSimulated(bool on);
    int32_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int32_t mode);
    int32_t GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(int32_t mode);
    int32_t GetCollisionDetection() const { return m_CollisionDetection; }
    void SetCollisionDetection(int32_t mode);
    // (0, 0) without body or when static; the saved velocity while a move is pending.
    Vector2f GetVelocity() const;
    // Warned on a static body; kept for after a pending move.
    void SetVelocity(const Vector2f& velocity);
    // Radians per second.
    float GetAngularVelocityRadians() const;
    // Degrees per second; warned on a static body, kept for after a pending rotation move.
    float GetAngularVelocity() const { return GetAngularVelocityRadians() * kPhysics2DRadiansToDegrees; }
    void SetAngularVelocity(float degreesPerSecond);

    // Moves that reach their target within the next fixed step, then give the body back the
    // velocity it had before the first of them; warned on a static body.
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);

    // Forces (mode 0) or impulses (any other mode), on a dynamic body only; silent otherwise. The
    // torque is taken as passed.
    void AddForce(const Vector2f& force, int32_t mode);
    void AddRelativeForce(const Vector2f& force, int32_t mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode);
    void AddTorque(float torque, int32_t mode);

    // Between world and body space; (0, 0) without body (and for a static body's velocities).
    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& localPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& localVector) const;
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& localPoint) const;

    // Over the attached colliders.
    bool IsTouching(const Collider2D* collider) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    // Every attached collider cast along the direction against the layers its own layer collides
    // with, its own body left out; all hits sorted by fraction, each collider's separately.
    int Cast(const Vector2f& direction, float distance, dynamic_array<RaycastHit2D>& hits) const;

    // The engine's mass rules read these.
    bool GetUseAutoMass() const override { return m_UseAutoMass; }
    float GetMass() const override { return m_Mass; }
    void SetAutoMass(float mass) override { m_Mass = mass; }
    bool GetInertiaOverride(float* inertia) const override;
    bool GetCenterOfMassOverride(b2Vec2* center) const override;
    void ReapplyConstraints() override { ApplyConstraints(false); }

    void OnTransformChanged(int flags);
    void OnLayersChanged() { WakeBody(); }
    // An animator's root motion: a kinematic body is placed, a dynamic one given the velocity and
    // rotation move that carry it, keeping the asked share of gravity.
    void OnAnimatorMove(RootMotionData& motion);
    // An animated physics change: the body sweeps to the target pose over the next step.
    void MoveTo(const Vector2f& target, float angleRadians);

    // Serialized.
    int32_t m_BodyType = kDynamic;
    bool m_Simulated = true;
    bool m_UseFullKinematicContacts = false;
    bool m_UseAutoMass = false;
    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    PPtr<PhysicsMaterial2D> m_Material;
    int32_t m_Interpolate = kInterpolateNone;
    int32_t m_SleepingMode = kStartAwake;
    int32_t m_CollisionDetection = 0;
    int32_t m_Constraints = 0;

    // Runtime.
    bool m_CenterOfMassOverrideSet = false;
    bool m_InertiaOverrideSet = false;
    Vector2f m_CenterOfMassOverride{0.0f, 0.0f};
    float m_InertiaOverride = 1.0f;
    b2Body* m_Body = nullptr;
    b2Joint* m_FreezeXJoint = nullptr;
    b2Joint* m_FreezeYJoint = nullptr;
    Rigidbody2DListNode depthNode;
    Rigidbody2DListNode interpolationNode;
    Physics2DPose previousPose;
    Physics2DPose transformPose;
    Physics2DPose currentPose;
    Vector2f savedVelocity{0.0f, 0.0f};
    float savedAngularVelocity = 0.0f;
    bool writingTransform = false;
    bool interpolationValid = false;
    bool movePositionPending = false;
    bool moveRotationPending = false;
};

// The Rigidbody2D a collider of that game object belongs to: its own unless excluded, else the
// nearest ancestor's, active game objects only; null for none.
Rigidbody2D* FindRigidbody2DForCollider(GameObject* gameObject, const Rigidbody2D* excluded);
