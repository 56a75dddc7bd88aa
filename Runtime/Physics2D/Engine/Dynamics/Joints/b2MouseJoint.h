#pragma once
// The mouse joint pulls an anchor of body B towards a world target with a damped spring whose
// force is capped; body A takes no part in the solve. A frequency at or below 0.0001 Hz counts as
// 0.0001 Hz, and a body without mass gets a stiffness floor, so the spring stays finite. While
// the joint exists body B's angular velocity is damped by 0.98 every step. Moving the target
// wakes body B; the other setters are plain stores.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"

class b2MouseJoint : public b2Joint
{
public:
    // The target.
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // Always 0.
    float GetReactionTorque(float inv_dt) const override;
    // Writes only that mouse joints are not dumped.
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override { m_target -= newOrigin; }

    void SetTarget(const b2Vec2& target);
    const b2Vec2& GetTarget() const { return m_target; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }

    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

    const b2Vec2& GetImpulse() const { return m_impulse; }
    // The step's error feedback and softness.
    float GetBeta() const { return m_beta; }
    float GetGamma() const { return m_gamma; }

protected:
    friend class b2Joint;

    explicit b2MouseJoint(const b2MouseJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }

    b2Vec2 m_localAnchorB;
    b2Vec2 m_target;
    float m_frequencyHz;
    float m_dampingRatio;
    float m_beta = 0.0f;
    b2Vec2 m_impulse;
    float m_maxForce;
    float m_gamma = 0.0f;

    // Cached by InitVelocityConstraints for the step.
    int32 m_indexB = 0;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterB;
    float m_invMassB = 0.0f;
    float m_invIB = 0.0f;
    b2Mat22 m_mass;
    b2Vec2 m_C;
};
