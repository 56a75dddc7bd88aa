#pragma once
// The motor joint drives body B towards a position and angle relative to body A (linearOffset in
// A's frame, angularOffset), feeding correctionFactor of the position error back as velocity each
// step, with a capped force and torque solved as the friction joint solves them. No position
// correction. The offset setters wake both bodies when the value changes; the others are plain
// stores.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2MotorJoint : public b2Joint
{
public:
    // The bodies' origins.
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    void SetLinearOffset(const b2Vec2& linearOffset);
    const b2Vec2& GetLinearOffset() const { return m_linearOffset; }
    void SetAngularOffset(float angularOffset);
    float GetAngularOffset() const { return m_angularOffset; }

    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }
    void SetCorrectionFactor(float factor) { m_correctionFactor = factor; }
    float GetCorrectionFactor() const { return m_correctionFactor; }

    const b2Vec2& GetLinearImpulse() const { return m_solver.linearImpulse; }
    float GetAngularImpulse() const { return m_solver.angularImpulse; }

protected:
    friend class b2Joint;

    explicit b2MotorJoint(const b2MotorJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }

    b2Vec2 m_linearOffset;
    float m_angularOffset;
    float m_maxForce;
    float m_maxTorque;
    float m_correctionFactor;

    // The step's cache and the accumulated impulses.
    b2CappedPairSolver m_solver;
    b2Vec2 m_linearError;
    float m_angularError = 0.0f;
};
