/*
 * Checks the face projection against skies whose coefficients can be worked out by hand.
 * ProjectSky paints six faces from a function of direction, projects them into one set of
 * harmonics, and ExpectCoefficients compares all 27 values. The tests cover the constant term, the
 * signs of the first band, the gamma step, byte scaling and formats that must leave the harmonics
 * untouched.
 */
#include "Runtime/Textures/AmbientProbeFaces.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/CubeFaceCorners.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace
{
// An even size puts no texel center on 0, since 2 * index + 1 is never 64. The half-lit skies
// therefore split the faces crossed by their boundary into equal halves, with no texel on the
// edge.
constexpr int kSize = 64;
using Sky = std::function<ColorRGBAf(const Vector3f& direction)>;

// Six faces of the sky, each texel filled with the sky's value along the same direction the
// projection computes for it, projected in face order.
SphericalHarmonicsL2 ProjectSky(const Sky& sky, int format, bool gamma = false)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    for (const CubeFaceAxis& face : kCubeFaceAxes)
    {
        Image image(kSize, kSize, format);
        // The table's f axis points away from the face, so its negative is the center direction.
        const Vector3f center = face.f * -1.0f;
        for (int row = 0; row < kSize; ++row)
            for (int column = 0; column < kSize; ++column)
            {
                const float u = -1.0f + (2.0f * column + 1.0f) / kSize;
                const float v = -1.0f + (2.0f * row + 1.0f) / kSize;
                const ColorRGBAf c = sky(Normalize(center + u * face.u + v * face.v));
                uint8_t* pixel = image.GetRowPtr(row) + column * image.GetPixelSize();
                if (format == kTexFormatARGBFloat)
                {
                    const float argb[4] = {c.a, c.r, c.g, c.b};
                    std::memcpy(pixel, argb, sizeof(argb));
                }
                else if (format == kTexFormatARGB32)
                {
                    const float argb[4] = {c.a, c.r, c.g, c.b};
                    for (int i = 0; i < 4; ++i)
                        pixel[i] = static_cast<uint8_t>(std::lround(argb[i] * 255.0f));
                }
                else
                    std::memset(pixel, 0xFF, image.GetPixelSize());
            }
        // The byte format needs 1/255 to return to the range the sky was given in; floats are
        // stored unscaled.
        AddFaceToSphericalHarmonics(image, face.u, face.v, center,
                                    format == kTexFormatARGB32 ? 1.0f / 255.0f : 1.0f, gamma, sh);
    }
    return sh;
}

// Every coefficient within the tolerance of the expected one (zero where none is given).
void ExpectCoefficients(const SphericalHarmonicsL2& sh, const float (&expected)[3][9], float tolerance)
{
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(sh.GetCoefficient(channel, i), expected[channel][i], tolerance)
                << "channel " << channel << " coefficient " << i;
}
} // namespace

TEST(AmbientProbeFaces, AUniformWhiteSkyGivesOnlyTheConstantTerm)
{
    const SphericalHarmonicsL2 sh = ProjectSky([](const Vector3f&) { return ColorRGBAf(1, 1, 1, 1); },
                                               kTexFormatARGBFloat);
    // 0.2820948^2 x 4 pi.
    const float expected[3][9] = {{1.0f}, {1.0f}, {1.0f}};
    // Six faces of 4 pi / 6 each make up the full sphere, so only rounding is left to the
    // tolerance.
    ExpectCoefficients(sh, expected, 1e-4f);
}

// The face table's directions: a sky lit above the horizon shows in the y term, one lit towards +X
// in the x term, each with the sign of the basis.
TEST(AmbientProbeFaces, AHalfLitSkyShowsItsDirectionInTheFirstBand)
{
    const SphericalHarmonicsL2 up = ProjectSky(
        [](const Vector3f& d) { return d.y > 0 ? ColorRGBAf(1, 0, 0, 1) : ColorRGBAf(0, 0, 0, 1); },
        kTexFormatARGBFloat);
    // Half the sphere gives 0.5 in the constant term. In the y term, the integral of y over the
    // upper half is pi, and 3 / (6 pi) times pi is 0.5 as well. Green and blue stay zero, which
    // shows that channels do not mix.
    const float upExpected[3][9] = {{0.5f, 0.5f}};
    ExpectCoefficients(up, upExpected, 1e-3f);

    const SphericalHarmonicsL2 right = ProjectSky(
        [](const Vector3f& d) { return d.x > 0 ? ColorRGBAf(1, 0, 0, 1) : ColorRGBAf(0, 0, 0, 1); },
        kTexFormatARGBFloat);
    const float rightExpected[3][9] = {{0.5f, 0, 0, 0.5f}};
    ExpectCoefficients(right, rightExpected, 1e-3f);
}

TEST(AmbientProbeFaces, TheGammaFlagConvertsEachChannelToLinear)
{
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.21404114f, 1e-6f);
    const SphericalHarmonicsL2 sh = ProjectSky([](const Vector3f&) { return ColorRGBAf(0.5f, 2.0f, 1.0f, 1); },
                                               kTexFormatARGBFloat, true);
    // One value below 1, one above and 1 itself: the conversion must not clamp 2.0, and 1.0 must
    // come back unchanged. As the sky is uniform, the constant term is the converted value itself.
    const float expected[3][9] = {{0.21404114f}, {std::pow(2.0f, 2.2f)}, {1.0f}};
    ExpectCoefficients(sh, expected, 1e-4f);
}

TEST(AmbientProbeFaces, BytesAreScaledAndOtherFormatsAddNothing)
{
    // These values times 255 are whole numbers, so storing them as bytes loses nothing.
    const SphericalHarmonicsL2 bytes = ProjectSky([](const Vector3f&) { return ColorRGBAf(0.2f, 0.6f, 1.0f, 1); },
                                                  kTexFormatARGB32);
    // 51, 153 and 255 over 255.
    const float expected[3][9] = {{0.2f}, {0.6f}, {1.0f}};
    ExpectCoefficients(bytes, expected, 1e-4f);

    for (int format : {kTexFormatRGBA32, kTexFormatRGBAFloat, kTexFormatAlpha8})
    {
        // ProjectSky fills these formats with 0xFF bytes, so a result of exactly zero means the
        // face was skipped, not that it was black.
        const SphericalHarmonicsL2 none = ProjectSky([](const Vector3f&) { return ColorRGBAf(1, 1, 1, 1); }, format);
        const float zero[3][9] = {};
        ExpectCoefficients(none, zero, 0.0f);
    }
}
