#include "Runtime/GfxDevice/opengles/FormatGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

namespace
{
constexpr GLenum GL_RGB8 = 0x8051;
constexpr GLenum GL_SRGB8 = 0x8C41;
constexpr GLenum GL_SRGB8_ALPHA8 = 0x8C43;
constexpr GLenum GL_SRGB_EXT = 0x8C40;
constexpr GLenum GL_SRGB_ALPHA_EXT = 0x8C42;
constexpr GLenum GL_R16 = 0x822A;
constexpr GLenum GL_RG32F_ = GL_RG32F;
constexpr GLenum GL_RGB32F = 0x8815;
constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
constexpr GLenum GL_DEPTH_COMPONENT16 = 0x81A5;
constexpr GLenum GL_DEPTH_COMPONENT16_NONLINEAR_NV = 0x8E2C;
constexpr GLenum GL_DEPTH_COMPONENT24 = 0x81A6;
constexpr GLenum GL_DEPTH24_STENCIL8 = 0x88F0;
constexpr GLenum GL_DEPTH_STENCIL = 0x84F9;
constexpr GLenum GL_UNSIGNED_INT_24_8 = 0x84FA;
constexpr GLenum GL_STENCIL_INDEX8 = 0x8D48;
constexpr GLenum GL_COVERAGE_COMPONENT4_NV = 0x8ED1;

// By render-texture format 0 to 22.
constexpr int kRenderTextureRows[kRTFormatCount] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0,  0, 25,
                                                    23, 20, 22, 19, 12, 29, 28, 27, 7,  -1, 26};
} // namespace

int GetRenderTextureFormatRowGLES(int renderTextureFormat)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRTFormatCount)
        return 0;
    return kRenderTextureRows[renderTextureFormat];
}

void BuildFormatTableGLES(const GraphicsCaps& caps, FormatDescGLES (&table)[kFormatRowCountGLES])
{
    const GraphicsCapsGLES& gl = caps.gles;
    const bool es2NoStorage = gl.glLevel == 1 && !gl.hasTextureStorage;
    const bool srgb = caps.hasSRGBReadWrite;
    const int mode = gl.textureSwizzleMode;
    const bool core = gl.glLevel >= 5;
    const uint32_t S = gl.hasTextureStorage ? kFormatStorageGLES : 0u;
    const uint32_t H = kFormatHalfGLES, F = kFormatFloatGLES, I = kFormatIntegerGLES;
    const uint32_t D = kFormatDepthGLES, St = kFormatStencilGLES;
    const GLenum half = gl.glLevel == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const GLenum UB = GL_UNSIGNED_BYTE;

    for (FormatDescGLES& row : table)
        row = FormatDescGLES{};
    auto set = [&](int row, GLenum internal, GLenum external, GLenum type, uint32_t flags, int swizzle, int size) {
        table[row] = FormatDescGLES{internal, external, type, flags, swizzle, size};
    };

    const GLenum srgbRGB = es2NoStorage ? GL_SRGB_EXT : GL_SRGB8;
    const GLenum srgbRGBExternal = srgb && es2NoStorage ? GL_SRGB_EXT : GL_RGB;
    const GLenum srgbRGBA = es2NoStorage ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    const GLenum srgbRGBAExternal = srgb && es2NoStorage ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    const GLenum bgraInternal = mode == 1 ? (core ? GL_RGBA8 : gl.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT)
                                          : (es2NoStorage ? GL_RGBA : GL_RGBA8);
    const GLenum bgraExternal = mode == 1 ? GL_BGRA_EXT : GL_RGBA;

    set(1, GL_RGB8, GL_RGB, UB, S, 3, 3);
    set(2, srgbRGB, srgbRGBExternal, UB, S, 3, 3);
    set(3, GL_RGBA8, GL_RGBA, UB, S, 4, 4);
    set(4, srgbRGBA, srgbRGBAExternal, UB, S, 4, 4);
    set(5, GL_RGB8, GL_RGB, UB, S, 5, 3);
    set(6, srgbRGB, srgbRGBExternal, UB, S, 5, 3);
    set(7, bgraInternal, bgraExternal, UB, S, 6, 4);
    set(8, srgbRGBA, bgraExternal, UB, S, 6, 4);
    set(9, GL_RGBA8, GL_RGBA, UB, S, 8, 4);
    set(10, srgbRGBA, GL_RGBA, UB, S, 8, 4);
    set(11, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, S, 4, 4);
    set(12, GL_R8, GL_RED, UB, S, 1, 1);
    set(13, mode == 2 ? GL_R8 : GL_ALPHA, mode == 2 ? GL_RED : GL_ALPHA, UB, gl.glLevel != 1 && mode != 0 ? S : 0u,
        7, 1);
    set(14, GL_R16, GL_RED, GL_UNSIGNED_SHORT, S, 7, 2);
    set(15, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S, 3, 2);
    set(16, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, S, 4, 2);
    set(17, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 4, 2);
    set(18, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 6, 2);
    set(19, GL_R16F, GL_RED, half, H | S, 1, 2);
    set(20, GL_RG16F, GL_RG, half, H | S, 2, 4);
    set(21, GL_RGBA16F, GL_RGBA, half, H | S, 4, 8);
    set(22, GL_R32F, GL_RED, GL_FLOAT, F | S, 1, 4);
    set(23, GL_RG32F_, GL_RG, GL_FLOAT, F | S, 2, 8);
    set(24, GL_RGB32F, GL_RGB, GL_FLOAT, F | S, 3, 12);
    set(25, GL_RGBA32F, GL_RGBA, GL_FLOAT, F | S, 4, 16);
    set(26, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, S, 3, 4);
    set(27, GL_R32I, GL_RED_INTEGER, GL_INT, I | S, 1, 4);
    set(28, GL_RG32I, GL_RG_INTEGER, GL_INT, I | S, 2, 8);
    set(29, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, I | S, 4, 16);
    const GLenum depth16 = gl.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    set(30, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, D | S, 4, 2);
    if (gl.hasPackedDepthStencil)
        set(31, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, D | St | S, 4, 3);
    else if (gl.hasDepth24)
        set(31, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, UB, D | St | S, 4, 3);
    else
        set(31, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, D | St | S, 4, 3);
    set(32, GL_STENCIL_INDEX8, 0, 0, St | S, 4, 1);
    set(33, GL_COVERAGE_COMPONENT4_NV, 0, 0, S, 4, 0);
    // The compressed rows (34 onwards) come with the texture upload layer.
}
