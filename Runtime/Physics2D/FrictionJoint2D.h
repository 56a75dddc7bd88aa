#pragma once
// Top-down friction between two bodies: a friction engine joint at the two anchors slows their
// relative linear and angular motion with a capped force and torque. The caps are tuning values,
// written into the live engine joint without recreating it. Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

class b2FrictionJoint;

class FrictionJoint2D : public AnchoredJoint2D
{
public:
    FrictionJoint2D(MemoryLabel label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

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

private:
    b2FrictionJoint* GetFrictionJoint() const;

    float m_MaxForce = 1.0f;
    float m_MaxTorque = 1.0f;
};
