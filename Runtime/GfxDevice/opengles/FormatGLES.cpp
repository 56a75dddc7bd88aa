/*
 * Translates the engine's format numbers into GL formats in two steps. Two constant arrays turn a
 * texture or render-texture format into a row number, and a table built from the capability record
 * turns that row into GL enums, so a row number stays fixed while its GL meaning follows the
 * context. A row that has an sRGB form is followed directly by it, which the lookup relies on. The
 * array entries, the list of paired rows and the rows set by the builder must therefore change
 * together.
 */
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
constexpr GLenum GL_COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT3_EXT = 0x83F2;
constexpr GLenum GL_COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
constexpr GLenum GL_COMPRESSED_SRGB_S3TC_DXT1_EXT = 0x8C4C;
constexpr GLenum GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT = 0x8C4E;
constexpr GLenum GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT = 0x8C4F;
constexpr GLenum GL_COMPRESSED_RED_RGTC1 = 0x8DBB;
constexpr GLenum GL_COMPRESSED_RG_RGTC2 = 0x8DBD;
constexpr GLenum GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT = 0x8E8F;
constexpr GLenum GL_COMPRESSED_RGBA_BPTC_UNORM = 0x8E8C;
constexpr GLenum GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM = 0x8E8D;
constexpr GLenum GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG = 0x8C00;
constexpr GLenum GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG = 0x8C01;
constexpr GLenum GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG = 0x8C02;
constexpr GLenum GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG = 0x8C03;
constexpr GLenum GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT = 0x8A54;
constexpr GLenum GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT = 0x8A55;
constexpr GLenum GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT = 0x8A56;
constexpr GLenum GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT = 0x8A57;
constexpr GLenum GL_ATC_RGB_AMD = 0x8C92;
constexpr GLenum GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD = 0x87EE;
constexpr GLenum GL_ETC1_RGB8_OES = 0x8D64;
constexpr GLenum GL_COMPRESSED_R11_EAC = 0x9270;
constexpr GLenum GL_COMPRESSED_RGB8_ETC2 = 0x9274;
constexpr GLenum GL_COMPRESSED_SRGB8_ETC2 = 0x9275;
// ASTC 4x4, 5x5, 6x6, 8x8, 10x10, 12x12; the sRGB forms are 0x20 higher.
constexpr GLenum kASTCFormats[6] = {0x93B0, 0x93B2, 0x93B4, 0x93B7, 0x93BB, 0x93BD};
constexpr GLenum kASTCSRGBOffset = 0x20;

// By render-texture format 0 to 22.
constexpr int kRenderTextureRows[kRTFormatCount] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0,  0, 25,
                                                    23, 20, 22, 19, 12, 29, 28, 27, 7,  -1, 26};

// By texture format 0 to 61.
constexpr int kTextureFormatRows[kTexFormatETC_RGBA8_Align8 + 1] = {
    0,  13, 18, 1,  3,  9,  25, 15, 5,  14, 34, 36, 38, 17, 7,  19, 20, 21, 22, 23, 25,
    0,  0,  24, 42, 43, 40, 41, 0,  0,  45, 49, 47, 51, 55, 53, 54, 0,  0,  0,  0,  63,
    64, 65, 66, 57, 59, 61, 67, 69, 71, 73, 75, 77, 67, 69, 71, 73, 75, 77, 0,  0};

// Names the linear rows whose next row is the sRGB form. From 67 on the ASTC rows alternate,
// linear on the odd numbers, so 67 pairs with 68 and 77 with 78. Row 43 is listed and 42 is not,
// because the BPTC float format has no sRGB variant.
bool HasSRGBCompanionRow(int row)
{
    switch (row)
    {
    case 1: case 3: case 5: case 7: case 9: case 34: case 36: case 38: case 43: case 45: case 47: case 49:
    case 51: case 55: case 57: case 59: case 61:
        return true;
    default:
        return row >= 67 && row <= 77 && (row & 1) != 0;
    }
}
} // namespace

// Texture format 4 gives row 3, or row 4 with sRGB. Format 1 gives row 13, which has no companion,
// so asking for sRGB still returns 13 and the caller gets no sign of it. Different formats may
// share a row: 48 and 54 both lead to 67.
int GetTextureFormatRowGLES(int textureFormat, bool sRGB)
{
    if (textureFormat < 0 || textureFormat > kTexFormatETC_RGBA8_Align8)
        return 0;
    const int row = kTextureFormatRows[textureFormat];
    return sRGB && HasSRGBCompanionRow(row) ? row + 1 : row;
}

