/*
 * Holds coordinateA + ratio * coordinateB constant across four bodies. The constructor reads both
 * coupled joints once and derives the constant from the current poses. In a step,
 * InitVelocityConstraints caches indices, masses and Jacobians and applies the warm start; the
 * velocity solve then adds to m_impulse, and the position solve rebuilds the Jacobians at the
 * moved angles while reusing the cached masses. Coordinate and Jacobian treat one side at a time,
 * so their callers run them twice.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2GearJoint.h"

#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2RevoluteJoint.h"

namespace
{
// What the gear takes from one coupled joint: the anchor on its body A ("other": C or D), the
// anchor on its body B (the gear's own A or B), its reference angle and, for a prismatic joint,
// its axis in body A's frame.
struct CoupledJoint
{
    b2Vec2 anchorOther;
    b2Vec2 anchorOwn;
    b2Vec2 axis;
    float referenceAngle = 0.0f;
};

// A joint that is not revolute is read as prismatic through an unchecked cast, so callers must
// pass one of these two kinds.
CoupledJoint ReadCoupledJoint(const b2Joint* joint)
{
    CoupledJoint coupled;
    if (joint->GetType() == e_revoluteJoint)
    {
        const auto* revolute = static_cast<const b2RevoluteJoint*>(joint);
        coupled.anchorOther = revolute->GetLocalAnchorA();
        coupled.anchorOwn = revolute->GetLocalAnchorB();
        // A revolute side has no axis; Coordinate and Jacobian return before reading it for that
        // kind.
        coupled.axis.SetZero();
        coupled.referenceAngle = revolute->GetReferenceAngle();
    }
    else
    {
        const auto* prismatic = static_cast<const b2PrismaticJoint*>(joint);
        coupled.anchorOther = prismatic->GetLocalAnchorA();
        coupled.anchorOwn = prismatic->GetLocalAnchorB();
        coupled.axis = prismatic->GetLocalAxisA();
        coupled.referenceAngle = prismatic->GetReferenceAngle();
    }
    return coupled;
}
} // namespace

b2GearJoint::b2GearJoint(const b2GearJointDef* def) : b2Joint(def)
{
    m_joint1 = def->joint1;
    m_joint2 = def->joint2;
    m_typeA = m_joint1->GetType();
    m_typeB = m_joint2->GetType();

    const CoupledJoint first = ReadCoupledJoint(m_joint1);
    m_bodyC = m_joint1->GetBodyA();
    // Replaces the body A that the base constructor took from the definition; m_bodyB is replaced
    // below in the same way.
    m_bodyA = m_joint1->GetBodyB();
    m_localAnchorC = first.anchorOther;
    m_localAnchorA = first.anchorOwn;
    m_localAxisC = first.axis;
    m_referenceAngleA = first.referenceAngle;

    const CoupledJoint second = ReadCoupledJoint(m_joint2);
    m_bodyD = m_joint2->GetBodyA();
    m_bodyB = m_joint2->GetBodyB();
    m_localAnchorD = second.anchorOther;
    m_localAnchorB = second.anchorOwn;
    m_localAxisD = second.axis;
    m_referenceAngleB = second.referenceAngle;

    // The coordinates from the bodies' current transforms; the local centres cancel out.
    const float coordinateA = Coordinate(m_typeA, m_localAxisC, m_localAnchorC, m_localAnchorA, b2Vec2(0.0f, 0.0f),
                                         b2Vec2(0.0f, 0.0f), m_bodyC->GetTransform().p, m_bodyC->GetAngle(),
                                         m_bodyA->GetTransform().p, m_bodyA->GetAngle(), m_referenceAngleA);
    const float coordinateB = Coordinate(m_typeB, m_localAxisD, m_localAnchorD, m_localAnchorB, b2Vec2(0.0f, 0.0f),
                                         b2Vec2(0.0f, 0.0f), m_bodyD->GetTransform().p, m_bodyD->GetAngle(),
                                         m_bodyB->GetTransform().p, m_bodyB->GetAngle(), m_referenceAngleB);

    m_ratio = def->ratio;
    // With angles 0.5 and 0.25 and ratio 2 the constant is 1.0; if the first angle moves to 0.7,
    // the second has to go to 0.15. m_ratio must be set before this line.
    m_constant = coordinateA + m_ratio * coordinateB;
    m_impulse = 0.0f;
}

// Positions are taken at centres of mass, with anchors made relative to those centres. Passing
// body origins with zero local centres gives the same result, because each centre's offset is
// added once and subtracted once; the constructor relies on this.
float b2GearJoint::Coordinate(b2JointType kind, const b2Vec2& localAxis, const b2Vec2& localAnchorOther,
                              const b2Vec2& localAnchorOwn, const b2Vec2& localCenterOther,
                              const b2Vec2& localCenterOwn, const b2Vec2& cOther, float aOther, const b2Vec2& cOwn,
                              float aOwn, float referenceAngle)
{
    if (kind == e_revoluteJoint)
        return aOwn - aOther - referenceAngle;
    const b2Rot qOther(aOther), qOwn(aOwn);
    const b2Vec2 pOther = localAnchorOther - localCenterOther;
    // Moves the own anchor into the other body's frame, where the axis is fixed. With zero anchors
    // and centres, axis (1, 0), the own body at (3, 1) and the other at the origin, the result is
    // 3; turn the other body by 90 degrees and it becomes 1.
    const b2Vec2 pOwn = b2MulT(qOther, b2Mul(qOwn, localAnchorOwn - localCenterOwn) + (cOwn - cOther));
    return b2Dot(pOwn - pOther, localAxis);
}

b2GearJoint::Side b2GearJoint::Jacobian(b2JointType kind, const b2Vec2& localAxis, const b2Vec2& localAnchorOther,
                                        const b2Vec2& localAnchorOwn, const b2Vec2& localCenterOther,
                                        const b2Vec2& localCenterOwn, float aOther, float aOwn, float mOther,
                                        float mOwn, float iOther, float iOwn, float scale) const
{
    Side side;
    if (kind == e_revoluteJoint)
    {
        side.Jv.SetZero();
        side.Jw = scale;
        side.JwOther = scale;
        // The scale enters squared, since both Jacobian factors carry it: scale 2 with inverse
        // inertias 0.5 and 0.25 gives 3. Despite its name, mass holds an inverse that the callers
        // sum and then invert.
        side.mass = scale * scale * (iOwn + iOther);
        return side;
    }
    const b2Rot qOther(aOther), qOwn(aOwn);
    // The axis turns with the other body, so that body's angle takes it to world space.
    const b2Vec2 u = b2Mul(qOther, localAxis);
    const b2Vec2 rOther = b2Mul(qOther, localAnchorOther - localCenterOther);
    const b2Vec2 rOwn = b2Mul(qOwn, localAnchorOwn - localCenterOwn);
    side.Jv = scale * u;
    side.JwOther = scale * b2Cross(rOther, u);
    side.Jw = scale * b2Cross(rOwn, u);
    // Just the linear term needs scale squared here; JwOther and Jw already contain the scale.
    side.mass = scale * scale * (mOther + mOwn) + iOther * side.JwOther * side.JwOther + iOwn * side.Jw * side.Jw;
    return side;
}

void b2GearJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // These indices address the solver's position and velocity arrays, so all four bodies need a
    // slot in the same arrays.
    m_indexA = m_bodyA->GetIslandIndex();
    m_indexB = m_bodyB->GetIslandIndex();
    m_indexC = m_bodyC->GetIslandIndex();
    m_indexD = m_bodyD->GetIslandIndex();
    // The local centres, inverse masses and inertias are read again by SolvePositionConstraints,
    // so this method must run before it.
    m_lcA = m_bodyA->GetLocalCenter();
    m_lcB = m_bodyB->GetLocalCenter();
    m_lcC = m_bodyC->GetLocalCenter();
    m_lcD = m_bodyD->GetLocalCenter();
    m_mA = m_bodyA->GetInvMass();
    m_mB = m_bodyB->GetInvMass();
    m_mC = m_bodyC->GetInvMass();
    m_mD = m_bodyD->GetInvMass();
    m_iA = m_bodyA->GetInvInertia();
    m_iB = m_bodyB->GetInvInertia();
    m_iC = m_bodyC->GetInvInertia();
    m_iD = m_bodyD->GetInvInertia();

    const float aA = data.positions[m_indexA].a, aB = data.positions[m_indexB].a;
    const float aC = data.positions[m_indexC].a, aD = data.positions[m_indexD].a;

    const Side first = Jacobian(m_typeA, m_localAxisC, m_localAnchorC, m_localAnchorA, m_lcC, m_lcA, aC, aA, m_mC,
                                m_mA, m_iC, m_iA, 1.0f);
    const Side second = Jacobian(m_typeB, m_localAxisD, m_localAnchorD, m_localAnchorB, m_lcD, m_lcB, aD, aB,
                                 m_mD, m_mB, m_iD, m_iB, m_ratio);
    m_JvAC = first.Jv;
    m_JwA = first.Jw;
    m_JwC = first.JwOther;
    m_JvBD = second.Jv;
    m_JwB = second.Jw;
    m_JwD = second.JwOther;
    const float n = first.mass + second.mass;
    // If no body can respond, n is 0 and the zero mass turns the velocity solve into a no-op
    // instead of a division by zero. Otherwise shares of 3 and 1 give 0.25.
    m_mass = n > 0.0f ? 1.0f / n : 0.0f;

    if (!data.step.warmStarting)
        m_impulse = 0.0f;
    // The warm start is not scaled by the step ratio.
    b2Velocity* v = data.velocities;
    // A and B are pushed along their Jacobians, C and D against them, so the linear impulses
    // within a pair cancel out.
    v[m_indexA].v += (m_mA * m_impulse) * m_JvAC;
    v[m_indexA].w += m_iA * m_impulse * m_JwA;
    v[m_indexB].v += (m_mB * m_impulse) * m_JvBD;
    v[m_indexB].w += m_iB * m_impulse * m_JwB;
    v[m_indexC].v -= (m_mC * m_impulse) * m_JvAC;
    v[m_indexC].w -= m_iC * m_impulse * m_JwC;
    v[m_indexD].v -= (m_mD * m_impulse) * m_JvBD;
    v[m_indexD].w -= m_iD * m_impulse * m_JwD;
}

void b2GearJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity* v = data.velocities;
    // Cdot is the rate of change of the coupled sum. The ratio does not appear because the second
    // side's Jacobian already includes it.
    float Cdot = b2Dot(m_JvAC, v[m_indexA].v - v[m_indexC].v) + b2Dot(m_JvBD, v[m_indexB].v - v[m_indexD].v);
    Cdot += (m_JwA * v[m_indexA].w - m_JwC * v[m_indexC].w) + (m_JwB * v[m_indexB].w - m_JwD * v[m_indexD].w);

    // Two revolute sides with ratio 1 and inverse inertias of 1 give m_mass 0.25. If A alone spins
    // at 2, Cdot is 2 and the impulse -0.5, leaving A at 1.5, B at -0.5 and C and D at 0.5, which
    // makes Cdot 0. No clamp applies, as the constraint pulls both ways.
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;

    // Updates go straight into the array, not through local copies, so if C and D are the same
    // body neither change overwrites the other.
    v[m_indexA].v += (m_mA * impulse) * m_JvAC;
    v[m_indexA].w += m_iA * impulse * m_JwA;
    v[m_indexB].v += (m_mB * impulse) * m_JvBD;
    v[m_indexB].w += m_iB * impulse * m_JwB;
    v[m_indexC].v -= (m_mC * impulse) * m_JvAC;
    v[m_indexC].w -= m_iC * impulse * m_JwC;
    v[m_indexD].v -= (m_mD * impulse) * m_JvBD;
    v[m_indexD].w -= m_iD * impulse * m_JwD;
}

bool b2GearJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position* p = data.positions;
    const b2Vec2 cA = p[m_indexA].c, cB = p[m_indexB].c, cC = p[m_indexC].c, cD = p[m_indexD].c;
    const float aA = p[m_indexA].a, aB = p[m_indexB].a, aC = p[m_indexC].a, aD = p[m_indexD].a;

    // Earlier corrections may have turned the bodies, so the Jacobians are rebuilt in locals. The
    // cached ones stay as they were for the reaction getters.
    const Side first = Jacobian(m_typeA, m_localAxisC, m_localAnchorC, m_localAnchorA, m_lcC, m_lcA, aC, aA, m_mC,
                                m_mA, m_iC, m_iA, 1.0f);
    const Side second = Jacobian(m_typeB, m_localAxisD, m_localAnchorD, m_localAnchorB, m_lcD, m_lcB, aD, aB,
                                 m_mD, m_mB, m_iD, m_iB, m_ratio);
    const float n = first.mass + second.mass;

    const float coordinateA = Coordinate(m_typeA, m_localAxisC, m_localAnchorC, m_localAnchorA, m_lcC, m_lcA, cC,
                                         aC, cA, aA, m_referenceAngleA);
    const float coordinateB = Coordinate(m_typeB, m_localAxisD, m_localAnchorD, m_localAnchorB, m_lcD, m_lcB, cD,
                                         aD, cB, aB, m_referenceAngleB);
    // C is the drift from the constant: a sum of 1.2 against 1.0 with n = 4 gives an impulse of
    // -0.05. This impulse moves the positions directly and is not added to m_impulse.
    const float C = (coordinateA + m_ratio * coordinateB) - m_constant;
    const float impulse = n > 0.0f ? -C / n : 0.0f;

    p[m_indexA].c += (m_mA * impulse) * first.Jv;
    p[m_indexA].a += m_iA * impulse * first.Jw;
    p[m_indexB].c += (m_mB * impulse) * second.Jv;
    p[m_indexB].a += m_iB * impulse * second.Jw;
    p[m_indexC].c -= (m_mC * impulse) * first.Jv;
    p[m_indexC].a -= m_iC * impulse * first.JwOther;
    p[m_indexD].c -= (m_mD * impulse) * second.Jv;
    p[m_indexD].a -= m_iD * impulse * second.JwOther;

    // The gear never holds the island's position iterations back.
    return true;
}

b2Vec2 b2GearJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2GearJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2GearJoint::GetReactionForce(float inv_dt) const
{
    // Covers the first side alone, as felt by body A; it is zero when the first joint is revolute,
    // because its linear Jacobian is zero.
    return (inv_dt * m_impulse) * m_JvAC;
}

float b2GearJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse * m_JwA;
}

void b2GearJoint::Dump()
{
    DumpHead("  b2GearJointDef jd;\n");
    // The gear names its joints by index, so in the dumped code both have to be created before it.
    b2Log("  jd.joint1 = joints[%d];\n", m_joint1->m_index);
    b2Log("  jd.joint2 = joints[%d];\n", m_joint2->m_index);
    DumpFloat("ratio", m_ratio);
    DumpTail();
}
