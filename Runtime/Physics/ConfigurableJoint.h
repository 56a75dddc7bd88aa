#pragma once
// The kit's D6 joint almost one to one: each of the joint frame's three linear and three angular
// degrees of freedom is locked, limited or free; limits may be soft and bounce; six drives (three
// linear, a twist and a swing drive, or one slerp drive) pull towards a target pose and
// velocities; projection may be on. The frame comes from the primary and the secondary axis, in
// the own body's space or as world directions; the two bodies may be swapped in the kit joint.
// Angles in degrees, the target angular velocity in radians per second. Every value a setter
// stores is clamped first. Main thread only.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Physics/CharacterJoint.h"

// A drive: its spring and damper towards the target and its largest force.
struct JointDrive
{
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = kJointKitNoLimit;

    // Version 1 had no force limit: it reads as none.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
        if constexpr (requires { transfer.IsFileVersion(1); })
            if (transfer.IsFileVersion(1))
                maximumForce = kJointKitNoLimit;
    }
    static const char* GetTypeString() { return "JointDrive"; }
};

class ConfigurableJoint final : public Joint
{
public:
    ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void CreateKitJoint() override;
    // The primary and the secondary axis, orthonormalized, in the own space or the world's.
    void GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& secondaryAxis) const override;
    bool SwapsBodies() const override { return m_SwapBodies; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static TypeRecord s_TypeRecord;

    // Axis numbers of the motions: linear X, Y, Z, angular X, Y, Z.
    enum MotionAxis
    {
        kXMotion = 0,
        kYMotion,
        kZMotion,
        kAngularXMotion,
        kAngularYMotion,
        kAngularZMotion,
        kMotionCount
    };
    // Each clamps and stores, then with an unbroken kit joint applies every setting.
    void SetMotion(MotionAxis axis, int motion);
    void SetLinearLimit(const SoftJointLimit& limit);
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    void SetAngularYLimit(const SoftJointLimit& limit);
    void SetAngularZLimit(const SoftJointLimit& limit);
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    // Drive numbers as the kit's: X 0, Y 1, Z 2, swing 3, twist 4, slerp 5.
    void SetDrive(PxD6Drive::Enum index, const JointDrive& drive);
    void SetRotationDriveMode(int mode);
    void SetProjectionMode(int mode);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float angle);
    // These change only the kit's drive target or velocity, then wake both actors.
    void SetTargetPosition(const Vector3f& position);
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    // The rotation of both frames follows on an active object with an unbroken kit joint.
    void SetSecondaryAxis(const Vector3f& axis);
    // Both create the kit joint again, also on an inactive object.
    void SetConfiguredInWorldSpace(bool inWorld);
    void SetSwapBodies(bool swap);

    void ApplySettings();

    int GetMotion(MotionAxis axis) const { return m_Motions[axis]; }
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    const JointDrive& GetDrive(PxD6Drive::Enum index) const { return m_Drives[index]; }
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    int GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }

private:
    PxD6Joint* LiveKitJoint() const;
    void ApplyIfLive();

    int32_t m_Motions[kMotionCount] = {2, 2, 2, 2, 2, 2};
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    // In the kit's drive order: X, Y, Z, swing (angular YZ), twist (angular X), slerp.
    JointDrive m_Drives[PxD6Drive::eCOUNT];
    int32_t m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180.0f;
    int32_t m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    // Left open by the stored form: a new component keeps the plain actor order.
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_TargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_TargetVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_TargetAngularVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_SecondaryAxis{0.0f, 1.0f, 0.0f};
};
