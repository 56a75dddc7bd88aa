#pragma once
// The texture code's format and dimension numbers as the graphics device passes them, and the
// pure arithmetic every texture, image and upload uses on a format: family tests, bytes per
// pixel, block sizes and the byte sizes of levels and chains. No function keeps state or fails;
// a value without a rule of its own falls into the documented default. Sizes are 64-bit, since a
// 16384 x 16384 level of a 16-byte format is 2^32 bytes. Any thread.
#include <cstdint>

// The largest side of a texture or of an image decoded into one.
inline constexpr int kMaxTextureSide = 16384;

// Texture formats 1 to 61 (22 is valid but has no name and no storage).
enum TextureFormat : int32_t
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatPacked422 = 21,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_Align8 = 60,
    kTexFormatETC_RGBA8_Align8 = 61,
};

// Render-texture formats; Default and DefaultHDR stand for the device's own choices.
enum RenderTextureFormat : int32_t
{
    kRTFormatRGBA8 = 0,
    kRTFormatDepth = 1,
    kRTFormatRGBAHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatRGB10A2 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatRGBA16 = 10,
    kRTFormatRGBAFloat = 11,
    kRTFormatRGFloat = 12,
    kRTFormatRGHalf = 13,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatR8 = 16,
    kRTFormatRGBAInt = 17,
    kRTFormatRGInt = 18,
    kRTFormatRInt = 19,
    kRTFormatBGRA8 = 20,
    kRTFormatReserved21 = 21,
    kRTFormatRG11B10Float = 22,
    kRTFormatCount = 23,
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
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

// An image-only layout (bytes A, B, G, R) that no texture stores, and the blitter's one-byte
// luminance pixel.
inline constexpr int32_t kTexFormatABGR32Image = 1000;
inline constexpr int32_t kTexFormatLuminance8Image = 1001;

bool IsCompressedTextureFormat(int32_t format);
bool IsValidTextureFormat(int32_t format);
bool HasAlphaTextureFormat(int32_t format);
bool IsHalfTextureFormat(int32_t format);
bool IsFloatTextureFormat(int32_t format);
bool IsHDRTextureFormat(int32_t format);
bool IsBC4BC5Format(int32_t format);
bool IsBC6HBC7Format(int32_t format);
bool IsCrunchFormat(int32_t format);
bool IsATCFormat(int32_t format);
bool IsETCAlign8Format(int32_t format);
bool IsDepthRTFormat(int32_t renderTextureFormat);

// 0 for compressed formats, for 22 and for values outside 0..61: rule those out before
// multiplying a width by it.
int32_t GetBytesPerPixel(int32_t format);
int64_t GetRowBytesFromWidthAndFormat(int32_t width, int32_t format);
int32_t GetTextureFormatPaddingBytes(int32_t format);
int32_t GetTextureFormatBlockSize(int32_t format);
int32_t GetTextureFormatBlockAlignment(int32_t format);

// Bytes of one level of one 2D image; 0 for a side <= 0 and for formats without a size.
int64_t ComputeTextureSize(int32_t width, int32_t height, int32_t format);
int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth);
// Bytes of the first `levels` levels: the offset of that level in a chain packed largest first.
int64_t ComputeMipChainOffset(int32_t width, int32_t height, int32_t format, int32_t levels);
int64_t ComputeTextureSizeWithMips(int32_t width, int32_t height, int32_t format);
int64_t ComputeMipLevelSize(int32_t width, int32_t height, int32_t format, int32_t level);
// Answers the size of the level and halves the sides (at least 1) for the next.
int64_t AdvanceMipLevel(int32_t format, int32_t& width, int32_t& height);
