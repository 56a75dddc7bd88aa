/*
 * Keeps the weld's damping and frequency as component fields and copies them into the engine
 * joint, either when CreateJoint builds it or through the setters while it lives. The setters and
 * CheckConsistency apply the same limits, so loaded values and values from callers end up in one
 * range. The rest angle passes through m_ReferenceAngle, which is told before a destroy and asked
 * at the next creation.
 */
#include "Runtime/Physics2D/FixedJoint2D.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
constexpr int kFixedJoint2DVersion = 4;
} // namespace

TypeRecord FixedJoint2D::s_TypeRecord{};

void FixedJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_DampingRatio = Joint2DClamp(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = Joint2DClamp(m_Frequency, 0.0f, kJoint2DMaxValue);
}

template <typename TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kFixedJoint2DVersion);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(FixedJoint2D, "FixedJoint2D")

b2WeldJoint* FixedJoint2D::GetWeldJoint() const
{
    return static_cast<b2WeldJoint*>(m_Joint);
}

void FixedJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2WeldJointDef def;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    def.referenceAngle = m_ReferenceAngle.ForCreation(*this);
    FinishCreateAnchoredJoint(def);
}

void FixedJoint2D::DestroyJoint(bool forgetReferenceAngle)
{
    // Must run before the base call, while the engine joint still exists to give its angle in
    // radians; without a joint, false and 0 are passed.
    m_ReferenceAngle.BeforeDestroy(forgetReferenceAngle, m_Joint != nullptr,
                                   m_Joint != nullptr ? GetWeldJoint()->GetReferenceAngle() : 0.0f);
    AnchoredJoint2D::DestroyJoint(forgetReferenceAngle);
}

void FixedJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    // Animation writes the fields directly, so this mode bit sends them on to the live joint,
    // through the setters, which clamp them and do not rebuild it.
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) == 0)
        return;
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = Joint2DClamp(ratio, 0.0f, 1.0f);
    if (b2WeldJoint* joint = GetWeldJoint())
        joint->SetDampingRatio(m_DampingRatio);
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = Joint2DClamp(frequency, 0.0f, kJoint2DMaxValue);
    if (b2WeldJoint* joint = GetWeldJoint())
        joint->SetFrequency(m_Frequency);
}

float FixedJoint2D::GetReferenceAngle() const
{
    const b2WeldJoint* joint = GetWeldJoint();
    return joint != nullptr ? joint->GetReferenceAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}
