#include "Tools/DataFolderBuilder/SpotCookieBuilder.h"

#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <algorithm>
#include <cmath>
#include <vector>

Texture2D* MakeSoftSpotCookie()
{
    Texture2D* texture = MakeBuilderTexture2D(kSoftSpotCookieName, kSoftSpotCookieSize, kSoftSpotCookieSize,
                                              kTexFormatRGBA32, false, true, 0);
    std::vector<ColorRGBA32> pixels(size_t(kSoftSpotCookieSize) * kSoftSpotCookieSize);
    const float half = kSoftSpotCookieSize * 0.5f;
    for (int y = 0; y < kSoftSpotCookieSize; ++y)
        for (int x = 0; x < kSoftSpotCookieSize; ++x)
        {
            // Each texel holds the value at its centre, so bilinear filtering follows the ramp.
            const float r = std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half;
            // The border is dark, so that clamped lookups beyond the cone read none.
            const bool border = x == 0 || y == 0 || x == kSoftSpotCookieSize - 1 || y == kSoftSpotCookieSize - 1;
            const float alpha = border ? 0.0f : std::clamp((1.0f - r) / (1.0f - kSoftSpotCookieInner), 0.0f, 1.0f);
            pixels[size_t(y) * kSoftSpotCookieSize + size_t(x)] =
                ColorRGBA32(255, 255, 255, uint8_t(std::lround(alpha * 255.0f)));
        }
    texture->SetAllPixels32(0, pixels.data(), int(pixels.size()));
    texture->GetSettings().m_FilterMode = 1;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}
