/*
 * Runs a one-axis hinge on one of two kit joints: a D6 joint while the spring is in effect,
 * otherwise normally a revolute joint, whose drive knows only a velocity. Setters clamp and store,
 * then push to the live kit joint; a switch of motor or spring that needs the other kind rebuilds
 * it with its local poses kept. The motor wins over the spring. Engine angles turn against the
 * kit's twist, so limits, motor speed and spring target are negated on the way in. GetAngle and
 * GetVelocity read the actors, not the joint kind, and so serve both.
 */
#include "Runtime/Physics/HingeJoint.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cmath>

TypeRecord HingeJoint::s_TypeRecord{};

namespace
{
constexpr float kHingePi = 3.1415927f;
// The kit's limit ends stay inside a turn.
constexpr float kHingeLimitEnd = 177.0f;

// A signed value held to [-large, large]; NaN takes 0.
float ClampSigned(float value, float bound = kJointLarge)
{
    // NaN needs its own test, because every comparison inside std::clamp is false for it and it
    // would pass through.
    return std::isnan(value) ? 0.0f : std::clamp(value, -bound, bound);
}

JointLimits ClampedLimits(JointLimits limits)
{
    limits.min = ClampSigned(limits.min);
    limits.max = ClampSigned(limits.max);
    // Both ends are free of NaN by now, so the comparison holds. Ends given as 30 and -10 are
    // stored as -10 and 30.
    if (limits.min > limits.max)
        std::swap(limits.min, limits.max);
    limits.bounciness = ClampJointValue(limits.bounciness, 0.0f);
    limits.bounceMinVelocity = ClampJointValue(limits.bounceMinVelocity, 0.0f);
    limits.contactDistance = ClampJointValue(limits.contactDistance, 0.0f);
    return limits;
}

JointMotor ClampedMotor(JointMotor motor)
{
    motor.targetVelocity = ClampSigned(motor.targetVelocity);
    motor.force = ClampJointValue(motor.force, 0.0f);
    return motor;
}

JointSpring ClampedSpring(JointSpring spring)
{
    spring.spring = ClampJointValue(spring.spring, 0.0f);
    spring.damper = ClampJointValue(spring.damper, 0.0f);
    // The target is cut off, not wrapped: 270 becomes 180, not -90.
    spring.targetPosition = ClampSigned(spring.targetPosition, 180.0f);
    return spring;
}

Quaternionf ActorRotation(const PxRigidActor* actor)
{
    // A null actor stands for the world, which has no rotation.
    if (actor == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const PxQuat q = actor->getGlobalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Vector3f ActorAngularVelocity(const PxRigidActor* actor)
{
    // The type is checked before the cast, since a static actor has no velocity to read; it counts
    // as still, like the world.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return FromKit(static_cast<const PxRigidDynamic*>(actor)->getAngularVelocity());
}
} // namespace

HingeJoint::HingeJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
}

// Puts the stored values through the same clamps as the setters, which Transfer bypasses by
// writing the fields directly.
void HingeJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Motor = ClampedMotor(m_Motor);
    m_Limits = ClampedLimits(m_Limits);
    m_Spring = ClampedSpring(m_Spring);
}

template <typename TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferHead(transfer, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring", kMetaFlagAlignBytes);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor", kMetaFlagAlignBytes);
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits", kMetaFlagAlignBytes);
    transfer.Transfer(m_Limits, "m_Limits");
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(HingeJoint, "HingeJoint")

bool HingeJoint::IsKitJointD6() const
{
    // Asks the kit object itself, because m_SpringInEffect changes before a rebuild, and a D6
    // joint may stay in use after its spring is turned off. False without a joint, so a true
    // result also clears the cast to PxD6Joint.
    return m_KitJoint != nullptr && m_KitJoint->getConcreteType() == PxJointConcreteType::eD6;
}

// ---- Creation and rebuild

