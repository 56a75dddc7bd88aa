#pragma once
// A joint that leaves its two bodies one turn about the primary axis through the anchor, with
// three optional behaviours, each behind its own use flag: limits on the hinge angle, a spring
// towards a target angle and a motor towards a target angular speed. Motor and spring exclude
// each other, the motor winning. The kit joint is a revolute joint, or a D6 joint whose twist is
// the hinge axis while the spring is in effect (spring on, motor off); switching between them
// rebuilds it in place with the same frames. Angles in degrees. The angle and speed queries are
// measured from the bodies' kit actors, the angle from the relative pose at creation. Every value
// a setter stores is clamped first. Main thread only.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Serialization/TransferBase.h"

#include <algorithm>
#include <cstdint>

// Hinge angle limits in degrees, with the limit's bounce: restitution "bounciness" above the
// approach speed "bounceMinVelocity"; "contactDistance" 0 lets the kit choose.
struct JointLimits
{
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;

    // The tolerant reader takes a record without "bounciness" from the larger of the older
    // "minBounce" and "maxBounce".
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(bounciness, "bounciness");
        if constexpr (requires { transfer.DidReadLastField(); })
            if (!transfer.DidReadLastField())
            {
                float minBounce = 0.0f, maxBounce = 0.0f;
                transfer.Transfer(minBounce, "minBounce");
                transfer.Transfer(maxBounce, "maxBounce");
                bounciness = std::max(minBounce, maxBounce);
            }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
        transfer.Transfer(contactDistance, "contactDistance");
    }
    static const char* GetTypeString() { return "JointLimits"; }
};

// A spring of stiffness "spring" and damping "damper" towards "targetPosition" degrees.
struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
        transfer.Transfer(targetPosition, "targetPosition");
    }
    static const char* GetTypeString() { return "JointSpring"; }
};

// A motor towards "targetVelocity" degrees per second with at most "force"; a non-zero
// "freeSpin" lets a faster turn run on instead of braking it.
struct JointMotor
{
    // Shows the stored integer as a bool.
    static constexpr uint32_t kIntegerAsBool = 0x100;

    float targetVelocity = 0.0f;
    float force = 0.0f;
    int32_t freeSpin = 0;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity");
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", kIntegerAsBool);
    }
    static const char* GetTypeString() { return "JointMotor"; }
};

class HingeJoint final : public Joint
{
public:
    HingeJoint(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Clamps the records as the setters do (the spring target to [-180, 180]).
    void CheckConsistency() override;
    // Always a fresh kit joint of the kind the spring and motor choose; the frames are kept
    // unless the actors changed. The angle counts from the pose at this moment.
    void CreateKitJoint() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    // Each clamps and stores, and with an unbroken kit joint passes the value on (the motor only
    // to a revolute joint, the spring only to a D6 joint).
    void SetLimits(const JointLimits& limits);
    void SetUseLimits(bool use);
    void SetMotor(const JointMotor& motor);
    void SetSpring(const JointSpring& spring);
    // Store the flag; a change of the kit joint's kind rebuilds it in place.
    void SetUseMotor(bool use);
    void SetUseSpring(bool use);
    // The hinge angle in (-180, 180] of the own body relative to the connected one since creation,
    // and its speed in degrees per second; 0 without a kit joint.
    float GetAngle() const;
    float GetVelocity() const;

    const JointLimits& GetLimits() const { return m_Limits; }
    const JointSpring& GetSpring() const { return m_Spring; }
    const JointMotor& GetMotor() const { return m_Motor; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseSpring() const { return m_UseSpring; }
    bool IsKitJointD6() const;

    // The steps of creation and rebuild, each on the current kit joint.
    void RecreateKitJoint();
    void ApplySettings(const PxTransform& pose0, const PxTransform& pose1);
    void ApplyLimits();
    void ApplyUseLimits();
    void ApplyMotor();
    void ApplySpring();

private:
    bool HasLiveKitJoint() const { return m_KitJoint != nullptr && !IsKitJointBroken(); }
    // Saves the frames, rebuilds the kit joint, applies everything and sets it up.
    void RebuildInPlace();

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_InitialRelativeRotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
    bool m_SpringInEffect = false;
};
