#pragma once
// Pulls an anchor of its own body towards a world target with a damped spring of capped force,
// e.g. to drag a body with the pointer, through a mouse engine joint whose body B is the own body
// and body A the ground body. It has no connected body: setting one, or the collision flag, is
// refused with a warning. With automatic target on, every creation takes the target from the
// Transform's position (not the anchor's world point). Moving the target wakes the body.
// Main thread only.
#include "Runtime/Physics2D/Joint2D.h"

class b2MouseJoint;

class TargetJoint2D : public Joint2D
{
public:
    TargetJoint2D(MemoryLabel label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The target starts at the game object's position.
    void PostReset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    void CreateJoint() override;
    bool OwnBodyIsBodyB() const override { return true; }
    bool HasConnectedBody() const override { return false; }

    const Vector2f& GetAnchor() const { return m_Anchor; }
    // Stores; recreates a live engine joint.
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    // Stores; moves a live engine joint's target, which wakes the body.
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    // Read at the next creation.
    void SetAutoConfigureTarget(bool flag) { m_AutoConfigureTarget = flag; }
    float GetMaxForce() const { return m_MaxForce; }
    // Clamped to [0, 1000000].
    void SetMaxForce(float force);
    float GetDampingRatio() const { return m_DampingRatio; }
    // Clamped to [0, 1].
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    // Clamped to [0, 1000000]; 0 reaches the engine as 0, which it treats as its softest spring.
    void SetFrequency(float frequency);

private:
    b2MouseJoint* GetMouseJoint() const;
    // The x and y of the Transform's world position; false without a Transform.
    bool GetTransformPosition(Vector2f& position) const;

    Vector2f m_Anchor{0.0f, 0.0f};
    Vector2f m_Target{0.0f, 0.0f};
    bool m_AutoConfigureTarget = true;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
};
