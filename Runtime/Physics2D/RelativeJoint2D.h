#pragma once
// Drives its own body towards a position and angle offset relative to the connected body (or
// the world) through a motor engine joint, with capped force and torque and a share of the error
// fed back each step. With automatic offsets on, every creation measures them from the bodies'
// current poses, so the body is held where it was. The component speaks degrees, the engine
// radians. Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

class b2MotorJoint;

class RelativeJoint2D : public Joint2D
{
public:
    RelativeJoint2D(MemoryLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateJoint() override;

    float GetMaxForce() const { return m_MaxForce; }
    // Clamped to [0, 1000000].
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);
    float GetCorrectionScale() const { return m_CorrectionScale; }
    // Clamped to [0, 1].
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    // Read at the next creation.
    void SetAutoConfigureOffset(bool flag) { m_AutoConfigureOffset = flag; }

    // The live engine joint's offsets, else the stored ones.
    Vector2f GetLinearOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    // Degrees.
    float GetAngularOffset() const;
    void SetAngularOffset(float degrees);
    // The world position the own body is driven to; (0, 0) without engine joint.
    Vector2f GetTarget() const;

private:
    b2MotorJoint* GetMotorJoint() const;
    void AutoConfigureOffsets();

    float m_MaxForce = 10000.0f;
    float m_MaxTorque = 10000.0f;
    float m_CorrectionScale = 0.3f;
    bool m_AutoConfigureOffset = true;
    Vector2f m_LinearOffset{0.0f, 0.0f};
    float m_AngularOffset = 0.0f;
};
