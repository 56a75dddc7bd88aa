#pragma once
// Order-2 spherical-harmonics lighting coefficients (light probes, ambient light, renderers) and
// the basis they multiply. 27 floats, channel-major: coefficients 0-8 of red, then green, then
// blue. Plain value type: no allocation, no locks, any thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"

inline constexpr int kSHCoefficientCount = 9;
inline constexpr int kSHChannelCount = 3;
// The scale a light's colour takes when it is projected onto the basis.
inline constexpr float kSHDirectionalLightIntensity = 2.956793f;

// The nine basis values of a unit direction.
void EvaluateSHBasis(const Vector3f& direction, float basis[kSHCoefficientCount]);

struct SphericalHarmonicsL2
{
    float sh[kSHCoefficientCount * kSHChannelCount];

    float& GetCoefficient(int channel, int index) { return sh[channel * kSHCoefficientCount + index]; }
    float GetCoefficient(int channel, int index) const { return sh[channel * kSHCoefficientCount + index]; }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds r, g, b to coefficient 0 of each channel; alpha is ignored.
    void AddAmbient(const ColorRGBAf& color);
    void AddBasisTimesColor(const float basis[kSHCoefficientCount], const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
};
