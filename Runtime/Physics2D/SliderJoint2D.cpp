/*
 * Stores the settings of a sliding joint and builds a b2PrismaticJoint from them, which lets two
 * bodies move against each other along the axis at m_Angle. The setters store a value first and
 * then pass it to the engine joint if there is one, so the fields stay the source for the next
 * build. The angle is the exception, as changing it rebuilds the joint. CreateJoint and
 * DestroyJoint hand the reference angle on through m_ReferenceAngle. The readings come straight
 * from the engine joint and are 0 without one.
 */
#include "Runtime/Physics2D/SliderJoint2D.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>
#include <type_traits>

namespace
{
constexpr int kSliderJoint2DVersion = 4;
// One bound serves the angle in degrees and both translation limits.
constexpr float kMaxSliderValue = 1000000.0f;

// Each limit held to its range, the upper raised to the lower when the lower is the greater.
JointTranslationLimits2D Ordered(const JointTranslationLimits2D& limits)
{
    JointTranslationLimits2D out;
    out.m_LowerTranslation = Joint2DClamp(limits.m_LowerTranslation, -kMaxSliderValue, kMaxSliderValue);
    out.m_UpperTranslation = Joint2DClamp(limits.m_UpperTranslation, -kMaxSliderValue, kMaxSliderValue);
    // Compared after clamping, so raising the upper limit cannot take it out of range. Limits of 5
    // and 2 become 5 and 5, which pins the slider to one spot; they are not swapped.
    if (out.m_LowerTranslation > out.m_UpperTranslation)
        out.m_UpperTranslation = out.m_LowerTranslation;
    return out;
}
} // namespace

TypeRecord SliderJoint2D::s_TypeRecord{};

void SliderJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
    // Set after the base Reset, so this value stands whatever the base chose.
    m_AutoConfigureConnectedAnchor = false;
}

// Applies the same clamps as the setters, for values that reached the fields without them, as
// Transfer's do.
void SliderJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Angle = Joint2DClamp(m_Angle, -kMaxSliderValue, kMaxSliderValue);
    m_Motor = Joint2DClampMotor(m_Motor);
    m_TranslationLimits = Ordered(m_TranslationLimits);
}

template <typename TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kSliderJoint2DVersion);
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle", kMetaFlagAlignBytes);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor", kMetaFlagAlignBytes);
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits", kMetaFlagAlignBytes);
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    // Decided at compile time: only the tolerant reader converts old layouts, and other transfers
    // carry no trace of it.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // The first versions measured the angle from the vertical; then the angle measured
        // itself and the motor speed was stored in degrees.
        if (transfer.IsFileVersionAtMost(1))
            m_Angle -= 90.0f;
        else if (transfer.IsFileVersionAtMost(3))
        {
            // Turned off so that CreateJoint keeps the angle read from the file and does not work
            // out a new one from the anchors.
            m_AutoConfigureAngle = false;
            m_Motor.m_MotorSpeed *= kPhysics2DDegreesToRadians;
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SliderJoint2D, "SliderJoint2D")

b2PrismaticJoint* SliderJoint2D::GetPrismaticJoint() const
{
    // The cast is unchecked and relies on CreateJoint building nothing but prismatic joints. A
    // null m_Joint stays null, which callers test for.
    return static_cast<b2PrismaticJoint*>(m_Joint);
}

// Takes the direction from the own anchor to the connected one, both in world space. Anchors at
// (0, 0) and (1, 1) give 45 degrees, and coinciding anchors give 0. Without both bodies m_Angle
// stays as it was.
void SliderJoint2D::AutoConfigureAngle(const Vector2f& localAnchorA, const Vector2f& localAnchorB)
{
    const b2Body* own = GetOwnEngineBody();
    const b2Body* other = GetConnectedEngineBody();
    if (own == nullptr || other == nullptr)
        return;
    const b2Vec2 a = b2Mul(own->GetTransform(), b2Vec2(localAnchorA.x, localAnchorA.y));
    const b2Vec2 b = b2Mul(other->GetTransform(), b2Vec2(localAnchorB.x, localAnchorB.y));
    m_Angle = Joint2DClamp(std::atan2(b.y - a.y, b.x - a.x) * kPhysics2DRadiansToDegrees, -kMaxSliderValue,
                           kMaxSliderValue);
}

void SliderJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2PrismaticJointDef def;
    def.enableMotor = m_UseMotor;
    // World units per second, as stored.
    def.motorSpeed = m_Motor.m_MotorSpeed;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    def.enableLimit = m_UseLimits;
    // Sorted again because the fields can be filled without passing through Ordered. A raw pair of
    // 5 and 2 gives the range 2 to 5 here.
    def.lowerTranslation = std::fmin(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation = std::fmax(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.referenceAngle = m_ReferenceAngle.ForCreation(*this);
    // Has to come before the automatic angle, which reads the anchors from the definition.
    SetLocalAnchors(def);
    // The result overwrites m_Angle. Once m_AutoConfigured is set this is skipped, and a build
    // uses the angle already stored.
    if (m_AutoConfigureAngle && !m_AutoConfigured)
        AutoConfigureAngle(Vector2f(def.localAnchorA.x, def.localAnchorA.y),
                           Vector2f(def.localAnchorB.x, def.localAnchorB.y));
    // Read only now, so it picks up an angle just worked out. The axis has unit length: 90 degrees
    // gives (0, 1).
    const float a = m_Angle * kPhysics2DDegreesToRadians;
    def.localAxisA.Set(std::cos(a), std::sin(a));
    FinishCreateJoint(def);
}

void SliderJoint2D::DestroyJoint(bool forgetReferenceAngle)
{
    // The reference angle has to be read before the base call, which does away with the engine
    // joint.
    m_ReferenceAngle.BeforeDestroy(forgetReferenceAngle, m_Joint != nullptr,
                                   m_Joint != nullptr ? GetPrismaticJoint()->GetReferenceAngle() : 0.0f);
    AnchoredJoint2D::DestroyJoint(forgetReferenceAngle);
}

void SliderJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    // The mode is tested as a bit mask, so the animated case is also caught when combined with
    // other bits.
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) != 0)
        Joint2DPushAnimatedMotorAndLimits(*this);
}

void SliderJoint2D::SetAngle(float degrees)
{
    // Clamped but not wrapped: 450 stays 450 and yields the same axis as 90. The engine joint has
    // no setter for its axis, hence the rebuild.
    m_Angle = Joint2DClamp(degrees, -kMaxSliderValue, kMaxSliderValue);
    if (m_Joint != nullptr)
        ReCreate(true);
}

void SliderJoint2D::SetUseMotor(bool flag)
{
    m_UseMotor = flag;
    // The flag alone is enough, since the joint already got its speed and force when it was built
    // or from SetMotor.
    if (b2PrismaticJoint* joint = GetPrismaticJoint())
        joint->EnableMotor(flag);
}

void SliderJoint2D::SetUseLimits(bool flag)
{
    m_UseLimits = flag;
    if (b2PrismaticJoint* joint = GetPrismaticJoint())
        joint->EnableLimit(flag);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    // Setting a motor also switches it on. The joint gets the clamped values, not the caller's, so
    // that it agrees with the fields.
    m_Motor = Joint2DClampMotor(motor);
    m_UseMotor = true;
    if (b2PrismaticJoint* joint = GetPrismaticJoint())
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed);
        joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
    }
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    // Ordering comes first because b2PrismaticJoint asserts that the lower limit is not above the
    // upper. Setting limits also switches them on.
    m_TranslationLimits = Ordered(limits);
    m_UseLimits = true;
    if (b2PrismaticJoint* joint = GetPrismaticJoint())
    {
        joint->EnableLimit(true);
        joint->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    }
}

int32_t SliderJoint2D::GetLimitState() const
{
    const b2PrismaticJoint* joint = GetPrismaticJoint();
    // The 0 given without a joint is also the engine's value for an inactive limit.
    return joint != nullptr ? static_cast<int32_t>(joint->GetLimitState()) : 0;
}

float SliderJoint2D::GetReferenceAngle() const
{
    const b2PrismaticJoint* joint = GetPrismaticJoint();
    return joint != nullptr ? joint->GetReferenceAngle() * kPhysics2DRadiansToDegrees : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    const b2PrismaticJoint* joint = GetPrismaticJoint();
    return joint != nullptr ? joint->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    const b2PrismaticJoint* joint = GetPrismaticJoint();
    return joint != nullptr ? joint->GetJointSpeed() : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    const b2PrismaticJoint* joint = GetPrismaticJoint();
    // Written as a negated comparison so that NaN is turned away along with zero, negative and
    // tiny steps, before the division below.
    if (joint == nullptr || !(timeStep >= kJoint2DMinTimeStep))
        return 0.0f;
    // The engine turns its stored impulse into a force with the inverse step: 0.02 seconds is
    // passed as 50.
    return joint->GetMotorForce(1.0f / timeStep);
}
