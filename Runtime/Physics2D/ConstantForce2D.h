#pragma once
// The 2D components that do work once per fixed step, and the one concrete kind: a constant
// force in world space, a constant force in the body's own frame and a constant torque pushed
// into the Rigidbody2D of the same game object at every fixed step, before the 2D world steps.
// The rigidbody is looked up at each step, so one added or removed later is picked up at once.
// Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"

// Abstract: the membership in the fixed-update behaviour list, under key -1, while active and
// enabled. Transfers as a Behaviour.
class PhysicsUpdateBehaviour2D : public Behaviour
{
public:
    PhysicsUpdateBehaviour2D(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AddToManager() override;
    void RemoveFromManager() override;
    static TypeRecord s_TypeRecord;

    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsInList(); }

private:
    BehaviourListNode m_FixedUpdateNode;
};

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
public:
    ConstantForce2D(MemoryLabel label, ObjectCreationMode mode) : PhysicsUpdateBehaviour2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CheckConsistency() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    void FixedUpdate() override;
    static TypeRecord s_TypeRecord;

    // Stored as given: scripts' values are not checked.
    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

private:
    Vector2f m_Force{0.0f, 0.0f};
    Vector2f m_RelativeForce{0.0f, 0.0f};
    // In degrees; applied in radians.
    float m_Torque = 0.0f;
};
