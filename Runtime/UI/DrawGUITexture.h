#pragma once
// Textured rectangles in GUI pixel space (y downwards), optionally nine-sliced so the borders
// keep their pixel size while the centre stretches. Both the textured GUI element and the
// immediate draws share one material on "Hidden/Internal-GUITexture". Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>

class Material;
class Shader;
class Texture;

// The process-wide material and its shader, made on first use; null when the shader is missing.
Material* GetGUITextureMaterial();
// Forgets the shared material (the textured element's class cleanup).
void ForgetGUITextureMaterial();

// Sets "_MainTex" on the material with the scale that maps the data size into a padded device
// texture; (1, 1) when nothing is padded.
void SetMainTexture(Material& material, Texture* texture, int dataWidth, int dataHeight);

// pass -1 draws every pass of the material (the shared one when null).
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material,
                    int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material, int pass);
void DrawGUITexture(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass);

// The 24-byte vertex both users write: position (z 0), colour in device byte order, uv0.
struct GUITextureVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24);
inline constexpr uint32_t kGUITextureChannelMask = 0x0d;
// The nine-slice list: two triangles for each cell of the 4 x 4 grid, cells in row-major order.
inline constexpr uint16_t kNineSliceIndices[54] = {
    0, 4, 1, 1, 4, 5, 1,  5,  2,  2,  5,  6,  2,  6,  3,  3,  6,  7,  4,  8,  5,  5,  8,  9,  5,  9,  6,
    6, 9, 10, 6, 10, 7, 7, 10, 11, 8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15};
// The colour in the device's byte order (b, g, r, a on devices with BGRA vertex colours).
uint32_t GUITextureDeviceColor(ColorRGBA32 color);
