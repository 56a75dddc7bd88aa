#pragma once
// The texture code's format and dimension numbers as the graphics device passes them. Until the
// texture formats land only the numbers the device layer names are spelled out; every other
// value is used by number and passed through unchanged. Plain values: any thread.
#include <cstdint>

// Texture formats 1 to 61; 4 is RGBA with 8 bits per channel.
enum TextureFormat : int32_t
{
    kTexFormatRGBA32 = 4,
};

// Render-texture formats 0 to 22: 0 is the default format, 2 the default HDR format.
enum RenderTextureFormat : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatARGBHalf = 2,
};

enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};
