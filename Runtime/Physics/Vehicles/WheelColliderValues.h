#pragma once
// The value rules of a wheel collider before they reach its vehicle slot: lengths scaled by the
// transform's lossy y scale with a floor, stored masses and rates raised to their floors, and the
// steer angle's range. Values from a file or a script may be non-finite: each rule returns a
// finite value the kit can take.
#include <cmath>

// The floors the wheel's lengths and masses are raised to, and the damping rate's.
inline constexpr float kWheelMinimumLength = 0.00001f;
inline constexpr float kWheelMinimumDampingRate = 0.001f;

// The value raised to the floor; NaN becomes the floor.
inline float RaiseWheelValue(float value, float floor)
{
    return value >= floor ? (std::isfinite(value) ? value : floor) : floor;
}

// Radius and suspension travel: |value × scale y|, raised to the length floor.
inline float ScaledWheelLength(float value, float lossyScaleY)
{
    return RaiseWheelValue(std::fabs(value * lossyScaleY), kWheelMinimumLength);
}

// The force application height above the wheel's bottom: value × |scale y| (0 when not finite).
inline float ScaledForceAppPointDistance(float value, float lossyScaleY)
{
    const float scaled = value * std::fabs(lossyScaleY);
    return std::isfinite(scaled) ? scaled : 0.0f;
}

// The steer angle in degrees as a wheel applies it: kept in -360..360, and 0 for a non-finite
// angle or one too small to turn the wheel.
inline float ClampWheelSteerAngle(float degrees)
{
    if (!std::isfinite(degrees) || std::fabs(degrees) < kWheelMinimumLength)
        return 0.0f;
    return degrees < -360.0f ? -360.0f : (degrees > 360.0f ? 360.0f : degrees);
}

// Degrees to the slot's radians and back.
inline float WheelSteerDegreesToRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.14159265358979f;
}
inline float WheelSteerRadiansToDegrees(float radians)
{
    return radians * 0.5f / 3.14159265358979f * 360.0f;
}