void HingeJoint::CreateKitJoint()
{
    if (IsKitJointBroken())
        ReleaseKitJoint();
    // Must be settled before RecreateKitJoint, which picks the joint kind by it.
    m_SpringInEffect = m_UseSpring && !m_UseMotor;
    if (GetPhysicsSDK() == nullptr)
        return;
    // The poses are read now because RecreateKitJoint releases the old joint.
    const PxTransform pose0 = m_KitJoint != nullptr ? m_KitJoint->getLocalPose(PxJointActorIndex::eACTOR0) : PxTransform();
    const PxTransform pose1 = m_KitJoint != nullptr ? m_KitJoint->getLocalPose(PxJointActorIndex::eACTOR1) : PxTransform();
    RecreateKitJoint();
    if (m_KitJoint == nullptr)
        return;
    ApplySettings(pose0, pose1);
    SetupKitJoint(false);
    PxRigidActor* actors[2] = {nullptr, nullptr};
    m_KitJoint->getActors(actors[0], actors[1]);
    // The reference for GetAngle: the pose at this moment counts as 0 degrees. RebuildInPlace
    // leaves it alone, so a change of joint kind does not shift the angle.
    m_InitialRelativeRotation = ActorRotation(actors[1]) * Conjugate(ActorRotation(actors[0]));
}

// Swaps the kit joint for a new one of the kind m_SpringInEffect asks for. The old one is released
// first, so m_KitJoint is null after a failure and callers have to test it.
void HingeJoint::RecreateKitJoint()
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    PxRigidActor* before[2] = {nullptr, nullptr};
    if (m_KitJoint != nullptr)
    {
        m_KitJoint->getActors(before[0], before[1]);
        m_KitJoint->release();
        m_KitJoint = nullptr;
    }
    PxRigidActor* own = OwnActorForCreation();
    if (own == nullptr)
        return;
    PxRigidActor* connected = ConnectedActorForCreation();
    if (m_SpringInEffect)
    {
        PxD6Joint* d6 = PxD6JointCreate(*physics, own, PxTransform(), connected, PxTransform());
        if (d6 != nullptr)
        {
            // Every axis but the twist starts locked.
            d6->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
            m_KitJoint = d6;
        }
    }
    else
        m_KitJoint = PxRevoluteJointCreate(*physics, own, PxTransform(), connected, PxTransform());
    if (m_KitJoint == nullptr)
        return;
    PxRigidActor* after[2] = {nullptr, nullptr};
    m_KitJoint->getActors(after[0], after[1]);
    // Carried-over local poses fit only the same two actors; a different pair marks the frames
    // dirty. A first creation does too, as it has no earlier actors.
    if (after[0] != before[0] || after[1] != before[1])
        m_FramesDirty = true;
    WakeActors(*m_KitJoint);
}

