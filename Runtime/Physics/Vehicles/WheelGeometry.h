#pragma once
// Where a wheel sits in its vehicle: its offsets in the body's frame about the centre of mass
// (what the kit's wheel slot holds), and its world pose back from the slot's jounce, steer and
// rotation. The body's frame is its transform without scale.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"

#include <cmath>

struct WheelOffsets
{
    Vector3f centre{0.0f, 0.0f, 0.0f};
    // The suspension and tire force application point (the same for both).
    Vector3f forceApp{0.0f, 0.0f, 0.0f};
};

// wheelCentreWorld is the wheel transform's point of its centre (fully compressed); the lengths
// are already scaled. The centre offset is that point about the body's centre of mass, lowered
// to the rest point along the travel; the force point sits the force height above the bottom.
inline WheelOffsets ComputeWheelOffsets(const Vector3f& bodyPosition, const Quaternionf& bodyRotation,
                                        const Vector3f& localCenterOfMass, const Vector3f& wheelCentreWorld,
                                        const Vector3f& travel, float targetPosition, float scaledSuspension,
                                        float scaledRadius, float scaledForceAppDistance)
{
    const Vector3f comWorld = bodyPosition + RotateByQuaternion(bodyRotation, localCenterOfMass);
    const Vector3f d = RotateByQuaternion(Conjugate(bodyRotation), wheelCentreWorld - comWorld);
    WheelOffsets offsets;
    offsets.centre = d + travel * ((1.0f - targetPosition) * scaledSuspension);
    offsets.forceApp = offsets.centre + travel * (scaledRadius - scaledForceAppDistance);
    return offsets;
}

struct WheelWorldPose
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// The wheel's centre raised by the jounce along the travel, turned by the steer angle about +Y
// and by its rotation angle about +X (both radians) in the body's frame.
inline WheelWorldPose ComputeWheelWorldPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation,
                                            const Vector3f& localCenterOfMass, const Vector3f& centreOffset,
                                            const Vector3f& travel, float jounce, float steerAngle, float rotationAngle)
{
    WheelWorldPose pose;
    const Vector3f local = localCenterOfMass + centreOffset - travel * jounce;
    pose.position = bodyPosition + RotateByQuaternion(bodyRotation, local);
    const Quaternionf steer(0.0f, std::sin(steerAngle * 0.5f), 0.0f, std::cos(steerAngle * 0.5f));
    const Quaternionf spin(std::sin(rotationAngle * 0.5f), 0.0f, 0.0f, std::cos(rotationAngle * 0.5f));
    pose.rotation = bodyRotation * steer * spin;
    return pose;
}
