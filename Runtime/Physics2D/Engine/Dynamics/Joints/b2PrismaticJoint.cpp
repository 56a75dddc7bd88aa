/*
 * Solves a sliding joint in a velocity and a position phase that share the same geometry and mass
 * builders. InitVelocityConstraints caches the bodies, axis, lever arms and mass, picks the limit
 * state and reapplies the last impulses, so it must run before the other two.
 * SolveVelocityConstraints iterates on that cache, while SolvePositionConstraints rebuilds the
 * geometry from the current positions and reuses only the cached body data. The accumulated
 * impulses outlive the step and feed both warm starting and the reaction getters.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"

namespace
{
// The axis geometry both solver steps build from the island positions.
struct SlideGeometry
{
    // d runs from A's anchor to B's; axis and perp are A's local axes turned into world space.
    b2Vec2 d, axis, perp;
    // Lever arms of a unit impulse along the axis (a) and along perp (s), for body A (1) and body
    // B (2).
    float a1, a2, s1, s2;
};

SlideGeometry Geometry(const b2JointPositions& positions, const b2JointBodies& bodies, const b2Vec2& localAnchorA,
                       const b2Vec2& localAnchorB, const b2Vec2& localXAxis, const b2Vec2& localYAxis)
{
    b2Vec2 rA, rB;
    positions.Arms(bodies, localAnchorA, localAnchorB, rA, rB);
    SlideGeometry g;
    g.d = positions.cB + rB - positions.cA - rA;
    const b2Rot qA(positions.aA);
    g.axis = b2Mul(qA, localXAxis);
    g.perp = b2Mul(qA, localYAxis);
    // d + rA reaches from A's centre to B's anchor, not to A's own. The axis turns with A, so A's
    // arm grows as B slides away: with rA zero and d = (3, 0) along axis (1, 0), a1 is 0 but s1 is
    // 3.
    g.a1 = b2Cross(g.d + rA, g.axis);
    g.a2 = b2Cross(rB, g.axis);
    g.s1 = b2Cross(g.d + rA, g.perp);
    g.s2 = b2Cross(rB, g.perp);
    return g;
}

// The symmetric 3x3 mass of the perpendicular, angular and axial constraints; without rotational
// inertia k22 is taken as 1 so that the block solves stay defined.
b2Mat33 SlideMass(const b2JointBodies& b, const SlideGeometry& g)
{
    const float mA = b.mA, mB = b.mB, iA = b.iA, iB = b.iB;
    const float k11 = mA + mB + iA * g.s1 * g.s1 + iB * g.s2 * g.s2;
    const float k12 = iA * g.s1 + iB * g.s2;
    const float k13 = iA * g.s1 * g.a1 + iB * g.s2 * g.a2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f;
    const float k23 = iA * g.a1 + iB * g.a2;
    const float k33 = mA + mB + iA * g.a1 * g.a1 + iB * g.a2 * g.a2;
    b2Mat33 K;
    K.ex.Set(k11, k12, k13);
    K.ey.Set(k12, k22, k23);
    K.ez.Set(k13, k23, k33);
    return K;
}

// Applies perpendicular (x), angular (y) and axial (f) impulses to the velocities.
void ApplySlide(b2JointVelocities& v, const b2JointBodies& b, const b2Vec2& perp, const b2Vec2& axis, float s1,
                float s2, float a1, float a2, float x, float y, float f)
{
    // A and B get opposite linear impulses. The angular impulse y has no lever arm and enters both
    // torques unchanged.
    const b2Vec2 P = x * perp + f * axis;
    const float LA = x * s1 + y + f * a1;
    const float LB = x * s2 + y + f * a2;
    v.vA -= b.mA * P;
    v.wA -= b.iA * LA;
    v.vB += b.mB * P;
    v.wB += b.iB * LB;
}
} // namespace

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    // The rest of the code takes a unit axis for granted: translation, speed and motor force are
    // read straight from dot products with it.
    m_localXAxisA.Normalize();
    // The axis turned by 90 degrees counter-clockwise: (1, 0) gives (0, 1).
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_referenceAngle = def->referenceAngle;
    m_impulse.SetZero();
    m_lowerTranslation = def->lowerTranslation;
    m_upperTranslation = def->upperTranslation;
    m_maxMotorForce = def->maxMotorForce;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
    m_axis.SetZero();
    m_perp.SetZero();
    m_K.SetZero();
}

void b2PrismaticJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_bodies.Cache(*m_bodyA, *m_bodyB);
    const b2JointBodies& b = m_bodies;
    const b2JointPositions positions(data, b);
    b2JointVelocities velocities(data, b);

    const SlideGeometry g = Geometry(positions, b, m_localAnchorA, m_localAnchorB, m_localXAxisA, m_localYAxisA);
    m_axis = g.axis;
    m_perp = g.perp;
    m_a1 = g.a1;
    m_a2 = g.a2;
    m_s1 = g.s1;
    m_s2 = g.s2;

    // The inverse mass felt along the axis, inverted below. It stays 0 when neither body can move,
    // which makes the motor impulse 0 rather than dividing by zero.
    m_motorMass = b.mA + b.mB + b.iA * m_a1 * m_a1 + b.iB * m_a2 * m_a2;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    m_K = SlideMass(b, g);

    if (m_enableLimit)
    {
        const float translation = b2Dot(m_axis, g.d);
        // Tested first, since a nearly closed range would otherwise flip between the two one-sided
        // states. The impulse is kept here, as a locked axis may push either way.
        if (b2Abs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (translation <= m_lowerTranslation)
        {
            // While the same limit stays active its impulse is kept for warm starting. On entry it
            // is cleared, because an impulse from another state may have the wrong sign for this
            // one.
            if (m_limitState != e_atLowerLimit)
            {
                m_limitState = e_atLowerLimit;
                m_impulse.z = 0.0f;
            }
        }
        else if (translation >= m_upperTranslation)
        {
            if (m_limitState != e_atUpperLimit)
            {
                m_limitState = e_atUpperLimit;
                m_impulse.z = 0.0f;
            }
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        m_limitState = e_inactiveLimit;
        m_impulse.z = 0.0f;
    }

    // Cleared before the warm start below, or a motor just switched off would push for one more
    // step.
    if (!m_enableMotor)
        m_motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // Impulse is force times dt, so a step of half the length starts from half the impulse.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        // The motor and the limit both act along the axis, so their impulses go in as one sum.
        ApplySlide(velocities, b, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, m_impulse.x, m_impulse.y,
                   m_motorImpulse + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }
    velocities.Store(data, b);
}

void b2PrismaticJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& b = m_bodies;
    b2JointVelocities v(data, b);

    // The motor goes first so that the joint constraints, solved after it, have the last word.
    // With equal limits the axis is locked and the motor is skipped.
    if (m_enableMotor && m_limitState != e_equalLimits)
    {
        const float Cdot = b2Dot(m_axis, v.vB - v.vA) + m_a2 * v.wB - m_a1 * v.wA;
        const float impulse = m_motorMass * (m_motorSpeed - Cdot);
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorForce;
        // The running total is clamped and only its change applied. With a maximum of 1, a total
        // of 0.9 and a new impulse of 0.4, the total becomes 1 and 0.1 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        ApplySlide(v, b, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, 0.0f, 0.0f, m_motorImpulse - oldImpulse);
    }

    // Read after the motor has changed the velocities, so that the block solve cancels any
    // sideways or turning motion it caused.
    const b2Vec2 Cdot1(b2Dot(m_perp, v.vB - v.vA) + m_s2 * v.wB - m_s1 * v.wA, v.wB - v.wA);

    if (m_enableLimit && m_limitState != e_inactiveLimit)
    {
        const float Cdot2 = b2Dot(m_axis, v.vB - v.vA) + m_a2 * v.wB - m_a1 * v.wA;
        const b2Vec3 f1 = m_impulse;
        // Solves all three rows together, as if the limit could push and pull.
        const b2Vec3 df0 = m_K.Solve33(-b2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        m_impulse += df0;
        // A lower limit may only push B forward along the axis and an upper one only back. With z
        // at 3 and a solved change of -5, the total -2 is clamped to 0 at a lower limit, so the
        // real change is -3. Equal limits are left unclamped.
        if (m_limitState == e_atLowerLimit)
            m_impulse.z = b2Max(m_impulse.z, 0.0f);
        else if (m_limitState == e_atUpperLimit)
            m_impulse.z = b2Min(m_impulse.z, 0.0f);

        // With the limit impulse held, the other two are solved again from the reduced system.
        const b2Vec2 rhs = -Cdot1 - (m_impulse.z - f1.z) * b2Vec2(m_K.ez.x, m_K.ez.y);
        // Solves for the new totals, not changes, hence the old f1 added back. If nothing was
        // clamped, this gives the same x and y as the 3x3 solve.
        const b2Vec2 reduced = m_K.Solve22(rhs) + b2Vec2(f1.x, f1.y);
        m_impulse.x = reduced.x;
        m_impulse.y = reduced.y;

        const b2Vec3 df = m_impulse - f1;
        ApplySlide(v, b, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, df.x, df.y, df.z);
    }
    else
    {
        const b2Vec2 df = m_K.Solve22(-Cdot1);
        m_impulse.x += df.x;
        m_impulse.y += df.y;
        ApplySlide(v, b, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, df.x, df.y, 0.0f);
    }
    v.Store(data, b);
}

bool b2PrismaticJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& b = m_bodies;
    b2JointPositions positions(data, b);
    // Built afresh because earlier position corrections, by this joint or others, may have moved
    // the bodies since the velocity phase.
    const SlideGeometry g = Geometry(positions, b, m_localAnchorA, m_localAnchorB, m_localXAxisA, m_localYAxisA);

    // Sideways drift of the anchors, and the relative angle's departure from the reference angle.
    const b2Vec2 C1(b2Dot(g.perp, g.d), positions.aB - positions.aA - m_referenceAngle);
    float linearError = b2Abs(C1.x);
    const float angularError = b2Abs(C1.y);

    bool active = false;
    float C2 = 0.0f;
    if (m_enableLimit)
    {
        const float translation = b2Dot(g.axis, g.d);
        const float maxCorrection = b2_maxLinearCorrection;
        if (b2Abs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            C2 = b2Clamp(translation, -maxCorrection, maxCorrection);
            linearError = b2Max(linearError, b2Abs(translation));
            active = true;
        }
        else if (translation <= m_lowerTranslation)
        {
            // Aims to leave an overshoot of one slop, so that the limit stays in contact and does
            // not switch on and off. With a slop of 0.005 and a lower limit of 1, translation 0.9
            // gives -0.095, while 0.997 clamps to 0 and is not corrected.
            C2 = b2Clamp(translation - m_lowerTranslation + b2_linearSlop, -maxCorrection, 0.0f);
            // The full overshoot is reported, without the slop allowance, as the test at the end
            // compares with the slop itself.
            linearError = b2Max(linearError, m_lowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_upperTranslation)
        {
            C2 = b2Clamp(translation - m_upperTranslation - b2_linearSlop, 0.0f, maxCorrection);
            linearError = b2Max(linearError, translation - m_upperTranslation);
            active = true;
        }
    }

    const b2Mat33 K = SlideMass(b, g);
    b2Vec3 impulse;
    if (active)
    {
        impulse = K.Solve33(-b2Vec3(C1.x, C1.y, C2));
    }
    else
    {
        // No limit is touched, so only the perpendicular and angular block is solved and the slide
        // stays free.
        const b2Mat22 K2(b2Vec2(K.ex.x, K.ex.y), b2Vec2(K.ey.x, K.ey.y));
        const b2Vec2 impulse1 = K2.Solve(-C1);
        impulse.Set(impulse1.x, impulse1.y, 0.0f);
    }

    const b2Vec2 P = impulse.x * g.perp + impulse.z * g.axis;
    const float LA = impulse.x * g.s1 + impulse.y + impulse.z * g.a1;
    const float LB = impulse.x * g.s2 + impulse.y + impulse.z * g.a2;
    positions.Apply(b, P, LA, LB);
    positions.Store(data, b);

    // The errors were measured before this correction, so a pass that repairs the joint still
    // returns false and the next one confirms it.
    return linearError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2PrismaticJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2PrismaticJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2PrismaticJoint::GetReactionForce(float inv_dt) const
{
    // Along the axis the motor and limit forces are summed. The directions are those cached in the
    // last InitVelocityConstraints, so they date from the start of that step.
    return inv_dt * (m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis);
}

float b2PrismaticJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.y;
}

float b2PrismaticJoint::GetJointTranslation() const
{
    const b2Vec2 pA = b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
    const b2Vec2 pB = b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
    return b2Dot(pB - pA, b2Mul(m_bodyA->GetTransform().q, m_localXAxisA));
}

float b2PrismaticJoint::GetJointSpeed() const
{
    const b2Body* bA = m_bodyA;
    const b2Body* bB = m_bodyB;
    const b2Vec2 rA = b2Mul(bA->GetTransform().q, m_localAnchorA - bA->GetLocalCenter());
    const b2Vec2 rB = b2Mul(bB->GetTransform().q, m_localAnchorB - bB->GetLocalCenter());
    const b2Vec2 d = (bB->GetWorldCenter() + rB) - (bA->GetWorldCenter() + rA);
    const b2Vec2 axis = b2Mul(bA->GetTransform().q, m_localXAxisA);
    const b2Vec2 vA = bA->GetLinearVelocity(), vB = bB->GetLinearVelocity();
    const float wA = bA->GetAngularVelocity(), wB = bB->GetAngularVelocity();
    // The time derivative of dot(d, axis). The first term is there because the axis turns with
    // body A; the second is the anchors' relative velocity along the axis.
    return b2Dot(d, b2Cross(wA, axis)) + b2Dot(axis, vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA));
}

void b2PrismaticJoint::EnableLimit(bool flag)
{
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    // Drops the stored push, so a limit switched back on does not start from an old impulse.
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::SetLimits(float lower, float upper)
{
    if (lower == m_lowerTranslation && upper == m_upperTranslation)
        return;
    WakeBodies();
    m_lowerTranslation = lower;
    m_upperTranslation = upper;
    // The old impulse belonged to the old range and would give a wrong first push under the new
    // one.
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::EnableMotor(bool flag)
{
    // Wakes the bodies even when the flag is unchanged, unlike EnableLimit, so calling this every
    // frame keeps them from sleeping.
    WakeBodies();
    m_enableMotor = flag;
}

void b2PrismaticJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2PrismaticJoint::SetMaxMotorForce(float force)
{
    WakeBodies();
    m_maxMotorForce = force;
}

void b2PrismaticJoint::Dump()
{
    DumpHead("  b2PrismaticJointDef jd;\n");
    DumpVector("localAnchorA", m_localAnchorA);
    DumpVector("localAnchorB", m_localAnchorB);
    DumpVector("localAxisA", m_localXAxisA);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpBool("enableLimit", m_enableLimit);
    DumpFloat("lowerTranslation", m_lowerTranslation);
    DumpFloat("upperTranslation", m_upperTranslation);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpFloat("maxMotorForce", m_maxMotorForce);
    DumpTail();
}
