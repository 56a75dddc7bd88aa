/*
 * Keeps a hinge component and its Box2D revolute joint in step. The stored fields hold degrees and
 * are converted at each point where they cross into or out of the engine. CreateJoint copies them
 * into a joint definition for the base class to finish, while the setters store first and then
 * patch the live joint if there is one, so changing motor or limits needs no recreation.
 * DestroyJoint has to save the rest angle before the base drops the engine joint, because
 * CreateJoint reuses it.
 */
#include "Runtime/Physics2D/HingeJoint2D.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <utility>

namespace
{
constexpr int kHingeJoint2DVersion = 4;
constexpr float kMaxAngle = 1000000.0f;

// Clamps each limit on its own and keeps their order, so a reversed pair is stored as given.
JointAngleLimits2D Clamped(const JointAngleLimits2D& limits)
{
    JointAngleLimits2D out;
    out.m_LowerAngle = Joint2DClamp(limits.m_LowerAngle, -kMaxAngle, kMaxAngle);
    out.m_UpperAngle = Joint2DClamp(limits.m_UpperAngle, -kMaxAngle, kMaxAngle);
    return out;
}

// The two limits in radians, the smaller first.
std::pair<float, float> OrderedRadians(const JointAngleLimits2D& limits)
{
    float lower = limits.m_LowerAngle * kPhysics2DDegreesToRadians;
    float upper = limits.m_UpperAngle * kPhysics2DDegreesToRadians;
    // Box2D expects lower <= upper. Limits of 30 and -30 degrees become about 0.524 and -0.524 rad
    // and are swapped to (-0.524, 0.524).
    if (lower > upper)
        std::swap(lower, upper);
    return {lower, upper};
}
} // namespace

TypeRecord HingeJoint2D::s_TypeRecord{};

void HingeJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

// Transfer writes the fields directly and bypasses the clamping in SetMotor and SetLimits, so
// loaded values are brought into range here.
void HingeJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = Joint2DClampMotor(m_Motor);
    m_AngleLimits = Clamped(m_AngleLimits);
}

template <typename TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kHingeJoint2DVersion);
    transfer.Transfer(m_UseMotor, "m_UseMotor", kMetaFlagAlignBytes);
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits", kMetaFlagAlignBytes);
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(HingeJoint2D, "HingeJoint2D")

b2RevoluteJoint* HingeJoint2D::GetRevoluteJoint() const
{
    // The cast holds because CreateJoint builds the joint from a b2RevoluteJointDef. A null
    // m_Joint stays null, which callers use as their test for a live joint.
    return static_cast<b2RevoluteJoint*>(m_Joint);
}

void HingeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2RevoluteJointDef def;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kPhysics2DDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.enableLimit = m_UseLimits;
    // Limits are handed over even while disabled, so SetUseLimits later only has to flip the
    // engine's flag.
    const std::pair<float, float> limits = OrderedRadians(m_AngleLimits);
    def.lowerAngle = limits.first;
    def.upperAngle = limits.second;
    // Uses the saved rest angle if there is one; otherwise the current angle between the two
    // bodies becomes the joint's zero.
    def.referenceAngle = m_ReferenceAngle.ForCreation(*this);
    FinishCreateAnchoredJoint(def);
}

void HingeJoint2D::DestroyJoint(bool forgetReferenceAngle)
{
    // Must run before the base call, which nulls m_Joint and with it the only source of the live
    // angle. Without a joint the 0 passed here is ignored and an earlier saved angle survives.
    m_ReferenceAngle.BeforeDestroy(forgetReferenceAngle, m_Joint != nullptr,
                                   m_Joint != nullptr ? GetRevoluteJoint()->GetReferenceAngle() : 0.0f);
    AnchoredJoint2D::DestroyJoint(forgetReferenceAngle);
}

void HingeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    // The base recreates the joint only for a zero mode or one with kDidLoadFromCode, so values
    // changed by animation are left to this helper.
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) != 0)
        Joint2DPushAnimatedMotorAndLimits(*this);
}

void HingeJoint2D::SetUseMotor(bool flag)
{
    m_UseMotor = flag;
    if (b2RevoluteJoint* joint = GetRevoluteJoint())
        joint->EnableMotor(flag);
}

void HingeJoint2D::SetUseLimits(bool flag)
{
    m_UseLimits = flag;
    if (b2RevoluteJoint* joint = GetRevoluteJoint())
        joint->EnableLimit(flag);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = Joint2DClampMotor(motor);
    m_UseMotor = true;
    if (b2RevoluteJoint* joint = GetRevoluteJoint())
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kPhysics2DDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits = Clamped(limits);
    m_UseLimits = true;
    if (b2RevoluteJoint* joint = GetRevoluteJoint())
    {
        joint->EnableLimit(true);
        const std::pair<float, float> ordered = OrderedRadians(m_AngleLimits);
        joint->SetLimits(ordered.first, ordered.second);
    }
}

// 0 is also the engine's inactive state, so the result alone does not tell a missing joint from an
// inactive limit.
int32_t HingeJoint2D::GetLimitState() const
{
    const b2RevoluteJoint* joint = GetRevoluteJoint();
    return joint != nullptr ? static_cast<int32_t>(joint->GetLimitState()) : 0;
}

// Reads the live joint and not the saved angle, so a disabled hinge returns 0 even while a rest
// angle is kept for its next creation.
float HingeJoint2D::GetReferenceAngle() const
{
    const b2RevoluteJoint* joint = GetRevoluteJoint();
    return joint != nullptr ? joint->GetReferenceAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    const b2RevoluteJoint* joint = GetRevoluteJoint();
    return joint != nullptr ? joint->GetJointAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    const b2RevoluteJoint* joint = GetRevoluteJoint();
    return joint != nullptr ? joint->GetJointSpeed() * kPhysics2DRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    const b2RevoluteJoint* joint = GetRevoluteJoint();
    // The negated comparison also catches NaN, which a plain "less than" test would let through to
    // the division.
    if (joint == nullptr || !(timeStep >= kJoint2DMinTimeStep))
        return 0.0f;
    return joint->GetMotorTorque(1.0f / timeStep);
}
