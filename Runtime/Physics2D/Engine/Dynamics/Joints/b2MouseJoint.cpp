/*
 * Implements a soft point constraint between an anchor on body B and a world target.
 * InitVelocityConstraints turns frequency and damping ratio into gamma and beta, builds the
 * softened mass and reapplies the last impulse. SolveVelocityConstraints then relies on those
 * cached values and refines the accumulated m_impulse under the force cap. That impulse survives
 * between steps for warm starting.
 */
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2MouseJoint.h"

namespace
{
// The softest spring the joint uses; a lower frequency (0 among them) counts as this.
constexpr float kMinFrequencyHz = 0.0001f;
// Body B's angular velocity keeps this share at every step while the joint exists.
constexpr float kAngularDamping = 0.98f;
} // namespace

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def) : b2Joint(def)
{
    m_target = def->target;
    m_localAnchorB = def->localAnchorB;
    m_maxForce = def->maxForce;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse.SetZero();
    m_mass.SetZero();
}

void b2MouseJoint::SetTarget(const b2Vec2& target)
{
    // Only body B is woken, as the solve never moves body A.
    if (!m_bodyB->IsAwake())
        m_bodyB->SetAwake(true);
    m_target = target;
}

void b2MouseJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_indexB = m_bodyB->GetIslandIndex();
    m_localCenterB = m_bodyB->GetLocalCenter();
    m_invMassB = m_bodyB->GetInvMass();
    m_invIB = m_bodyB->GetInvInertia();

    const b2Vec2 cB = data.positions[m_indexB].c;
    const float aB = data.positions[m_indexB].a;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    const float mass = m_bodyB->GetMass();
    const float frequency = m_frequencyHz > kMinFrequencyHz ? m_frequencyHz : kMinFrequencyHz;
    const float omega = 2.0f * b2_pi * frequency;
    const float d = 2.0f * mass * m_dampingRatio * omega;
    float k = mass * omega * omega;

    const float h = data.step.dt;
    // A body without mass would give no spring at all: keep a floor so gamma and beta stay finite.
    if (h * k + d <= b2_epsilon)
        k = b2_epsilon;
    // Gamma is the softness and beta the share of error fed back per second. For mass 1, 5 Hz,
    // ratio 0.7 and h = 1/60: k is about 987, d 44, gamma 0.993 and beta 16.3, so a step aims to
    // close about 27% of the error.
    m_gamma = h * (d + h * k);
    if (m_gamma != 0.0f)
        m_gamma = 1.0f / m_gamma;
    m_beta = h * k * m_gamma;

    const b2Rot qB(aB);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mB = m_invMassB, iB = m_invIB;
    b2Mat22 K;
    // Gamma on the diagonal makes the constraint yield like a spring, and keeps K invertible when
    // body B has no inverse mass.
    K.ex.x = mB + iB * m_rB.y * m_rB.y + m_gamma;
    K.ex.y = -iB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mB + iB * m_rB.x * m_rB.x + m_gamma;
    m_mass = K.GetInverse();

    m_C = cB + m_rB - m_target;
    m_C *= m_beta;

    wB *= kAngularDamping;

    if (data.step.warmStarting)
    {
        // Rescales the old impulse to the new step length, so a changed dt carries over the same
        // force.
        m_impulse *= data.step.dtRatio;
        vB += m_invMassB * m_impulse;
        wB += m_invIB * b2Cross(m_rB, m_impulse);
    }
    else
    {
        m_impulse.SetZero();
    }

    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void b2MouseJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    const b2Vec2 Cdot = vB + b2Cross(wB, m_rB);
    // The gamma term uses the impulse accumulated so far: the harder the spring already pulls, the
    // less is added.
    b2Vec2 impulse = b2Mul(m_mass, -(Cdot + m_C + m_gamma * m_impulse));

    const b2Vec2 oldImpulse = m_impulse;
    m_impulse += impulse;
    const float maxImpulse = data.step.dt * m_maxForce;
    // The cap applies to the accumulated total, not to this iteration's share. Only the difference
    // from oldImpulse is applied, so a later iteration can take back what an earlier one gave.
    if (m_impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_impulse *= maxImpulse / m_impulse.Length();
    impulse = m_impulse - oldImpulse;

    vB += m_invMassB * impulse;
    wB += m_invIB * b2Cross(m_rB, impulse);

    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

b2Vec2 b2MouseJoint::GetAnchorA() const
{
    return m_target;
}

b2Vec2 b2MouseJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2MouseJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_impulse;
}

float b2MouseJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2MouseJoint::Dump()
{
    b2Log("Mouse joint dumping is not supported.\n");
}
