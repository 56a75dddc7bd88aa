/*
 * Ties two bodies together at one point with a D6 kit joint: the three linear axes are locked,
 * while the twist and both swings turn within limits given in degrees. The fields hold the
 * settings. Each setter clamps its value into a field and then writes it to the kit joint if a
 * live one exists, so settings made earlier are kept until CreateKitJoint pushes them through the
 * same setters. Loaded data skips the setters, and CheckConsistency puts it through the same
 * clamping helpers. Two settings often share one kit limit, which is why the setters read that
 * limit, change their part and write it back.
 */
#include "Runtime/Physics/CharacterJoint.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>

TypeRecord CharacterJoint::s_TypeRecord{};

namespace
{
// A quarter turn in radians. It goes into the cone in place of a zero angle when a swing limit of
// 0 locks the axis.
constexpr float kSwingFree = 1.5707964f;
} // namespace

SoftJointLimitSpring ClampedLimitSpring(SoftJointLimitSpring spring)
{
    spring.spring = ClampJointValue(spring.spring, 0.0f);
    spring.damper = ClampJointValue(spring.damper, 0.0f);
    return spring;
}

// The angle itself is left as it is, because twist and swing have different ranges. Callers clamp
// it separately afterwards.
SoftJointLimit ClampedLimitResponse(SoftJointLimit limit)
{
    limit.bounciness = ClampJointValue(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = ClampJointValue(limit.contactDistance, 0.0f);
    return limit;
}

// Exactly 0 is let through because ApplySwing takes it to mean a locked axis. Other values are
// held to 3..177, so 1 becomes 3 and 200 becomes 177.
float ClampedSwingLimit(float limit)
{
    return limit == 0.0f ? 0.0f : ClampJointValue(limit, 3.0f, 177.0f);
}

// Twist ends are signed, so the range runs both ways and 0 is an ordinary angle here, unlike for
// the swings.
float ClampedTwistLimit(float limit)
{
    return ClampJointValue(limit, -177.0f, 177.0f);
}

CharacterJoint::CharacterJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
}

