#pragma once
// RenderTexture: the texture the engine renders into. It owns up to three device surfaces (a
// colour surface, a single-sample resolve surface for anti-aliased textures and a depth surface),
// made lazily from a description that the setters change freely until then and refuse to change
// afterwards, until Release. Every render texture that has been awoken is in one global list;
// SurfaceOwnerMap finds the texture of a surface.
//
// The active render target (SetActive, SetActiveSurfaces, ApplyRenderTargetSetup, GetActive) is
// the one road by which cameras, command buffers, image effects and scripts make a target
// current: it consumes the surfaces' one-shot load and store actions, resolves anti-aliased
// textures that are being left, and sets the viewport, the per-eye stereo viewports and the
// projection flip.
//
// Main thread, or the thread that holds the current device. SurfaceOwnerMap lookups may come from
// any thread: they take the map's shared spin lock, and creation and release take it exclusively.
#include "Runtime/Textures/TextureClassIDs.h"
#include "Runtime/Core/Containers/IntrusiveListNode.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

inline constexpr int kRenderTextureClassID = TextureClassPersistentID("RenderTexture");

// Caller flags of RenderTexture::SetActiveSurfaces.
enum RenderTextureActiveFlags : uint32_t
{
    kRTActiveKeepViewport = 0x01,
    kRTActiveResolveBound = 0x02,
    kRTActiveDiscardColor = 0x04,
    kRTActiveDiscardDepth = 0x08,
    kRTActiveSkipResolve = 0x20, // passed on; also skips the resolve of left targets
};

// Bytes per pixel of each render-texture format for memory estimates.
int GetRenderTextureFormatBytes(RenderTextureFormat format);

class RenderTexture : public Texture
{
public:
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    // GetRuntimeMemorySize, saturated at the int range.
    int32_t GetVirtualInteger() const override;

