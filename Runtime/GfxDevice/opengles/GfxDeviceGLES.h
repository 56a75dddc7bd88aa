#pragma once
// GfxDeviceGLES: the one device that serves OpenGL core (renderer type 17) and OpenGL ES (8 and
// 11). It owns the per-context records, the GL call layer and the device state record, and
// brackets and presents frames on the master context or a window context. Render state, vertex
// input, programs, surfaces and compute are completed on this class by their own files. Every
// operation runs on the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESDraw.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct GraphicsContextHandle;
class GlslGpuProgram;

// What the device needs of subsystems above it; installed at start-up. Null entries: no plug-ins
// are told, one display.
struct GfxDeviceGLESServices
{
    // The native plug-ins hear of the device (event 0 initialise, 1 shutdown).
    void (*pluginsSetGraphicsDevice)(void* device, int rendererType, int eventType) = nullptr;
    int (*getDisplayCount)() = nullptr;
};
GfxDeviceGLESServices& GetGfxDeviceGLESServices();

// The level display name, with a leading blank (" <OpenGL 4.5>"); " (no extensions)" is added
// before the bracket with "force-clamped".
std::string GetGLDeviceLevelName(int level);

// Null when no context could be made; the device is then already destroyed.
GfxDevice* CreateGfxDeviceGLES(int rendererType);
// Puts the OpenGL factory into device selection and the pool's frame advance after every swap.
void InstallGfxDeviceGLES();

