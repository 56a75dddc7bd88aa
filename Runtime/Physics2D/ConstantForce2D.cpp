/*
 * Keeps a behaviour in the fixed-update list and, at each fixed update, pushes a stored world
 * force, a body-frame force and a torque into the Rigidbody2D beside it. Transfer brings the
 * values in unchecked, CheckConsistency then zeroes what is not finite, and FixedUpdate applies
 * them as they stand. Without an owner or a rigidbody the update returns early and leaves the
 * stored values alone.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cmath>

TypeRecord PhysicsUpdateBehaviour2D::s_TypeRecord{};
TypeRecord ConstantForce2D::s_TypeRecord{};

namespace
{
// The torque is stored in degrees.
constexpr float kConstantTorqueToRadians = 0.01745329238474369f;

// One bad component fails the whole vector, so CheckConsistency turns (inf, 1) into (0, 0) instead
// of keeping the 1.
bool IsFiniteVector2(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}
} // namespace

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

void PhysicsUpdateBehaviour2D::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    BehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce2D::Reset()
{
    PhysicsUpdateBehaviour2D::Reset();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    PhysicsUpdateBehaviour2D::CheckConsistency();
    if (!IsFiniteVector2(m_Force))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector2(m_RelativeForce))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

// The writer and the readers run this same sequence, base fields first, so the order of the calls
// is the stored layout.
template <typename TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    PhysicsUpdateBehaviour2D::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ConstantForce2D, "ConstantForce2D")

void ConstantForce2D::FixedUpdate()
{
    GameObject* owner = GetGameObjectPtr();
    if (owner == nullptr)
        return;
    auto* body = static_cast<Rigidbody2D*>(owner->QueryComponentByType(Rigidbody2D::s_TypeRecord));
    if (body == nullptr)
        return;
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    // A stored 90 reaches the body as about 1.5708.
    body->AddTorque(m_Torque * kConstantTorqueToRadians, 0);
    // Each push counts as activity even when all three are zero: the body never falls asleep
    // under an enabled constant force (the forces' own wake leaves an awake body's timer).
    if (b2Body* engineBody = body->GetBody();
        engineBody != nullptr && body->GetBodyType() == Rigidbody2D::kDynamic && engineBody->IsAwake())
        engineBody->ResetSleepTime();
}
