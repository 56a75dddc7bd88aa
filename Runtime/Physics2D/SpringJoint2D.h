#pragma once
// Keeps the distance between the anchor on its own body and the connected anchor as a damped
// spring: a distance engine joint with a frequency (rigid at a frequency of 0). The distance may
// be measured from the bodies' poses at creation. Distance, damping and frequency are plain
// stores into the live engine joint. Main thread only.
#include "Runtime/Physics2D/DistanceJoint2D.h"

class SpringJoint2D : public AnchoredJoint2D
{
public:
    SpringJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateJoint() override;

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    // Only stored: used at the next creation.
    void SetAutoConfigureDistance(bool flag) { m_AutoConfigureDistance = flag; }
    float GetDistance() const { return m_Distance; }
    // Clamped to [0.005, 1000000].
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    // Clamped to [0, 1].
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    // Clamped to [0, 1000000].
    void SetFrequency(float frequency);

private:
    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    float m_DampingRatio = 0.0f;
    float m_Frequency = 1.0f;
};
