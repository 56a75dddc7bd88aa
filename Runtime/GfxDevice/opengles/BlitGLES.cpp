/*
 * Copies pixels in two ways: through the driver's framebuffer blit, and by drawing a textured
 * triangle with a small program of its own. The framebuffer path saves the current bindings,
 * resolves or scales as the sample count and sizes demand, and puts the bindings back. For the
 * shader path, Create has to succeed before Draw has any effect; BlitTextureGLES wraps Draw,
 * turning the source rectangle into texture coordinates and restoring viewport and scissor
 * afterwards.
 */
#include "Runtime/GfxDevice/opengles/BlitGLES.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace gles_fb;

// ---- Framebuffer blits

void ApiGLES::BlitFramebuffer(const FramebufferHandleGLES& source, int readBufferKind,
                              const FramebufferHandleGLES& destination, const FramebufferHandleGLES& intermediate,
                              const int sourceRect[4], const int destinationRect[4], int maskKind)
{
    const FramebufferHandleGLES previousDraw = m_Framebuffers[kFramebufferDraw];
    const FramebufferHandleGLES previousRead = m_Framebuffers[kFramebufferRead];
    // GL_SAMPLES is answered for the draw framebuffer, so the source is bound there just for the
    // query.
    BindFramebuffer(kFramebufferDraw, source);
    const GLint samples = GetInteger(GL_SAMPLES);

    // Rectangles are x, y, width, height. Only the sizes matter here, since a blit to another
    // position is not scaling.
    const bool sizeChanges = sourceRect[2] != destinationRect[2] || sourceRect[3] != destinationRect[3];
    const bool multisampled = samples > 1;
    // GL cannot resolve and scale in one plain blit, so without the scaled-resolve extension the
    // work is split.
    const bool twoPasses = sizeChanges && multisampled && !GetGraphicsCaps().gles.hasBlitScaled;
    const GLenum filter = !sizeChanges ? GL_NEAREST : multisampled ? GL_SCALED_RESOLVE_FASTEST_EXT : GL_LINEAR;
    // An unknown mask kind falls back to entry 0.
    const GLbitfield mask = m_Translate.blitMask[maskKind >= 0 && maskKind < 4 ? maskKind : 0];

    // The read buffer is state of the framebuffer bound for reading, so it is fetched while the
    // previous one is still bound.
    const GLint previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(kFramebufferRead, source);
    const bool selectReadBuffer = readBufferKind != 1 && glReadBuffer != nullptr;
    if (selectReadBuffer)
    {
        // The window framebuffer has no colour attachments, only its back buffer.
        const GLenum buffer = source.name == 0 ? GL_BACK : m_Translate.readBuffer[std::clamp(readBufferKind, 0, 10)];
        CallGLES<void(GLenum)>(glReadBuffer, buffer);
    }

    using BlitFn = void(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
    // GL wants two corners instead of a size: 10, 20, 100, 50 becomes 10, 20 to 110, 70.
    auto blit = [&](const int* from, const int* to, GLenum how) {
        CallGLES<BlitFn>(glBlitFramebuffer, from[0], from[1], from[0] + from[2], from[1] + from[3], to[0], to[1],
                     to[0] + to[2], to[1] + to[3], mask, how);
    };
    if (twoPasses)
    {
        // Resolve at the source size first, then scale the resolved pixels.
        BindFramebuffer(kFramebufferDraw, intermediate);
        // A resolve needs equal rectangles, so the source rectangle is used on both sides. The
        // intermediate must therefore be single-sampled and large enough to contain it at the same
        // position.
        blit(sourceRect, sourceRect, GL_NEAREST);
        BindFramebuffer(kFramebufferRead, intermediate);
        BindFramebuffer(kFramebufferDraw, destination);
        blit(sourceRect, destinationRect, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(kFramebufferDraw, destination);
        blit(sourceRect, destinationRect, filter);
    }

    // The previous read framebuffer has to be bound again before its read buffer is restored, or
    // the value would go to the blit's source.
    BindFramebuffer(kFramebufferRead, previousRead);
    if (selectReadBuffer)
        CallGLES<void(GLenum)>(glReadBuffer, static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(kFramebufferDraw, previousDraw);
}

void ApiGLES::BlitFramebufferSimple(const FramebufferHandleGLES& source, int readBufferKind,
                                    const FramebufferHandleGLES& destination, int width, int height, int maskKind)
{
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    const int rect[4] = {0, 0, width, height};
    // Equal rectangles rule out the two-pass path, so the window framebuffer passed as
    // intermediate is never used.
    BlitFramebuffer(source, readBufferKind, destination, kWindowFramebufferGLES, rect, rect, maskKind);
}

// ---- The shader blit

namespace
{
const char* VersionLine(int level)
{
    // Tested from the highest level down: 12 gives desktop GLSL, 2 to 4 give ES 3 and level 1 gets
    // no version line.
    if (level >= 5)
        return "#version 150";
    if (level >= 2)
        return "#version 300 es";
    return "";
}

const char* DefineBlock(int level)
{
    if (level == 1)
        return "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
               "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
    // DECLARE_FRAG_COLOR is defined only here. Level 1 writes the built-in gl_FragColor, and the
    // #ifdef in the fragment source then leaves the declaration out.
    return "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
           "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
           "#define SAMPLE_TEXTURE_2D texture\n";
}

// One triangle covering the target, as (x, y, u, v).
constexpr float kBlitVertices[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
// The corners (-1,3), (-1,-1) and (3,-1) reach beyond the screen, so one triangle covers it
// without a diagonal seam. Texture coordinates run to 2 and are exactly 1 at the visible edge,
// where x or y is 1.
constexpr uint16_t kBlitIndices[3] = {0, 1, 2};
} // namespace

// The uniform holds the offset in xy and the scale in zw, so the visible 0 to 1 range is mapped
// onto the chosen part of the source.
std::string BlitProgramGLES::VertexSource(int level)
{
    return Format("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                  "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                  "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                  VersionLine(level), DefineBlock(level))
        .c_str();
}

std::string BlitProgramGLES::FragmentSource(int level, bool keepAlpha, bool convertToSRGB)
{
    // step picks the curve per channel: below 0.003130 the straight line c * 12.92, from there on
    // the power curve. An input of 1 stays 1, as 1.055 - 0.055 = 1.
    const char* function = convertToSRGB ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, "
                                           "vec3(0.41666)) * 1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n"
                                         : "";
    // Alpha is never converted; it is either passed through or replaced by 1.
    const char* output = convertToSRGB ? (keepAlpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)")
                                       : (keepAlpha ? "c" : "vec4(c.rgb, 1.0)");
    return Format("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                  "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                  "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
                  VersionLine(level), DefineBlock(level), function, output)
        .c_str();
}

bool BlitProgramGLES::Create(GfxDeviceGLES& device, bool keepAlpha, bool convertToSRGB)
{
    // Once a program exists the arguments are ignored. Another alpha or sRGB variant needs its own
    // object or a Release first.
    if (m_Program != 0)
        return true;
    const int level = m_Api.GetLevel();
    const std::string vertexText = VertexSource(level);
    const std::string fragmentText = FragmentSource(level, keepAlpha, convertToSRGB);
    // Stages index the shader-stage table: 0 vertex, 4 fragment.
    GLuint vertex = m_Api.CreateShader(0, vertexText.c_str());
    GLuint fragment = m_Api.CreateShader(4, fragmentText.c_str());
    GLuint program = m_Api.CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
    // Attribute locations take effect at link time, so this must precede LinkProgram. Slot 0 is
    // the one Draw feeds.
    CallGLES<void(GLuint, GLuint, const char*)>(m_Api.glBindAttribLocation, program, 0u, "vertex");
    m_Api.LinkProgram(program);
    m_Api.DeleteShader(vertex);
    m_Api.DeleteShader(fragment);
    // A program that did not link is no program: drawing with it would draw nothing or garbage.
    if (!m_Api.CheckProgram(program))
        return false;
    // Stored only after the check, so a non-zero m_Program means ready to draw; after a failure it
    // stays 0 and Create can be tried again.
    m_Program = program;
    m_TexLocation = CallGLES<GLint(GLuint, const char*)>(m_Api.glGetUniformLocation, program, "tex");
    m_UVLocation = CallGLES<GLint(GLuint, const char*)>(m_Api.glGetUniformLocation, program, "uvOffsetAndScale");

    m_VertexBuffer = m_Api.CreateBuffer(1, sizeof(kBlitVertices), kBlitVertices, GL_STATIC_DRAW);
    m_IndexBuffer = m_Api.CreateBuffer(0, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);

    m_Depth = device.CreateDepthState(DepthStateDesc{});
    m_Stencil = device.CreateStencilState(StencilStateDesc{});
    m_Blend = device.CreateBlendState(BlendStateDesc{});
    // Without culling: the triangle's winding must not depend on the device's front face.
    RasterStateDesc raster;
    raster.cullMode = 0;
    m_Raster = device.CreateRasterState(raster);
    return true;
}

void BlitProgramGLES::Release()
{
    if (m_Program != 0)
        m_Api.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        m_Api.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != 0)
        m_Api.DeleteBuffer(m_IndexBuffer);
    // Zeroing the names makes a second Release harmless and lets Create build the program anew.
    m_Program = m_VertexBuffer = m_IndexBuffer = 0;
}

void BlitProgramGLES::Draw(GfxDeviceGLES& device, TextureID sourceTexture, const float uvOffsetAndScale[4])
{
    if (m_Program == 0)
        return;
    DeviceStateGLES& state = device.GetDeviceState();
    // The program must be current before the uniforms below are set, since glUniform calls act on
    // the program in use.
    SetGpuProgramGLES(state, m_Program, false, 0);
    m_Api.VertexAttribPointer(0, m_VertexBuffer, 0, 4, 0, 0, 0);
    m_Api.BindElementArrayBuffer(m_IndexBuffer);
    const TextureGLES* texture = device.FindTexture(sourceTexture);
    // An unknown texture id binds 0 instead of leaving an earlier texture in place, which would
    // otherwise be drawn.
    SetTextureOnUnit(state, texture != nullptr ? texture->texture : 0, kTexDim2D, 0, 4);
    CallGLES<void(GLint, GLint)>(m_Api.glUniform1i, m_TexLocation, 0);
    CallGLES<void(GLint, GLsizei, const float*)>(m_Api.glUniform4fv, m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_Blend);
    device.SetDepthState(m_Depth);
    device.SetStencilState(m_Stencil, 0);
    device.SetRasterState(m_Raster);
    m_Api.DrawElements(0, 0, 3, 0, 1);
    m_Api.BindElementArrayBuffer(0);
}

// Puts back only the viewport and the scissor. The program, texture and render states set by Draw
// stay, so the caller must set its own before drawing again. Source width and height must not be
// zero.
void BlitTextureGLES(BlitProgramGLES& program, GfxDeviceGLES& device, int sourceWidth, int sourceHeight,
                     TextureID sourceTexture, const RectInt& sourceRect, const RectInt& viewportRect)
{
    const float inverseWidth = 1.0f / static_cast<float>(sourceWidth);
    const float inverseHeight = 1.0f / static_cast<float>(sourceHeight);
    // For a 256x128 source and the rectangle 64, 32, 128, 64 this gives 0.25, 0.25, 0.5, 0.5, so
    // sampling runs from 0.25 to 0.75 on both axes.
    const float uv[4] = {static_cast<float>(sourceRect.x) * inverseWidth, static_cast<float>(sourceRect.y) * inverseHeight,
                         static_cast<float>(sourceRect.width) * inverseWidth,
                         static_cast<float>(sourceRect.height) * inverseHeight};
    RectInt viewport;
    device.GetViewport(viewport);
    RectInt scissor;
    device.GetScissorRect(scissor);
    const bool scissorOn = device.IsScissorEnabled();

    device.SetViewport(viewportRect);
    // A scissor left on would cut off parts of the target outside its rectangle.
    device.DisableScissor();
    program.Draw(device, sourceTexture, uv);

    device.SetViewport(viewport);
    // Set again only if it was on before, so a disabled scissor stays disabled.
    if (scissorOn)
        device.SetScissorRect(scissor);
}