class GfxDeviceGLES : public GfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    bool Init(int level);

    // ---- Operations with behaviour of their own here.
    int GetDeviceLevel() override;
    void InvalidateState() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentSwapChain() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void Flush() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SetActiveContext(void* context) override;
    bool ActivateDisplay(uint32_t display) override;
    bool SetActiveDisplay(uint32_t display) override;
    void SetDisplayRenderTarget(int eye) override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    RenderTextureFormat GetDefaultRTFormat() override;
    RenderTextureFormat GetDefaultHDRRTFormat() override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetViewport(const RectInt& rect) override;
    void GetViewport(RectInt& outRect) override;

    // ---- Render state, programs, buffers, surfaces and textures: the least that a frame needs
    // until their own files complete them.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int reference) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetInvertCulling(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() override { return false; }
    void SetFrontFaceFlipped(bool flipped) override;
    void RenderTargetBarrier() override;

    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    void GetScissorRect(RectInt& outRect) override { outRect = m_Scissor; }

    void SetTextures(ShaderType stage, int count, const GfxTextureParam* bindings) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode, int anisoLevel,
                          float mipBias, uint32_t hasMips, uint32_t colorSpace, uint32_t shadowMode) override;
    void ApplyShaderPrograms(const ShaderPropertySheet& sheet) override;
    GpuProgram* CreateGpuProgram(int programType, const GpuProgramSource& source,
                                 CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    // Only the vertex entries count: a GLSL program holds every stage.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                              const uint8_t* const* paramBuffers) override;
    void CreateConstantBuffer(int nameId, uint32_t size, uint32_t flags) override;
    bool IsShaderStageActive(ShaderType stage) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    // Debug labels of the GL objects behind a texture id, a render surface and a GLSL program.
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetGpuObjectName(void* program, const char* name) override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int engineValue, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void* GetNativeVertexBufferPointer(GfxBuffer* buffer) override;
    void* GetNativeIndexBufferPointer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount,
                                 int instanceCount, int firstIndex) override;

    // Render surfaces, resolves, copies and read-back (GfxDeviceGLESSurfaces.cpp).
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    size_t RenderSurfaceStructMemorySize(bool color) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ResolveRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID sourceTexture) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount,
                            TextureID destination, int destinationElement, int destinationMip,
                            int destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, int sourceX,
                           int sourceY, int width, int height, TextureID destination, int destinationElement,
                           int destinationMip, int destinationMipCount, int destinationX, int destinationY) override;
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void SetRenderTargets(const RenderTargetSetup& setup) override;

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags, uint32_t lightmapFormat,
                         uint32_t colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, TextureFormat format, uint32_t colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags, uint32_t colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t dataSize, size_t elementSize, int width,
                              int height, int elementCount, TextureFormat format, int mipCount, uint32_t uploadFlags,
                              uint32_t colorSpace) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t dataSize, size_t elementSize,
                                int width, int cubeCount, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                uint32_t colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    void GenerateMips(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, uint32_t dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                          int mipCount, uint32_t colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                 size_t dataSize, int rowPitch) override;

    bool IsThreaded() override { return false; }

    // Reads the current draw framebuffer back as RGBA32.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destinationX,
                       int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;

    // The same matrices the base keeps.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;

    // ---- Compute, random-write targets and indirect draws.
    void CreateComputeProgram(ComputeProgramHandle& outProgram, const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        void* constantBuffers, void* uniforms, bool preserveLayout) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, const int* bindings,
                                      const uint32_t* sizes, const uint8_t* data, uint32_t dirtyMask, uint32_t word6,
                                      uint32_t word7) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& param, size_t size,
                           const void* data) override;
    void UpdateComputeResources(const ComputeResources& resources) override;
    void DispatchCompute(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ) override;
    void DispatchComputeIndirect(ComputeProgramHandle program, ComputeBufferID arguments,
                                 uint32_t argumentsOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments,
                                  uint32_t argumentsOffset) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                         uint32_t argumentsOffset) override;

    // Binds a compute buffer for storage at the binding (and its counter at counterBinding and
    // counterOffset when both are 0 or more), noting its uses; a write raises its write mark.
    void BindComputeBuffer(ComputeBufferGLES& record, uint32_t id, int binding, int counterBinding, int counterOffset,
                           bool markUsed, bool write);
    const ComputeStateGLES& GetComputeState() const { return m_Compute; }

    // ---- GPU skinning with transform feedback.
    GPUSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateGpuSkinningPoses(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int count) override;
    void SkinOnGpu(const GpuSkinningParams& params) override;
    // The cached program of the key, built on a miss; null when it does not build.
    const SkinningProgramGLES* GetSkinningProgram(uint32_t flags, int bonesPerVertex, int kind, int maxBones);
    void RunSkinningJobs();
    // The shared fragment shader and every cached program with its vertex shader.
    void DeleteSkinningPrograms();
    const SkinningStateGLES& GetSkinningState() const { return m_Skinning; }

    // ---- After the interface.
    // Activates the current context on the calling thread without telling the device again.
    void OnThreadReady(bool onWorkerThread) override;
    uint32_t GetCurrentFramebufferMember() const;
    void SetLineSmoothing(bool enable);

    // Binds the streams to the attribute locations of the channel mask; a stream index equal to
    // the stream count takes the default stream for defaultStreamVertices (0: the channel is skipped).
    void SetVertexInput(uint32_t channelMask, const VertexChannelsLayout& layout, const VertexStreamSource* streams,
                        uint32_t baseVertex, int streamCount, int defaultStreamVertices);

    // Interned render-state objects; equal descriptions give the same object.
    BlendStateGLES* InternBlendState(const BlendStateDesc& desc);
    DepthStateGLES* InternDepthState(const DepthStateDesc& desc);
    StencilStateGLES* InternStencilState(const StencilStateDesc& desc);
    RasterStateGLES* InternRasterState(const RasterStateDesc& desc);

    // Texture records by engine texture id. GetOrCreateTexture makes the record (of the given kind)
    // and its GL name when missing.
    TextureGLES* FindTexture(TextureID texture) const;
    TextureGLES& GetOrCreateTexture(TextureID texture, int dimension);
    const SparseTextureInfoGLES* FindSparseTexture(TextureID texture) const;

    // The framebuffer manager's reports: a target switch happened; a render texture with
    // automatic mipmaps stopped or may stop being a target; a surface goes.
    void OnRenderTargetSwitched();
    void QueueMipmapGeneration(const RenderSurfaceBase& surface);
    void ForgetSurfaceToFinish(const RenderSurfaceBase& surface);
    void GenerateQueuedMipmaps();
    size_t GetQueuedMipmapCount() const { return m_MipmapQueue.size(); }

    // The screen's downscaled present (full screen below the monitor's size): the back buffer is
    // an off-screen surface pair, scaled into a rectangle of the window's framebuffer at present.
    // A single-sample resolve target serves drivers that cannot scale multisampled blits.
    bool CreateDownscaleResolveTarget(int width, int height, bool sRGB);
    void DeleteDownscaleResolveTarget();
    void BlitBackBufferToWindow(const RectInt& source, const RectInt& target);
    // Read and draw framebuffers back to the window's.
    void ResetFramebufferBindings();

    ApiGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetDeviceState() { return m_State; }
    FramebufferManagerGLES* GetCurrentFramebufferManager() const;
    ContextStateManagerGLES* GetContextStateManager() const { return m_ContextStates.get(); }
    DisplayContextsGLES& GetDisplayContexts() { return m_Displays; }