void HingeJoint::ApplySettings(const PxTransform& pose0, const PxTransform& pose1)
{
    if (m_KitJoint == nullptr)
        return;
    ApplyUseLimits();
    if (m_UseLimits)
        ApplyLimits();
    if (m_SpringInEffect)
        ApplySpring();
    if (m_UseMotor && !IsKitJointD6())
    {
        static_cast<PxRevoluteJoint*>(m_KitJoint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeActors(*m_KitJoint);
    }
    // Sent even with the motor off, so that SetUseMotor later has only the drive flag to flip.
    if (!IsKitJointD6())
        ApplyMotor();
    m_KitJoint->setLocalPose(PxJointActorIndex::eACTOR0, pose0);
    m_KitJoint->setLocalPose(PxJointActorIndex::eACTOR1, pose1);
    WakeActors(*m_KitJoint);
}

// Needs an existing kit joint, as it reads the poses without a test; both callers check
// HasLiveKitJoint first.
void HingeJoint::RebuildInPlace()
{
    const PxTransform pose0 = m_KitJoint->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform pose1 = m_KitJoint->getLocalPose(PxJointActorIndex::eACTOR1);
    RecreateKitJoint();
    if (m_KitJoint == nullptr)
        return;
    ApplySettings(pose0, pose1);
    SetupKitJoint(false);
}

// ---- Settings to the kit

namespace
{
// The kit's twist ends: the engine's angle turns the other way.
void KitLimitEnds(const JointLimits& limits, float& lower, float& upper)
{
    // Negating also swaps the ends: limits of -30 and 90 become -90 and 30 degrees, so lower stays
    // at or below upper.
    lower = Joint::DegreesToRadians(std::clamp(-limits.max, -kHingeLimitEnd, kHingeLimitEnd));
    upper = Joint::DegreesToRadians(std::clamp(-limits.min, -kHingeLimitEnd, kHingeLimitEnd));
}
} // namespace

void HingeJoint::ApplyLimits()
{
    if (m_KitJoint == nullptr)
        return;
    float lower, upper;
    KitLimitEnds(m_Limits, lower, upper);
    PxJointAngularLimitPair pair(lower, upper);
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    // Zero stiffness and damping make the limit hard, which is what lets the restitution act.
    pair.stiffness = 0.0f;
    pair.damping = 0.0f;
    pair.contactDistance = LimitContactDistance(m_Limits.contactDistance, m_Limits.bounciness, true, upper - lower);
    if (IsKitJointD6())
    {
        PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_KitJoint);
        // Equal ends leave no range to move in, so the twist is locked. This can also follow from
        // the clamp: 200 and 250 both end at -177.
        d6.setMotion(PxD6Axis::eTWIST, lower != upper ? PxD6Motion::eLIMITED : PxD6Motion::eLOCKED);
        d6.setTwistLimit(pair);
    }
    else
        static_cast<PxRevoluteJoint*>(m_KitJoint)->setLimit(pair);
    WakeActors(*m_KitJoint);
}

void HingeJoint::ApplyUseLimits()
{
    if (m_KitJoint == nullptr)
        return;
    if (IsKitJointD6())
    {
        float lower, upper;
        KitLimitEnds(m_Limits, lower, upper);
        const PxD6Motion::Enum motion =
            !m_UseLimits ? PxD6Motion::eFREE : (lower != upper ? PxD6Motion::eLIMITED : PxD6Motion::eLOCKED);
        static_cast<PxD6Joint*>(m_KitJoint)->setMotion(PxD6Axis::eTWIST, motion);
    }
    else
        static_cast<PxRevoluteJoint*>(m_KitJoint)->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeActors(*m_KitJoint);
}

void HingeJoint::ApplyMotor()
{
    if (m_KitJoint == nullptr || IsKitJointD6())
        return;
    PxRevoluteJoint& revolute = *static_cast<PxRevoluteJoint*>(m_KitJoint);
    // Negated like the limits, so that a positive speed raises the angle GetAngle reports.
    revolute.setDriveVelocity(-DegreesToRadians(m_Motor.targetVelocity));
    revolute.setDriveForceLimit(m_Motor.force);
    revolute.setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeActors(*m_KitJoint);
}

void HingeJoint::ApplySpring()
{
    if (!IsKitJointD6())
        return;
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(m_KitJoint);
    if (m_SpringInEffect)
    {
        d6.setDrive(PxD6Drive::eTWIST, PxD6JointDrive(m_Spring.spring, m_Spring.damper, kJointKitNoLimit));
        // Half the angle, as a quaternion about the twist axis X takes it: a target of 90 degrees
        // gives h = -45 degrees and about (-0.707, 0, 0, 0.707).
        const float h = -DegreesToRadians(m_Spring.targetPosition) / 2.0f;
        d6.setDrivePosition(PxTransform(PxVec3(0.0f, 0.0f, 0.0f), PxQuat(std::sin(h), 0.0f, 0.0f, std::cos(h))));
    }
    else
        d6.setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0.0f, 0.0f, kJointKitNoLimit));
    WakeActors(*m_KitJoint);
}

