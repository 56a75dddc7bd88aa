#pragma once
// The wheel joint keeps the anchor of body B on a line through the anchor of body A along an axis
// fixed in body A, optionally with a damped spring along that axis and a rotational motor with a
// torque limit; rotation stays free. Impulses are carried between steps only while the spring or
// the motor is on. The Rigidbody2D's position constraints are wheel joints without either. The
// motor setters wake both bodies.
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2Joint.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2JointSolverSupport.h"

class b2WheelJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    // The motor impulse times inv_dt.
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    // The anchors' separation along the axis, from the bodies' transforms.
    float GetJointTranslation() const;
    // Body B's angular velocity minus body A's.
    float GetJointSpeed() const;

    bool IsMotorEnabled() const { return m_enableMotor; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    float GetMotorSpeed() const { return m_motorSpeed; }
    void SetMaxMotorTorque(float torque);
    float GetMaxMotorTorque() const { return m_maxMotorTorque; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

    float GetSpringFrequencyHz() const { return m_frequencyHz; }
    float GetSpringDampingRatio() const { return m_dampingRatio; }

    // The accumulated impulses, and the spring's terms of the current step.
    float GetImpulse() const { return m_impulse; }
    float GetMotorImpulse() const { return m_motorImpulse; }
    float GetSpringImpulse() const { return m_springImpulse; }
    float GetSpringMass() const { return m_springMass; }
    float GetBias() const { return m_bias; }
    float GetGamma() const { return m_gamma; }

protected:
    friend class b2Joint;

    explicit b2WheelJoint(const b2WheelJointDef* def);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float m_frequencyHz;
    float m_dampingRatio;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;

    float m_impulse = 0.0f;
    float m_motorImpulse = 0.0f;
    float m_springImpulse = 0.0f;

    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableMotor;

    // Cached by InitVelocityConstraints for the step.
    b2JointBodies m_bodies;
    b2Vec2 m_ax;
    b2Vec2 m_ay;
    float m_sAx = 0.0f;
    float m_sBx = 0.0f;
    float m_sAy = 0.0f;
    float m_sBy = 0.0f;
    float m_mass = 0.0f;
    float m_motorMass = 0.0f;
    float m_springMass = 0.0f;
    float m_bias = 0.0f;
    float m_gamma = 0.0f;
};
