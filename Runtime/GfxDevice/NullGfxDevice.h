/*
 * Answers the device interface in three ways: empty bodies for work that would reach a graphics
 * API, constants for queries, and a few members for what has to be remembered. The render target
 * members are written by SetRenderTargets and read by the surface getters and the target count,
 * while the frame and culling flags live in the base class. Because most setters drop their
 * arguments, a getter here usually doesn't reflect the last value set. Creation calls still return
 * usable objects, so calling code needs no special path for this device.
 */
#pragma once
// NullGfxDevice (renderer type 4, "Null"): a complete device that draws nothing. Every operation
// succeeds, keeps the little state that callers read back (render targets, the inside-frame
// flag, the invert-culling flag) and touches no graphics API, so every rendering path runs
// without graphics hardware. Always created directly, never behind the device client; used by
// one thread at a time like every device.
#include "Runtime/GfxDevice/GfxDevice.h"

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    // Stays false even after SetSRGBWrite(true); GetWireframe behaves the same way towards
    // SetWireframe.
    bool GetSRGBWrite() override { return false; }
    // Unlike its neighbours this one stores its value, which GetInvertCulling returns.
    void SetInvertCulling(bool enable) override { m_InvertCulling = enable; }
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() override { return false; }

    // The matrices never change: the queries answer the device's own identities.
    void SetWorldMatrix(const Matrix4x4f&) override {}
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    void UpdateViewProjectionMatrix() override {}
    // The matrix getters return references to members, so the results are valid only while the
    // device lives.
    const Matrix4x4f& GetWorldViewMatrix() override { return m_NullWorldView; }
    const Matrix4x4f& GetWorldMatrix() override { return m_NullWorld; }
    const Matrix4x4f& GetViewMatrix() override { return m_NullView; }
    const Matrix4x4f& GetProjectionMatrix() override { return m_NullProjection; }
    // Shares the projection's matrix, as there is no API whose clip space would need a different
    // one.
    const Matrix4x4f& GetDeviceProjectionMatrix() override { return m_NullProjection; }
    void SetFrontFaceFlipped(bool) override {}

    void SetViewport(const RectInt&) override {}
    // A fixed 1 by 1 rectangle whatever SetViewport was given; its size is never zero, so an
    // aspect ratio computed from it stays finite.
    void GetViewport(RectInt& outRect) override { outRect = RectInt{0, 0, 1, 1}; }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() override { return false; }
    void GetScissorRect(RectInt& outRect) override { outRect = RectInt{0, 0, 1, 1}; }

    void SetTextures(ShaderType, int, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, TextureDimension, int, int, int, float, uint32_t, uint32_t,
                          uint32_t) override
    {
    }
    void ApplyShaderPrograms(const ShaderPropertySheet&) override {}
    GpuProgram* CreateGpuProgram(int programType, const GpuProgramSource& source,
                                 CreateGpuProgramOutput& output) override;
    // Frees what CreateGpuProgram made.
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetShadersMainThread(const void*, const void*, const void*) override {}
    // With no stage ever active, MeshRenderingData::IsTessellationActive is false on this device
    // and sub-meshes give their ordinary draw range.
    bool IsShaderStageActive(ShaderType) override { return false; }

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    // Accepts null. A buffer must come from one of the two functions above, because it is unlinked
    // and then freed with their label.
    void DeleteBuffer(GfxBuffer* buffer) override;

    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    // Reports the clamped count of the last setup, which can be 0 even though the color getter
    // still answers with the back buffer.
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    // The flag is ignored: color and depth surfaces get the same size.
    size_t RenderSurfaceStructMemorySize(bool) override { return 32; }
    // Reports success without touching the surface, so surface creation doesn't fail at the
    // platform step.
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, RenderTextureFormat) override { return true; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, DepthBufferFormat) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}

    // The upload functions never read the source pointer, and nothing is kept for a later
    // readback.
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, size_t, int, int, TextureFormat, int,
                         uint32_t, uint32_t, uint32_t) override
    {
    }
    void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, TextureFormat,
                                uint32_t) override
    {
    }
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, TextureFormat, int, uint32_t,
                           uint32_t) override
    {
    }
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, TextureFormat, int,
                         uint32_t) override
    {
    }
    void DeleteTexture(TextureID) override {}

    bool IsThreaded() override { return false; }
    // A plain flag and not a counter: after two BeginFrame calls a single EndFrame already ends
    // the frame.
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentSwapChain() override {}
    bool IsValidState() override { return true; }

    void ImmediateShape(float, float, float, float, int) override {}
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int, float, float, float) override {}
    void ImmediateBegin(GfxPrimitiveType, const uint32_t*) override {}
    void ImmediateEnd() override {}

    // True means only that the call succeeded. The pixel buffer is not written, so a caller sees
    // whatever it held before.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return true; }
    // Likewise true with the image left as it was.
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return true; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}

    // Returns a new object on every call; the destructor tears the device's own one down through
    // DestroyDynamicGeometryBuffer.
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    // After the interface: the device client calls this on the real device it owns, with false
    // on the creating thread and true on the worker. Nothing to bind here.
    void OnThreadReady(bool onWorkerThread) override { (void)onWorkerThread; }

private:
    // The constructor sets all four to identity, and no setter writes them.
    Matrix4x4f m_NullWorld;
    Matrix4x4f m_NullView;
    Matrix4x4f m_NullProjection;
    Matrix4x4f m_NullWorldView;
    // Borrowed pointers from the last setup, never freed here. Null in a slot stands for the back
    // buffer, so a new device needs no setup before it is queried.
    RenderSurfaceBase* m_ActiveColorSurfaces[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepthSurface = nullptr;
    // Starts at 1, counting the back buffer as the one color target until the first
    // SetRenderTargets.
    int m_ActiveColorCount = 1;
};

// Fills the capability record for the null device, prints its description and builds it.
GfxDevice* CreateNullGfxDevice();
