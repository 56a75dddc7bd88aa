#pragma once
// The helpers behind the immediate graphics calls of scripts and engine code: render targets from
// script-level render buffers with their checks, clears of the current target (by the device or
// by drawing the clear shader's quad), draws without vertex buffers, binding given surfaces as
// targets for device back-ends, and a textured screen quad. Main thread, through the current
// device; without one nothing happens.
//
// A RenderBuffer carries a raw surface pointer whose texture may have been released since it was
// taken: the checks accept a surface only while it is one of its texture's current surfaces (or,
// for id 0, one of the device's back-buffer surfaces), before anything reads it.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class ShaderPropertySheet;

// The script-visible render buffer.
struct RenderBuffer
{
    InstanceID m_RenderTextureInstanceID = 0; // 0: a screen surface
    RenderSurfaceBase* m_BufferPtr = nullptr;
};

namespace GraphicsHelper
{
// Flags: 1 colour, 2 depth, 4 stencil. The quad clear ignores depth and stencil: the pass decides
// what it writes. A null sheet means the global shader state's.
void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
           const ShaderPropertySheet* sheet = nullptr);
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset);

// The quad clear lives with the shaders, above this library, which install it; without it a clear
// that needs the quad does nothing.
using ClearWithQuadFunction = void (*)(uint32_t clearFlags, const ColorRGBAf& color, const ShaderPropertySheet* sheet);
void SetClearWithQuadFunction(ClearWithQuadFunction function);
} // namespace GraphicsHelper

// The argument problem of a SetRenderTarget call, or null; the script call raises it as
// System.ArgumentException. Counts above 8 are treated as 8.
const char* CheckRenderTargetBuffers(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth);
// Whether the buffer's surface is one its texture (or, for id 0, the device's back buffer) holds.
bool RenderBufferHoldsLiveSurface(const RenderBuffer& buffer);
// Whether the surface is one of the device's back-buffer surfaces or a live render texture's.
bool IsLiveRenderSurface(const RenderSurfaceBase* surface);
// Takes each surface's one-shot load and store actions (resetting them) and binds.
void SetRenderTargetFromBuffers(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth, int mip,
                                int face, int slice);
void SetRenderTargetWithActions(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth, int mip,
                                int face, int slice, const uint8_t* colorLoadActions,
                                const uint8_t* colorStoreActions, uint8_t depthLoadAction, uint8_t depthStoreAction);
void BuildRenderTargetSetup(RenderTargetSetup& setup, int colorCount, const RenderBuffer* colors,
                            const RenderBuffer& depth, int mip, int face, int slice, const uint8_t* colorLoadActions,
                            const uint8_t* colorStoreActions, uint8_t depthLoadAction, uint8_t depthStoreAction);
// For device back-ends: binds the surfaces with their one-shot actions (reset) and the device flags.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors,
                                  RenderSurfaceBase* depth, int mip, int face, int slice, uint32_t flags);
// A quad over [0, 1] x [0, 1] at z 0.1 in white, with texture coordinates over the rectangle (v
// flipped on request) on every unit.
void DrawTexturedQuad(GfxDevice& device, const uint32_t* channels, bool flip, const Rectf& rect);
