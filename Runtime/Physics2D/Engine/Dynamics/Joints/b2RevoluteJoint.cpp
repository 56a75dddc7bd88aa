/*
 * Holds two anchor points together and, on request, drives or limits the angle between the bodies.
 * InitVelocityConstraints picks the limit state and caches arms and masses for the step. The
 * velocity solve then runs the motor first, followed by either the point and limit together as a
 * 3x3 block or the point alone. In m_impulse, x and y belong to the point and z to the limit,
 * while the motor keeps its own sum. The position solve corrects the angle first and the anchors
 * after it, using the limit state chosen at init.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_impulse.SetZero();
    m_motorImpulse = 0.0f;
    m_lowerAngle = def->lowerAngle;
    m_upperAngle = def->upperAngle;
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
    m_limitState = e_inactiveLimit;
    m_mass.SetZero();
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_bodies.Cache(*m_bodyA, *m_bodyB);

    const float aA = data.positions[m_bodies.indexA].a;
    const float aB = data.positions[m_bodies.indexB].a;
    b2JointVelocities velocities(data, m_bodies);

    const b2Rot qA(aA), qB(aB);
    // Arms run from the centre of mass to the anchor, in world orientation, since the impulses act
    // about the centre of mass.
    m_rA = b2Mul(qA, m_localAnchorA - m_bodies.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_bodies.localCenterB);

    const float mA = m_bodies.mA, mB = m_bodies.mB;
    const float iA = m_bodies.iA, iB = m_bodies.iB;
    // Neither body can turn, so motor and limit have nothing to act on and are skipped here and in
    // both solves.
    const bool fixedRotation = (iA + iB == 0.0f);

    m_mass = b2PointAngleMass(m_rA, m_rB, mA, mB, iA, iB);
    // The point constraint alone is solved every iteration: its 2x2 inverse once per step.
    m_pointMass = b2Mat22(b2Vec2(m_mass.ex.x, m_mass.ex.y), b2Vec2(m_mass.ey.x, m_mass.ey.y)).GetInverse();

    // Becomes the effective mass for pure rotation; it stays 0 when neither body can turn, which
    // avoids a division by zero.
    m_motorMass = iA + iB;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    // Drops the old sum, which would otherwise be applied again by the warm start below although
    // the motor no longer runs.
    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        const float jointAngle = aB - aA - m_referenceAngle;
        // A range this narrow is treated as one fixed angle; otherwise the joint could flip
        // between the two limits from step to step.
        if (b2Abs(m_upperAngle - m_lowerAngle) < 2.0f * b2_angularSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointAngle <= m_lowerAngle)
        {
            // The stored impulse is kept only if the same limit was active in the last step. The
            // lower limit uses z >= 0 and the upper z <= 0, so a value from the other limit would
            // push the wrong way.
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (jointAngle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
        }
        else
        {
            // Between the limits no limit impulse may remain, or the warm start would turn a free
            // joint.
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        m_limitState = e_inactiveLimit;
    }

    if (data.step.warmStarting)
    {
        // Scaled by the change in step length, so that the reused impulses stand for the same
        // force and torque.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        // Motor and limit both act purely as torque, so their impulses are added for one
        // application.
        velocities.Apply(m_bodies, m_rA, m_rB, b2Vec2(m_impulse.x, m_impulse.y), m_motorImpulse + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    velocities.Store(data, m_bodies);
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2JointVelocities velocities(data, m_bodies);
    const bool fixedRotation = (m_bodies.iA + m_bodies.iB == 0.0f);

    // The motor goes first, which lets the limit and point solved after it correct what it
    // disturbs.
    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        const float Cdot = velocities.wB - velocities.wA - m_motorSpeed;
        const float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The clamp is on the running sum, not on this iteration's share, and only the difference
        // is applied. With a maximum of 10, a sum of 8 and a new impulse of 5, the sum becomes 10
        // and 2 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        velocities.Apply(m_bodies, m_rA, m_rB, b2Vec2(0.0f, 0.0f), m_motorImpulse - oldImpulse);
    }

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const b2Vec2 Cdot1 = velocities.PointVelocity(m_rA, m_rB);
        const float Cdot2 = velocities.wB - velocities.wA;
        const b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        // Point and limit are solved together, as a push at the anchors also turns the bodies and
        // a torque also moves the anchors.
        b2Vec3 impulse = -m_mass.Solve33(Cdot);

        if (m_limitState == e_equalLimits)
        {
            // A locked angle may be pushed either way, so the sum needs no sign check.
            m_impulse += impulse;
        }
        else if (m_limitState == e_atLowerLimit || m_limitState == e_atUpperLimit)
        {
            // The test is on the total, so a single iteration may give back part of an earlier
            // push. A sum of 3 and a new -2 leaves 1, which the lower limit allows; a new -4 would
            // leave -1 and release it.
            const float newImpulse = m_impulse.z + impulse.z;
            const bool release = m_limitState == e_atLowerLimit ? newImpulse < 0.0f : newImpulse > 0.0f;
            if (release)
            {
                // The limit would pull: drop its impulse and solve the point constraint alone.
                const b2Vec2 rhs = -Cdot1 + m_impulse.z * b2Vec2(m_mass.ez.x, m_mass.ez.y);
                // Taking away the old limit impulse also changes the anchors' relative velocity,
                // through the matrix's third column. The right-hand side includes that change, so
                // the point constraint still holds after the release.
                const b2Vec2 reduced = m_mass.Solve22(rhs);
                impulse.x = reduced.x;
                impulse.y = reduced.y;
                // Undoes what earlier iterations applied, bringing the limit's total to exactly
                // zero.
                impulse.z = -m_impulse.z;
                m_impulse.x += reduced.x;
                m_impulse.y += reduced.y;
                m_impulse.z = 0.0f;
            }
            else
            {
                m_impulse += impulse;
            }
        }

        velocities.Apply(m_bodies, m_rA, m_rB, b2Vec2(impulse.x, impulse.y), impulse.z);
    }
    else
    {
        const b2Vec2 Cdot = velocities.PointVelocity(m_rA, m_rB);
        // Without an active limit the 2x2 inverse cached at init is enough, and z stays out of it.
        const b2Vec2 impulse = -b2Mul(m_pointMass, Cdot);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;
        velocities.Apply(m_bodies, m_rA, m_rB, impulse, 0.0f);
    }

    velocities.Store(data, m_bodies);
}

bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2 cA = data.positions[m_bodies.indexA].c;
    float aA = data.positions[m_bodies.indexA].a;
    b2Vec2 cB = data.positions[m_bodies.indexB].c;
    float aB = data.positions[m_bodies.indexB].a;

    float angularError = 0.0f;
    float positionError = 0.0f;
    const bool fixedRotation = (m_bodies.iA + m_bodies.iB == 0.0f);

    // Uses the limit state from init; it isn't chosen again as the angle changes during the
    // position passes.
    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const float angle = aB - aA - m_referenceAngle;
        float limitImpulse = 0.0f;
        if (m_limitState == e_equalLimits)
        {
            // Both limits count as one here, with the lower one as the target. The clamp bounds
            // the turn made in a single pass.
            const float C = b2Clamp(angle - m_lowerAngle, -b2_maxAngularCorrection, b2_maxAngularCorrection);
            limitImpulse = -m_motorMass * C;
            angularError = b2Abs(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            float C = angle - m_lowerAngle;
            // C is negative below the limit, so the error is its depth; above the limit the error
            // is negative and passes the final test.
            angularError = -C;
            // Correction aims one slop short of the limit, which keeps the contact with it alive
            // between steps. One slop below gives C = 0 and no change; three slops below is
            // corrected by two, as far as the clamp allows.
            C = b2Clamp(C + b2_angularSlop, -b2_maxAngularCorrection, 0.0f);
            limitImpulse = -m_motorMass * C;
        }
        else if (m_limitState == e_atUpperLimit)
        {
            float C = angle - m_upperAngle;
            angularError = C;
            // The mirror image of the lower limit: only an angle more than one slop above is
            // turned back.
            C = b2Clamp(C - b2_angularSlop, 0.0f, b2_maxAngularCorrection);
            limitImpulse = -m_motorMass * C;
        }
        aA -= m_bodies.iA * limitImpulse;
        aB += m_bodies.iB * limitImpulse;
    }

    {
        // Rotations are built from the angles just corrected, so the anchor error below includes
        // any shift caused by the limit.
        const b2Rot qA(aA), qB(aB);
        const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_bodies.localCenterA);
        const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_bodies.localCenterB);

        const b2Vec2 C = cB + rB - cA - rA;
        positionError = C.Length();

        const float mA = m_bodies.mA, mB = m_bodies.mB;
        const float iA = m_bodies.iA, iB = m_bodies.iB;

        // Rebuilt on each pass, because the arms turn with the bodies and the matrix cached for
        // the velocity solve no longer matches.
        const b2Mat22 K = b2PointMass(rA, rB, mA, mB, iA, iB);

        const b2Vec2 impulse = -K.Solve(C);

        // Equal and opposite impulses, weighted by inverse mass and inertia, so a static body with
        // zeros stays where it is.
        cA -= mA * impulse;
        aA -= iA * b2Cross(rA, impulse);
        cB += mB * impulse;
        aB += iB * b2Cross(rB, impulse);
    }

    data.positions[m_bodies.indexA].c = cA;
    data.positions[m_bodies.indexA].a = aA;
    data.positions[m_bodies.indexB].c = cB;
    data.positions[m_bodies.indexB].a = aB;

    // Both errors were measured before their corrections in this pass, so success means that the
    // pass already started within tolerance.
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2RevoluteJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2RevoluteJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2RevoluteJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * b2Vec2(m_impulse.x, m_impulse.y);
}

float b2RevoluteJoint::GetReactionTorque(float inv_dt) const
{
    // Reports the limit's share alone; the motor's impulse is kept separately and isn't included.
    return inv_dt * m_impulse.z;
}

float b2RevoluteJoint::GetJointAngle() const
{
    // The difference isn't wrapped, so it goes on growing past a full turn. The solver compares
    // the limits with an angle formed in the same way.
    return m_bodyB->GetSweep().a - m_bodyA->GetSweep().a - m_referenceAngle;
}

float b2RevoluteJoint::GetJointSpeed() const
{
    return m_bodyB->GetAngularVelocity() - m_bodyA->GetAngularVelocity();
}

void b2RevoluteJoint::EnableMotor(bool flag)
{
    // Waking is needed because a sleeping pair isn't solved and would ignore the new setting.
    // Unlike the limit setters, this one wakes the bodies even if nothing changes.
    WakeBodies();
    m_enableMotor = flag;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    // Takes effect at the next velocity solve, where it is multiplied by the step length to bound
    // the motor's summed impulse.
    m_maxMotorTorque = torque;
}

void b2RevoluteJoint::EnableLimit(bool flag)
{
    // Setting the same flag again neither wakes the bodies nor loses the impulse kept for warm
    // starting.
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    // An impulse built up under the previous setting must not be carried into the next step.
    m_impulse.z = 0.0f;
}

void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    // An exact comparison, so code that sets the same limits each frame lets the bodies sleep,
    // while the smallest change counts as new.
    if (lower == m_lowerAngle && upper == m_upperAngle)
        return;
    WakeBodies();
    // The old impulse held the joint at a bound that may have moved, so the solver starts again
    // from zero.
    m_impulse.z = 0.0f;
    m_lowerAngle = lower;
    m_upperAngle = upper;
}

void b2RevoluteJoint::Dump()
{
    DumpHead("  b2RevoluteJointDef jd;\n");
    // The format is %.15le followed by a plain letter f, which makes each printed number a C++
    // float literal.
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", static_cast<double>(m_localAnchorA.x),
          static_cast<double>(m_localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", static_cast<double>(m_localAnchorB.x),
          static_cast<double>(m_localAnchorB.y));
    b2Log("  jd.referenceAngle = %.15lef;\n", static_cast<double>(m_referenceAngle));
    b2Log("  jd.enableLimit = bool(%d);\n", m_enableLimit ? 1 : 0);
    b2Log("  jd.lowerAngle = %.15lef;\n", static_cast<double>(m_lowerAngle));
    b2Log("  jd.upperAngle = %.15lef;\n", static_cast<double>(m_upperAngle));
    b2Log("  jd.enableMotor = bool(%d);\n", m_enableMotor ? 1 : 0);
    b2Log("  jd.motorSpeed = %.15lef;\n", static_cast<double>(m_motorSpeed));
    b2Log("  jd.maxMotorTorque = %.15lef;\n", static_cast<double>(m_maxMotorTorque));
    DumpTail();
}
