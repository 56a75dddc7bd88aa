/*
 * Keeps the settings of a six-axis joint and carries them over to a PhysX D6 joint. The setters
 * hold limits, drives and targets to their ranges, and CheckConsistency does the same for the
 * fields as a whole, so ApplySettings can send them as stored. Most setters store a value and
 * resend everything, while the four drive targets patch their own part of the live joint and wake
 * its bodies. CreateKitJoint makes the joint if needed, then applies the settings and sets it up.
 * LiveKitJoint returns null without a joint or with a broken one, and settings then just stay
 * stored.
 */
#include "Runtime/Physics/ConfigurableJoint.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsKitObjects.h"

#include <algorithm>
#include <cmath>

TypeRecord ConfigurableJoint::s_TypeRecord{};

namespace
{
// A right angle in radians, given to the swing cone for an axis whose limit is 0.
constexpr float kConeFree = 1.5707964f;
constexpr float kConfigurableBounceThreshold = 0.5f;

// A target component held to [-large, large]; NaN takes 0.
float ClampTargetComponent(float value)
{
    // NaN has to be caught first, since std::clamp would not replace it. An infinity ends at plus
    // or minus kJointLarge.
    return std::isnan(value) ? 0.0f : std::clamp(value, -kJointLarge, kJointLarge);
}

Vector3f ClampTarget(const Vector3f& v)
{
    return Vector3f(ClampTargetComponent(v.x), ClampTargetComponent(v.y), ClampTargetComponent(v.z));
}

// One bad component replaces the whole rotation with identity, as the other three mean little
// without it. A finite quaternion passes unchanged and is not normalised.
Quaternionf ClampTargetRotation(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)
               ? q
               : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

SoftJointLimit ClampedLinearLimit(SoftJointLimit limit)
{
    limit = ClampedLimitResponse(limit);
    // Zero is kept because ApplySettings reads it as a request to lock the limited linear axes.
    // Raising it to 0.001 would turn the lock into a tiny range.
    if (limit.limit != 0.0f)
        limit.limit = ClampJointValue(limit.limit, 0.001f);
    return limit;
}

SoftJointLimit ClampedSwing(SoftJointLimit limit)
{
    limit = ClampedLimitResponse(limit);
    limit.limit = ClampedSwingLimit(limit.limit);
    return limit;
}

JointDrive ClampedDrive(JointDrive drive)
{
    drive.positionSpring = ClampJointValue(drive.positionSpring, 0.0f);
    drive.positionDamper = ClampJointValue(drive.positionDamper, 0.0f);
    drive.maximumForce = ClampJointValue(drive.maximumForce, 0.0f);
    return drive;
}

PxD6JointDrive KitDrive(const JointDrive& drive)
{
    return PxD6JointDrive(drive.positionSpring, drive.positionDamper, drive.maximumForce);
}
} // namespace

ConfigurableJoint::ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
}

void ConfigurableJoint::Reset()
{
    Joint::Reset();
    // 2 is eFREE in PhysX's PxD6Motion, so a reset leaves all six axes free.
    for (int32_t& motion : m_Motions)
        motion = 2;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = {};
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = {};
    for (JointDrive& drive : m_Drives)
        drive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

// Transfer writes the fields directly, past the setters, so this brings them into the ranges the
// setters would have given.
void ConfigurableJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_LinearLimit = ClampedLinearLimit(m_LinearLimit);
    // Both angles are taken before either field is written, then sorted, so low cannot end above
    // high: 40 and -20 become -20 and 40 if both are within the twist range. Bounciness and
    // contact distance stay with their own field.
    const float low = ClampedTwistLimit(m_LowAngularXLimit.limit), high = ClampedTwistLimit(m_HighAngularXLimit.limit);
    m_LowAngularXLimit = ClampedLimitResponse(m_LowAngularXLimit);
    m_HighAngularXLimit = ClampedLimitResponse(m_HighAngularXLimit);
    m_LowAngularXLimit.limit = std::min(low, high);
    m_HighAngularXLimit.limit = std::max(low, high);
    m_AngularYLimit = ClampedSwing(m_AngularYLimit);
    m_AngularZLimit = ClampedSwing(m_AngularZLimit);
    m_LinearLimitSpring = ClampedLimitSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ClampedLimitSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ClampedLimitSpring(m_AngularYZLimitSpring);
    for (JointDrive& drive : m_Drives)
        drive = ClampedDrive(drive);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampTarget(m_TargetPosition);
    m_TargetVelocity = ClampTarget(m_TargetVelocity);
    m_TargetAngularVelocity = ClampTarget(m_TargetAngularVelocity);
    m_TargetRotation = ClampTargetRotation(m_TargetRotation);
}

