/*
 * Pushes four stored vectors into the Rigidbody on the same game object, once per fixed step.
 * AddToManager links the component's list node into the fixed-update list and RemoveFromManager
 * unlinks it; in between, the list drives FixedUpdate, which finds the body and hands it the
 * vectors. Nothing is cached between steps, so a changed vector or another body counts from the
 * next step.
 */
#include "Runtime/Physics/ConstantForce.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics/Rigidbody.h"

TypeRecord ConstantForce::s_TypeRecord{};

ConstantForce::ConstantForce(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_FixedUpdateNode(this)
{
}

void ConstantForce::Reset()
{
    Behaviour::Reset();
    m_Force = Vector3f(0.0f, 0.0f, 0.0f);
    m_RelativeForce = Vector3f(0.0f, 0.0f, 0.0f);
    m_Torque = Vector3f(0.0f, 0.0f, 0.0f);
    m_RelativeTorque = Vector3f(0.0f, 0.0f, 0.0f);
}

void ConstantForce::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    BehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
}

template <typename TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ConstantForce, "ConstantForce")

void ConstantForce::FixedUpdate()
{
    GameObject* owner = GetGameObjectPtr();
    Rigidbody* body =
        owner != nullptr ? static_cast<Rigidbody*>(owner->QueryComponentByType(Rigidbody::s_TypeRecord)) : nullptr;
    if (body == nullptr)
    {
        ReportLogMessage("ConstantForce requires a Rigidbody component, but non is present.", 0, "", 0, kLogModeError,
                         GetInstanceID(), 0, 0);
        return;
    }
    // In force mode the mass divides the effect: a force of 10 on a mass of 2 accelerates the body
    // by 5.
    body->AddForce(m_Force, kRigidbodyForce);
    body->AddRelativeForce(m_RelativeForce, kRigidbodyForce);
    body->AddTorque(m_Torque, kRigidbodyForce);
    body->AddRelativeTorque(m_RelativeTorque, kRigidbodyForce);
}
