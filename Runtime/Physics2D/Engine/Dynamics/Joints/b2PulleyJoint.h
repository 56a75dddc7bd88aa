#pragma once
// The pulley joint hangs body A and body B from two fixed world points: the rope length from
// ground anchor A to body A plus ratio times the length from ground anchor B to body B stays at
// the constant fixed at construction. A side whose anchor comes within ten linear slops of its
// ground anchor has no rope direction and pulls nothing. No component creates it.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2PulleyJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    // The rope impulse along body B's rope direction times inv_dt.
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    // The ground anchors are world points: they move with the origin.
    void ShiftOrigin(const b2Vec2& newOrigin) override;

    const b2Vec2& GetGroundAnchorA() const { return m_groundAnchorA; }
    const b2Vec2& GetGroundAnchorB() const { return m_groundAnchorB; }
    float GetLengthA() const { return m_lengthA; }
    float GetLengthB() const { return m_lengthB; }
    float GetRatio() const { return m_ratio; }
    float GetImpulse() const { return m_impulse; }

protected:
    friend class b2Joint;
    friend struct b2WorldTestAccess;

    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // The rope directions from the ground anchors and the effective mass, for centres cA, cB and
    // arms rA, rB; the rope lengths go to lengthA and lengthB.
    void RopeGeometry(const b2Vec2& cA, const b2Vec2& cB, const b2Vec2& rA, const b2Vec2& rB, b2Vec2& uA,
                      b2Vec2& uB, float& lengthA, float& lengthB, float& mass) const;

    b2Vec2 m_groundAnchorA;
    b2Vec2 m_groundAnchorB;
    float m_lengthA;
    float m_lengthB;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_constant;
    float m_ratio;
    float m_impulse;

    // Cached by InitVelocityConstraints for the step.
    b2JointBodies m_bodies;
    b2Vec2 m_uA;
    b2Vec2 m_uB;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    float m_mass = 0.0f;
};