// Both bits must be present: row 31 passes, while the depth-only row 30 and the stencil-only row
// 32 do not.
bool IsDepthStencilFormatGLES(const FormatDescGLES& format)
{
    return (format.flags & (kFormatDepthGLES | kFormatStencilGLES)) == (kFormatDepthGLES | kFormatStencilGLES);
}

// Goes by the flags and not by the GL type, so rows 19 to 25 pass but the packed R11F_G11F_B10F
// row 26, which carries neither flag, does not.
bool IsFloatFormatGLES(const FormatDescGLES& format)
{
    return (format.flags & (kFormatFloatGLES | kFormatHalfGLES)) != 0;
}

// True for rows 27 to 29, the 32-bit signed integer formats.
bool IsIntegerFormatGLES(const FormatDescGLES& format)
{
    return (format.flags & kFormatIntegerGLES) != 0;
}

// Render-texture format 2 gives row 21, RGBA16F. Format 21 gives -1, so a result has to be tested
// with "greater than 0" before it is used as a table index.
int GetRenderTextureFormatRowGLES(int renderTextureFormat)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRTFormatCount)
        return 0;
    return kRenderTextureRows[renderTextureFormat];
}

// Resolves each capability choice once, at build time. The capability record must be filled in
// before the call, and a later change to it does not reach rows already built.
void BuildFormatTableGLES(const GraphicsCaps& caps, FormatDescGLES (&table)[kFormatRowCountGLES])
{
    const GraphicsCapsGLES& gl = caps.gles;
    // Level 1 without texture storage takes unsized internal formats, which have to match the
    // external format, so several rows below branch on this.
    const bool es2NoStorage = gl.glLevel == 1 && !gl.hasTextureStorage;
    const bool srgb = caps.hasSRGBReadWrite;
    const int mode = gl.textureSwizzleMode;
    const bool core = gl.glLevel >= 5;
    // Zero without texture storage support, so that the flag can be combined into the rows
    // unconditionally.
    const uint32_t S = gl.hasTextureStorage ? kFormatStorageGLES : 0u;
    const uint32_t H = kFormatHalfGLES, F = kFormatFloatGLES, I = kFormatIntegerGLES;
    const uint32_t D = kFormatDepthGLES, St = kFormatStencilGLES;
    // The OES half-float extension uses a different enum value from the core GL_HALF_FLOAT, and
    // level 1 knows just the OES one.
    const GLenum half = gl.glLevel == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const GLenum UB = GL_UNSIGNED_BYTE;

    // Clears the table first so that row 0, which is not set below, stays empty and a rebuild
    // leaves nothing behind.
    for (FormatDescGLES& row : table)
        row = FormatDescGLES{};
    auto set = [&](int row, GLenum internal, GLenum external, GLenum type, uint32_t flags, int swizzle, int size) {
        table[row] = FormatDescGLES{internal, external, type, flags, swizzle, size};
    };

    const GLenum srgbRGB = es2NoStorage ? GL_SRGB_EXT : GL_SRGB8;
    // Level 1 also uses the external format as the internal one. Without sRGB support the external
    // format stays GL_RGB, so row 2 then stores plain linear data there.
    const GLenum srgbRGBExternal = srgb && es2NoStorage ? GL_SRGB_EXT : GL_RGB;
    const GLenum srgbRGBA = es2NoStorage ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8;
    const GLenum srgbRGBAExternal = srgb && es2NoStorage ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    // Swizzle mode 1 uploads BGRA data as it is, and the internal format that accepts it varies:
    // RGBA8 from level 5 up, sized BGRA8 with texture storage, otherwise unsized BGRA. In the
    // other modes the data is declared as RGBA, and the row's swizzle index 6 is what still marks
    // it as BGRA.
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
    // Shared by row 30 and by the last fallback of row 31, so both gain the non-linear 16-bit
    // format where it exists.
    const GLenum depth16 = gl.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    set(30, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, D | S, 4, 2);
    // The stencil flag stays set even when the GL format chosen holds depth alone. Framebuffer
    // creation reads that flag and attaches the surface's separate stencil renderbuffer if it has
    // one.
    if (gl.hasPackedDepthStencil)
        set(31, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, D | St | S, 4, 3);
    else if (gl.hasDepth24)
        set(31, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, UB, D | St | S, 4, 3);
    else
        set(31, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, D | St | S, 4, 3);
    set(32, GL_STENCIL_INDEX8, 0, 0, St | S, 4, 1);
    set(33, GL_COVERAGE_COMPONENT4_NV, 0, 0, S, 4, 0);

    const uint32_t C = kFormatCompressedGLES, B4 = kFormatBlock4GLES;
    // Vivante's drivers refuse immutable storage for the S3TC formats.
    const uint32_t s3tcS = gl.isVivante ? 0u : S;
    // Compressed rows leave the external format and type at 0, since compressed uploads take the
    // internal format alone.
    auto compressed = [&](int row, GLenum internal, uint32_t flags, int swizzle, int size) {
        set(row, internal, 0, 0, C | flags, swizzle, size);
    };
    compressed(34, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, s3tcS, 3, 8);
    // Without sRGB support the companion row repeats the linear format, so row 35 equals row 34
    // and the row lookup needs no capability check. The S3TC, BPTC and PVRTC pairs work this way;
    // the ETC2 and ASTC pairs below keep their sRGB enum regardless.
    compressed(35, srgb ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, s3tcS, 3, 8);
    compressed(36, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, s3tcS, 4, 16);
    compressed(37, srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, s3tcS, 4, 16);
    compressed(38, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, s3tcS, 4, 16);
    compressed(39, srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, s3tcS, 4, 16);
    compressed(40, GL_COMPRESSED_RED_RGTC1, S, 1, 8);
    compressed(41, GL_COMPRESSED_RG_RGTC2, S, 2, 16);
    compressed(42, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, S, 3, 16);
    compressed(43, GL_COMPRESSED_RGBA_BPTC_UNORM, S, 4, 16);
    compressed(44, srgb ? GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM : GL_COMPRESSED_RGBA_BPTC_UNORM, S, 4, 16);
    compressed(45, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, S, 3, 32);
    compressed(46, srgb ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, S, 3, 32);
    compressed(47, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, S, 3, 32);
    compressed(48, srgb ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, S, 3, 32);
    compressed(49, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, S, 4, 32);
    compressed(50, srgb ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, S, 4,
               32);
    compressed(51, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, S, 4, 32);
    compressed(52, srgb ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, S, 4,
               32);
    compressed(53, GL_ATC_RGB_AMD, S, 3, 8);
    compressed(54, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, S, 4, 16);
    // Level 1 has ETC1 but not ETC2. Both rows 55 and 56 become ETC1 there, so the sRGB row loses
    // its conversion.
    const bool es2 = gl.glLevel == 1;
    compressed(55, es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2, B4 | S, 3, 16);
    compressed(56, es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2, B4 | S, 3, 16);
    // 57 to 66: RGB8, SRGB8, the two punch-through forms, RGBA8 and SRGB8_ALPHA8, then R11, signed
    // R11, RG11 and signed RG11: consecutive GL values from 0x9274 and from 0x9270.
    const int etcSwizzle[10] = {3, 3, 4, 4, 4, 4, 1, 1, 2, 2};
    const int etcSize[10] = {8, 8, 8, 8, 16, 16, 8, 8, 16, 16};
    // For row 61, i is 4 and the format 0x9274 + 4 = 0x9278, RGBA8. For row 65, i is 8 and the
    // format 0x9270 + 2 = 0x9272, RG11.
    for (int i = 0; i < 10; ++i)
        compressed(57 + i, i < 6 ? GL_COMPRESSED_RGB8_ETC2 + GLenum(i) : GL_COMPRESSED_R11_EAC + GLenum(i - 6),
                   B4 | S, etcSwizzle[i], etcSize[i]);
    // Fills the last twelve rows, 67 to 78. With i at 3, row 73 gets 0x93B7 for 8x8 blocks and row
    // 74 gets 0x93D7, its sRGB form.
    for (int i = 0; i < 6; ++i)
    {
        compressed(67 + 2 * i, kASTCFormats[i], S, 4, 16);
        compressed(68 + 2 * i, kASTCFormats[i] + kASTCSRGBOffset, S, 4, 16);
    }
}
