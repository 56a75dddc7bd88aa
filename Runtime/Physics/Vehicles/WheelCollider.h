#pragma once
// One wheel of a vehicle: a collider with no kit shape whose wheel is a suspension raycast of the
// no-drive kit vehicle its body owns (VehiclesModule.h). It turns its stored wheel, suspension
// and tire settings, its transform and the body's centre of mass into one wheel slot of that
// vehicle; the vehicle reads the two friction curves in place through the slot's tire force
// shader data. A body gets its vehicle with its first wheel and a vehicle of one more wheel with
// every further wheel, up to 20; a released wheel leaves a disabled slot the next wheel takes.
//
// The body is kept by instance id: a body destroyed while a wheel failed to attach (20 wheels)
// is never reached through a stale pointer. Setters store what a script or file gives within
// the floors of WheelColliderValues.h, so no NaN reaches the vehicle. Main thread only.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"

// What GetGroundHit reports of a wheel's contact (the managed record adds the collider).
struct WheelGroundHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f forwardDir{0.0f, 0.0f, 0.0f};
    Vector3f sidewaysDir{0.0f, 0.0f, 0.0f};
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

class WheelCollider final : public Collider
{
public:
    static constexpr int kMaximumWheels = 20;

    WheelCollider(MemoryLabel label, ObjectCreationMode mode);
    ~WheelCollider() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void PostReset() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    static void InitializeClass();
    static TypeRecord s_TypeRecord;

    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetAttachedRigidbody() const override;
    void CreateShape(const Rigidbody* ignoredBody) override;
    void ScaleChanged() override {}
    void ReleaseShape() override;
    void CreateShapeIfNeeded() override;
    void TransformChanged(int flags) override;

    // The body of the own game object unless ignored, else the nearest one up the parents that is
    // not ignored; activity is not asked.
    Rigidbody* FindAttachedBody(const Rigidbody* ignoredBody) const;
    void AttachToBody(const Rigidbody* ignoredBody);
    void AddWheelToBody(Rigidbody& body);
    void SetupWheel(int slot);
    void UpdateWheelGeometry();
    void OnLayersChanged();

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_Curves.forward; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Curves.sideways; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    float GetMotorTorque() const;
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float torque);
    // Degrees.
    float GetSteerAngle() const;
    void SetSteerAngle(float degrees);
    bool IsGrounded() const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelow, int stepsAbove);
    float GetSprungMass() const;
    // False without a contact, leaving the record as it was.
    bool GetGroundHit(WheelGroundHit& hit) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    float GetRpm() const;

    // The slot index (-1 without one) and whether it is live (a body with an actor and a vehicle).
    int GetWheelSlot() const { return m_Slot; }
    bool HasWheelSlot() const { return SlotVehicle() != nullptr; }
    // The lengths as the kit gets them.
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;
    float GetScaledForceAppPointDistance() const;
    const WheelFrictionCurves& GetCurves() const { return m_Curves; }
    // Test seam: values as a loaded file stores them, past the setters.
    void SetStoredValuesForTests(float radius, float suspensionDistance, float forceAppPointDistance, float mass,
                                 float dampingRate, float spring)
    {
        m_Radius = radius;
        m_SuspensionDistance = suspensionDistance;
        m_ForceAppPointDistance = forceAppPointDistance;
        m_Mass = mass;
        m_WheelDampingRate = dampingRate;
        m_SuspensionSpring.spring = m_SuspensionSpring.damper = m_SuspensionSpring.targetPosition = spring;
    }

private:
    Rigidbody* Body() const;
    PxVehicleNoDrive* SlotVehicle() const;
    float LossyScaleY() const;
    void ApplySuspension(PxVehicleNoDrive& vehicle) const;
    void ApplyWheelData(PxVehicleNoDrive& vehicle) const;
    void ApplyForcePoints(PxVehicleNoDrive& vehicle) const;
    void WakeBody() const;
    void LogWithContext(const char* message, int mode) const;

    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    float m_Radius = 0.5f;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance = 0.3f;
    float m_ForceAppPointDistance = 0.0f;
    float m_Mass = 20.0f;
    float m_WheelDampingRate = 0.25f;
    // Forward then sideways, ten floats in a row: the slot's tire force shader data.
    WheelFrictionCurves m_Curves;

    InstanceID m_BodyID = 0;
    int m_Slot = -1;
};

// The wheel colliders' half of IVehicles::UpdateSprungMasses: each enabled slot's wheel refreshes
// its geometry, then the kit splits the mass.
void UpdateWheelSprungMasses(PxVehicleNoDrive* vehicle, float mass);

// The vehicles module's classes and their registration.
void RegisterClasses_Vehicles();
