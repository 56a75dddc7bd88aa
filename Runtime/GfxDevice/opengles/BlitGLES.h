#pragma once
// The shader blit: a tiny GLSL program drawing one full-target triangle that samples a texture
// rectangle. Each context keeps its own (its framebuffer manager owns it); the program and
// buffers are shared objects of the share group.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <string>

class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

class BlitProgramGLES
{
public:
    explicit BlitProgramGLES(ApiGLES& api) : m_Api(api) {}
    // True when the program exists (linked); later calls do nothing.
    bool Create(GfxDeviceGLES& device, bool keepAlpha, bool convertToSRGB);
    void Draw(GfxDeviceGLES& device, TextureID sourceTexture, const float uvOffsetAndScale[4]);
    // Deletes the GL objects (the context must be current).
    void Release();
    GLuint GetProgram() const { return m_Program; }

    // The two sources for a level; exposed for their text checks.
    static std::string VertexSource(int level);
    static std::string FragmentSource(int level, bool keepAlpha, bool convertToSRGB);

private:
    ApiGLES& m_Api;
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
    DeviceDepthState* m_Depth = nullptr;
    DeviceStencilState* m_Stencil = nullptr;
    DeviceBlendState* m_Blend = nullptr;
    DeviceRasterState* m_Raster = nullptr;
};

// The shader blit of one source rectangle into one viewport rectangle of the bound target;
// viewport and scissor are restored.
void BlitTextureGLES(BlitProgramGLES& program, GfxDeviceGLES& device, int sourceWidth, int sourceHeight,
                     TextureID sourceTexture, const RectInt& sourceRect, const RectInt& viewportRect);
