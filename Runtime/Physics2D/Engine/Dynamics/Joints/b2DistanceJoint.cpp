/*
 * Solves two joints that act along the line between an anchor on each body, one holding a length
 * and one capping it. InitVelocityConstraints must run first in a step: it caches the bodies,
 * arms, direction and effective mass that the velocity iterations reuse. Those iterations add to
 * m_impulse, which survives into the next step as its warm start. Position iterations measure arms
 * and direction afresh from the moved bodies but still use the cached mass.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2DistanceJoint.h"

namespace
{
// The effective mass along u of two arms; 0 without mass along it.
float AxialMass(const b2JointBodies& b, const b2Vec2& rA, const b2Vec2& rB, const b2Vec2& u, float* inverse)
{
    // An arm parallel to u gives 0 here, so the body's rotation adds nothing. With a static A and
    // an inverse mass of 0.25 for B, the inverse is then 0.25 and the mass 4.
    const float crA = b2Cross(rA, u);
    const float crB = b2Cross(rB, u);
    *inverse = b.mA + b.iA * crA * crA + b.mB + b.iB * crB * crB;
    // The inverse is handed back as well, so that a spring can add its softness before inverting
    // again. A zero u still leaves mA + mB, so the mass does not drop to 0 with it.
    return *inverse != 0.0f ? 1.0f / *inverse : 0.0f;
}

// An impulse along u applied to the cached velocities, or its warm start.
void ApplyAlong(const b2SolverData& data, const b2JointBodies& bodies, const b2Vec2& rA, const b2Vec2& rB,
                const b2Vec2& u, float impulse)
{
    // Works on a loaded copy; the solver's arrays see the change through Store.
    b2JointVelocities velocities(data, bodies);
    velocities.Apply(bodies, rA, rB, impulse * u, 0.0f);
    velocities.Store(data, bodies);
}

// The fresh arms and the direction of the position step: u normalised when at least b2_epsilon
// long, its length then L, else L counts as 0.
float PositionGeometry(const b2JointPositions& positions, const b2JointBodies& bodies, const b2Vec2& localAnchorA,
                       const b2Vec2& localAnchorB, b2Vec2& rA, b2Vec2& rB, b2Vec2& u)
{
    positions.Arms(bodies, localAnchorA, localAnchorB, rA, rB);
    // Points from A's anchor to B's, so a negative impulse pulls the anchors together and a
    // positive one pushes them apart.
    u = positions.cB + rB - positions.cA - rA;
    return u.Normalize();
}

// Changes the caller's working copy only, so the caller has to store the positions afterwards.
void PushAlong(b2JointPositions& positions, const b2JointBodies& bodies, const b2Vec2& rA, const b2Vec2& rB,
               const b2Vec2& u, float impulse)
{
    const b2Vec2 P = impulse * u;
    positions.Apply(bodies, P, b2Cross(rA, P), b2Cross(rB, P));
}
} // namespace

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_length = def->length;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Comes first because the positions, arms and masses below are all taken from this cache.
    m_bodies.Cache(*m_bodyA, *m_bodyB);
    const b2JointPositions positions(data, m_bodies);
    positions.Arms(m_bodies, m_localAnchorA, m_localAnchorB, m_rA, m_rB);
    m_u = positions.cB + m_rB - positions.cA - m_rA;

    // Kept apart from m_u, which is scaled to a unit vector next, because the spring needs the
    // true length for its error. With a zero m_u every impulse * m_u vanishes, so the joint does
    // not act.
    const float length = m_u.Length();
    if (length > b2_linearSlop)
        m_u *= 1.0f / length;
    else
        m_u.Set(0.0f, 0.0f);

    float inverseMass = 0.0f;
    m_mass = AxialMass(m_bodies, m_rA, m_rB, m_u, &inverseMass);

    if (m_frequencyHz > 0.0f)
    {
        // Takes the rigid mass computed above. Anchors 5 apart on a rest length of 1 give an error
        // of 4.
        const b2SoftTerms soft =
            b2SoftConstraint(m_mass, m_frequencyHz, m_dampingRatio, data.step.dt, length - m_length);
        m_gamma = soft.gamma;
        m_bias = soft.bias;
        // The softness joins the inverse mass, so the mass used by the iterations is 1 / (inverse
        // + gamma).
        inverseMass += m_gamma;
        m_mass = inverseMass != 0.0f ? 1.0f / inverseMass : 0.0f;
    }
    else
    {
        // The frequency can be set to 0 between steps, and the old spring terms must not linger.
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times dt, so it is rescaled when the step length changes: at half
        // the step, 6 becomes 3.
        m_impulse *= data.step.dtRatio;
        ApplyAlong(data, m_bodies, m_rA, m_rB, m_u, m_impulse);
    }
    else
    {
        // The solver accumulates onto this value, so a leftover would count as already applied.
        m_impulse = 0.0f;
    }
}

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2JointVelocities velocities(data, m_bodies);
    const float Cdot = b2Dot(m_u, velocities.PointVelocity(m_rA, m_rB));
    // Solves Cdot + bias + gamma * (total impulse) = 0 for the increment. For a rigid joint this
    // just cancels Cdot: a mass of 1 separating at 3 from a static body gets -3.
    const float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;
    velocities.Apply(m_bodies, m_rA, m_rB, impulse * m_u, 0.0f);
    velocities.Store(data, m_bodies);
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // A spring is left to its velocity step.
    if (m_frequencyHz > 0.0f)
        return true;

    b2JointPositions positions(data, m_bodies);
    b2Vec2 rA, rB, u;
    const float length = PositionGeometry(positions, m_bodies, m_localAnchorA, m_localAnchorB, rA, rB, u);
    // Limits one iteration's move, so a far stretched joint is drawn in over several. Springs
    // returned above, so m_mass contains no gamma here.
    const float C = b2Clamp(length - m_length, -b2_maxLinearCorrection, b2_maxLinearCorrection);
    PushAlong(positions, m_bodies, rA, rB, u, -m_mass * C);
    positions.Store(data, m_bodies);
    // C was measured before this correction, so it takes a further call to report the joint
    // settled.
    return b2Abs(C) < b2_linearSlop;
}

b2Vec2 b2DistanceJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2DistanceJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2DistanceJoint::GetReactionForce(float inv_dt) const
{
    // Impulse over time is force, here the one on body B: -2 at an inv_dt of 60 is a pull of 120
    // towards A.
    return (inv_dt * m_impulse) * m_u;
}

float b2DistanceJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    // The joint applies no angular impulse of its own.
    return 0.0f;
}

void b2DistanceJoint::Dump()
{
    DumpHead("  b2DistanceJointDef jd;\n");
    DumpVector("localAnchorA", m_localAnchorA);
    DumpVector("localAnchorB", m_localAnchorB);
    DumpFloat("length", m_length);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpTail();
}

// ---- Rope

b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxLength = def->maxLength;
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_bodies.Cache(*m_bodyA, *m_bodyB);
    const b2JointPositions positions(data, m_bodies);
    positions.Arms(m_bodies, m_localAnchorA, m_localAnchorB, m_rA, m_rB);
    m_u = positions.cB + m_rB - positions.cA - m_rA;
    // Kept for the velocity iterations, which derive the slack from it.
    m_length = m_u.Length();

    if (m_length <= b2_linearSlop)
    {
        // Coincident anchors: no direction, and nothing carried into the step.
        m_u.Set(0.0f, 0.0f);
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }

    m_u *= 1.0f / m_length;
    float inverseMass = 0.0f;
    m_mass = AxialMass(m_bodies, m_rA, m_rB, m_u, &inverseMass);

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        ApplyAlong(data, m_bodies, m_rA, m_rB, m_u, m_impulse);
    }
    else
    {
        m_impulse = 0.0f;
    }
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2JointVelocities velocities(data, m_bodies);
    // Negative while the rope is slack, by the length still free.
    const float C = m_length - m_maxLength;
    float Cdot = b2Dot(m_u, velocities.PointVelocity(m_rA, m_rB));
    // Slack: only a speed that would take it up within this step is resisted.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;
    // For a maximum of 2, a length of 1.95, a speed of 6 and an inv_dt of 60, Cdot is 6 - 3 = 3.
    // With a mass of 1 the impulse of -3 leaves a speed of 3, which covers exactly the free 0.05.
    float impulse = -m_mass * Cdot;
    const float oldImpulse = m_impulse;
    // Clamps the total, not the increment, so a later iteration can take back an earlier pull: -3
    // followed by +5 ends at 0, and +3 is applied.
    m_impulse = b2Min(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;
    velocities.Apply(m_bodies, m_rA, m_rB, impulse * m_u, 0.0f);
    velocities.Store(data, m_bodies);
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2JointPositions positions(data, m_bodies);
    b2Vec2 rA, rB, u;
    const float length = PositionGeometry(positions, m_bodies, m_localAnchorA, m_localAnchorB, rA, rB, u);
    // The lower bound of 0 leaves a slack rope where it is.
    const float C = b2Clamp(length - m_maxLength, 0.0f, b2_maxLinearCorrection);
    PushAlong(positions, m_bodies, rA, rB, u, -m_mass * C);
    positions.Store(data, m_bodies);
    // Uses the unclamped length, so a slack rope counts as settled at once.
    return length - m_maxLength < b2_linearSlop;
}

b2Vec2 b2RopeJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2RopeJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2RopeJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_u;
}

float b2RopeJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2RopeJoint::Dump()
{
    DumpHead("  b2RopeJointDef jd;\n");
    DumpVector("localAnchorA", m_localAnchorA);
    DumpVector("localAnchorB", m_localAnchorB);
    DumpFloat("maxLength", m_maxLength);
    DumpTail();
}
