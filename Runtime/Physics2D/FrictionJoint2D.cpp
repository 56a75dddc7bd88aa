/*
 * Holds the force and torque caps of a friction joint as component fields and mirrors them in the
 * engine joint. CreateJoint copies the fields into a new definition, while the setters write the
 * field first and then the live joint, if there is one. AwakeFromLoad sends animated values
 * through the same setters, so they are clamped on the same path.
 */
#include "Runtime/Physics2D/FrictionJoint2D.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2FrictionJoint.h"

namespace
{
constexpr int kFrictionJoint2DVersion = 4;
} // namespace

TypeRecord FrictionJoint2D::s_TypeRecord{};

void FrictionJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    // These clamps touch the fields only, not a live engine joint: -5 becomes 0 and 2000000
    // becomes 1000000.
    m_MaxForce = Joint2DClamp(m_MaxForce, 0.0f, kJoint2DMaxValue);
    m_MaxTorque = Joint2DClamp(m_MaxTorque, 0.0f, kJoint2DMaxValue);
}

template <typename TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kFrictionJoint2DVersion);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(FrictionJoint2D, "FrictionJoint2D")

b2FrictionJoint* FrictionJoint2D::GetFrictionJoint() const
{
    return static_cast<b2FrictionJoint*>(m_Joint);
}

void FrictionJoint2D::CreateJoint()
{
    // When creation is refused nothing is built, and the fields keep their values for a later
    // call.
    if (!CanCreateJoint())
        return;
    b2FrictionJointDef def;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    FinishCreateAnchoredJoint(def);
}

void FrictionJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) == 0)
        return;
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    m_MaxForce = Joint2DClamp(force, 0.0f, kJoint2DMaxValue);
    if (b2FrictionJoint* joint = GetFrictionJoint())
        joint->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = Joint2DClamp(torque, 0.0f, kJoint2DMaxValue);
    if (b2FrictionJoint* joint = GetFrictionJoint())
        joint->SetMaxTorque(m_MaxTorque);
}