void CharacterJoint::Reset()
{
    Joint::Reset();
    m_TwistLimitSpring = {};
    m_LowTwistLimit = {-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = {70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = {};
    m_Swing1Limit = {40.0f, 0.0f, 0.0f};
    m_Swing2Limit = {40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_TwistLimitSpring = ClampedLimitSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampedLimitSpring(m_SwingLimitSpring);
    // Both angles are read before either field is overwritten, so crossed ends can be swapped: a
    // stored low of 50 and high of -10 become -10 and 50. The setters rely on this order, since
    // each of them bounds its end by the other.
    const float low = ClampedTwistLimit(m_LowTwistLimit.limit), high = ClampedTwistLimit(m_HighTwistLimit.limit);
    m_LowTwistLimit = ClampedLimitResponse(m_LowTwistLimit);
    m_HighTwistLimit = ClampedLimitResponse(m_HighTwistLimit);
    m_LowTwistLimit.limit = std::min(low, high);
    m_HighTwistLimit.limit = std::max(low, high);
    m_Swing1Limit = ClampedLimitResponse(m_Swing1Limit);
    m_Swing1Limit.limit = ClampedSwingLimit(m_Swing1Limit.limit);
    m_Swing2Limit = ClampedLimitResponse(m_Swing2Limit);
    m_Swing2Limit.limit = ClampedSwingLimit(m_Swing2Limit.limit);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
}

template <typename TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferHead(transfer, true);
    transfer.SetVersion(2);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    // Transfer types without IsFileVersion count as the current version. The requires test is
    // settled at compile time, so they need not offer that function.
    bool version1 = false;
    if constexpr (requires { transfer.IsFileVersion(1); })
        version1 = transfer.IsFileVersion(1);
    // The version 1 form has no spring entries of its own, so the helper gets the shared spring
    // together with the two limits it belongs to. The order of the calls in both branches is the
    // stored order and must stay as it is.
    if (version1)
    {
        if constexpr (TransferFunction::IsReading())
        {
            TransferSoftLimitPairVersion1(transfer, m_LowTwistLimit, "m_LowTwistLimit", m_HighTwistLimit,
                                          "m_HighTwistLimit", m_TwistLimitSpring);
            TransferSoftLimitPairVersion1(transfer, m_Swing1Limit, "m_Swing1Limit", m_Swing2Limit, "m_Swing2Limit",
                                          m_SwingLimitSpring);
        }
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection", kMetaFlagAlignBytes);
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CharacterJoint, "CharacterJoint")

void CharacterJoint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& secondaryAxis) const
{
    // An axis shorter than about 0.003 has no usable direction, so x takes its place before the
    // two axes are made perpendicular. Without a transform the results stay in local space.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    Vector3f secondary = m_SwingAxis;
    OrthoNormalize(axis, secondary);
    const Transform* transform = GetTransform();
    if (transform == nullptr)
    {
        anchor = m_Anchor;
        secondaryAxis = secondary;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(axis);
    secondaryAxis = transform->TransformDirection(secondary);
}

// A broken joint counts as absent, so the setters then change only their fields. The cast holds
// because CreateKitJoint makes this class's joint as a D6.
PxD6Joint* CharacterJoint::LiveKitJoint() const
{
    return m_KitJoint != nullptr && !IsKitJointBroken() ? static_cast<PxD6Joint*>(m_KitJoint) : nullptr;
}

// ---- Limits to the kit

void CharacterJoint::ApplyTwistEnd(bool high)
{
    PxD6Joint* kit = LiveKitJoint();
    if (kit == nullptr)
        return;
    // The kit keeps one restitution for the whole pair, so the end applied last decides it. After
    // CreateKitJoint that is the high end.
    const SoftJointLimit& end = high ? m_HighTwistLimit : m_LowTwistLimit;
    PxJointAngularLimitPair r = kit->getTwistLimit();
    r.restitution = end.bounciness;
    // Both ends, in order, so the kit never sees them crossed.
    r.lower = DegreesToRadians(m_LowTwistLimit.limit);
    r.upper = DegreesToRadians(m_HighTwistLimit.limit);
    r.contactDistance = LimitContactDistance(end.contactDistance, r.restitution, true);
    // An earlier call may have locked the axis, so it is set back to limited before the new range
    // is written. Equal ends leave no room to turn and lock it again: with both at 30, the twist
    // is fixed.
    kit->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    kit->setTwistLimit(r);
    if (r.upper == r.lower)
        kit->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
}

void CharacterJoint::ApplySwing(bool second)
{
    PxD6Joint* kit = LiveKitJoint();
    if (kit == nullptr)
        return;
    const SoftJointLimit& swing = second ? m_Swing2Limit : m_Swing1Limit;
    // One cone holds both swings, so it is read first to keep the other swing's angle while this
    // one is replaced.
    PxJointLimitCone k = kit->getSwingLimit();
    k.restitution = swing.bounciness;
    const float angle = swing.limit == 0.0f ? kSwingFree : DegreesToRadians(swing.limit);
    (second ? k.zAngle : k.yAngle) = angle;
    k.contactDistance = LimitContactDistance(swing.contactDistance, k.restitution, true);
    const PxD6Axis::Enum axis = second ? PxD6Axis::eSWING2 : PxD6Axis::eSWING1;
    // This frees an axis that a former limit of 0 had locked, for example when the limit goes from
    // 0 to 40.
    kit->setMotion(axis, PxD6Motion::eLIMITED);
    kit->setSwingLimit(k);
    if (swing.limit == 0.0f)
        kit->setMotion(axis, PxD6Motion::eLOCKED);
}

// ---- Setters

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = ClampedLimitResponse(limit);
    // The new end stops at the other one instead of pushing it: a low of 90 against a high of 70
    // is stored as 70, and the twist is then locked.
    m_LowTwistLimit.limit = std::min(ClampedTwistLimit(limit.limit), m_HighTwistLimit.limit);
    ApplyTwistEnd(false);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = ClampedLimitResponse(limit);
    m_HighTwistLimit.limit = std::max(ClampedTwistLimit(limit.limit), m_LowTwistLimit.limit);
    ApplyTwistEnd(true);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = ClampedLimitResponse(limit);
    m_Swing1Limit.limit = ClampedSwingLimit(limit.limit);
    ApplySwing(false);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = ClampedLimitResponse(limit);
    m_Swing2Limit.limit = ClampedSwingLimit(limit.limit);
    ApplySwing(true);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = ClampedLimitSpring(spring);
    PxD6Joint* kit = LiveKitJoint();
    if (kit == nullptr)
        return;
    PxJointAngularLimitPair r = kit->getTwistLimit();
    r.stiffness = m_TwistLimitSpring.spring;
    r.damping = m_TwistLimitSpring.damper;
    r.contactDistance = LimitContactDistance(m_LowTwistLimit.contactDistance, r.restitution, true);
    kit->setTwistLimit(r);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = ClampedLimitSpring(spring);
    PxD6Joint* kit = LiveKitJoint();
    if (kit == nullptr)
        return;
    PxJointLimitCone k = kit->getSwingLimit();
    k.stiffness = m_SwingLimitSpring.spring;
    k.damping = m_SwingLimitSpring.damper;
    kit->setSwingLimit(k);
}

void CharacterJoint::SetEnableProjection(bool enable)
{
    m_EnableProjection = enable;
    if (PxD6Joint* kit = LiveKitJoint())
        kit->setConstraintFlag(PxConstraintFlag::ePROJECTION, enable);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointValue(distance, 0.0f, kJointKitNoLimit);
    if (PxD6Joint* kit = LiveKitJoint())
        kit->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = ClampJointValue(angle, 0.0f, 180.0f);
    if (PxD6Joint* kit = LiveKitJoint())
        kit->setProjectionAngularTolerance(DegreesToRadians(m_ProjectionAngle));
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    // The axis is stored as given and made perpendicular only when it is used. It affects just the
    // rotation of the joint frames, and only a live joint on an active object has frames to
    // refresh.
    if (m_GameObject != nullptr && m_GameObject->IsActive() && LiveKitJoint() != nullptr)
        UpdateLocalFrames(kJointFrameRotation);
}

// ---- Creation

void CharacterJoint::CreateKitJoint()
{
    PxPhysics* physics = nullptr;
    PxRigidActor* own = nullptr;
    if (NeedsNewKitJoint(physics, own))
    {
        m_KitJoint = PxD6JointCreate(*physics, own, PxTransform(), ConnectedActorForCreation(), PxTransform());
        if (m_KitJoint == nullptr)
            return;
        const PhysicsManager* manager = GetPhysicsManager();
        m_KitJoint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION,
                                      manager != nullptr && manager->IsVisualDebuggerConnected());
    }
    // A joint that already exists gets here too when no new one is needed, so all settings below
    // are pushed to it again.
    if (m_KitJoint == nullptr)
        return;
    PxD6Joint& kit = *static_cast<PxD6Joint*>(m_KitJoint);
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        kit.setMotion(axis, PxD6Motion::eLOCKED);
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        kit.setMotion(axis, PxD6Motion::eLIMITED);
    kit.setProjectionLinearTolerance(m_ProjectionDistance);
    kit.setProjectionAngularTolerance(DegreesToRadians(m_ProjectionAngle));
    kit.setConstraintFlag(PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // Each setter is handed its own field by reference and reads the angle after overwriting that
    // field. This works because ClampedLimitResponse returns the angle unchanged. These calls must
    // follow the motions set above, as they lock the axes whose range is zero.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    SetupKitJoint(false);
}
