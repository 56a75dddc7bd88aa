/*
 * Holds body B at an offset pose relative to body A, with all impulse work left to the shared
 * m_solver. InitVelocityConstraints must run first in a step: it caches the bodies, measures both
 * errors and warm starts. SolveVelocityConstraints then turns those stored errors into bias
 * velocities without reading positions again.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MotorJoint.h"

b2MotorJoint::b2MotorJoint(const b2MotorJointDef* def) : b2Joint(def)
{
    m_linearOffset = def->linearOffset;
    m_angularOffset = def->angularOffset;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
    m_correctionFactor = def->correctionFactor;
}

void b2MotorJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_solver.bodies.Cache(*m_bodyA, *m_bodyB);
    const b2Vec2 cA = data.positions[m_solver.bodies.indexA].c;
    const float aA = data.positions[m_solver.bodies.indexA].a;
    const b2Vec2 cB = data.positions[m_solver.bodies.indexB].c;
    const float aB = data.positions[m_solver.bodies.indexB].a;
    const b2Rot qA(aA), qB(aB);
    // Arms from each centre of mass to the body's origin.
    m_solver.rA = b2Mul(qA, -m_solver.bodies.localCenterA);
    m_solver.rB = b2Mul(qB, -m_solver.bodies.localCenterB);
    // cA + rA is A's origin and cB + rB is B's, so this is B's origin minus its wanted place. With
    // A at (0, 0) turned 90 degrees, offset (1, 0) asks for (0, 1); B at (0, 3) gives error (0,
    // 2).
    m_linearError = cB + m_solver.rB - cA - m_solver.rA - b2Mul(qA, m_linearOffset);
    // Not wrapped: a full extra turn of B counts as an error of 2 pi.
    m_angularError = aB - aA - m_angularOffset;
    m_solver.InitMassesAndWarmStart(data);
}

void b2MotorJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    // At inv_dt 60 and factor 0.3 this is 18, so an error of 0.1 asks for speed 1.8, which closes
    // 0.03 of it in one step.
    const float feedback = data.step.inv_dt * m_correctionFactor;
    m_solver.Solve(data, m_maxForce, m_maxTorque, feedback * m_angularError, feedback * m_linearError);
}

b2Vec2 b2MotorJoint::GetAnchorA() const
{
    return m_bodyA->GetPosition();
}

b2Vec2 b2MotorJoint::GetAnchorB() const
{
    return m_bodyB->GetPosition();
}

b2Vec2 b2MotorJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_solver.linearImpulse;
}

float b2MotorJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_solver.angularImpulse;
}

void b2MotorJoint::SetLinearOffset(const b2Vec2& linearOffset)
{
    // Exact comparison, so setting the same offset again lets sleeping bodies sleep on.
    if (linearOffset.x == m_linearOffset.x && linearOffset.y == m_linearOffset.y)
        return;
    WakeBodies();
    m_linearOffset = linearOffset;
}

void b2MotorJoint::SetAngularOffset(float angularOffset)
{
    if (angularOffset == m_angularOffset)
        return;
    WakeBodies();
    m_angularOffset = angularOffset;
}

void b2MotorJoint::Dump()
{
    DumpHead("  b2MotorJointDef jd;\n");
    DumpVector("linearOffset", m_linearOffset);
    DumpFloat("angularOffset", m_angularOffset);
    DumpFloat("maxForce", m_maxForce);
    DumpFloat("maxTorque", m_maxTorque);
    DumpFloat("correctionFactor", m_correctionFactor);
    DumpTail();
}
