#pragma once
// The ball-and-socket joint of ragdoll limbs: the two bodies share the anchor, and their relative
// turn is held by a twist range about the primary axis and two swing limits, about the swing axis
// and about the axis perpendicular to both, on the kit's D6 joint (linear axes locked, angular
// axes limited). Limits may be soft, bounce and carry a contact distance; projection may be on.
// Angles in degrees. Every value a setter stores is clamped first. Main thread only.
#include "Runtime/Physics/Joint.h"
#include "Runtime/Serialization/TransferBase.h"

// The softness of a limit: a spring with damping instead of a hard stop.
struct SoftJointLimitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
};

// A limit in degrees (distance units for a linear limit), its restitution and contact distance
// (0: automatic).
struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(contactDistance, "contactDistance");
    }
    static const char* GetTypeString() { return "SoftJointLimit"; }
};

// A limit as version 1 of the joints stored it, with its own spring.
struct SoftJointLimitVersion1
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    static const char* GetTypeString() { return "SoftJointLimit_Nimbo4"; }
};

// Version-1 data: two limits read as version-1 records give their limit and bounciness (contact
// distance 0) and their shared spring, the larger spring and the larger damper of the two.
template <typename TransferFunction>
void TransferSoftLimitPairVersion1(TransferFunction& transfer, SoftJointLimit& first, const char* firstName,
                                   SoftJointLimit& second, const char* secondName, SoftJointLimitSpring& spring)
{
    SoftJointLimitVersion1 a{first.limit, first.bounciness, 0.0f, 0.0f};
    SoftJointLimitVersion1 b{second.limit, second.bounciness, 0.0f, 0.0f};
    transfer.Transfer(a, firstName);
    transfer.Transfer(b, secondName);
    first = {a.limit, a.bounciness, 0.0f};
    second = {b.limit, b.bounciness, 0.0f};
    spring.spring = a.spring > b.spring ? a.spring : b.spring;
    spring.damper = a.damper > b.damper ? a.damper : b.damper;
}

// The clamps the D6 joints share: springs to [0, large], bounciness to [0, 1], contact distance to
// [0, large], a swing limit of 0 kept (locked) and any other held to [3, 177], two twist limits
// held to [-177, 177] (NaN takes the low end).
SoftJointLimitSpring ClampedLimitSpring(SoftJointLimitSpring spring);
SoftJointLimit ClampedLimitResponse(SoftJointLimit limit);
float ClampedSwingLimit(float limit);
float ClampedTwistLimit(float limit);

class CharacterJoint final : public Joint
{
public:
    CharacterJoint(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void CreateKitJoint() override;
    // The primary axis and the swing axis, orthonormalized, instead of the axis and the anchor.
    void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& secondaryAxis) const override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    // Each clamps and stores, then with an unbroken kit joint updates its part of the kit record.
    // The twist setters store only their own end and give the kit the two ends in order.
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetEnableProjection(bool enable);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float angle);
    // The joint's ninth operation: the rotation of both frames follows.
    void SetSwingAxis(const Vector3f& axis);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }

private:
    PxD6Joint* LiveKitJoint() const;
    void ApplyTwistEnd(bool high);
    void ApplySwing(bool second);

    Vector3f m_SwingAxis{0.0f, 1.0f, 0.0f};
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};
