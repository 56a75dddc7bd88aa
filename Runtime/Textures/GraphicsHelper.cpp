#include "Runtime/Textures/GraphicsHelper.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
GraphicsHelper::ClearWithQuadFunction s_ClearWithQuad = nullptr;

int ClampedCount(int count)
{
    return std::clamp(count, 0, kMaxSupportedRenderTargets);
}

RenderTexture* RenderTextureOf(const RenderBuffer& buffer)
{
    return buffer.m_RenderTextureInstanceID != 0 ? static_cast<RenderTexture*>(PPtr<RenderTexture>::FromInstanceID(
                                                       buffer.m_RenderTextureInstanceID))
                                                 : nullptr;
}

// Whether the buffer's surface still exists: one of its texture's current surfaces, or for a
// screen buffer one of the device's back-buffer surfaces. Nothing is read through the pointer.
bool HoldsLiveSurface(const RenderBuffer& buffer)
{
    RenderSurfaceBase* surface = buffer.m_BufferPtr;
    if (surface == nullptr)
        return false;
    if (buffer.m_RenderTextureInstanceID == 0)
    {
        GfxDevice* device = GetCurrentGfxDevice();
        return device != nullptr && (device->GetBackBufferColorSurface().object == surface ||
                                     device->GetBackBufferDepthSurface().object == surface);
    }
    RenderTexture* texture = RenderTextureOf(buffer);
    return texture != nullptr &&
           (texture->GetColorSurface().object == surface || texture->GetResolvedColorSurface().object == surface ||
            texture->GetDepthSurface().object == surface);
}

} // namespace

bool RenderBufferHoldsLiveSurface(const RenderBuffer& buffer)
{
    return HoldsLiveSurface(buffer);
}

bool IsLiveRenderSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return false;
    if (GfxDevice* device = GetCurrentGfxDevice())
        if (device->GetBackBufferColorSurface().object == surface || device->GetBackBufferDepthSurface().object == surface)
            return true;
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<RenderTexture>(), textures);
    for (Object* object : textures)
    {
        const auto* texture = static_cast<RenderTexture*>(object);
        if (texture->GetColorSurface().object == surface || texture->GetResolvedColorSurface().object == surface ||
            texture->GetDepthSurface().object == surface)
            return true;
    }
    return false;
}

namespace
{
void TakeOneShotActions(RenderSurfaceBase* surface, uint8_t& load, uint8_t& store)
{
    load = surface->loadAction;
    store = surface->storeAction;
    surface->loadAction = 0;
    surface->storeAction = 0;
}
} // namespace

namespace GraphicsHelper
{
void SetClearWithQuadFunction(ClearWithQuadFunction function)
{
    s_ClearWithQuad = function;
}

void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
           const ShaderPropertySheet* sheet)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    RectInt viewport;
    device->GetViewport(viewport);
    const int mip = device->GetActiveMipLevel();
    const int width = std::max(device->GetActiveRenderTargetWidth() >> mip, 1);
    const int height = std::max(device->GetActiveRenderTargetHeight() >> mip, 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool fullViewport = viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
    if ((!caps.hasNonFullscreenClear && !fullViewport) || caps.forceClearWithQuad)
    {
        if (s_ClearWithQuad != nullptr)
            s_ClearWithQuad(clearFlags, color, sheet);
        return;
    }
    device->Clear(clearFlags, color, depth, stencil);
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (instanceCount > 1 && !GetGraphicsCaps().supportsInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    device->DrawNullGeometry(topology, vertexCount, instanceCount);
    GfxFrameStats& stats = device->GetFrameStats();
    if (!stats.timing.recording)
        return;
    int* counters = stats.counters.drawCounters;
    // Procedural draws count vertices in both triangle counters as well as the vertex counter.
    const int vertices = vertexCount * instanceCount;
    ++counters[0];
    ++counters[1];
    counters[2] += vertices;
    counters[3] += vertices;
    counters[4] += vertices;
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.supportsInstancing || !caps.supportsComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (!arguments.IsValid())
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    device->DrawNullGeometryIndirect(topology, arguments, argumentsOffset);
    GfxFrameStats& stats = device->GetFrameStats();
    if (!stats.timing.recording)
        return;
    for (int i = 0; i < 5; ++i)
        ++stats.counters.drawCounters[i];
}
} // namespace GraphicsHelper