    void ApplySettings() override;
    int GetSamplingMode() const override { return m_ShadowSamplingMode; }
    bool IsDepthTexture() const override
    {
        return m_ColorFormat == kRTFormatDepth || m_ColorFormat == kRTFormatShadowMap;
    }
    bool CanUseNonPowerOfTwo() const override { return false; }
    bool HasOrCanLoadData() const override { return true; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetLayerCount() const override;
    TextureDimension GetDimension() const override { return m_Dimension; }
    int GetRenderTextureExtraFormat() const override { return m_VRUsage; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Description setters: refused with an error once created; the stored value does nothing.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetVolumeDepth(int depth);
    void SetColorFormat(RenderTextureFormat format);
    void SetDepthFormat(DepthBufferFormat format);
    void SetDimension(TextureDimension dimension);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    // Stores true only when the project renders linear and the format is not the default HDR one.
    void SetSRGBReadWrite(bool srgb);
    void SetVRUsage(int usage);
    void SetEyeTexture(bool eyeTexture);
    void SetEnableRandomWrite(bool enable);
    // Only shadow maps take a sampling mode.
    void SetShadowSamplingMode(int mode);
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    void SetDepthNotSampled(bool notSampled) { m_DepthNotSampled = notSampled; }
    void SetFlipWhenRendering(bool flip) { m_FlipWhenRendering = flip; }
    // Temporary pool: surfaces are made on first use rather than when the texture is handed out.
    void SetCreateOnFirstUse(bool onFirstUse) { m_CreateOnFirstUse = onFirstUse; }
    void SetInUse(bool inUse) { m_InUse = inUse; }
    // Sampler settings back to a new render texture's, applied to the device.
    void ResetSamplerSettings();

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    RenderTextureFormat GetColorFormat() const { return m_ColorFormat; }
    DepthBufferFormat GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    int GetVRUsage() const { return m_VRUsage; }
    bool GetEyeTexture() const { return m_EyeTexture; }
    bool GetEnableRandomWrite() const { return m_EnableRandomWrite; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    bool GetCreateOnFirstUse() const { return m_CreateOnFirstUse; }
    bool IsInUse() const { return m_InUse; }
    bool GetDepthHasTexture() const { return m_DepthHasTexture; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    int64_t GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }

    bool IsCreated() const { return m_ColorSurface.IsValid() || m_DepthSurface.IsValid(); }
    // True when created (also when it already was).
    bool Create();
    // Adopts the descriptions of the given surfaces when set (null for Create).
    bool CreateImpl(RenderSurfaceHandle adoptColor, RenderSurfaceHandle adoptDepth);
    void Release();
    // Makes the back buffer active, then releases every listed texture.
    static void ReleaseAll();
    // Null for null or a texture that cannot be created.
    static RenderTexture* GetCreatedOrNull(RenderTexture* texture);
    void GenerateMips();
    // The contents need not be kept: colour (and the resolve surface) and depth; only when
    // created. The static form with null is the back buffer's.
    void DiscardContents();
    void DiscardContents(bool color, bool depth);
    static void DiscardContents(RenderTexture* texture, bool color, bool depth);
    void MarkRestoreExpected();
    // Copies a region of the current target into the texture (created when needed).
    void GrabPixels(int x, int y, int width, int height);
    void ClipRegion(int& x, int& y, int& width, int& height) const;
    static bool SupportsStencil(const RenderTexture* texture);
    void* GetNativeDepthBufferPtr();
    // The texture as the global shader texture `name`, scale (1, 1), offset (0, 0); the shader
    // library installs the setter.
    void SetGlobalShaderProperty(const char* name);
    using GlobalTextureSetter = void (*)(const char* name, Texture* texture);
    static void SetGlobalTextureSetter(GlobalTextureSetter setter);

    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }

    // Bytes of a texture of that description, in 64 bits.
    static int64_t EstimateRenderTextureMemory(int width, int height, int depth, RenderTextureFormat format,
                                               DepthBufferFormat depthFormat, TextureDimension dimension,
                                               bool mipMap);
    int64_t GetRuntimeMemorySize() const;

    // The active render target. False only without a current device.
    static bool SetActive(RenderTexture* texture, int mip = 0, int face = -1, int slice = 0, uint32_t flags = 0);
    static bool SetActiveSurfaces(int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                  RenderTexture** textures, int mip, int face, int slice, uint32_t flags);
    static bool ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture** textures, uint32_t flags);
    // The texture bound at colour target index (or, without one, owning the active depth
    // surface); null for the back buffer.
    static RenderTexture* GetActive(int index = 0);
    // The texture that owns the surface, null for none; any thread.
    static RenderTexture* FindSurfaceOwner(const RenderSurfaceBase* surface);

    static void InitializeClass();
    static void CleanupClass();

    inline static TypeRecord s_TypeRecord{};

private:
    bool RefuseOnceCreated(const char* message);
    void UpdateTexelSizeAndMips(bool mipMapped);
    void DestroySurfaces();
    void LinkIntoGlobalList();

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    RenderTextureFormat m_ColorFormat = kRTFormatRGBA8;
    DepthBufferFormat m_DepthFormat = kDepthFormat24;
    TextureDimension m_Dimension = kTexDim2D;
    int32_t m_ShadowSamplingMode = 2;
    int32_t m_VRUsage = 0;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_EyeTexture = false;
    bool m_EnableRandomWrite = false;
    bool m_CreatedFromScript = false;
    bool m_DepthNotSampled = false;
    bool m_FlipWhenRendering = true;
    bool m_DepthHasTexture = false;
    bool m_CreateOnFirstUse = false;
    bool m_InUse = false;
    TextureID m_SecondaryTexID;
    RenderSurfaceHandle m_ColorSurface;
    RenderSurfaceHandle m_ResolvedColorSurface;
    RenderSurfaceHandle m_DepthSurface;
    int64_t m_RegisteredMemorySize = 0;
    struct ListNode : IntrusiveListNode
    {
        RenderTexture* owner = nullptr;
    };
    ListNode m_ListNode;
    static IntrusiveListNode& GlobalList();
};
