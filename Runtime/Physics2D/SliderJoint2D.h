#pragma once
// Lets its own body slide relative to the connected body (or the world) along one axis without
// relative rotation, through a prismatic engine joint, optionally within translation limits and
// driven by a linear motor in world units per second. The axis is an angle in degrees; it may be
// measured at creation as the world direction from the own anchor to the connected one, and is
// then used as the axis angle in the own body's frame (so on a turned own body the axis no
// longer points at the connected anchor). Like the hinge it keeps its rest angle across
// recreations until the connected body or the angle changes, or the joint is about to be
// destroyed. Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

class b2PrismaticJoint;

// A translation range in world units.
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
};

class SliderJoint2D : public AnchoredJoint2D
{
public:
    SliderJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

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

    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    // Only stored: used at the next creation.
    void SetAutoConfigureAngle(bool flag) { m_AutoConfigureAngle = flag; }
    float GetAngle() const { return m_Angle; }
    // Clamped; a live joint is made again with a fresh rest angle.
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool flag);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    // Clamps, stores and switches the motor on.
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    // Clamps, raises the upper limit to the lower, stores and switches the limits on.
    void SetLimits(const JointTranslationLimits2D& limits);

    // Read from the live engine joint; 0 without one.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

private:
    b2PrismaticJoint* GetPrismaticJoint() const;
    void AutoConfigureAngle(const Vector2f& localAnchorA, const Vector2f& localAnchorB);

    bool m_AutoConfigureAngle = true;
    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;

    Joint2DReferenceAngle m_ReferenceAngle;
};
