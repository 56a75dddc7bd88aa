/*
 * Fills the lookup tables that turn the engine's small enumeration values into GL constants, for
 * one context level and one set of capabilities. In each list Init copies, the position of an
 * entry is the engine value it answers for, so reordering a list silently changes what is sent to
 * GL. Values with no GL counterpart on the device hold kGLNotSupported. ShaderStageFromGL reads a
 * table that Init fills, so Init has to run before it; GetShaderStageName reads only constant
 * arrays and works at any time.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <algorithm>
#include <iterator>

namespace
{
// The position in this array is the engine's stage number, and kShaderStageNames runs parallel to
// it.
constexpr GLenum kShaderStages[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                     GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
const char* const kShaderStageNames[6] = {"vertex shader",
                                          "tessellation control shader",
                                          "tessellation evaluation shader",
                                          "geometry evaluation shader",
                                          "fragment evaluation shader",
                                          "compute evaluation shader"};

// N is deduced from both arguments, so a list with one entry too many or too few does not compile.
template <size_t N>
void Copy(GLenum (&to)[N], const GLenum (&from)[N])
{
    std::copy(std::begin(from), std::end(from), std::begin(to));
}
} // namespace

// An unknown type gives an empty string, never null, so the result can go straight into a message.
const char* GetShaderStageName(GLenum type)
{
    for (size_t i = 0; i < 6; ++i)
        if (kShaderStages[i] == type)
            return kShaderStageNames[i];
    return "";
}

// Searches the table backwards: GL_FRAGMENT_SHADER stands at position 4 and so returns 4.
GLenum TranslateGLES::ShaderStageFromGL(GLenum type) const
{
    for (GLenum i = 0; i < 6; ++i)
        if (shaderStage[i] == type)
            return i;
    return kGLNotSupported;
}

void TranslateGLES::Init(int level, const TranslateGLESCaps& caps)
{
    Copy(shaderStage, kShaderStages);
    // Values 0 and 8 both compare as GL_ALWAYS.
    Copy(compareFunction, {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                           GL_ALWAYS});
    Copy(stencilOperation,
         {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP});
    Copy(blendFactor, {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                       GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                       GL_ONE_MINUS_SRC_ALPHA});

    const GLenum basicOps[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    const GLenum advancedOps[15] = {GL_MULTIPLY_KHR,  GL_SCREEN_KHR,     GL_OVERLAY_KHR,        GL_DARKEN_KHR,
                                    GL_LIGHTEN_KHR,   GL_COLORDODGE_KHR, GL_COLORBURN_KHR,      GL_HARDLIGHT_KHR,
                                    GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR,      GL_HSL_HUE_KHR,
                                    GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    // Three ranges make up the 36 operations: 0 to 4 basic, 5 to 20 unsupported, 21 to 35
    // advanced. GL_OVERLAY_KHR, third in its list, therefore sits at 23.
    std::copy(std::begin(basicOps), std::end(basicOps), blendOperation);
    std::fill(blendOperation + 5, blendOperation + 21, kGLNotSupported); // logical operations
    std::copy(std::begin(advancedOps), std::end(advancedOps), blendOperation + 21);

    Copy(topology, {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLNotSupported, GL_LINES, GL_LINE_STRIP, GL_POINTS});
    // The first three entries are special cases, so color attachment i is found at 3 + i.
    readBuffer[0] = GL_NONE;
    readBuffer[1] = kGLNotSupported;
    readBuffer[2] = GL_BACK;
    for (GLenum i = 0; i < 8; ++i)
        readBuffer[3 + i] = GL_COLOR_ATTACHMENT0 + i;
    // The third filter blends between mips, so it has no form for a texture without them;
    // magnification below falls back to GL_LINEAR for it.
    Copy(minFilterNoMips, {GL_NEAREST, GL_LINEAR, kGLNotSupported});
    Copy(minFilterMips, {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR});
    Copy(magFilter, {GL_NEAREST, GL_LINEAR, GL_LINEAR});
    Copy(wrapMode, {GL_REPEAT, GL_CLAMP_TO_EDGE});
    Copy(blitMask, {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT});
    Copy(enableCap, {GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
                     GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL,
                     GL_POLYGON_OFFSET_LINE, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST,
                     GL_STENCIL_TEST, GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE});
    Copy(srgbDecode, {GL_DECODE_EXT, GL_SKIP_DECODE_EXT});
    Copy(bufferTarget, {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
                        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER,
                        GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER});
    // The OES extension's half-float constant has another value than the core one, so level 1
    // needs its own.
    Copy(vertexFormat,
         {GL_FLOAT, level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT});
    Copy(textureTarget, {GL_TEXTURE_2D, caps.has3DTexture ? GL_TEXTURE_3D : kGLNotSupported, GL_TEXTURE_CUBE_MAP,
                         caps.has2DArrayTexture ? GL_TEXTURE_2D_ARRAY : kGLNotSupported,
                         caps.hasCubeArrayTexture ? GL_TEXTURE_CUBE_MAP_ARRAY : kGLNotSupported});
    // Without separate targets both names are GL_FRAMEBUFFER, and binding one replaces the other.
    drawFramebuffer = caps.hasSeparateReadDrawFramebuffer ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    readFramebuffer = caps.hasSeparateReadDrawFramebuffer ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    if (caps.hasDebugOutput)
        Copy(objectLabel, {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY, GL_TRANSFORM_FEEDBACK,
                           GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER});
    else
        Copy(objectLabel, {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                           GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER,
                           GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER});

    const GLint Z = GL_ZERO, O = GL_ONE, R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA;
    // Each row names the source of red, green, blue and alpha in turn. A texel stored as (1, 2, 3,
    // 4) reads as (3, 2, 1, 4) through row 6.
    const GLint table[9][4] = {{Z, Z, Z, O}, {R, Z, Z, O}, {R, G, Z, O}, {R, G, B, O}, {R, G, B, A},
                               {B, G, R, O}, {B, G, R, A}, {Z, Z, Z, R}, {A, R, G, B}};
    std::copy(&table[0][0], &table[0][0] + 36, &swizzle[0][0]);
}
