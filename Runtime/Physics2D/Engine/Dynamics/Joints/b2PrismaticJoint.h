#pragma once
// The prismatic joint lets body B slide relative to body A along an axis fixed in body A, with no
// relative rotation, optionally within a translation range and driven by a motor with a force
// limit. The perpendicular, angular and limit constraints are solved together through a 3x3
// effective mass; limits closer than 0.01 lock the translation. The setters wake both bodies (the
// limit setters only when a value changes).
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2PrismaticJoint : public b2Joint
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
    // The unit axis in body A's frame.
    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    float GetReferenceAngle() const { return m_referenceAngle; }
    // The anchors' separation along the axis, from the bodies' transforms.
    float GetJointTranslation() const;
    // Its rate of change, from the bodies' own velocities.
    float GetJointSpeed() const;

    bool IsLimitEnabled() const { return m_enableLimit; }
    void EnableLimit(bool flag);
    float GetLowerLimit() const { return m_lowerTranslation; }
    float GetUpperLimit() const { return m_upperTranslation; }
    void SetLimits(float lower, float upper);
    b2LimitState GetLimitState() const { return m_limitState; }

    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorForce(float force);
    float GetMaxMotorForce() const { return m_maxMotorForce; }
    float GetMotorForce(float inv_dt) const { return inv_dt * m_motorImpulse; }

    // The accumulated impulses: perpendicular x, angular y, limit z; and the motor's.
    const b2Vec3& GetImpulse() const { return m_impulse; }
    float GetMotorImpulse() const { return m_motorImpulse; }

protected:
    friend class b2Joint;

    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    float m_referenceAngle;
    b2Vec3 m_impulse;
    float m_motorImpulse = 0.0f;
    float m_lowerTranslation;
    float m_upperTranslation;
    float m_maxMotorForce;
    float m_motorSpeed;
    bool m_enableLimit;
    bool m_enableMotor;
    b2LimitState m_limitState = e_inactiveLimit;

    // Cached by InitVelocityConstraints for the step.
    b2JointBodies m_bodies;
    b2Vec2 m_axis;
    b2Vec2 m_perp;
    float m_s1 = 0.0f;
    float m_s2 = 0.0f;
    float m_a1 = 0.0f;
    float m_a2 = 0.0f;
    b2Mat33 m_K;
    float m_motorMass = 0.0f;
};
