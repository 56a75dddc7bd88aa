#pragma once
// Keeps the distance between the anchor on its own body and the connected anchor: a rigid
// distance engine joint, or with m_MaxDistanceOnly a rope that only keeps them from moving
// further apart. The distance may be measured from the bodies' poses at creation. A live
// distance change is a plain store into the engine joint (no recreation, no waking); switching
// between rigid and rope recreates it. Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

// The distance kinds' range of distances.
inline constexpr float kJoint2DMinDistance = 0.005f;
inline float Joint2DClampDistance(float distance)
{
    return Joint2DClamp(distance, kJoint2DMinDistance, kJoint2DMaxValue);
}

class DistanceJoint2D : public AnchoredJoint2D
{
public:
    DistanceJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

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
    // Clamped to [0.005, 1000000]; written into the live joint's length (a rope's maximum).
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool flag);

private:
    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};