const char* CheckRenderTargetBuffers(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth)
{
    if (colorCount <= 0)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    const int count = ClampedCount(colorCount);
    if (!HoldsLiveSurface(depth))
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    const bool depthScreen = depth.m_BufferPtr->backBuffer;
    const bool colorScreen = colors != nullptr && HoldsLiveSurface(colors[0]) && colors[0].m_BufferPtr->backBuffer;
    for (int i = 0; i < count; ++i)
    {
        if (colors == nullptr || !HoldsLiveSurface(colors[i]))
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        const bool screen = colors[i].m_BufferPtr->backBuffer;
        if (screen != colorScreen)
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and "
                   "from-Screen RenderBuffers.";
        if (screen != depthScreen)
            return screen ? "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth "
                            "RenderBuffer from RenderTexture"
                          : "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color "
                            "RenderBuffer from RenderTexture";
    }
    return nullptr;
}

void SetRenderTargetFromBuffers(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth, int mip,
                                int face, int slice)
{
    const int count = ClampedCount(colorCount);
    uint8_t loads[kMaxSupportedRenderTargets] = {};
    uint8_t stores[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
        if (colors[i].m_BufferPtr != nullptr)
            TakeOneShotActions(colors[i].m_BufferPtr, loads[i], stores[i]);
    uint8_t depthLoad = 0;
    uint8_t depthStore = 0;
    if (depth.m_BufferPtr != nullptr)
        TakeOneShotActions(depth.m_BufferPtr, depthLoad, depthStore);
    SetRenderTargetWithActions(count, colors, depth, mip, face, slice, loads, stores, depthLoad, depthStore);
}

void SetRenderTargetWithActions(int colorCount, const RenderBuffer* colors, const RenderBuffer& depth, int mip,
                                int face, int slice, const uint8_t* colorLoadActions,
                                const uint8_t* colorStoreActions, uint8_t depthLoadAction, uint8_t depthStoreAction)
{
    const int count = ClampedCount(colorCount);
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
        textures[i] = RenderTextureOf(colors[i]);
    RenderSurfaceBase* firstSurface = textures[0] != nullptr ? textures[0]->GetColorSurface().object : nullptr;
    // A texture without surfaces (released since) has nothing to bind: the back buffer takes over.
    if (textures[0] == nullptr || firstSurface == nullptr || firstSurface->backBuffer)
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        return;
    }
    RenderTargetSetup setup;
    BuildRenderTargetSetup(setup, count, colors, depth, mip, face, slice, colorLoadActions, colorStoreActions,
                           depthLoadAction, depthStoreAction);
    RenderTexture::ApplyRenderTargetSetup(setup, textures, 0);
}

void BuildRenderTargetSetup(RenderTargetSetup& setup, int colorCount, const RenderBuffer* colors,
                            const RenderBuffer& depth, int mip, int face, int slice, const uint8_t* colorLoadActions,
                            const uint8_t* colorStoreActions, uint8_t depthLoadAction, uint8_t depthStoreAction)
{
    setup = RenderTargetSetup();
    const int count = ClampedCount(colorCount);
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        setup.color[i] = colors[i].m_BufferPtr;
        setup.colorLoadAction[i] = colorLoadActions[i];
        setup.colorStoreAction[i] = colorStoreActions[i];
    }
    setup.depth = depth.m_BufferPtr;
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = 0;
    setup.depthLoadAction = depthLoadAction;
    setup.depthStoreAction = depthStoreAction;
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors,
                                  RenderSurfaceBase* depth, int mip, int face, int slice, uint32_t flags)
{
    RenderTargetSetup setup;
    const int count = ClampedCount(colorCount);
    for (int i = 0; i < count; ++i)
    {
        setup.color[i] = colors[i];
        if (colors[i] != nullptr)
            TakeOneShotActions(colors[i], setup.colorLoadAction[i], setup.colorStoreAction[i]);
    }
    setup.depth = depth;
    if (depth != nullptr)
        TakeOneShotActions(depth, setup.depthLoadAction, setup.depthStoreAction);
    setup.colorCount = count;
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = flags;
    device.SetActiveRenderTargets(setup);
}

void DrawTexturedQuad(GfxDevice& device, const uint32_t* channels, bool flip, const Rectf& rect)
{
    float lowV = rect.y;
    float highV = rect.y + rect.height;
    if (flip)
        std::swap(lowV, highV);
    const float left = rect.x;
    const float right = rect.x + rect.width;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(left, lowV, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(left, highV, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(right, highV, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(right, lowV, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}
