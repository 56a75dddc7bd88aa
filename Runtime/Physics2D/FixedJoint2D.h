#pragma once
// Glues two bodies together at their anchors and at their relative angle through a weld engine
// joint: rigid with a frequency of 0, a springy angle (the anchors still held together) above.
// Frequency and damping are plain stores into the live engine joint. Like the hinge it keeps its
// rest angle across recreations until the connected body changes or the joint is about to be
// destroyed. Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

class b2WeldJoint;

class FixedJoint2D : public AnchoredJoint2D
{
public:
    FixedJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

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

    float GetDampingRatio() const { return m_DampingRatio; }
    // Clamped to [0, 1].
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    // Clamped to [0, 1000000].
    void SetFrequency(float frequency);
    // The live engine joint's rest angle in degrees; 0 without one.
    float GetReferenceAngle() const;

private:
    b2WeldJoint* GetWeldJoint() const;

    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;

    Joint2DReferenceAngle m_ReferenceAngle;
};
