/*
 * Drags a point of the own body towards a world target through a mouse engine joint. CreateJoint
 * turns the stored fields into a joint definition, and the setters keep field and live joint in
 * step afterwards. Without a live joint they only store, and the next creation picks the values
 * up. Changing the anchor is the exception, as it rebuilds the joint.
 */
#include "Runtime/Physics2D/TargetJoint2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MouseJoint.h"

#include <cmath>

namespace
{
constexpr int kTargetJoint2DVersion = 4;

bool IsFiniteTarget(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

TypeRecord TargetJoint2D::s_TypeRecord{};

void TargetJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_Target = Vector2f(0.0f, 0.0f);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

// Without a Transform the target stays at the origin that Reset gave it.
void TargetJoint2D::PostReset()
{
    Joint2D::PostReset();
    Vector2f position;
    if (GetTransformPosition(position))
        m_Target = position;
}

void TargetJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // One non-finite coordinate discards the whole vector: (NaN, 1) becomes (0, 0).
    if (!IsFiniteTarget(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    if (!IsFiniteTarget(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    m_MaxForce = Joint2DClamp(m_MaxForce, 0.0f, kJoint2DMaxValue);
    m_DampingRatio = Joint2DClamp(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = Joint2DClamp(m_Frequency, 0.0f, kJoint2DMaxValue);
    // A load can fill both base fields, but this joint always ends at the ground body and keeps
    // collision on, so they are forced back here and again at creation.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
}

template <typename TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.SetVersion(kTargetJoint2DVersion);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget", kMetaFlagAlignBytes);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(TargetJoint2D, "TargetJoint2D")

b2MouseJoint* TargetJoint2D::GetMouseJoint() const
{
    // CreateJoint only hands over a mouse joint definition, which makes the downcast valid. A null
    // joint stays null, and the setters rely on that.
    return static_cast<b2MouseJoint*>(m_Joint);
}

bool TargetJoint2D::GetTransformPosition(Vector2f& position) const
{
    const GameObject* object = GetGameObjectPtr();
    const Transform* transform = object != nullptr ? static_cast<const Transform*>(object->FindTransform()) : nullptr;
    if (transform == nullptr)
        return false;
    const Vector3f world = transform->GetPosition();
    position = Vector2f(world.x, world.y);
    return true;
}

void TargetJoint2D::CreateJoint()
{
    // The connected body is not consulted: the other end is always the ground body.
    const GameObject* object = GetGameObjectPtr();
    if (object == nullptr || !object->IsActive())
        return;
    // Measuring overwrites the stored target. If no Transform is found, m_Target is left as it
    // was.
    if (m_AutoConfigureTarget && !m_AutoConfigured)
        GetTransformPosition(m_Target);
    const Transform* transform = static_cast<const Transform*>(object->FindTransform());
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    b2MouseJointDef def;
    def.target.Set(m_Target.x, m_Target.y);
    // Engine bodies carry no scale, so it is folded into the anchor: (0.5, 0) under a scale of 2
    // becomes (1, 0).
    def.localAnchorB.Set(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    // The definition has neither bodies nor a collision flag yet, so both base fields are settled
    // before FinishCreateJoint takes over.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    FinishCreateJoint(def);
}

void TargetJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Joint2D::AwakeFromLoad(mode);
    // An ordinary load stops here; only the animated flag pushes the new values into a live joint.
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) == 0)
        return;
    // Going through the setters clamps the tuning values and updates the joint in place. The
    // anchor is left out, since a change to it would need a new joint.
    SetTarget(m_Target);
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // The engine's mouse joint has no setter for its local anchor, so a new joint is needed. With
    // automatic target on, this can also measure the target again.
    if (m_Joint != nullptr)
        ReCreate(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    m_Target = target;
    // The engine wakes the body when the target moves; the three tuning setters below leave a
    // sleeping body asleep.
    if (b2MouseJoint* joint = GetMouseJoint())
        joint->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    m_MaxForce = Joint2DClamp(force, 0.0f, kJoint2DMaxValue);
    if (b2MouseJoint* joint = GetMouseJoint())
        joint->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = Joint2DClamp(ratio, 0.0f, 1.0f);
    if (b2MouseJoint* joint = GetMouseJoint())
        joint->SetDampingRatio(m_DampingRatio);
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = Joint2DClamp(frequency, 0.0f, kJoint2DMaxValue);
    if (b2MouseJoint* joint = GetMouseJoint())
        joint->SetFrequency(m_Frequency);
}
