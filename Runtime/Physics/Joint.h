#pragma once
// The base of the 3D joints: a component on a game object with a Rigidbody that ties that body
// to a connected body, or to the world without one, through exactly one kit joint (user data:
// this joint). It decides when the kit joint is created, rebound and released, computes the two
// local frames from the anchor and axis, and applies the settings every kind shares (break
// force and torque, collision between the two bodies, preprocessing). The kinds supply the kit
// joint and their own settings. A joint cannot be disabled. Main thread only.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Kit/PxKit.h"
#include "Runtime/Serialization/TransferBase.h"

class Rigidbody;
class Transform;

// Large: the float just below the largest finite one, where the joints' setters and checks clamp.
inline constexpr float kJointLarge = 3.4028233e38f;
// The largest finite float: no limit, to the kit.
inline constexpr float kJointKitNoLimit = 3.4028235e38f;

// value held to [low, high]; NaN takes low.
inline float ClampJointValue(float value, float low, float high = kJointLarge)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Frame flags of RebuildFrames and UpdateLocalFrames.
enum JointFrameFlags : int
{
    kJointFrameRotation = 1,
    kJointFramePosition = 2,
    kJointFrameBoth = 3
};

class Joint : public Component
{
public:
    Joint(MemoryLabel label, ObjectCreationMode mode);
    ~Joint() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    // Releases the kit joint.
    void CleanupOnMainThread() override;
    uint32_t GetComponentFlags() const override { return 0; }
    bool CanBeEnabled() const override { return false; }
    bool GetEnabled() const override { return true; }
    // The head of the joints with an axis, then the tail.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

    // The joint's own operations, in slot order.
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool autoConfigure);
    virtual void SetEnableCollision(bool enable);
    virtual void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& secondaryAxis) const;
    // Creates the kind's kit joint, or refreshes the existing one; a broken one is replaced.
    virtual void CreateKitJoint() = 0;
    virtual void RebuildFrames(int flags);

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    InstanceID GetConnectedBodyInstanceID() const { return m_ConnectedBody.GetInstanceID(); }

    // Connecting the own body is refused with an error; on an active object the kit joint is
    // created or rebound either way.
    void SetConnectedBody(InstanceID body);
    // Stored as given; the kit gets +infinity as the largest finite float.
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    void SetEnablePreprocessing(bool enable);
    // The kit constraint's force and torque of the last step; zero without a kit joint.
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;
    // Wakes the joint's dynamic, non-kinematic actors that are in a scene.
    static void WakeActors(PxJoint& joint);
    void ReleaseKitJoint();

    // The world connected anchor; with auto-configure "m_ConnectedAnchor" is first derived from
    // the anchor.
    Vector3f GetWorldConnectedAnchor(bool autoConfigure);
    // Both local frames from the world anchor and axes (the kit joint must exist).
    void UpdateLocalFrames(int flags);
    // Whether the own body is the kit joint's actor 1 (a configurable joint's choice).
    virtual bool SwapsBodies() const { return false; }
    // The contact distance a limit gives the kit: 1e-5 for a bouncing limit, else its own
    // distance (radians for an angular limit, clamped to the range where one is given, range < 0
    // for none) but at least 0.2.
    static float LimitContactDistance(float contactDistance, float restitution, bool angular, float range = -1.0f);
    static float DegreesToRadians(float degrees);

    PxJoint* GetKitJoint() const { return m_KitJoint; }
    bool IsKitJointBroken() const;
    Rigidbody* GetOwnBody() const;
    Rigidbody* GetConnectedBody() const;

protected:
    // The common end of every creation: break values, user data, flags, the actors in their
    // slots (the own body in slot 1 with swap) and the frames when they changed or are dirty.
    void SetupKitJoint(bool swap);
    // The connected body's actor, made sure of, when it resolves and its object is active.
    PxRigidActor* ConnectedActorForCreation() const;
    PxRigidActor* OwnActorForCreation() const;
    // The common start of every creation: a broken kit joint is released; true when none stands
    // and one can be made, with the SDK and the own body's actor (made sure of) to make it from.
    bool NeedsNewKitJoint(PxPhysics*& physics, PxRigidActor*& own);
    // "m_ConnectedBody", "m_Anchor", ["m_Axis",] "m_AutoConfigureConnectedAnchor" (aligned),
    // "m_ConnectedAnchor".
    template <typename TransferFunction>
    void TransferHead(TransferFunction& transfer, bool withAxis);
    template <typename TransferFunction>
    void TransferTail(TransferFunction& transfer);
    Transform* GetTransform() const;

    PxJoint* m_KitJoint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor{0.0f, 0.0f, 0.0f};
    Vector3f m_ConnectedAnchor{0.0f, 0.0f, 0.0f};
    Vector3f m_Axis{1.0f, 0.0f, 0.0f};
    bool m_FramesDirty = true;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    PPtr<Rigidbody> m_ConnectedBody;
};

// The kinds in other files write the same head and tail.
template <typename TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool withAxis)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    transfer.Transfer(m_Anchor, "m_Anchor");
    if (withAxis)
        transfer.Transfer(m_Axis, "m_Axis");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kMetaFlagAlignBytes);
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

template <typename TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}

// Holds the two bodies in the relative pose they had when the kit joint was made; to the world,
// pins the body where it was. Only "m_ConnectedBody" and the tail are stored.
class FixedJoint final : public Joint
{
public:
    FixedJoint(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CreateKitJoint() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;
};

// Keeps the distance between the anchor and the connected anchor in [minimum, maximum] by a
// damped spring on the kit's distance joint; inside the range the bodies move freely. Stores the
// head without "m_Axis" (the axis stays (1, 0, 0)), version 2.
class SpringJoint final : public Joint
{
public:
    SpringJoint(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    // Clamps the five values; the two distances are not ordered.
    void CheckConsistency() override;
    void CreateKitJoint() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    // Each stores the clamped value and, with an unbroken kit joint, passes it on; the kit gets
    // the two distances in order.
    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetTolerance(float tolerance);
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }

private:
    PxDistanceJoint* KitDistanceJoint() const;
    void ApplyDistances();

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 0.0f;
    float m_Damper = 0.0f;
    float m_Tolerance = 0.0f;
};
