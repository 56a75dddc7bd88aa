#pragma once
// The weld joint glues body B to body A: the anchors coincide and the relative angle stays at the
// reference angle. With a frequency above 0 the angle becomes a damped spring (solved before the
// point, never corrected in the position step) while the anchors stay rigidly together. Without
// rotational inertia on both bodies only the point constraint acts. It has no setters; the
// owning component writes frequency and damping as plain stores.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2WeldJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // The angular impulse times inv_dt.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    float GetReferenceAngle() const { return m_referenceAngle; }

    // Plain stores, read at the next step.
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

    // The accumulated impulses: point x and y, angle z.
    const b2Vec3& GetImpulse() const { return m_impulse; }
    // The soft angle's terms of the current step (0 for a rigid weld).
    float GetGamma() const { return m_gamma; }
    float GetBias() const { return m_bias; }

protected:
    friend class b2Joint;

    explicit b2WeldJoint(const b2WeldJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias = 0.0f;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_referenceAngle;
    float m_gamma = 0.0f;
    b2Vec3 m_impulse;

    // Cached by InitVelocityConstraints for the step.
    b2JointBodies m_bodies;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Mat33 m_mass;
};
