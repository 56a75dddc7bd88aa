#pragma once
// The revolute joint pins an anchor of body A to an anchor of body B and leaves only the relative
// rotation free, optionally limited to an angle range and driven by a motor with a torque limit.
// The point constraint and the limit are solved together through a 3x3 effective mass; with zero
// rotational inertia on both bodies only the point constraint acts. The setters wake both bodies
// (the limit setters only when a value changes).
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2RevoluteJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // The limit impulse times inv_dt.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    float GetReferenceAngle() const { return m_referenceAngle; }
    // Angle B − angle A − reference angle, from the bodies' sweeps.
    float GetJointAngle() const;
    float GetJointSpeed() const;

    bool IsLimitEnabled() const { return m_enableLimit; }
    void EnableLimit(bool flag);
    float GetLowerLimit() const { return m_lowerAngle; }
    float GetUpperLimit() const { return m_upperAngle; }
    void SetLimits(float lower, float upper);
    b2LimitState GetLimitState() const { return m_limitState; }

    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return m_maxMotorTorque; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

    // The accumulated impulses: point x and y, limit z; and the motor's.
    const b2Vec3& GetImpulse() const { return m_impulse; }
    float GetMotorImpulse() const { return m_motorImpulse; }

protected:
    friend class b2Joint;
    friend struct b2WorldTestAccess;

    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec3 m_impulse;
    float m_motorImpulse;

    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;

    bool m_enableLimit;
    float m_referenceAngle;
    float m_lowerAngle;
    float m_upperAngle;

    // Cached by InitVelocityConstraints for the step.
    b2JointBodies m_bodies;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Mat33 m_mass;
    b2Mat22 m_pointMass;
    float m_motorMass = 0.0f;
    b2LimitState m_limitState;
};
