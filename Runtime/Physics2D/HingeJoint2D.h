#pragma once
// The hinge: a revolute engine joint that pins the anchor of its own body to the connected anchor
// and leaves the relative rotation free, optionally limited and motor-driven. The component
// speaks degrees, the engine radians. Its rest angle is measured once and kept across
// recreations until the connected body changes or the joint is about to be destroyed.
// Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

class b2RevoluteJoint;

class HingeJoint2D : public AnchoredJoint2D
{
public:
    HingeJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateJoint() override;
    void DestroyJoint(bool forgetReferenceAngle) override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool flag);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    // Clamps, stores and switches the motor on.
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    // Clamps, stores and switches the limits on.
    void SetLimits(const JointAngleLimits2D& limits);

    // Read from the live engine joint; 0 without one.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    b2RevoluteJoint* GetRevoluteJoint() const;

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;

    Joint2DReferenceAngle m_ReferenceAngle;
};
