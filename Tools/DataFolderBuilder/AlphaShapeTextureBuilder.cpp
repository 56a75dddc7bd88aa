/*
 * A coverage test decides for each pixel whether it lies in the shape, and the texture maker turns
 * that answer into alpha 255 or 0 over a colour gradient.
 */
#include "Tools/DataFolderBuilder/AlphaShapeTextureBuilder.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"

#include <algorithm>
#include <vector>

namespace
{
bool InDisc(float cx, float cy, float r, int x, int y)
{
    // Distances are measured from the pixel's centre, hence the half, which keeps the shapes
    // symmetric.
    const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
    return dx * dx + dy * dy <= r * r;
}
} // namespace

bool BuilderAlphaShapeCovers(BuilderAlphaShape shape, int width, int height, int x, int y)
{
    const float cx = float(width) * 0.5f, cy = float(height) * 0.5f;
    const float r = float(std::min(width, height)) * 0.375f;
    switch (shape)
    {
    case BuilderAlphaShape::kDisc:
        return InDisc(cx, cy, r, x, y);
    case BuilderAlphaShape::kRing:
        return InDisc(cx, cy, r, x, y) && !InDisc(cx, cy, r * 0.5f, x, y);
    case BuilderAlphaShape::kIslands:
    {
        // Each island is sized to its own half. At 64 x 32 the radius is 11.2 around x = 16 and x
        // = 48, leaving a gap from 27.2 to 36.8.
        const float small = float(std::min(width / 2, height)) * 0.35f;
        return InDisc(float(width) * 0.25f, cy, small, x, y) || InDisc(float(width) * 0.75f, cy, small, x, y);
    }
    }
    return false;
}

Texture2D* MakeBuilderAlphaShapeTexture2D(const char* name, int width, int height, BuilderAlphaShape shape,
                                          bool readable)
{
    Texture2D* texture = MakeBuilderTexture2D(name, width, height, kTexFormatRGBA32, false, true, 0);
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    // Red and green grow by 4 per pixel and wrap at 256, so column 64 has the red of column 0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                ColorRGBA32(uint8_t(x * 4), uint8_t(y * 4), 128,
                            BuilderAlphaShapeCovers(shape, width, height, x, y) ? 255 : 0);
    texture->SetAllPixels32(0, pixels.data(), width * height);
    texture->SetIsReadable(readable);
    return texture;
}
