/*
 * Holds one body at a linear and angular offset from another through an engine motor joint. The
 * fields store the settings in degrees and the joint, when it exists, holds the live copy in
 * radians; setters write both, and the offset getters prefer the joint. CreateJoint fills the
 * definition from the fields, measuring the offsets first when automatic configuration applies.
 */
#include "Runtime/Physics2D/RelativeJoint2D.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

namespace
{
constexpr int kRelativeJoint2DVersion = 4;
} // namespace

TypeRecord RelativeJoint2D::s_TypeRecord{};

void RelativeJoint2D::Reset()
{
    Joint2D::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
}

void RelativeJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // Repeats the limits of the setters, since loading writes the fields directly.
    m_MaxForce = Joint2DClamp(m_MaxForce, 0.0f, kJoint2DMaxValue);
    m_MaxTorque = Joint2DClamp(m_MaxTorque, 0.0f, kJoint2DMaxValue);
    m_CorrectionScale = Joint2DClamp(m_CorrectionScale, 0.0f, 1.0f);
    // One bad component resets the whole vector; a half-kept offset would point somewhere
    // unintended.
    if (!std::isfinite(m_LinearOffset.x) || !std::isfinite(m_LinearOffset.y))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

template <typename TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.SetVersion(kRelativeJoint2DVersion);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    // Aligned after the single-byte flag, so that the floats that follow start on a boundary.
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset", kMetaFlagAlignBytes);
    transfer.Transfer(m_LinearOffset, "m_LinearOffset");
    transfer.Transfer(m_AngularOffset, "m_AngularOffset");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(RelativeJoint2D, "RelativeJoint2D")

b2MotorJoint* RelativeJoint2D::GetMotorJoint() const
{
    // Null stays null through the cast, so callers test the result to see whether a joint exists.
    return static_cast<b2MotorJoint*>(m_Joint);
}

void RelativeJoint2D::AutoConfigureOffsets()
{
    const b2Body* own = GetOwnEngineBody();
    const b2Body* other = GetConnectedEngineBody();
    // Without both bodies there is nothing to measure, and the stored offsets stay in force.
    if (own == nullptr || other == nullptr)
        return;
    // The connected body's origin in the own body's frame, and the angle between them.
    const b2Vec2 d = other->GetPosition() - own->GetPosition();
    const b2Rot& q = own->GetTransform().q;
    // Multiplies by the inverse of the own rotation. With the own body at (1, 0) turned 90 degrees
    // and the other at (1, 2) unturned, d is (0, 2), the linear offset becomes (2, 0) and the
    // angular offset -90.
    m_LinearOffset = Vector2f(q.c * d.x + q.s * d.y, q.c * d.y - q.s * d.x);
    m_AngularOffset = (other->GetAngle() - own->GetAngle()) * kPhysics2DRadiansToDegrees;
}

void RelativeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2MotorJointDef def;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    // Measuring overwrites the stored offsets, so it has to happen before they are copied into the
    // definition.
    if (m_AutoConfigureOffset && !m_AutoConfigured)
        AutoConfigureOffsets();
    def.linearOffset.Set(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = m_AngularOffset * kPhysics2DDegreesToRadians;
    FinishCreateJoint(def);
}

void RelativeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Joint2D::AwakeFromLoad(mode);
    // Outside animated loads the joint is left alone here. An animated load has written the fields
    // behind the setters' backs, so they are sent through them again to clamp them and update the
    // live joint.
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) == 0)
        return;
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
    SetCorrectionScale(m_CorrectionScale);
    SetLinearOffset(m_LinearOffset);
    SetAngularOffset(m_AngularOffset);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    m_MaxForce = Joint2DClamp(force, 0.0f, kJoint2DMaxValue);
    if (b2MotorJoint* joint = GetMotorJoint())
        joint->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = Joint2DClamp(torque, 0.0f, kJoint2DMaxValue);
    if (b2MotorJoint* joint = GetMotorJoint())
        joint->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = Joint2DClamp(scale, 0.0f, 1.0f);
    if (b2MotorJoint* joint = GetMotorJoint())
        joint->SetCorrectionFactor(m_CorrectionScale);
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    // The joint is asked first and its radians are not exposed: GetAngularOffset converts them
    // back to degrees.
    if (const b2MotorJoint* joint = GetMotorJoint())
        return Vector2f(joint->GetLinearOffset().x, joint->GetLinearOffset().y);
    return m_LinearOffset;
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    m_LinearOffset = offset;
    if (b2MotorJoint* joint = GetMotorJoint())
        joint->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

float RelativeJoint2D::GetAngularOffset() const
{
    if (const b2MotorJoint* joint = GetMotorJoint())
        return joint->GetAngularOffset() * kPhysics2DRadiansToDegrees;
    return m_AngularOffset;
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = degrees;
    if (b2MotorJoint* joint = GetMotorJoint())
        joint->SetAngularOffset(degrees * kPhysics2DDegreesToRadians);
}

Vector2f RelativeJoint2D::GetTarget() const
{
    const b2MotorJoint* joint = GetMotorJoint();
    if (joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Body* other = GetConnectedEngineBody();
    if (other == nullptr)
        return Vector2f(0.0f, 0.0f);
    // Where the own body sits when the connected one is at its offsets from it.
    const b2Rot turn(other->GetAngle() - joint->GetAngularOffset());
    // Reverses the measurement in AutoConfigureOffsets. With its example, turn is 0 - (-90) = 90
    // degrees, the offset (2, 0) turns into (0, 2), and (1, 2) - (0, 2) gives (1, 0), the own
    // body's position.
    const b2Vec2 target = other->GetPosition() - b2Mul(turn, joint->GetLinearOffset());
    return Vector2f(target.x, target.y);
}
