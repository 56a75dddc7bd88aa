#pragma once
// The OpenGL device's render-surface record: the engine's head followed by the GL storage a
// surface has (a texture through its texture id, or renderbuffers) and the count its duplicates
// share. The base allocates it zero-filled at RenderSurfaceStructMemorySize.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstdint>

struct RenderSurfaceGLES : RenderSurfaceBase
{
    // One count for every record sharing the storage (ResolveRenderSurfaceTexture); null until
    // the storage is made.
    int32_t* sharedCount;
    // Colour or depth renderbuffer of a surface without texture; 0 none.
    GLuint renderbuffer;
    // Separate stencil of a depth-stencil renderbuffer where packed depth-stencil is missing.
    GLuint stencilRenderbuffer;
    // Row of the GL format table; 0 none (back buffers until the device gives them one).
    int32_t formatRow;
};
static_assert(std::is_trivially_copyable_v<RenderSurfaceGLES>, "surface records are copied as bytes");

// Surface flags the OpenGL device reads (the render texture sets them).
constexpr uint32_t kSurfaceFlagMipmapsGLES = 0x02;
constexpr uint32_t kSurfaceFlagSRGBGLES = 0x04;
constexpr uint32_t kSurfaceFlagShadowGLES = 0x08;
constexpr uint32_t kSurfaceFlagNoStorageGLES = 0x40;
constexpr uint32_t kSurfaceFlagAutoMipsGLES = 0x80;
constexpr uint32_t kSurfaceFlagVRGLES = 0x400;

// Load marker 2: the old contents are not needed; store marker 1: discard at the end of the pass.
constexpr uint8_t kStoreMarkerDiscard = 1;

inline RenderSurfaceGLES* AsSurfaceGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}
inline const RenderSurfaceGLES* AsSurfaceGLES(const RenderSurfaceBase* surface)
{
    return static_cast<const RenderSurfaceGLES*>(surface);
}
// A placeholder stands for a missing target; the default framebuffer takes its place.
inline bool IsPlaceholderSurfaceGLES(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceFlagNoStorageGLES) != 0;
}

// GL values the framebuffer, blit and surface code use beyond the shared constants.
namespace gles_fb
{
constexpr GLenum GL_READ_BUFFER = 0x0C02;
constexpr GLenum GL_SCALED_RESOLVE_FASTEST_EXT = 0x90BA;
constexpr GLenum GL_IMPLEMENTATION_COLOR_READ_TYPE = 0x8B9A;
constexpr GLenum GL_IMPLEMENTATION_COLOR_READ_FORMAT = 0x8B9B;
constexpr GLenum GL_DEPTH_ATTACHMENT = 0x8D00;
constexpr GLenum GL_STENCIL_ATTACHMENT = 0x8D20;
constexpr GLenum GL_TEXTURE_COMPARE_MODE = 0x884C;
constexpr GLenum GL_TEXTURE_COMPARE_FUNC = 0x884D;
constexpr GLenum GL_COMPARE_REF_TO_TEXTURE = 0x884E;
constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
constexpr GLenum GL_DEPTH_STENCIL = 0x84F9;
constexpr GLenum GL_RGB_INTEGER = 0x8D98;
} // namespace gles_fb

// Whether glCopyTexSubImage2D may copy between the two formats: equal rows; otherwise both
// integer or neither, which is enough at core levels; at ES levels neither may be float, both
// must have a base-format class other than (0 channels, no alpha), and the destination may not
// have more channels or an alpha the source lacks.
bool AreCopyCompatibleGLES(const FormatDescGLES& source, const FormatDescGLES& destination, bool sameRow, bool core);
