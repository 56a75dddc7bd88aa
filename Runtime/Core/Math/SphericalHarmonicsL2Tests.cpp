/*
 * Checks the basis, the directional projection and the sums coefficient by coefficient. Expected
 * values are written as products of the same factors the code multiplies, so a failure points to
 * one factor.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

namespace
{
// The struct's constructor sets nothing and its add methods accumulate, so each test starts from a
// cleared value.
SphericalHarmonicsL2 Zero()
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    return sh;
}

TEST(SphericalHarmonicsL2, DirectionalLightAlongZFillsBandsZeroTwoAndSix)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1));
    for (int c = 0; c < kSHChannelCount; ++c)
    {
        // The factors are the basis value, its weight and the light scale; the white colour
        // contributes 1.
        EXPECT_FLOAT_EQ(sh.GetCoefficient(c, 0), 0.28209481f * 0.282094777f * 2.956793f);
        EXPECT_FLOAT_EQ(sh.GetCoefficient(c, 2), 0.48860252f * 0.325735003f * 2.956793f);
        EXPECT_FLOAT_EQ(sh.GetCoefficient(c, 6),
                        0.9461747f * (1.0f - 0.33333334f) * 0.0788478926f * 2.956793f);
        // Each of these has x or y as a factor, or is x * x - y * y, so all vanish along z.
        for (int i : {1, 3, 4, 5, 7, 8})
            EXPECT_EQ(sh.GetCoefficient(c, i), 0.0f) << "channel " << c << " coefficient " << i;
    }
}

TEST(SphericalHarmonicsL2, DirectionalLightScalesEachChannelByItsColour)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(1, 0, 0), ColorRGBAf(1, 0.5f, 0, 1));
    // Band 3 is -0.4886 x weighted by -0.3257: positive for +x.
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 3), -0.48860252f * -0.325735003f * 2.956793f);
    // Green is 0.5, and the parentheses follow the code, which scales the colour before
    // multiplying it by the weighted basis.
    EXPECT_FLOAT_EQ(sh.GetCoefficient(1, 3), -0.48860252f * -0.325735003f * (0.5f * 2.956793f));
    EXPECT_EQ(sh.GetCoefficient(2, 3), 0.0f);
    // With x = 1 and y = 0, x * x - y * y is 1, leaving only the constants.
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 8), 0.54627424f * 0.136568546f * 2.956793f);
}

TEST(SphericalHarmonicsL2, BasisOfADiagonalDirection)
{
    float basis[kSHCoefficientCount];
    // This is 1 / sqrt(3), which makes (s, s, s) unit length. Its square is about 1/3, so
    // coefficient 6 nearly cancels, and the expected value repeats the expression instead of using
    // 0.
    const float s = 0.57735026f;
    EvaluateSHBasis(Vector3f(s, s, s), basis);
    const float expected[kSHCoefficientCount] = {
        0.28209481f,
        -0.48860252f * s,
        0.48860252f * s,
        -0.48860252f * s,
        1.0925485f * s * s,
        -1.0925485f * s * s,
        0.9461747f * (s * s - 0.33333334f),
        -1.0925485f * s * s,
        0.0f,
    };
    for (int i = 0; i < kSHCoefficientCount; ++i)
        EXPECT_FLOAT_EQ(basis[i], expected[i]) << i;
}

TEST(SphericalHarmonicsL2, AmbientSumAndWeightedSumAreCoefficientWise)
{
    SphericalHarmonicsL2 a = Zero();
    a.AddAmbient(ColorRGBAf(1, 2, 3, 4));
    EXPECT_EQ(a.GetCoefficient(0, 0), 1.0f);
    EXPECT_EQ(a.GetCoefficient(1, 0), 2.0f);
    EXPECT_EQ(a.GetCoefficient(2, 0), 3.0f);
    EXPECT_EQ(a.GetCoefficient(0, 1), 0.0f);

    SphericalHarmonicsL2 b = Zero();
    // Each slot gets a different value, so a sum that mixed up indices would show.
    for (int i = 0; i < kSHCoefficientCount * kSHChannelCount; ++i)
        b.sh[i] = static_cast<float>(i);
    SphericalHarmonicsL2 sum = a;
    sum += b;
    SphericalHarmonicsL2 weighted = a;
    weighted.AddWeighted(b, 0.5f);
    for (int i = 0; i < kSHCoefficientCount * kSHChannelCount; ++i)
    {
        // Small whole numbers and halves are exact in a float, so these comparisons need no
        // tolerance.
        EXPECT_EQ(sum.sh[i], a.sh[i] + b.sh[i]) << i;
        EXPECT_EQ(weighted.sh[i], a.sh[i] + b.sh[i] * 0.5f) << i;
    }
}
} // namespace
