/*
 * Wraps a shared capped solver: the constructor copies the anchors and caps,
 * InitVelocityConstraints prepares a step, and SolveVelocityConstraints runs the solver with zero
 * targets. The reaction getters scale the impulses the solver still holds, so they describe its
 * last solve.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2FrictionJoint.h"

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_solver.bodies.Cache(*m_bodyA, *m_bodyB);
    const b2Rot qA(data.positions[m_solver.bodies.indexA].a), qB(data.positions[m_solver.bodies.indexB].a);
    // The arms start at the centre of mass, not the body origin: a local anchor (1, 0) with its
    // centre at (0.25, 0) gives (0.75, 0) before rotation.
    m_solver.rA = b2Mul(qA, m_localAnchorA - m_solver.bodies.localCenterA);
    m_solver.rB = b2Mul(qB, m_localAnchorB - m_solver.bodies.localCenterB);
    m_solver.InitMassesAndWarmStart(data);
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    m_solver.Solve(data, m_maxForce, m_maxTorque, 0.0f, b2Vec2(0.0f, 0.0f));
}

b2Vec2 b2FrictionJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2FrictionJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2FrictionJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_solver.linearImpulse;
}

float b2FrictionJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_solver.angularImpulse;
}

void b2FrictionJoint::Dump()
{
    DumpHead("  b2FrictionJointDef jd;\n");
    DumpVector("localAnchorA", m_localAnchorA);
    DumpVector("localAnchorB", m_localAnchorB);
    DumpFloat("maxForce", m_maxForce);
    DumpFloat("maxTorque", m_maxTorque);
    DumpTail();
}
