#pragma once
// Least form of RenderTexture until the textures subsystem lands: the description the temporary
// pool sets through the setters, the device surfaces made by Create and released by Release, and
// SetActive, which makes a texture (created on the way) or the back buffer the active render
// target. The setters are refused once the texture is created. Main thread, or the thread that
// holds the current device.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

inline constexpr int kRenderTextureClassID = 84;

class RenderTexture : public Texture
{
public:
    RenderTexture(MemoryLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return m_Dimension; }
    int GetRenderTextureExtraFormat() const override { return m_VRUsage; }
    bool IsDepthTexture() const override
    {
        return m_ColorFormat == kRTFormatDepth || m_ColorFormat == kRTFormatShadowMap;
    }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetColorFormat(RenderTextureFormat format);
    void SetDepthFormat(DepthBufferFormat format);
    void SetDimension(TextureDimension dimension);
    // Stores true only when the project renders linear and the format is not the default HDR one.
    void SetSRGBReadWrite(bool srgb);
    void SetVRUsage(int usage);
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    // Surfaces are made on first use rather than when the texture is handed out.
    void SetCreateOnFirstUse(bool onFirstUse) { m_CreateOnFirstUse = onFirstUse; }
    void SetInUse(bool inUse) { m_InUse = inUse; }
    // Sampler settings back to a new render texture's, applied to the device.
    void ResetSamplerSettings();

    int GetAntiAliasing() const { return m_AntiAliasing; }
    RenderTextureFormat GetColorFormat() const { return m_ColorFormat; }
    DepthBufferFormat GetDepthFormat() const { return m_DepthFormat; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    int GetVRUsage() const { return m_VRUsage; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    bool GetCreateOnFirstUse() const { return m_CreateOnFirstUse; }
    bool IsInUse() const { return m_InUse; }

    bool IsCreated() const { return m_ColorSurface.IsValid() || m_DepthSurface.IsValid(); }
    // True when created (also when it already was).
    bool Create();
    void Release();
    // Tells the device the colour and depth contents need not be kept; only when created.
    void DiscardContents();
    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }

    // Makes the texture (created when needed), or the back buffer for null, the current
    // device's active render target. False without a current device or when creation fails.
    static bool SetActive(RenderTexture* texture, int mip, int face, int slice, uint32_t flags);

    static void InitializeClass();
    static void CleanupClass();

    inline static TypeRecord s_TypeRecord{};

private:
    bool RefuseOnceCreated(const char* message);
    void UpdateTexelSize();

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    RenderTextureFormat m_ColorFormat = kRTFormatRGBA8;
    DepthBufferFormat m_DepthFormat = kDepthFormat24;
    TextureDimension m_Dimension = kTexDim2D;
    int32_t m_VRUsage = 0;
    bool m_SRGB = false;
    bool m_CreatedFromScript = false;
    bool m_CreateOnFirstUse = false;
    bool m_InUse = false;
    RenderSurfaceHandle m_ColorSurface;
    RenderSurfaceHandle m_DepthSurface;
};
