/*
 * Draws the splash logo in code and wraps it in a sprite. MakeSplashLogoTexture fills an array by
 * asking SplashLogoPixel for one texel at a time, hands it to the texture and sets the sampling.
 * MakeSplashLogoSprite then lays a sprite over that texture, so the texture has to be made first.
 */
#include "Tools/DataFolderBuilder/SplashLogoBuilder.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/SpriteBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <cmath>
#include <vector>

namespace
{
struct Point
{
    float x;
    float y;
};

// Inside a convex quad given counter-clockwise (edges included).
bool Inside(const Point (&quad)[4], Point p)
{
    // For an edge from a to b the cross product is positive when p lies to its left and zero when
    // p is on its line. Counter-clockwise corners keep the interior on the left, so one negative
    // value rules p out.
    for (int i = 0; i < 4; ++i)
    {
        const Point& a = quad[i];
        const Point& b = quad[(i + 1) % 4];
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0.0f)
            return false;
    }
    return true;
}
} // namespace

ColorRGBA32 SplashLogoPixel(int x, int y)
{
    // A hexagon of radius r about the centre, pointed at the top and bottom: its six corners and
    // the centre bound the three faces.
    const float c = kSplashLogoSize * 0.5f;
    // With a size of 128, c is 64, r is 56.32 and side about 48.77: the hexagon spans y from 7.68
    // to 120.32, which leaves a clear margin.
    const float r = kSplashLogoSize * 0.44f;
    const float side = r * std::sqrt(3.0f) * 0.5f;
    const Point centre{c, c}, top{c, c + r}, bottom{c, c - r};
    const Point upperLeft{c - side, c + r * 0.5f}, upperRight{c + side, c + r * 0.5f};
    const Point lowerLeft{c - side, c - r * 0.5f}, lowerRight{c + side, c - r * 0.5f};
    const Point topFace[4] = {centre, upperRight, top, upperLeft};
    const Point leftFace[4] = {lowerLeft, bottom, centre, upperLeft};
    const Point rightFace[4] = {bottom, lowerRight, upperRight, centre};
    // Tested at the pixel's centre: pixel (64, 64) gives (64.5, 64.5), which falls in the top
    // face. A point on a shared edge takes the first face tested.
    const Point p{x + 0.5f, y + 0.5f};
    if (Inside(topFace, p))
        return ColorRGBA32(255, 255, 255, 255);
    if (Inside(leftFace, p))
        return ColorRGBA32(200, 200, 200, 255);
    if (Inside(rightFace, p))
        return ColorRGBA32(150, 150, 150, 255);
    // Alpha is 0 but the colour stays white, so bilinear samples across the outline don't mix in
    // black.
    return ColorRGBA32(255, 255, 255, 0);
}

Texture2D* MakeSplashLogoTexture()
{
    Texture2D* texture =
        MakeBuilderTexture2D(kSplashLogoName, kSplashLogoSize, kSplashLogoSize, kTexFormatRGBA32, false, true, 0);
    std::vector<ColorRGBA32> pixels(size_t(kSplashLogoSize) * kSplashLogoSize);
    for (int y = 0; y < kSplashLogoSize; ++y)
        for (int x = 0; x < kSplashLogoSize; ++x)
            pixels[size_t(y) * kSplashLogoSize + x] = SplashLogoPixel(x, y);
    texture->SetAllPixels32(0, pixels.data(), int(pixels.size()));
    texture->GetSettings().m_FilterMode = 1;
    texture->GetSettings().m_WrapMode = 1;
    return texture;
}

Sprite* MakeSplashLogoSprite(Texture2D* texture)
{
    return MakeBuilderSprite(kSplashLogoName, texture, Rectf(0.0f, 0.0f, float(kSplashLogoSize), float(kSplashLogoSize)),
                             Vector2f(0.5f, 0.5f), 100.0f);
}
