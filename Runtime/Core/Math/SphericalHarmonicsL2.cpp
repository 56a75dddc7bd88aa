/*
 * Evaluates the nine basis values of a direction and accumulates light into 27 coefficients. A
 * directional light goes through the basis, a per-coefficient weight and the colour, while ambient
 * light goes straight into coefficient 0. Apart from SetZero, the members add to what is already
 * there, so a new value must be cleared first.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

#include "Runtime/Core/Init/StartupConstantTables.h"

void EvaluateSHBasis(const Vector3f& direction, float basis[kSHCoefficientCount])
{
    const float x = direction.x, y = direction.y, z = direction.z;
    basis[0] = 0.28209481f;
    basis[1] = -0.48860252f * y;
    basis[2] = 0.48860252f * z;
    basis[3] = -0.48860252f * x;
    basis[4] = 1.0925485f * x * y;
    basis[5] = -1.0925485f * y * z;
    // The constant 1/3 stands in for a third of the squared length, so this holds for unit
    // directions only. At z = 1 it gives about 0.6308.
    basis[6] = 0.9461747f * (z * z - 0.33333334f);
    basis[7] = -1.0925485f * x * z;
    basis[8] = 0.54627424f * (x * x - y * y);
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& coefficient : sh)
        coefficient = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    // Both operands share one layout, so a flat loop covers the three channels.
    for (int i = 0; i < kSHCoefficientCount * kSHChannelCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kSHCoefficientCount * kSHChannelCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    // The colour is added as it is, not multiplied by basis[0].
    GetCoefficient(0, 0) += color.r;
    GetCoefficient(1, 0) += color.g;
    GetCoefficient(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddBasisTimesColor(const float basis[kSHCoefficientCount], const ColorRGBAf& color)
{
    const float channels[kSHChannelCount] = {color.r, color.g, color.b};
    for (int c = 0; c < kSHChannelCount; ++c)
        for (int i = 0; i < kSHCoefficientCount; ++i)
            GetCoefficient(c, i) += basis[i] * channels[c];
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    float basis[kSHCoefficientCount];
    EvaluateSHBasis(direction, basis);
    // Weighting the local basis once here serves all three channels.
    for (int i = 0; i < kSHCoefficientCount; ++i)
        basis[i] *= kSHBasisConstants[i];
    // Alpha is scaled too, but AddBasisTimesColor reads only r, g and b.
    const ColorRGBAf scaled(color.r * kSHDirectionalLightIntensity, color.g * kSHDirectionalLightIntensity,
                            color.b * kSHDirectionalLightIntensity, color.a * kSHDirectionalLightIntensity);
    AddBasisTimesColor(basis, scaled);
}
