#include "Runtime/Physics2D/WheelJoint2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

namespace
{
constexpr int kWheelJoint2DVersion = 4;

Vector3f LossyScale(const Transform* transform)
{
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}
} // namespace

TypeRecord WheelJoint2D::s_TypeRecord{};

void WheelJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Suspension.m_DampingRatio = Joint2DClamp(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = Joint2DClamp(m_Suspension.m_Frequency, 0.0f, kJoint2DMaxValue);
    m_Suspension.m_Angle = Joint2DClamp(m_Suspension.m_Angle, -kJoint2DMaxValue, kJoint2DMaxValue);
    m_Motor = Joint2DClampMotor(m_Motor);
}

template <typename TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kWheelJoint2DVersion);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor", kMetaFlagAlignBytes);
    transfer.Transfer(m_Motor, "m_Motor");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(WheelJoint2D, "WheelJoint2D")

b2WheelJoint* WheelJoint2D::GetWheelJoint() const
{
    return static_cast<b2WheelJoint*>(m_Joint);
}

void WheelJoint2D::CreateJoint()
{
    const GameObject* object = GetGameObjectPtr();
    if (object == nullptr || !object->IsActive())
        return;
    // A wheel needs its axle: without a live connected body nothing is built, silently.
    Rigidbody2D* connected = GetConnectedRigidbody();
    const GameObject* other = connected != nullptr ? connected->GetGameObjectPtr() : nullptr;
    if (other == nullptr || !other->IsActive())
        return;

    b2WheelJointDef def;
    const Vector3f sA = LossyScale(static_cast<const Transform*>(object->FindTransform()));
    const Vector3f sB = LossyScale(connected->GetTransformPtr());
    def.localAnchorA.Set(m_Anchor.x * sA.x, m_Anchor.y * sA.y);
    def.localAnchorB.Set(m_ConnectedAnchor.x * sB.x, m_ConnectedAnchor.y * sB.y);
    const float a = m_Suspension.m_Angle / 360.0f * (2.0f * b2_pi);
    def.localAxisA.Set(std::cos(a), std::sin(a));
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kPhysics2DDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    FinishCreateJoint(def);
}

void WheelJoint2D::PushMotor()
{
    if (b2WheelJoint* joint = GetWheelJoint())
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kPhysics2DDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void WheelJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) == 0)
        return;
    // The animated motor reaches the live joint, then the animated switch wins; the suspension
    // waits for the next recreation.
    const bool useMotor = m_UseMotor;
    m_UseMotor = true;
    PushMotor();
    m_UseMotor = useMotor;
    if (b2WheelJoint* joint = GetWheelJoint())
        joint->EnableMotor(m_UseMotor);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void WheelJoint2D::SetUseMotor(bool flag)
{
    m_UseMotor = flag;
    if (b2WheelJoint* joint = GetWheelJoint())
        joint->EnableMotor(flag);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    m_UseMotor = true;
    PushMotor();
}

float WheelJoint2D::GetJointTranslation() const
{
    const b2WheelJoint* joint = GetWheelJoint();
    return joint != nullptr ? joint->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    const b2WheelJoint* joint = GetWheelJoint();
    return joint != nullptr ? joint->GetJointSpeed() * kPhysics2DRadiansToDegrees : 0.0f;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    const b2WheelJoint* joint = GetWheelJoint();
    if (joint == nullptr || !(timeStep >= kJoint2DMinTimeStep))
        return 0.0f;
    return joint->GetMotorTorque(1.0f / timeStep);
}
