/*
 * Turns the pixels of one cube face into nine coefficients per color channel and adds them to the
 * caller's harmonics. AddFaceToSphericalHarmonics picks a pixel reader from the image format and
 * hands it to ProjectFace, which does the weighting, scaling and gamma step alike for both
 * layouts. The result is added to what is there, so the caller zeroes the harmonics before the
 * first face.
 */
#include "Runtime/Textures/AmbientProbeFaces.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cmath>
#include <cstring>

namespace
{
// Basis constants times the band factors of a cosine lobe, 1, 2/3 and 1/4. For the first band,
// sqrt(3) / (2 sqrt(pi)) times 2/3 gives band1. The minus signs cancel those of the basis, so a
// sky lit from +Y gets a positive y term.
struct BandFactors
{
    float k[kSHCoefficientCount];

    BandFactors()
    {
        const double rootPi = std::sqrt(3.14159265358979323846);
        const double band1 = std::sqrt(3.0) / (3.0 * rootPi);
        const double band2 = std::sqrt(15.0) / (8.0 * rootPi);
        k[0] = static_cast<float>(1.0 / (2.0 * rootPi));
        k[1] = static_cast<float>(-band1);
        k[2] = static_cast<float>(band1);
        k[3] = static_cast<float>(-band1);
        k[4] = static_cast<float>(band2);
        k[5] = static_cast<float>(-band2);
        k[6] = static_cast<float>(std::sqrt(5.0) / (16.0 * rootPi));
        k[7] = static_cast<float>(-band2);
        k[8] = static_cast<float>(std::sqrt(15.0) / (16.0 * rootPi));
    }
};

const BandFactors s_BandFactors;

template <typename ReadPixel>
void ProjectFace(const ImageReference& image, const Vector3f& u, const Vector3f& v, const Vector3f& center,
                 float valueScale, bool gammaToLinear, SphericalHarmonicsL2& sh, ReadPixel readPixel)
{
    const int n = image.GetWidth();
    // A face without texels would divide by a zero weight sum below. The width sets n, so rows
    // beyond it are ignored.
    if (n <= 0 || image.GetHeight() < n)
        return;
    float accumulated[kSHChannelCount][kSHCoefficientCount] = {};
    float weightSum = 0.0f;
    // Texel centers, from -1 + 1/n in steps of 2/n.
    const auto texelCenter = [n](int index)
    { return -1.0f + (2.0f * static_cast<float>(index) + 1.0f) / static_cast<float>(n); };
    for (int row = 0; row < n; ++row)
    {
        const float pv = texelCenter(row);
        const uint8_t* pixels = image.GetRowPtr(row);
        for (int column = 0; column < n; ++column)
        {
            const float pu = texelCenter(column);
            // Solid angle falls with the cube of the distance: 4 at the face center, 4 / 3^1.5 =
            // 0.77 towards a corner. The shared factor 4 cancels against weightSum.
            const float weight = 4.0f / std::pow(pu * pu + pv * pv + 1.0f, 1.5f);
            float basis[kSHCoefficientCount];
            EvaluateSHBasis(Normalize(center + pu * u + pv * v), basis);
            float rgb[kSHChannelCount];
            readPixel(pixels, column, rgb);
            for (int channel = 0; channel < kSHChannelCount; ++channel)
            {
                float value = rgb[channel] * valueScale;
                if (gammaToLinear)
                    value = GammaToLinearSpace(value);
                for (int i = 0; i < kSHCoefficientCount; ++i)
                    accumulated[channel][i] += basis[i] * value * weight;
            }
            weightSum += weight;
        }
    }
    SphericalHarmonicsL2 face;
    for (int channel = 0; channel < kSHChannelCount; ++channel)
        for (int i = 0; i < kSHCoefficientCount; ++i)
            face.GetCoefficient(channel, i) = accumulated[channel][i] * s_BandFactors.k[i];
    constexpr float kFourPi = 12.566370614359172f;
    // Dividing by the face's own weight sum makes every face count for exactly a sixth of the
    // sphere, whatever n is.
    sh.AddWeighted(face, kFourPi / weightSum / 6.0f);
}
} // namespace

void AddFaceToSphericalHarmonics(const ImageReference& image, const Vector3f& u, const Vector3f& v,
                                 const Vector3f& center, float valueScale, bool gammaToLinear,
                                 SphericalHarmonicsL2& sh)
{
    // Alpha leads in both layouts and is skipped. Bytes arrive as 0 to 255, so valueScale has to
    // bring them to 0 to 1 ahead of the gamma step.
    if (image.GetFormat() == kTexFormatARGBFloat)
        ProjectFace(image, u, v, center, valueScale, gammaToLinear, sh,
                    [](const uint8_t* row, int column, float (&rgb)[3])
                    { std::memcpy(rgb, row + column * 16 + 4, sizeof(rgb)); });
    else if (image.GetFormat() == kTexFormatARGB32)
        ProjectFace(image, u, v, center, valueScale, gammaToLinear, sh,
                    [](const uint8_t* row, int column, float (&rgb)[3])
                    {
                        for (int channel = 0; channel < 3; ++channel)
                            rgb[channel] = static_cast<float>(row[column * 4 + 1 + channel]);
                    });
}