private:
    void InitRenderStateObjects();
    void ApplyBlendState(const BlendStateGLES* next);
    void ApplyDepthState(const DepthStateGLES* next);
    void ApplyFrontFace();

    std::unique_ptr<ContextStateManagerGLES> m_ContextStates;
    RenderSurfaceHandle m_DownscaleResolve;
    ApiGLES m_Api;
    DeviceStateGLES m_State;
    DisplayContextsGLES m_Displays;
    bool m_Initialized = false;
    bool m_ScissorEnabled = false;
    RectInt m_Scissor;
    RectInt m_Viewport;
    // The raster state last asked for, before the global biases and forced cull mode.
    const RasterStateGLES* m_RequestedRasterState = nullptr;
    // The GLSL program of the last SetShadersThreadable, with its parameters; null for none.
    GlslGpuProgram* m_CurrentProgram = nullptr;
    VertexDeclarationCacheGLES m_VertexDeclarations;
    // The geometry-topology mismatch is reported once per device.
    bool m_TopologyMismatchLogged = false;
    const GpuProgramParams* m_CurrentParams = nullptr;

    // Whole-texture uploads of every kind; slices are the faces or array elements, stride bytes apart.
    struct TextureUploadGLES
    {
        int dimension;
        const uint8_t* data;
        size_t dataSize;
        size_t stride;
        int width, height, depth;
        int slices;
        int format;
        int mipCount;
        bool sRGB;
    };
    size_t UploadTexture(TextureID texture, const TextureUploadGLES& upload);
    void BindTextureForWork(const TextureGLES& record);
    // A fresh GL texture for a record whose immutable storage no longer fits (not for native ones).
    TextureGLES& ReplaceTextureStorage(TextureID texture, int dimension);
    void ReleaseTextureRecords();
    // Step 5 of BeforeDrawCall: random-write targets bound, then the pending barriers issued.
    void BindRandomWriteTargetsAndFlushBarriers();
    void ReleaseComputeResources();
    ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id);
    ComputeStateGLES m_Compute;
    SkinningStateGLES m_Skinning;

    // Surfaces: storage of a fresh record, the shared release, resolves and temporary targets.
    void CreateSurfaceStorage(RenderSurfaceGLES& surface, int row);
    void ReleaseSurface(RenderSurfaceGLES& surface);
    int SurfaceFormatRow(const RenderSurfaceBase& surface) const;
    bool NeedsResolve(const RenderSurfaceBase& target, const RenderSurfaceBase* destination);
    void ResolveBlit(RenderSurfaceBase& source, RenderSurfaceBase& destination);
    RenderSurfaceBase* CreateTemporarySurface(const RenderSurfaceBase& like, int row);
    void DestroyTemporarySurface(RenderSurfaceBase* surface);
    bool FindCopyTextures(TextureID source, TextureID destination, const TextureGLES*& outSource,
                          const TextureGLES*& outDestination);
    // Texture ids of render textures waiting for their mipmaps.
    std::vector<uint32_t> m_MipmapQueue;

    std::unordered_map<uint32_t, TextureGLES*> m_Textures;
    std::unordered_map<uint32_t, SparseTextureInfoGLES> m_SparseTextures;
};

// The current framebuffer manager of the device that executes graphics commands; null without an
// OpenGL device.
FramebufferManagerGLES* GetCurrentFramebufferGLES();