template <typename TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferHead(transfer, true);
    transfer.SetVersion(2);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    static const char* const kMotionNames[kMotionCount] = {"m_XMotion",        "m_YMotion",        "m_ZMotion",
                                                           "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
    for (int axis = 0; axis < kMotionCount; ++axis)
        transfer.Transfer(m_Motions[axis], kMotionNames[axis]);
    bool version1 = false;
    // Not every transfer type need offer IsFileVersion. The requires test compiles the call just
    // for those that do, and the others take the current layout.
    if constexpr (requires { transfer.IsFileVersion(1); })
        version1 = transfer.IsFileVersion(1);
    if (version1)
    {
        if constexpr (TransferFunction::IsReading())
        {
            // In version 1 the spring and damper sit inside the limit, so a temporary takes all
            // four values and they are split over the two current fields. The contact distance has
            // no counterpart there and becomes 0.
            SoftJointLimitVersion1 linear{m_LinearLimit.limit, m_LinearLimit.bounciness, 0.0f, 0.0f};
            transfer.Transfer(linear, "m_LinearLimit");
            m_LinearLimitSpring = {linear.spring, linear.damper};
            m_LinearLimit = {linear.limit, linear.bounciness, 0.0f};
            // Each angular pair shares one spring field, so both of its limits go through one
            // call.
            TransferSoftLimitPairVersion1(transfer, m_LowAngularXLimit, "m_LowAngularXLimit", m_HighAngularXLimit,
                                          "m_HighAngularXLimit", m_AngularXLimitSpring);
            TransferSoftLimitPairVersion1(transfer, m_AngularYLimit, "m_AngularYLimit", m_AngularZLimit,
                                          "m_AngularZLimit", m_AngularYZLimitSpring);
        }
    }
    else
    {
        transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    // The drives live in an array indexed by the kit's enum, but each is stored under its own
    // name, so saved data does not depend on the enum's order.
    transfer.Transfer(m_Drives[PxD6Drive::eX], "m_XDrive");
    transfer.Transfer(m_Drives[PxD6Drive::eY], "m_YDrive");
    transfer.Transfer(m_Drives[PxD6Drive::eZ], "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_Drives[PxD6Drive::eTWIST], "m_AngularXDrive");
    transfer.Transfer(m_Drives[PxD6Drive::eSWING], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[PxD6Drive::eSLERP], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies", kMetaFlagAlignBytes);
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ConfigurableJoint, "ConfigurableJoint")

void ConfigurableJoint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& secondaryAxis) const
{
    // An axis shorter than about 0.003 has no usable direction to orthonormalise, so X stands in
    // for it. m_Axis itself is not changed.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    Vector3f secondary = m_SecondaryAxis;
    OrthoNormalize(axis, secondary);
    secondaryAxis = secondary;
    const Transform* transform = GetTransform();
    if (transform == nullptr)
    {
        // Without a transform there is nothing to convert with, so the caller gets the local
        // anchor and axes.
        anchor = m_Anchor;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    // In this mode the axes count as world directions already. The anchor is still in the object's
    // space and has been converted above.
    if (m_ConfiguredInWorldSpace)
        return;
    axis = transform->TransformDirection(axis);
    secondaryAxis = transform->TransformDirection(secondary);
}

PxD6Joint* ConfigurableJoint::LiveKitJoint() const
{
    // The downcast holds because CreateKitJoint makes the joint with PxD6JointCreate.
    return m_KitJoint != nullptr && !IsKitJointBroken() ? static_cast<PxD6Joint*>(m_KitJoint) : nullptr;
}

// ---- Settings to the kit

void ConfigurableJoint::ApplySettings()
{
    // The order of the steps matters. The stored motions go out first, and later steps overwrite
    // some of them with eLOCKED on the kit joint while m_Motions stays as it is. An axis locked by
    // a limit of 0 thus becomes limited again once a nonzero limit is set, since the next pass
    // starts from the stored motion.
    PxD6Joint* kit = LiveKitJoint();
    if (kit == nullptr)
        return;
    // 1. Motions, as stored (the kit refuses what it does not know).
    const std::pair<PxD6Axis::Enum, MotionAxis> order[] = {
        {PxD6Axis::eX, kXMotion},           {PxD6Axis::eY, kYMotion},           {PxD6Axis::eZ, kZMotion},
        {PxD6Axis::eSWING1, kAngularYMotion}, {PxD6Axis::eSWING2, kAngularZMotion}, {PxD6Axis::eTWIST, kAngularXMotion}};
    for (const auto& [axis, field] : order)
        kit->setMotion(axis, static_cast<PxD6Motion::Enum>(static_cast<uint32_t>(m_Motions[field])));
    // 2. Linear limit; a limit of 0 locks the limited linear axes instead.
    if (m_LinearLimit.limit == 0.0f)
    {
        // The comparison with kZMotion picks the linear fields, so they must stay at the front of
        // MotionAxis. Free axes keep their motion even with a limit of 0.
        for (const auto& [axis, field] : order)
            if (field <= kZMotion && m_Motions[field] == PxD6Motion::eLIMITED)
                kit->setMotion(axis, PxD6Motion::eLOCKED);
    }
    else
    {
        PxJointLinearLimit linear(m_LinearLimit.limit);
        linear.restitution = m_LinearLimit.bounciness;
        linear.bounceThreshold = 0.0f;
        linear.stiffness = m_LinearLimitSpring.spring;
        linear.damping = m_LinearLimitSpring.damper;
        // Has to follow the restitution, which it takes as an input.
        linear.contactDistance = LimitContactDistance(m_LinearLimit.contactDistance, linear.restitution, false);
        kit->setLinearLimit(linear);
    }
    // 3. Swing cone; a swing limit of 0 locks a limited swing.
    PxJointLimitCone cone(m_AngularYLimit.limit == 0.0f ? kConeFree : DegreesToRadians(m_AngularYLimit.limit),
                          m_AngularZLimit.limit == 0.0f ? kConeFree : DegreesToRadians(m_AngularZLimit.limit));
    // The cone has a single response for both swings. It comes from the Y limit, so the Z limit
    // contributes nothing but its angle.
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = kConfigurableBounceThreshold;
    cone.stiffness = m_AngularYZLimitSpring.spring;
    cone.damping = m_AngularYZLimitSpring.damper;
    cone.contactDistance = LimitContactDistance(m_AngularYLimit.contactDistance, cone.restitution, true);
    kit->setSwingLimit(cone);
    // The right angle used above has no effect on an axis locked here. With both swings limited, Y
    // at 0 and Z at 30, Y is locked and Z can swing by 30 degrees.
    if (m_AngularYLimit.limit == 0.0f && m_Motions[kAngularYMotion] == PxD6Motion::eLIMITED)
        kit->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[kAngularZMotion] == PxD6Motion::eLIMITED)
        kit->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);
    // 4. Twist; equal ends lock a limited twist. The high end's response is not the kit's.
    const float lower = DegreesToRadians(m_LowAngularXLimit.limit), upper = DegreesToRadians(m_HighAngularXLimit.limit);
    PxJointAngularLimitPair twist(std::min(lower, upper), std::max(lower, upper));
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = kConfigurableBounceThreshold;
    twist.stiffness = m_AngularXLimitSpring.spring;
    twist.damping = m_AngularXLimitSpring.damper;
    // The span between the ends goes into the contact distance as well: for -20 and 40 degrees it
    // is about 1.047 radians.
    twist.contactDistance =
        LimitContactDistance(m_LowAngularXLimit.contactDistance, twist.restitution, true, twist.upper - twist.lower);
    kit->setTwistLimit(twist);
    // Equal angles in degrees convert to equal radians, so the exact comparison is enough.
    if (lower == upper && m_Motions[kAngularXMotion] == PxD6Motion::eLIMITED)
        kit->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
    // 5. Drives: the linear three, then the rotation drives of the mode only.
    for (PxD6Drive::Enum drive : {PxD6Drive::eX, PxD6Drive::eY, PxD6Drive::eZ})
        kit->setDrive(drive, KitDrive(m_Drives[drive]));
    // Mode 0 sends twist and swing separately; any other value, not just 1, sends slerp.
    if (m_RotationDriveMode == 0)
    {
        kit->setDrive(PxD6Drive::eTWIST, KitDrive(m_Drives[PxD6Drive::eTWIST]));
        kit->setDrive(PxD6Drive::eSWING, KitDrive(m_Drives[PxD6Drive::eSWING]));
    }
    else
        kit->setDrive(PxD6Drive::eSLERP, KitDrive(m_Drives[PxD6Drive::eSLERP]));
    // 6. Targets.
    kit->setDrivePosition(PxTransform(ToKit(m_TargetPosition), PxQuat(m_TargetRotation.x, m_TargetRotation.y,
                                                                      m_TargetRotation.z, m_TargetRotation.w)));
    // The kit takes both velocities in one call, just as one pose above holds the target position
    // and rotation. The target setters further down therefore read before they write.
    kit->setDriveVelocity(ToKit(m_TargetVelocity), ToKit(m_TargetAngularVelocity));
    // 7. Projection: mode 1 alone switches it on.
    kit->setProjectionLinearTolerance(m_ProjectionDistance);
    kit->setProjectionAngularTolerance(DegreesToRadians(m_ProjectionAngle));
    // The flag is written either way, so leaving mode 1 also switches projection off.
    kit->setConstraintFlag(PxConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
}

void ConfigurableJoint::ApplyIfLive()
{
    // Before creation or after a break there is nothing to update. The value waits in its field
    // until CreateKitJoint sends it with the rest.
    if (LiveKitJoint() != nullptr)
        ApplySettings();
}

// ---- Setters

void ConfigurableJoint::SetMotion(MotionAxis axis, int motion)
{
    // The axis indexes m_Motions, so it is checked. The motion is stored as given and cast to the
    // kit's enum in ApplySettings.
    if (axis < kXMotion || axis >= kMotionCount)
        return;
    m_Motions[axis] = motion;
    ApplyIfLive();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = ClampedLinearLimit(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = ClampedLimitResponse(limit);
    // The new end is held against the other one, not swapped with it, so the order of calls
    // matters. To go from -20..40 to 50..70, set the high end first: low would otherwise stop at
    // 40 and the result would be 40..70.
    m_LowAngularXLimit.limit = std::min(ClampedTwistLimit(limit.limit), m_HighAngularXLimit.limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = ClampedLimitResponse(limit);
    // The mirror of the low setter: with low at 10, a request for 5 gives 10.
    m_HighAngularXLimit.limit = std::max(ClampedTwistLimit(limit.limit), m_LowAngularXLimit.limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = ClampedSwing(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = ClampedSwing(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    m_LinearLimitSpring = ClampedLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularXLimitSpring = ClampedLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularYZLimitSpring = ClampedLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetDrive(PxD6Drive::Enum index, const JointDrive& drive)
{
    // The index goes straight into the drive array, so eCOUNT and above are dropped without a
    // change.
    if (index >= PxD6Drive::eCOUNT)
        return;
    m_Drives[index] = ClampedDrive(drive);
    ApplyIfLive();
}

void ConfigurableJoint::SetRotationDriveMode(int mode)
{
    m_RotationDriveMode = mode;
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionMode(int mode)
{
    m_ProjectionMode = mode;
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointValue(distance, 0.0f);
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = ClampJointValue(angle, 0.0f, 180.0f);
    ApplyIfLive();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampTarget(position);
    if (PxD6Joint* kit = LiveKitJoint())
    {
        // Reading the pose back lets p change while the kit keeps its rotation target. The bodies
        // are woken because a sleeping one would not move towards the new target.
        PxTransform pose = kit->getDrivePosition();
        pose.p = ToKit(m_TargetPosition);
        kit->setDrivePosition(pose);
        WakeActors(*kit);
    }
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = ClampTargetRotation(rotation);
    if (PxD6Joint* kit = LiveKitJoint())
    {
        PxTransform pose = kit->getDrivePosition();
        // Built from the stored value, not the argument, which may have been replaced by identity.
        pose.q = PxQuat(m_TargetRotation.x, m_TargetRotation.y, m_TargetRotation.z, m_TargetRotation.w);
        kit->setDrivePosition(pose);
        WakeActors(*kit);
    }
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampTarget(velocity);
    if (PxD6Joint* kit = LiveKitJoint())
    {
        PxVec3 linear, angular;
        // Both velocities are fetched, but just the angular one is sent back, so a new linear
        // target does not disturb it.
        kit->getDriveVelocity(linear, angular);
        kit->setDriveVelocity(ToKit(m_TargetVelocity), angular);
        WakeActors(*kit);
    }
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampTarget(velocity);
    if (PxD6Joint* kit = LiveKitJoint())
    {
        PxVec3 linear, angular;
        kit->getDriveVelocity(linear, angular);
        // The linear part goes back as it was read.
        kit->setDriveVelocity(linear, ToKit(m_TargetAngularVelocity));
        WakeActors(*kit);
    }
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    // A new secondary axis turns the joint frames without moving the anchor, so the joint need not
    // be made again. The axis is stored as given, and GetWorldAnchorAndAxes orthonormalises its
    // own copy.
    if (m_GameObject != nullptr && m_GameObject->IsActive() && LiveKitJoint() != nullptr)
        UpdateLocalFrames(kJointFrameRotation);
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool inWorld)
{
    m_ConfiguredInWorldSpace = inWorld;
    // The flag changes how GetWorldAnchorAndAxes reads the axes, which ApplySettings does not deal
    // with, so the joint goes through the creation path again.
    CreateKitJoint();
}

void ConfigurableJoint::SetSwapBodies(bool swap)
{
    m_SwapBodies = swap;
    // The flag reaches the kit through SetupKitJoint, so ApplyIfLive would not carry the change
    // over.
    CreateKitJoint();
}

// ---- Creation

void ConfigurableJoint::CreateKitJoint()
{
    PxPhysics* physics = nullptr;
    PxRigidActor* own = nullptr;
    // NeedsNewKitJoint fills in physics and own, which are used just when it returns true.
    // Otherwise an existing joint is kept and still gets the settings and setup below.
    if (NeedsNewKitJoint(physics, own))
        m_KitJoint = PxD6JointCreate(*physics, own, PxTransform(), ConnectedActorForCreation(), PxTransform());
    // Covers both a joint that was not called for and one that PhysX failed to create.
    if (m_KitJoint == nullptr)
        return;
    ApplySettings();
    SetupKitJoint(m_SwapBodies);
}
