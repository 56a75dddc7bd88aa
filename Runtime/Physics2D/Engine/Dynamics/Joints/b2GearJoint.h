#pragma once
// The gear joint couples two existing joints, each revolute or prismatic: the first joint's
// coordinate (angle or translation) plus ratio times the second's stays at the constant fixed at
// construction. It acts on four bodies: its own body A and B are the coupled joints' bodies B,
// bodies C and D their bodies A. The coupled joints must outlive it: the world destroys a gear
// joint before either joint it couples (and so before any of their bodies).
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2GearJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    b2Joint* GetJoint1() const { return m_joint1; }
    b2Joint* GetJoint2() const { return m_joint2; }
    float GetRatio() const { return m_ratio; }
    float GetConstant() const { return m_constant; }
    float GetImpulse() const { return m_impulse; }
    // Whether joint is one of the two the gear couples.
    bool Couples(const b2Joint* joint) const { return joint == m_joint1 || joint == m_joint2; }

protected:
    friend class b2Joint;
    friend struct b2WorldTestAccess;

    explicit b2GearJoint(const b2GearJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // One coupled side: its Jacobian (linear part and the two angular parts) and its share of the
    // effective mass, at the angles given. scale is 1 for the first joint, ratio for the second.
    struct Side
    {
        b2Vec2 Jv;
        float Jw;      // the gear's own body (A or B)
        float JwOther; // the coupled joint's body A (C or D)
        float mass;
    };
    Side Jacobian(b2JointType kind, const b2Vec2& localAxis, const b2Vec2& localAnchorOther,
                  const b2Vec2& localAnchorOwn, const b2Vec2& localCenterOther, const b2Vec2& localCenterOwn,
                  float aOther, float aOwn, float mOther, float mOwn, float iOther, float iOwn, float scale) const;
    // The coupled coordinate at the given centres and angles.
    static float Coordinate(b2JointType kind, const b2Vec2& localAxis, const b2Vec2& localAnchorOther,
                            const b2Vec2& localAnchorOwn, const b2Vec2& localCenterOther,
                            const b2Vec2& localCenterOwn, const b2Vec2& cOther, float aOther, const b2Vec2& cOwn,
                            float aOwn, float referenceAngle);

    b2Joint* m_joint1;
    b2Joint* m_joint2;
    b2JointType m_typeA;
    b2JointType m_typeB;

    b2Body* m_bodyC;
    b2Body* m_bodyD;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localAnchorC;
    b2Vec2 m_localAnchorD;

    b2Vec2 m_localAxisC;
    b2Vec2 m_localAxisD;

    float m_referenceAngleA;
    float m_referenceAngleB;

    float m_constant;
    float m_ratio;

    float m_impulse;

    // Cached by InitVelocityConstraints for the step.
    int32 m_indexA = 0, m_indexB = 0, m_indexC = 0, m_indexD = 0;
    b2Vec2 m_lcA, m_lcB, m_lcC, m_lcD;
    float m_mA = 0.0f, m_mB = 0.0f, m_mC = 0.0f, m_mD = 0.0f;
    float m_iA = 0.0f, m_iB = 0.0f, m_iC = 0.0f, m_iD = 0.0f;
    b2Vec2 m_JvAC, m_JvBD;
    float m_JwA = 0.0f, m_JwB = 0.0f, m_JwC = 0.0f, m_JwD = 0.0f;
    float m_mass = 0.0f;
};
