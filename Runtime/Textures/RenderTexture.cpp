#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/ClassRegistration.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The device layer's own answer (the back buffer only), put back when the class goes.
DeviceResourceHooks s_SavedDeviceHooks;

constexpr uint32_t kColorSurfaceSRGB = 0x04;
constexpr uint32_t kDepthSurfaceNoDepth = 0x1000;

bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

void LogErrorWithContext(const char* message, const Object& context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, context.GetInstanceID(), 0, 0);
}

RenderTexture* CreateTempTexture(const TempBufferKey& key, bool createOnFirstUse, const char* name)
{
    Object* object = Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked);
    if (object == nullptr)
        return nullptr;
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    texture->SetHideFlags(61);
    texture->SetName(name);
    texture->SetWidth(key.width);
    texture->SetHeight(key.height);
    texture->SetColorFormat(key.colorFormat);
    texture->SetDepthFormat(key.depthFormat);
    texture->SetDimension(key.dimension);
    texture->SetSRGBReadWrite(key.srgb);
    texture->SetVRUsage(key.vrUsage);
    texture->SetAntiAliasing(key.antiAliasing);
    texture->SetCreatedFromScript(key.fromScript);
    texture->SetCreateOnFirstUse(createOnFirstUse);
    texture->AwakeFromLoad(kDidLoadFromCode);
    if (!createOnFirstUse)
        texture->Create();
    texture->SetInUse(true);
    return texture;
}

void ReuseTempTexture(RenderTexture& texture, bool createOnFirstUse)
{
    texture.ResetSamplerSettings();
    texture.SetCreateOnFirstUse(createOnFirstUse);
    if (createOnFirstUse)
        texture.DiscardContents();
    texture.SetInUse(true);
}

bool SetBackBufferActive(GfxDevice& device, int mip, int face, int slice, uint32_t flags)
{
    RenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface().object;
    setup.depth = device.GetBackBufferDepthSurface().object;
    setup.colorCount = 1;
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = flags;
    device.SetActiveRenderTargets(setup);
    return true;
}
} // namespace

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    Release();
}

void RenderTexture::InitializeClass()
{
    s_SavedDeviceHooks = GetDeviceResourceHooks();
    GetDeviceResourceHooks().setActiveRenderTexture = &RenderTexture::SetActive;
    TempBufferTextureHooks& hooks = GetTempBufferTextureHooks();
    hooks.create = &CreateTempTexture;
    hooks.reuse = &ReuseTempTexture;
}

void RenderTexture::CleanupClass()
{
    GetDeviceResourceHooks().setActiveRenderTexture = s_SavedDeviceHooks.setActiveRenderTexture;
    GetTempBufferTextureHooks() = TempBufferTextureHooks();
}

void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    UpdateTexelSize();
}

void RenderTexture::CleanupOnMainThread()
{
    Release();
    Texture::CleanupOnMainThread();
}

bool RenderTexture::RefuseOnceCreated(const char* message)
{
    if (!IsCreated())
        return false;
    LogErrorWithContext(message, *this);
    return true;
}

void RenderTexture::UpdateTexelSize()
{
    SetMipCount(1);
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseOnceCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseOnceCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        LogErrorWithContext("Invalid antiAliasing value (must be 1, 2, 4 or 8)", *this);
        return;
    }
    if (samples == m_AntiAliasing ||
        RefuseOnceCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (format == kRTFormatDefault && device != nullptr)
        format = device->GetDefaultRTFormat();
    if (format < 0 || format > kRTFormatRG11B10Float)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseOnceCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    if (IsDepthTexture())
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(DepthBufferFormat format)
{
    if (format < kDepthFormatNone || format > kDepthFormat24)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (format == m_DepthFormat ||
        RefuseOnceCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetDimension(TextureDimension dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are "
                      "supported)",
                      int(dimension));
        LogErrorWithContext(message, *this);
        return;
    }
    if (dimension == m_Dimension ||
        RefuseOnceCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetSRGBReadWrite(bool srgb)
{
    GfxDevice* device = GetCurrentGfxDevice();
    const bool defaultHDR = device != nullptr && m_ColorFormat == device->GetDefaultHDRRTFormat();
    const bool effective = srgb && GetActiveColorSpace() == 1 && !defaultHDR;
    if (effective == m_SRGB ||
        RefuseOnceCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_SRGB = effective;
}

void RenderTexture::SetVRUsage(int usage)
{
    if (usage == m_VRUsage ||
        RefuseOnceCreated("Setting VR usage of already created render texture is not supported!"))
        return;
    m_VRUsage = usage;
}

void RenderTexture::ResetSamplerSettings()
{
    m_TextureSettings = GLTextureSettings();
    m_TextureSettings.m_WrapMode = 1;
    if (IsDepthTexture())
        m_TextureSettings.m_Aniso = 0;
    ApplySettings();
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    if (m_Width < 1 || m_Height < 1)
    {
        LogErrorWithContext("RenderTexture.Create failed: width & height must be larger than 0", *this);
        return false;
    }
    if (m_Dimension == kTexDimCube && (!IsPowerOfTwo(m_Width) || m_Width != m_Height))
    {
        LogErrorWithContext("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                            *this);
        return false;
    }
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false;
    RenderTextureFormat format = m_ColorFormat;
    if (format == kRTFormatDefault)
        format = device->GetDefaultRTFormat();
    else if (format == kRTFormatDefaultHDR)
        format = device->GetDefaultHDRRTFormat();
    const int samples = m_Dimension == kTexDim2D ? m_AntiAliasing : 1;
    m_ColorSurface = device->CreateRenderColorSurface(m_TexID, m_Width, m_Height, samples, 1, m_Dimension, format,
                                                      m_SRGB ? kColorSurfaceSRGB : 0);
    m_DepthSurface = device->CreateRenderDepthSurface(TextureID(), m_Width, m_Height, samples, m_Dimension,
                                                      m_DepthFormat,
                                                      m_DepthFormat == kDepthFormatNone ? kDepthSurfaceNoDepth : 0);
    if (!m_ColorSurface.IsValid() || !m_DepthSurface.IsValid())
    {
        LogErrorWithContext("RenderTexture.Create failed", *this);
        Release();
        return false;
    }
    SetStoredColorSpace(m_SRGB ? 1 : 0);
    ApplySettings();
    return true;
}

void RenderTexture::Release()
{
    if (!IsCreated())
        return;
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
    {
        m_ColorSurface = RenderSurfaceHandle();
        m_DepthSurface = RenderSurfaceHandle();
        return;
    }
    if (m_ColorSurface.IsValid())
        device->DestroyRenderSurface(m_ColorSurface);
    if (m_DepthSurface.IsValid())
        device->DestroyRenderSurface(m_DepthSurface);
    m_ColorSurface = RenderSurfaceHandle();
    m_DepthSurface = RenderSurfaceHandle();
}

void RenderTexture::DiscardContents()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (!IsCreated() || device == nullptr)
        return;
    if (m_ColorSurface.IsValid())
        device->DiscardContents(m_ColorSurface);
    if (m_DepthSurface.IsValid())
        device->DiscardContents(m_DepthSurface);
}

bool RenderTexture::SetActive(RenderTexture* texture, int mip, int face, int slice, uint32_t flags)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false;
    if (texture == nullptr)
        return SetBackBufferActive(*device, mip, face, slice, flags);
    if (!texture->Create())
        return false;
    RenderTargetSetup setup;
    setup.color[0] = texture->m_ColorSurface.object;
    setup.depth = texture->m_DepthSurface.object;
    setup.colorCount = 1;
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = flags;
    device->SetActiveRenderTargets(setup);
    return true;
}
