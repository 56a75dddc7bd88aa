#pragma once
// The distance joint holds an anchor on body A and one on body B at a rest length along the line
// between them: rigidly with a frequency of 0, as a damped spring above it (a spring never
// corrects positions). Anchors closer than the linear slop give no direction and no impulse.
// It has no setters of its own; the owning components write length, frequency and damping as
// plain stores, read at the next step.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2DistanceJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    // The impulse along the direction times inv_dt.
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    void SetLength(float length) { m_length = length; }
    float GetLength() const { return m_length; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

    float GetImpulse() const { return m_impulse; }
    // The spring's terms of the current step (0 for a rigid joint), and the unit direction.
    float GetGamma() const { return m_gamma; }
    float GetBias() const { return m_bias; }
    const b2Vec2& GetDirection() const { return m_u; }

protected:
    friend class b2Joint;

    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias = 0.0f;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_gamma = 0.0f;
    float m_impulse = 0.0f;
    float m_length;

    // Cached by InitVelocityConstraints for the step.
    b2JointBodies m_bodies;
    b2Vec2 m_u;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    float m_mass = 0.0f;
};

// The rope joint keeps the anchors from moving further apart than a maximum length; it only
// pulls (its accumulated impulse is never positive), and a slack rope acts only when the
// separating speed would take up the slack within the step.
class b2RopeJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    // A plain store, read at the next step.
    void SetMaxLength(float length) { m_maxLength = length; }
    float GetMaxLength() const { return m_maxLength; }
    float GetImpulse() const { return m_impulse; }
    // The anchors' distance measured at the start of the step.
    float GetCurrentLength() const { return m_length; }

protected:
    friend class b2Joint;

    explicit b2RopeJoint(const b2RopeJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_maxLength;
    float m_length = 0.0f;
    float m_impulse = 0.0f;

    // Cached by InitVelocityConstraints for the step.
    b2JointBodies m_bodies;
    b2Vec2 m_u;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    float m_mass = 0.0f;
};
