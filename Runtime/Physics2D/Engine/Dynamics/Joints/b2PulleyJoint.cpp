/*
 * Solves the pulley as one scalar constraint, C = constant - lengthA - ratio x lengthB.
 * InitVelocityConstraints runs first in a step: it caches the bodies, arms, rope directions and
 * effective mass that the velocity solve reuses, and applies the carried-over impulse.
 * SolvePositionConstraints works out the geometry again from the current positions and moves the
 * bodies directly, without touching the accumulated impulse. RopeGeometry and ApplyRopeImpulse
 * serve both paths, so the sign convention lives in one place.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PulleyJoint.h"

namespace
{
// A rope direction: normalised above ten linear slops, none below.
b2Vec2 RopeDirection(const b2Vec2& rope, float length)
{
    // The threshold also keeps the division away from a zero length.
    if (length > 10.0f * b2_linearSlop)
        return (1.0f / length) * rope;
    return b2Vec2(0.0f, 0.0f);
}

// The rope's impulse on both bodies: -impulse along A's direction, -ratio x impulse along B's, at
// the arms; the same for velocities (v, w) and for positions (c, a).
void ApplyRopeImpulse(const b2JointBodies& bodies, const b2Vec2& rA, const b2Vec2& rB, const b2Vec2& uA,
                      const b2Vec2& uB, float ratio, float impulse, b2Vec2& linearA, float& angularA,
                      b2Vec2& linearB, float& angularB)
{
    // Directions point from the ground anchor to the body, so the minus sign makes a positive
    // impulse pull the body towards its anchor.
    const b2Vec2 PA = -impulse * uA;
    const b2Vec2 PB = (-ratio * impulse) * uB;
    linearA += bodies.mA * PA;
    angularA += bodies.iA * b2Cross(rA, PA);
    linearB += bodies.mB * PB;
    angularB += bodies.iB * b2Cross(rB, PB);
}
} // namespace

b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def) : b2Joint(def)
{
    m_groundAnchorA = def->groundAnchorA;
    m_groundAnchorB = def->groundAnchorB;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_lengthA = def->lengthA;
    m_lengthB = def->lengthB;
    m_ratio = def->ratio;
    // Fixed here for the joint's lifetime. The solver uses this sum, while the two stored lengths
    // serve only the getters and Dump.
    m_constant = def->lengthA + m_ratio * def->lengthB;
    m_impulse = 0.0f;
}

void b2PulleyJoint::RopeGeometry(const b2Vec2& cA, const b2Vec2& cB, const b2Vec2& rA, const b2Vec2& rB,
                                 b2Vec2& uA, b2Vec2& uB, float& lengthA, float& lengthB, float& mass) const
{
    const b2Vec2 ropeA = cA + rA - m_groundAnchorA;
    const b2Vec2 ropeB = cB + rB - m_groundAnchorB;
    lengthA = ropeA.Length();
    lengthB = ropeB.Length();
    uA = RopeDirection(ropeA, lengthA);
    uB = RopeDirection(ropeB, lengthB);

    const float ruA = b2Cross(rA, uA);
    const float ruB = b2Cross(rB, uB);
    // Inverse effective mass along the ropes, with B's part scaled by the ratio squared because
    // the ratio enters both its speed and its impulse. With inverse masses of 1, ratio 2 and no
    // lever arm, n = 1 + 4 = 5 and mass = 0.2.
    const float n = (m_bodies.mA + m_bodies.iA * ruA * ruA) +
                    m_ratio * m_ratio * (m_bodies.mB + m_bodies.iB * ruB * ruB);
    // If neither body can move, n is 0; a mass of 0 then yields no impulse instead of a division
    // by zero.
    mass = n > 0.0f ? 1.0f / n : 0.0f;
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Must come first: the indices, centres and inverse masses used below are all read from this
    // cache.
    m_bodies.Cache(*m_bodyA, *m_bodyB);
    const b2Vec2 cA = data.positions[m_bodies.indexA].c;
    const b2Vec2 cB = data.positions[m_bodies.indexB].c;
    const b2Rot qA(data.positions[m_bodies.indexA].a), qB(data.positions[m_bodies.indexB].a);
    m_rA = b2Mul(qA, m_localAnchorA - m_bodies.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_bodies.localCenterB);

    float lengthA = 0.0f, lengthB = 0.0f;
    RopeGeometry(cA, cB, m_rA, m_rB, m_uA, m_uB, lengthA, lengthB, m_mass);

    b2JointVelocities velocities(data, m_bodies);
    if (data.step.warmStarting)
    {
        // An impulse is force times time, so last step's value is scaled by the change in step
        // length before it is reused.
        m_impulse *= data.step.dtRatio;
        ApplyRopeImpulse(m_bodies, m_rA, m_rB, m_uA, m_uB, m_ratio, m_impulse, velocities.vA, velocities.wA,
                         velocities.vB, velocities.wB);
    }
    else
    {
        m_impulse = 0.0f;
    }
    velocities.Store(data, m_bodies);
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2JointVelocities velocities(data, m_bodies);
    const b2Vec2 vpA = velocities.vA + b2Cross(velocities.wA, m_rA);
    const b2Vec2 vpB = velocities.vB + b2Cross(velocities.wB, m_rB);

    // The rate of change of C, negative while the ropes lengthen. With unit masses, no arms, ratio
    // 1 and both bodies falling at 1, Cdot is -2 and the mass 0.5, so the impulse is 1 and both
    // bodies stop.
    const float Cdot = -b2Dot(m_uA, vpA) - m_ratio * b2Dot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    // The sum isn't clamped, so the constraint acts in both directions.
    m_impulse += impulse;
    ApplyRopeImpulse(m_bodies, m_rA, m_rB, m_uA, m_uB, m_ratio, impulse, velocities.vA, velocities.wA,
                     velocities.vB, velocities.wB);
    velocities.Store(data, m_bodies);
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2JointPositions positions(data, m_bodies);
    b2Vec2 rA, rB;
    positions.Arms(m_bodies, m_localAnchorA, m_localAnchorB, rA, rB);

    b2Vec2 uA, uB;
    float lengthA = 0.0f, lengthB = 0.0f, mass = 0.0f;
    // Computed afresh, because each position pass moves the bodies and the directions cached for
    // the step no longer fit.
    RopeGeometry(positions.cA, positions.cB, rA, rB, uA, uB, lengthA, lengthB, mass);

    // Negative when the ropes are too long: constant 7 with lengths 3.1 and 4 gives -0.1, hence a
    // positive impulse that pulls the bodies in.
    const float C = m_constant - lengthA - m_ratio * lengthB;
    const float impulse = -mass * C;
    ApplyRopeImpulse(m_bodies, rA, rB, uA, uB, m_ratio, impulse, positions.cA, positions.aA, positions.cB,
                     positions.aB);
    positions.Store(data, m_bodies);

    // Judges the error found before this pass's correction, so a pass that has just repaired a
    // large error still returns false.
    return b2Abs(C) < b2_linearSlop;
}

b2Vec2 b2PulleyJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2PulleyJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2PulleyJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_uB;
}

float b2PulleyJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2PulleyJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    m_groundAnchorA -= newOrigin;
    m_groundAnchorB -= newOrigin;
}

void b2PulleyJoint::Dump()
{
    DumpHead("  b2PulleyJointDef jd;\n");
    DumpVector("groundAnchorA", m_groundAnchorA);
    DumpVector("groundAnchorB", m_groundAnchorB);
    DumpVector("localAnchorA", m_localAnchorA);
    DumpVector("localAnchorB", m_localAnchorB);
    DumpFloat("lengthA", m_lengthA);
    DumpFloat("lengthB", m_lengthB);
    DumpFloat("ratio", m_ratio);
    DumpTail();
}
