#pragma once
// The friction joint drives the relative velocity at its anchors and the relative angular
// velocity towards zero with a capped force and torque: top-down friction. The torque cap clamps
// the accumulated angular impulse; the force cap holds the accumulated linear impulse's length,
// so it keeps its direction. No position correction; the setters are plain stores.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2FrictionJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }

    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }

    const b2Vec2& GetLinearImpulse() const { return m_solver.linearImpulse; }
    float GetAngularImpulse() const { return m_solver.angularImpulse; }

protected:
    friend class b2Joint;

    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_maxForce;
    float m_maxTorque;

    // The step's cache and the accumulated impulses.
    b2CappedPairSolver m_solver;
};
