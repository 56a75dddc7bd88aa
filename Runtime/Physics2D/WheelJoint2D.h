#pragma once
// A wheel on a vehicle: the connected body's anchor moves along a suspension axis fixed in the
// own body, sprung and damped along it, while rotation stays free and may be driven by a motor
// in degrees per second. It needs a connected body (without one it builds nothing and says
// nothing) and never auto-configures the connected anchor. A suspension change recreates the
// engine joint; a motor change is written into it. The script setters store without clamping;
// CheckConsistency clamps later. Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

class b2WheelJoint;

// The suspension: damping ratio, frequency in Hz and the axis angle in degrees.
struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
    }
    static const char* GetTypeString() { return "JointSuspension2D"; }
};

class WheelJoint2D : public AnchoredJoint2D
{
public:
    WheelJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateJoint() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    // Stored as given; a live joint is made again.
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    // Stored as given, and switches the motor on.
    void SetMotor(const JointMotor2D& motor);

    // Read from the live engine joint; 0 without one.
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    b2WheelJoint* GetWheelJoint() const;
    void PushMotor();

    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};
