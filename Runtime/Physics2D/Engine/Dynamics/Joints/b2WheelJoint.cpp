/*
 * Keeps body B's anchor on a line fixed in body A, with an optional spring along that line and an
 * optional motor on the relative rotation. InitVelocityConstraints turns the axes into world
 * space, stores the levers and masses and warm-starts; SolveVelocityConstraints reuses them on
 * each iteration, taking spring, motor and line in that order. SolvePositionConstraints corrects
 * only the distance from the line, so travel along the axis and rotation stay free. The motor
 * setters wake the bodies before storing their value.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2WheelJoint.h"

// Anchor and axis are given in world space and converted with the bodies' current transforms, so
// the bodies must already be in place.
void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bA->GetTransform(), anchor);
    localAnchorB = b2MulT(bB->GetTransform(), anchor);
    // Only the rotation is undone, as a direction has no position. With body A turned by 90
    // degrees, the world axis (0, 1) becomes the local axis (1, 0). The length is not normalised.
    localAxisA = b2MulT(bA->GetTransform().q, axis);
}

namespace
{
// A linear impulse P with angular impulses LA and LB on the velocities.
void ApplyLine(b2JointVelocities& v, const b2JointBodies& b, const b2Vec2& P, float LA, float LB)
{
    // Both bodies get the same linear impulse with opposite signs. The angular parts are passed
    // separately because the two levers differ.
    v.vA -= b.mA * P;
    v.wA -= b.iA * LA;
    v.vB += b.mB * P;
    v.wB += b.iB * LB;
}
} // namespace

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    // Creators pass unit axes; it is kept as given.
    m_localXAxisA = def->localAxisA;
    // A quarter turn counterclockwise: the axis (1, 0) gives (0, 1). It has the length of the x
    // axis, so a non-unit axis would scale the line error too.
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableMotor = def->enableMotor;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    // This axis is refreshed only while the spring is on, yet the warm start and GetReactionForce
    // multiply by it in either case, so it needs a defined value from the start.
    m_ax.SetZero();
    m_ay.SetZero();
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_bodies.Cache(*m_bodyA, *m_bodyB);
    const b2JointBodies& b = m_bodies;
    const b2JointPositions positions(data, b);
    b2JointVelocities v(data, b);

    b2Vec2 rA, rB;
    positions.Arms(b, m_localAnchorA, m_localAnchorB, rA, rB);
    const b2Vec2 d = positions.cB + rB - positions.cA - rA;
    const b2Rot qA(positions.aA);

    // Point to line.
    m_ay = b2Mul(qA, m_localYAxisA);
    // Body A's lever reaches from its centre to B's anchor, not to its own, because the line turns
    // with A and the impulse acts where B touches it.
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    // First the inverse mass, then inverted in place. If neither body can move it stays 0 and the
    // line impulse is 0 as well.
    m_mass = b.mA + b.mB + b.iA * m_sAy * m_sAy + b.iB * m_sBy * m_sBy;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    // The spring along the axis.
    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = b2Mul(qA, m_localXAxisA);
        m_sAx = b2Cross(d + rA, m_ax);
        m_sBx = b2Cross(rB, m_ax);
        const float invMass = b.mA + b.mB + b.iA * m_sAx * m_sAx + b.iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            // The spring's rest position is where the anchors coincide along the axis: the error
            // passed in is their separation projected on it.
            const b2SoftTerms soft = b2SoftConstraint(1.0f / invMass, m_frequencyHz, m_dampingRatio, data.step.dt,
                                                      b2Dot(d, m_ax), true);
            m_gamma = soft.gamma;
            m_bias = soft.bias;
            // Gamma is added to the inverse mass before inverting, which softens the response. The
            // solve must use this gamma together with this mass.
            m_springMass = invMass + m_gamma;
            if (m_springMass > 0.0f)
                m_springMass = 1.0f / m_springMass;
        }
    }
    else
    {
        // Dropped so that a spring switched on later does not start with an old impulse.
        m_springImpulse = 0.0f;
    }

    // The rotational motor.
    if (m_enableMotor)
    {
        // The motor acts on relative rotation alone, so only the inverse inertias count. With both
        // at 0 the mass stays 0 and the motor does nothing.
        m_motorMass = b.iA + b.iB;
        if (m_motorMass > 0.0f)
            m_motorMass = 1.0f / m_motorMass;
    }
    else
    {
        m_motorMass = 0.0f;
        m_motorImpulse = 0.0f;
    }

    // Without spring and motor nothing is carried from the last step.
    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        // Impulses scale with the step length, so a step half as long starts from half of each.
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        // The motor adds the same amount to both sides because it is a pure torque without a
        // lever.
        const float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        const float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        ApplyLine(v, b, P, LA, LB);
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }
    v.Store(data, b);
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& b = m_bodies;
    b2JointVelocities v(data, b);

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot = b2Dot(m_ax, v.vB - v.vA) + m_sBx * v.wB - m_sAx * v.wA;
        // The bias pulls towards the rest position, and the gamma term lets the spring give way as
        // its accumulated impulse grows.
        const float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;
        ApplyLine(v, b, impulse * m_ax, impulse * m_sAx, impulse * m_sBx);
    }

    if (m_enableMotor)
    {
        const float Cdot = v.wB - v.wA - m_motorSpeed;
        const float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The sum is clamped, not the increment, so the torque limit holds over all iterations.
        // With dt = 1/60 and a torque of 30 the bound is 0.5: from 0.4, a wanted 0.3 ends at 0.5
        // and only 0.1 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        const float applied = m_motorImpulse - oldImpulse;
        v.wA -= b.iA * applied;
        v.wB += b.iB * applied;
    }

    {
        // Solved last, so the spring and the motor cannot leave a velocity off the line at the end
        // of an iteration. There is no clamp, as the line holds in both directions.
        const float Cdot = b2Dot(m_ay, v.vB - v.vA) + m_sBy * v.wB - m_sAy * v.wA;
        const float impulse = -m_mass * Cdot;
        m_impulse += impulse;
        ApplyLine(v, b, impulse * m_ay, impulse * m_sAy, impulse * m_sBy);
    }
    v.Store(data, b);
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& b = m_bodies;
    b2JointPositions positions(data, b);
    b2Vec2 rA, rB;
    positions.Arms(b, m_localAnchorA, m_localAnchorB, rA, rB);
    const b2Vec2 d = positions.cB + rB - positions.cA - rA;
    const b2Vec2 ay = b2Mul(b2Rot(positions.aA), m_localYAxisA);
    const float sAy = b2Cross(d + rA, ay);
    const float sBy = b2Cross(rB, ay);
    // Signed distance of B's anchor from the line. The part of d along the axis is left to the
    // spring.
    const float C = b2Dot(d, ay);

    // The mass from the arms of the velocity step, the lever from the fresh ones.
    const float k = b.mA + b.mB + b.iA * m_sAy * m_sAy + b.iB * m_sBy * m_sBy;
    // With nothing movable k is 0 and the pass changes nothing.
    const float impulse = k != 0.0f ? -C / k : 0.0f;
    positions.Apply(b, impulse * ay, impulse * sAy, impulse * sBy);
    positions.Store(data, b);
    // Judges the error found on entry, so a pass that has just corrected a large one still returns
    // false.
    return b2Abs(C) <= b2_linearSlop;
}

b2Vec2 b2WheelJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2WheelJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax);
}

float b2WheelJoint::GetReactionTorque(float inv_dt) const
{
    // Only the motor's torque is reported; the turning effect of the line and spring forces is not
    // included.
    return inv_dt * m_motorImpulse;
}

float b2WheelJoint::GetJointTranslation() const
{
    const b2Vec2 pA = b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
    const b2Vec2 pB = b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
    // Signed travel along A's axis as it points now: 0 when the anchors coincide, negative when
    // B's anchor lies behind A's. An offset across the axis does not count.
    return b2Dot(pB - pA, b2Mul(m_bodyA->GetTransform().q, m_localXAxisA));
}

float b2WheelJoint::GetJointSpeed() const
{
    return m_bodyB->GetAngularVelocity() - m_bodyA->GetAngularVelocity();
}

void b2WheelJoint::EnableMotor(bool flag)
{
    // Wakes even when the flag is unchanged, since a sleeping pair would otherwise not respond to
    // the motor.
    WakeBodies();
    m_enableMotor = flag;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2WheelJoint::Dump()
{
    // Writes the definition fields the constructor reads, so both lists have to change together.
    DumpHead("  b2WheelJointDef jd;\n");
    DumpVector("localAnchorA", m_localAnchorA);
    DumpVector("localAnchorB", m_localAnchorB);
    DumpVector("localAxisA", m_localXAxisA);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpFloat("maxMotorTorque", m_maxMotorTorque);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpTail();
}