// ---- Setters

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = ClampedLimits(limits);
    if (!HasLiveKitJoint())
        return;
    // The order matters: on a D6 joint ApplyLimits limits or locks the twist even with limits off,
    // and ApplyUseLimits then sets it free again.
    ApplyLimits();
    ApplyUseLimits();
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (HasLiveKitJoint())
        ApplyUseLimits();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    // With a D6 joint the motor is only stored; ApplySettings sends it once a rebuild brings a
    // revolute joint.
    m_Motor = ClampedMotor(motor);
    if (HasLiveKitJoint() && !IsKitJointD6())
        ApplyMotor();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = ClampedSpring(spring);
    if (HasLiveKitJoint() && IsKitJointD6())
        ApplySpring();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    m_SpringInEffect = m_UseSpring && !use;
    if (!HasLiveKitJoint())
        return;
    const bool d6 = IsKitJointD6();
    // No rebuild if neither drive is wanted, as either kind can hang idle, or if the kind already
    // fits. Turning the motor on with a D6 joint, or off with the spring waiting on a revolute
    // joint, goes on to the rebuild.
    if ((!use && !m_SpringInEffect) || m_SpringInEffect == d6)
    {
        if (!d6)
        {
            static_cast<PxRevoluteJoint*>(m_KitJoint)->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, use);
            WakeActors(*m_KitJoint);
        }
        return;
    }
    RebuildInPlace();
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    m_SpringInEffect = use && !m_UseMotor;
    if (!HasLiveKitJoint())
        return;
    // With spring and motor both off the two flags are equal and the joint stays; a D6 joint then
    // has its drive zeroed by ApplySpring. A rebuild happens only when the wanted drive needs the
    // other kind.
    if (m_SpringInEffect != m_UseMotor && m_SpringInEffect != IsKitJointD6())
        RebuildInPlace();
    else if (IsKitJointD6())
        ApplySpring();
}

// ---- Queries

float HingeJoint::GetAngle() const
{
    if (m_KitJoint == nullptr)
        return 0.0f;
    PxRigidActor* actors[2] = {nullptr, nullptr};
    m_KitJoint->getActors(actors[0], actors[1]);
    const Quaternionf q0 = ActorRotation(actors[0]);
    // The turn of the first actor against the second since creation; with both as they were then,
    // the product is the identity.
    const Quaternionf r = q0 * Conjugate(ActorRotation(actors[1])) * m_InitialRelativeRotation;
    const Vector3f vector(r.x, r.y, r.z);
    const float squared = SqrMagnitude(vector);
    float angle = 0.0f;
    Vector3f axis(1.0f, 0.0f, 0.0f);
    // Below this length the axis cannot be normalized reliably, so the angle stays 0 about a
    // placeholder axis.
    if (squared >= 1e-16f)
    {
        const float length = std::sqrt(squared);
        axis = vector / length;
        angle = std::fabs(r.w) < 1e-8f ? kHingePi : 2.0f * std::atan2(length, r.w);
    }
    float degrees = angle * 0.5f / kHingePi * 360.0f;
    // The quaternion gives an angle from 0 to 360 about its own axis. If that axis points against
    // the hinge, 30 becomes 330 and then, below, -30. An angle of 0 may become 360 here and
    // returns to 0 the same way.
    if (Dot(axis, RotateByQuaternion(q0, m_Axis)) < 0.0f)
        degrees = 360.0f - degrees;
    if (degrees > 180.0f)
        degrees -= 360.0f;
    return degrees;
}

float HingeJoint::GetVelocity() const
{
    if (m_KitJoint == nullptr)
        return 0.0f;
    PxRigidActor* actors[2] = {nullptr, nullptr};
    m_KitJoint->getActors(actors[0], actors[1]);
    const Vector3f axis = RotateByQuaternion(ActorRotation(actors[0]), m_Axis);
    // First actor minus second, the same sense as GetAngle, turned from radians into degrees: 1
    // radian per second gives about 57.3.
    return Dot(ActorAngularVelocity(actors[0]) - ActorAngularVelocity(actors[1]), axis) * 0.5f / kHingePi * 360.0f;
}
