/*
 * Holds two bodies' anchors together and keeps their relative angle, rigidly or through a spring.
 * InitVelocityConstraints caches the arms, the effective mass and the spring terms and applies the
 * last step's impulse; SolveVelocityConstraints then adds to that impulse on each iteration.
 * SolvePositionConstraints takes only the cached body data and works out arms and mass afresh.
 * m_mass has two layouts, so both velocity phases must branch on the same frequency: a full 3x3
 * inverse when rigid, a 2x2 point block plus a separate angular mass in ez.z when soft.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WeldJoint.h"

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    // The impulse is carried from step to step, so it has to start at zero or the first warm start
    // would apply garbage.
    m_impulse.SetZero();
    m_mass.SetZero();
}

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Must come first: the body indices used to read the solver arrays come from this cache.
    m_bodies.Cache(*m_bodyA, *m_bodyB);
    const b2JointBodies& b = m_bodies;
    const float aA = data.positions[b.indexA].a;
    const float aB = data.positions[b.indexB].a;
    b2JointVelocities velocities(data, b);

    const b2Rot qA(aA), qB(aB);
    // Arms run from the centre of mass to the anchor, because the solver's positions are those of
    // the mass centres.
    m_rA = b2Mul(qA, m_localAnchorA - b.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - b.localCenterB);
    const b2Mat33 K = b2PointAngleMass(m_rA, m_rB, b.mA, b.mB, b.iA, b.iB);

    if (m_frequencyHz > 0.0f)
    {
        K.GetInverse22(&m_mass);

        float invM = b.iA + b.iB;
        // With no inertia on either body m is 0, and so are the stiffness, the damping, gamma, the
        // bias and the angular mass. The spring then drops out without a division by zero.
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        const float C = aB - aA - m_referenceAngle;
        const float omega = 2.0f * b2_pi * m_frequencyHz;
        const float d = 2.0f * m * m_dampingRatio * omega;
        const float k = m * omega * omega;
        const float h = data.step.dt;
        // Spring and damper as a soft constraint. For invM = 1, 1 Hz, no damping and h = 1/60, k
        // is about 39.5, h * h * k about 0.011 and gamma about 91.2. The bias becomes C * 60 and
        // the angular mass 1 / 92.2.
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;

        invM += m_gamma;
        m_mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else
    {
        // Without rotational inertia the 3x3 block is singular: the point constraint alone.
        if (K.ez.z == 0.0f)
            K.GetInverse22(&m_mass);
        else
            K.GetSymInverse33(&m_mass);
        // Cleared because the frequency can be changed between steps, and a spring's old terms
        // must not outlive it.
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so last step's value is scaled to the new step length
        // before it is reused.
        m_impulse *= data.step.dtRatio;
        velocities.Apply(b, m_rA, m_rB, b2Vec2(m_impulse.x, m_impulse.y), m_impulse.z);
    }
    else
    {
        // SolveVelocityConstraints adds to this value, so without warm starting it has to begin
        // each step at zero.
        m_impulse.SetZero();
    }
    velocities.Store(data, b);
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2JointVelocities velocities(data, m_bodies);
    if (m_frequencyHz > 0.0f)
    {
        const float Cdot2 = velocities.wB - velocities.wA;
        // The gamma term feeds the accumulated impulse back, which is what lets the angle yield.
        // Without it the iterations would converge on a rigid lock.
        const float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        velocities.Apply(m_bodies, m_rA, m_rB, b2Vec2(0.0f, 0.0f), impulse2);

        // Read after the angular impulse is applied, since that impulse moves the anchors. Solving
        // the point last keeps them together despite the spring.
        const b2Vec2 Cdot1 = velocities.PointVelocity(m_rA, m_rB);
        const b2Vec2 impulse1 = -b2Mul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;
        velocities.Apply(m_bodies, m_rA, m_rB, impulse1, 0.0f);
    }
    else
    {
        const b2Vec2 Cdot1 = velocities.PointVelocity(m_rA, m_rB);
        const float Cdot2 = velocities.wB - velocities.wA;
        // Point and angle are coupled through the arms, so the rigid weld solves all three rows at
        // once.
        const b2Vec3 impulse = -b2Mul(m_mass, b2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        m_impulse += impulse;
        velocities.Apply(m_bodies, m_rA, m_rB, b2Vec2(impulse.x, impulse.y), impulse.z);
    }
    velocities.Store(data, m_bodies);
}

bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& b = m_bodies;
    b2Vec2 cA = data.positions[b.indexA].c;
    float aA = data.positions[b.indexA].a;
    b2Vec2 cB = data.positions[b.indexB].c;
    float aB = data.positions[b.indexB].a;

    // Every pass moves the bodies, so the arms from the velocity phase would be out of date here.
    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - b.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - b.localCenterB);
    const b2Mat33 K = b2PointAngleMass(rA, rB, b.mA, b.mB, b.iA, b.iB);

    const b2Vec2 C1 = cB + rB - cA - rA;
    // Measured before the correction. An anchor 0.2 off returns false even if this pass closes the
    // gap, and a later pass confirms it.
    const float positionError = C1.Length();
    float angularError = 0.0f;

    b2Vec3 impulse;
    if (m_frequencyHz > 0.0f)
    {
        // The soft angle is left to the spring; only the anchors are pulled together.
        const b2Vec2 P = -K.Solve22(C1);
        impulse.Set(P.x, P.y, 0.0f);
    }
    else
    {
        const float C2 = aB - aA - m_referenceAngle;
        angularError = b2Abs(C2);
        if (K.ez.z > 0.0f)
            impulse = -K.Solve33(b2Vec3(C1.x, C1.y, C2));
        else
        {
            const b2Vec2 P = -K.Solve22(C1);
            impulse.Set(P.x, P.y, 0.0f);
        }
    }

    const b2Vec2 P(impulse.x, impulse.y);
    cA -= b.mA * P;
    aA -= b.iA * (b2Cross(rA, P) + impulse.z);
    cB += b.mB * P;
    aB += b.iB * (b2Cross(rB, P) + impulse.z);

    data.positions[b.indexA].c = cA;
    data.positions[b.indexA].a = aA;
    data.positions[b.indexB].c = cB;
    data.positions[b.indexB].a = aB;

    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2WeldJoint::GetAnchorA() const
{
    // Uses the body's transform, not the solver arrays, so corrections still held in those arrays
    // do not show here.
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2WeldJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2WeldJoint::GetReactionForce(float inv_dt) const
{
    // Impulse over time: 0.5 at an inv_dt of 60 is a force of 30.
    return inv_dt * b2Vec2(m_impulse.x, m_impulse.y);
}

float b2WeldJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

void b2WeldJoint::Dump()
{
    // The names written are the definition fields the constructor reads. A new field belongs in
    // both places, or a dumped joint comes back without it.
    DumpHead("  b2WeldJointDef jd;\n");
    DumpVector("localAnchorA", m_localAnchorA);
    DumpVector("localAnchorB", m_localAnchorB);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpTail();
}
