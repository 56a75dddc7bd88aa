/*
 * Implements render textures: their description, the device surfaces behind them and the binding
 * of render targets. Setters change the description while no surfaces exist; Create checks it
 * against the device caps, makes the color, resolve and depth surfaces and enters them in a locked
 * owner map. SetActive creates on demand, and SetActiveSurfaces and ApplyRenderTargetSetup then
 * bind the targets, resolving multisampled ones first. GetActive goes back from the bound surface
 * to its texture through the owner map. InitializeClass must run first, as it makes that map and
 * installs the device and temporary-buffer hooks.
 */
#include "Runtime/Textures/RenderTexture.h"

#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
// The device layer's own answer (the back buffer only), put back when the class goes.
DeviceResourceHooks s_SavedDeviceHooks;
// Null until SetGlobalTextureSetter installs one; SetGlobalShaderProperty does nothing until then.
RenderTexture::GlobalTextureSetter s_GlobalTextureSetter = nullptr;

// Color and depth surfaces have separate flag words. kSurfaceNoStorage has the same value in both,
// so CreateImpl uses it for either kind.
constexpr uint32_t kColorMipmapped = 0x02;
constexpr uint32_t kColorSRGB = 0x04;
constexpr uint32_t kColorRandomWrite = 0x10;
constexpr uint32_t kSurfaceNoStorage = 0x40;
constexpr uint32_t kColorAutoGenerateMips = 0x80;
constexpr uint32_t kColorVRUsage = 0x400;
constexpr uint32_t kDepthShadowMap = 0x08;
constexpr uint32_t kDepthNotSampled = 0x20;
constexpr uint32_t kDepthNoDepthBuffer = 0x1000;
constexpr uint8_t kLoadActionDontCare = 2;

// Bytes per pixel, indexed by RenderTextureFormat, so the order must follow the enum. A format
// added at the end without an entry would read as 0 bytes. GetRenderTextureFormatBytes checks the
// index first.
constexpr int kFormatBytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16,
                                              8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4};
// Indexed by DepthBufferFormat: none, 16 bit and 24 bit. The 24-bit format counts as 4 bytes a
// pixel.
constexpr int kDepthBytes[3] = {0, 2, 4};

bool IsPowerOfTwoSurfaceSize(int value)
{
    // A power of two has one bit set, so clearing the lowest bit leaves 0: 64 & 63 is 0, while 96
    // & 95 is 64. The first test keeps out 0, which would pass the bit test, and negative values.
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsValidColorFormat(int format)
{
    return format >= 0 && format < kRTFormatCount;
}

bool IsValidDepthFormat(int format)
{
    return format >= kDepthFormatNone && format <= kDepthFormat24;
}

void LogWithContext(const char* message, const Object& context, int32_t mode = kLogModeError)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, mode, context.GetInstanceID(), 0, 0);
}

void LogCreateFailure(const char* message, const Object& context)
{
    LogWithContext(message, context);
}

// SurfaceOwnerMap: surface record address to its texture. Render threads look surfaces up while
// the main thread creates and releases textures.
struct SurfaceOwnerMap
{
    ReadWriteSpinLock lock;
    HashMap<uintptr_t, RenderTexture*>* map = nullptr;
};

SurfaceOwnerMap& Owners()
{
    // The lock lives as long as the program, while the map exists from CreateSurfaceOwnerMap to
    // DestroySurfaceOwnerMap. Code that takes the lock must still test the map for null.
    static SurfaceOwnerMap s_Owners;
    return s_Owners;
}

void CreateSurfaceOwnerMap()
{
    SurfaceOwnerMap& owners = Owners();
    ReadWriteSpinLockWriteScope scope(owners.lock);
    if (owners.map != nullptr)
        return;
    owners.map = new HashMap<uintptr_t, RenderTexture*>(0, kMemTexture);
    // The hash map needs two key values that no entry uses, to mark empty and deleted slots.
    // Surface records are aligned objects, so the two highest addresses cannot be theirs.
    owners.map->set_empty_key(uintptr_t(-1));
    owners.map->set_deleted_key(uintptr_t(-2));
}

void DestroySurfaceOwnerMap()
{
    SurfaceOwnerMap& owners = Owners();
    ReadWriteSpinLockWriteScope scope(owners.lock);
    delete owners.map;
    owners.map = nullptr;
}

void InsertSurfaceOwner(RenderSurfaceHandle surface, RenderTexture* owner)
{
    if (!surface.IsValid())
        return;
    SurfaceOwnerMap& owners = Owners();
    ReadWriteSpinLockWriteScope scope(owners.lock);
    if (owners.map == nullptr)
        return;
    // Makes room for one more entry before the insert. Both run under the write lock, as a resize
    // moves entries that readers may be looking at.
    owners.map->resize_delta(1);
    owners.map->insert({reinterpret_cast<uintptr_t>(surface.object), owner});
}

void RemoveSurfaceOwner(RenderSurfaceHandle surface)
{
    if (!surface.IsValid())
        return;
    // Has to happen before the surface is destroyed: a later surface could get the same address,
    // and a stale entry would then name the wrong texture.
    SurfaceOwnerMap& owners = Owners();
    ReadWriteSpinLockWriteScope scope(owners.lock);
    if (owners.map != nullptr)
        owners.map->erase(reinterpret_cast<uintptr_t>(surface.object));
}

RenderTexture* CreateTempTexture(const TempBufferKey& key, bool createOnFirstUse, const char* name)
{
    // Makes the texture for the temporary buffer pool from its key. The description is filled in
    // before Create, because the setters refuse once surfaces exist. The color format goes in
    // before the sRGB mode, which SetSRGBReadWrite judges by the format.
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
    // With createOnFirstUse the surfaces wait until SetActive or GrabPixels calls Create, so a
    // buffer that is never drawn to costs no device memory.
    if (!createOnFirstUse)
        texture->Create();
    texture->SetInUse(true);
    return texture;
}

RenderTexture* FindTempTexture(InstanceID id)
{
    return PPtr<RenderTexture>::FromInstanceID(id);
}

InstanceID TempTextureInstanceID(const RenderTexture& texture)
{
    return texture.GetInstanceID();
}

void DestroyTempTexture(RenderTexture& texture)
{
    DeleteObjectImmediate(&texture);
}

void ReuseTempTexture(RenderTexture& texture, bool createOnFirstUse)
{
    // The previous user may have changed filtering or wrapping, so a reused texture goes back to
    // the defaults a new one has.
    texture.ResetSamplerSettings();
    texture.SetCreateOnFirstUse(createOnFirstUse);
    // The old contents are of no use to the next user. For a texture that has no surfaces yet the
    // discard does nothing.
    if (createOnFirstUse)
        texture.DiscardContents();
    texture.SetInUse(true);
}

RectInt ScreenViewport()
{
    const ScreenManager* screen = GetScreenManager();
    // Without a screen manager the viewport is empty rather than a guess.
    if (screen == nullptr)
        return RectInt{};
    return RectInt{0, 0, screen->GetWidth(), screen->GetHeight()};
}
} // namespace

int GetRenderTextureFormatBytes(RenderTextureFormat format)
{
    return IsValidColorFormat(format) ? kFormatBytes[format] : 0;
}

// Construction and registration

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapMode = 1;
    // Lets ReleaseAll get from a list node back to its texture.
    m_ListNode.owner = this;
    // The second id is for a depth surface that can be sampled next to the color. It is taken
    // here, though CreateImpl uses it just when the device and the format allow; without a device
    // it stays invalid.
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        m_SecondaryTexID = device->CreateTextureId();
}

RenderTexture::~RenderTexture()
{
    // Surfaces go first, then the list node, so the global list keeps no pointer to a dead
    // texture. Both steps do no harm after CleanupOnMainThread has done the same.
    DestroySurfaces();
    m_ListNode.Unlink();
    // Ids are never reused, so handing the secondary id back is dropping it.
    m_SecondaryTexID = TextureID();
}

IntrusiveListNode& RenderTexture::GlobalList()
{
    static IntrusiveListNode s_List;
    // The first call turns the node into an empty circular list; later calls find it in a list
    // already.
    if (!s_List.IsInList())
        s_List.InitializeAsListHead();
    return s_List;
}

void RenderTexture::InitializeClass()
{
    // The map must exist before the first texture is created, or InsertSurfaceOwner drops the
    // entry and GetActive cannot find the texture.
    CreateSurfaceOwnerMap();
    // Saved before the two fields below are overwritten, so that CleanupClass can put them back.
    s_SavedDeviceHooks = GetDeviceResourceHooks();
    GetDeviceResourceHooks().setActiveRenderTexture = &RenderTexture::SetActive;
    GetDeviceResourceHooks().releaseAllRenderTextureResources = &RenderTexture::ReleaseAll;
    TempBufferTextureHooks& hooks = GetTempBufferTextureHooks();
    hooks.create = &CreateTempTexture;
    hooks.reuse = &ReuseTempTexture;
    hooks.find = &FindTempTexture;
    hooks.instanceID = &TempTextureInstanceID;
    hooks.destroy = &DestroyTempTexture;
}

void RenderTexture::CleanupClass()
{
    // Restores just the two hooks InitializeClass replaced, so changes made to other fields
    // meanwhile survive.
    GetDeviceResourceHooks().setActiveRenderTexture = s_SavedDeviceHooks.setActiveRenderTexture;
    GetDeviceResourceHooks().releaseAllRenderTextureResources = s_SavedDeviceHooks.releaseAllRenderTextureResources;
    GetTempBufferTextureHooks() = TempBufferTextureHooks();
    DestroySurfaceOwnerMap();
}

void RenderTexture::LinkIntoGlobalList()
{
    // A texture can be awakened more than once. Taking it out first keeps it in the list a single
    // time, and inserting before the head puts it at the end.
    m_ListNode.Unlink();
    m_ListNode.InsertBefore(GlobalList());
}

// Loading

template <typename TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    // The enum goes through a 32-bit integer and is copied back. The same code thus serves reading
    // and writing: on a write the value returns unchanged. A value read here is not checked until
    // AwakeFromLoad.
    int32_t depthFormat = m_DepthFormat;
    transfer.Transfer(depthFormat, "m_DepthFormat");
    m_DepthFormat = DepthBufferFormat(depthFormat);
    int32_t colorFormat = m_ColorFormat;
    transfer.Transfer(colorFormat, "m_ColorFormat");
    m_ColorFormat = RenderTextureFormat(colorFormat);
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB", kMetaFlagAlignBytes);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(RenderTexture, "RenderTexture")

void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    // Files store the formats unchecked, and creation indexes tables with them.
    if (!IsValidColorFormat(m_ColorFormat))
    {
        ErrorString("Invalid RenderTextureFormat!");
        m_ColorFormat = kRTFormatRGBA8;
    }
    if (!IsValidDepthFormat(m_DepthFormat))
    {
        ErrorString("Invalid DepthBufferFormat!");
        m_DepthFormat = kDepthFormat24;
    }
    // Raises sizes of 0 or less to 1, which the mip count and texel size below need. The sample
    // count is just held to 1 to 8: a stored 3 stays 3, and CreateImpl halves it to 1 when the
    // device does not list 3 samples.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthTexture())
        m_MipMap = false;
    // A cube face is square, so the height follows the width.
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    // Wrap mode 0 is kept for power-of-two sizes that are not depth textures; the others get mode
    // 1.
    if ((!IsPowerOfTwoSurfaceSize(m_Width) || !IsPowerOfTwoSurfaceSize(m_Height)) &&
        m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (IsDepthTexture())
        m_TextureSettings.m_WrapMode = 1;
    LinkIntoGlobalList();
    // Comes after the corrections above, as it reads the final size and mip setting.
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::CleanupOnMainThread()
{
    // The surfaces go first, then the cameras are told while the pointer is still good.
    Release();
    NotifyCamerasOfTextureDestroyed(this);
    m_ListNode.Unlink();
    // DestroySurfaces leaves m_DepthHasTexture as it was, so after Release it still tells whether
    // the second id was entered and has to be removed.
    if (m_DepthHasTexture)
        RemoveTextureID(m_SecondaryTexID);
    Texture::CleanupOnMainThread();
}

int RenderTexture::GetLayerCount() const
{
    if (m_Dimension == kTexDim3D || m_Dimension == kTexDim2DArray || m_Dimension == kTexDimCubeArray)
        return m_VolumeDepth;
    return m_Dimension == kTexDimCube ? 6 : 1;
}

// Description

bool RenderTexture::RefuseOnceCreated(const char* message)
{
    // Guard shared by the setters: true means stop. The surfaces are made from the description
    // once, so a later change would leave the two at odds; the caller has to Release first. Most
    // setters compare with the current value beforehand, so that setting the same value again logs
    // nothing. Width, height, color format and mipmap mode skip that test and log even then.
    if (!IsCreated())
        return false;
    LogWithContext(message, *this);
    return true;
}

void RenderTexture::UpdateTexelSizeAndMips(bool mipMapped)
{
    // Set first so that a size of 0 leaves one level and avoids the division below. For 256 x 128
    // with mips the texel size is 1/256 by 1/128 and the count is 9, from 256 down to 1.
    SetMipCount(1);
    if (m_Width == 0 || m_Height == 0)
        return;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    SetMipCount(mipMapped ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1);
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseOnceCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseOnceCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        LogWithContext("Invalid antiAliasing value (must be 1, 2, 4 or 8)", *this);
        return;
    }
    if (samples == m_AntiAliasing ||
        RefuseOnceCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_VolumeDepth ||
        RefuseOnceCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_VolumeDepth = depth;
}

void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // The default is resolved at once when there is a device, so the field holds a concrete format
    // from then on.
    if (format == kRTFormatDefault && device != nullptr)
        format = device->GetDefaultRTFormat();
    if (!IsValidColorFormat(format))
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseOnceCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    // Depth and eye textures are sampled without anisotropic filtering; ApplySettings enforces the
    // same again.
    if (IsDepthTexture() || m_EyeTexture)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(DepthBufferFormat format)
{
    if (!IsValidDepthFormat(format))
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
    // A range test on the enum, so it relies on the supported dimensions lying together from 2D to
    // cube array.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are "
                      "supported)",
                      int(dimension));
        LogWithContext(message, *this);
        return;
    }
    if (dimension == m_Dimension ||
        RefuseOnceCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseOnceCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Stores what the device can do, not what was asked. The 3D case reads m_Dimension, so the
    // dimension should be set before the mipmap mode.
    m_MipMap = mipMap && caps.supportsRenderTargetMips && !(m_Dimension == kTexDim3D && caps.no3DRenderTextureMips);
    UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (generate == m_GenerateMips ||
        RefuseOnceCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool srgb)
{
    GfxDevice* device = GetCurrentGfxDevice();
    const bool defaultHDR = device != nullptr && m_ColorFormat == device->GetDefaultHDRRTFormat();
    // sRGB takes effect when the active color space is 1 and the format is not the device's
    // default HDR one. The effective value is what gets compared, so a request that has no effect
    // is dropped without an error even on a created texture.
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

void RenderTexture::SetEyeTexture(bool eyeTexture)
{
    if (eyeTexture == m_EyeTexture ||
        RefuseOnceCreated("Setting eye texture of already created render texture is not supported!"))
        return;
    m_EyeTexture = eyeTexture;
}

void RenderTexture::SetEnableRandomWrite(bool enable)
{
    if (enable == m_EnableRandomWrite ||
        RefuseOnceCreated("Setting random write mode of already created render texture is not supported!"))
        return;
    m_EnableRandomWrite = enable;
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    // Allowed on a created texture, unlike the setters above, because it changes sampler state and
    // no surface. Formats other than the shadow map ignore it.
    if (mode == m_ShadowSamplingMode || m_ColorFormat != kRTFormatShadowMap)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::ResetSamplerSettings()
{
    // Starts from default settings but with wrap mode 1, as the constructor does, then sends them
    // to the device.
    m_TextureSettings = GLTextureSettings();
    m_TextureSettings.m_WrapMode = 1;
    if (IsDepthTexture())
        m_TextureSettings.m_Aniso = 0;
    ApplySettings();
}

void RenderTexture::ApplySettings()
{
    // Also covers color textures whose depth can be sampled, since one set of settings serves both
    // ids.
    if (IsDepthTexture() || m_DepthHasTexture || m_EyeTexture)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.CheckConsistency(m_ColorFormat);
    const int colorSpace = GetActiveColorSpace() == 1 ? GetStoredColorSpace() : 0;
    const bool nonPowerOfTwo = !IsPowerOfTwoSurfaceSize(m_Width) || !IsPowerOfTwoSurfaceSize(m_Height);
    m_TextureSettings.Apply(m_TexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode, nonPowerOfTwo);
    // The depth texture gets the same settings as the color, so a change of filter or wrap mode
    // reaches both.
    if (m_DepthHasTexture)
        m_TextureSettings.Apply(m_SecondaryTexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode,
                                nonPowerOfTwo);
}

// Memory

int64_t RenderTexture::EstimateRenderTextureMemory(int width, int height, int depth, RenderTextureFormat format,
                                                   DepthBufferFormat depthFormat, TextureDimension dimension,
                                                   bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int64_t colorBytes = GetRenderTextureFormatBytes(format);
    // With native support the pixels live in the depth surface alone, so the color part costs
    // nothing.
    if ((format == kRTFormatDepth && caps.hasNativeDepthTexture) ||
        (format == kRTFormatShadowMap && caps.hasNativeShadowMap))
        colorBytes = 0;
    const int64_t pixels = int64_t(width) * int64_t(height);
    int64_t bytes = pixels * colorBytes;
    if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        bytes *= depth;
    if (dimension == kTexDimCube)
        bytes *= 6;
    // A full mip chain adds 1/4 + 1/16 and so on, about a third. At 1024 x 1024 with 4-byte color,
    // mips and 24-bit depth this gives 4,194,304 + 1,398,101 + 4,194,304 = 9,786,709 bytes.
    if (mipMap && caps.supportsRenderTargetMips)
        bytes += bytes / 3;
    // Depth is counted for one layer and one level, however many the color has.
    return bytes + pixels * (IsValidDepthFormat(depthFormat) ? kDepthBytes[depthFormat] : 0);
}

int64_t RenderTexture::GetRuntimeMemorySize() const
{
    return EstimateRenderTextureMemory(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension,
                                       m_MipMap) *
           m_AntiAliasing;
}

int32_t RenderTexture::GetVirtualInteger() const
{
    // Caps the 64-bit size instead of letting it wrap: 16384 x 16384 at 8 bytes is 2^31, one more
    // than an int32_t holds.
    return int32_t(std::min<int64_t>(GetRuntimeMemorySize(), std::numeric_limits<int32_t>::max()));
}

// Creation and release

bool RenderTexture::Create()
{
    return CreateImpl(RenderSurfaceHandle(), RenderSurfaceHandle());
}

bool RenderTexture::CreateImpl(RenderSurfaceHandle adoptColor, RenderSurfaceHandle adoptDepth)
{
    // Calling it again on a created texture costs nothing, which lets SetActive, GrabPixels and
    // GetCreatedOrNull call Create freely. The checks that follow come before the first surface is
    // made, so a refusal there leaves nothing to undo.
    if (IsCreated())
        return true;
    DestroySurfaces();
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();

    if (m_Width < 1 || m_Height < 1)
    {
        LogCreateFailure("RenderTexture.Create failed: width & height must be larger than 0", *this);
        return false;
    }
    if (m_Dimension == kTexDimCube &&
        (!IsPowerOfTwoSurfaceSize(m_Width) || !IsPowerOfTwoSurfaceSize(m_Height) || m_Width != m_Height))
    {
        LogCreateFailure("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                         *this);
        return false;
    }
    // An oversized power-of-two texture is shrunk until the device takes it; an oversized one of
    // another shape fails.
    if (!device->IsRenderTargetSizeSupported(m_Width, m_Height, uint32_t(m_ColorFormat), uint32_t(m_DepthFormat)))
    {
        if (!IsPowerOfTwoSurfaceSize(m_Width) || !IsPowerOfTwoSurfaceSize(m_Height))
        {
            LogCreateFailure("RenderTexture.Create failed: requested size is too large.", *this);
            return false;
        }
        // The loop below does not go under 4 x 4, so a smaller device limit could not be met.
        if (caps.maxRenderTextureSize < 4)
        {
            char message[96];
            std::snprintf(message, sizeof(message), "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                          caps.maxRenderTextureSize);
            LogCreateFailure(message, *this);
            return false;
        }
        int width = m_Width;
        int height = m_Height;
        do
        {
            // A device that refuses 4 x 4 would otherwise be asked forever.
            if (width == 4 && height == 4)
            {
                LogCreateFailure("RenderTexture.Create failed: requested size is too large.", *this);
                return false;
            }
            // With a limit of 2048, a size of 8192 x 16 becomes 4096 x 8 and then 2048 x 4. The
            // shorter side stops at 4 while the longer one goes on, so the aspect ratio may
            // change.
            width = std::max(width / 2, 4);
            height = std::max(height / 2, 4);
        } while (!device->IsRenderTargetSizeSupported(width, height, uint32_t(m_ColorFormat), uint32_t(m_DepthFormat)));
        // The fields take the new size, so later queries, viewports and texel sizes match the
        // surfaces.
        m_Width = width;
        m_Height = height;
    }
    if (!IsValidColorFormat(m_ColorFormat) || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        char message[80];
        std::snprintf(message, sizeof(message), "RenderTexture.Create failed: format unsupported - %d.", int(m_ColorFormat));
        LogCreateFailure(message, *this);
        return false;
    }
    if (m_EnableRandomWrite && !caps.supportsRandomWriteFormat[m_ColorFormat])
    {
        char message[96];
        std::snprintf(message, sizeof(message), "RenderTexture.Create failed: format unsupported for random writes - %d.",
                      int(m_ColorFormat));
        LogCreateFailure(message, *this);
        return false;
    }
    // Worked out after the shrinking, on the size that will be made.
    const bool powerOfTwo = IsPowerOfTwoSurfaceSize(m_Width) && IsPowerOfTwoSurfaceSize(m_Height);
    if (!powerOfTwo && caps.npotRenderTextureLevel == 0)
    {
        LogCreateFailure("RenderTexture.Create failed: non-power-of-two sizes not supported.", *this);
        return false;
    }
    if (m_Dimension == kTexDimCube && (!caps.supportsRenderToCubemap || IsDepthTexture()))
    {
        LogCreateFailure("RenderTexture.Create failed: cubemap not supported.", *this);
        return false;
    }
    if (m_Dimension == kTexDim3D && (!caps.supports3DTextures || !(caps.hasRenderTo3D || m_EnableRandomWrite)))
    {
        LogCreateFailure("RenderTexture.Create failed: volume texture not supported.", *this);
        return false;
    }
    if (m_Dimension == kTexDim2DArray && !caps.supports2DArrayTextures)
    {
        LogCreateFailure("RenderTexture.Create failed: 2DArray textures are not supported.", *this);
        return false;
    }
    if (m_Dimension == kTexDimCubeArray && !caps.supportsCubemapArrayTextures)
    {
        LogCreateFailure("RenderTexture.Create failed: CubeArray textures are not supported.", *this);
        return false;
    }

    if (!IsValidDepthFormat(m_DepthFormat))
        m_DepthFormat = kDepthFormat24;
    const bool nativeDepth = (m_ColorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
                             (m_ColorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
    if (nativeDepth && m_DepthFormat == kDepthFormatNone)
    {
        LogWithContext("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                       "Changing to a 16 bit depth buffer.",
                       *this, kLogModeWarning);
        m_DepthFormat = kDepthFormat16;
    }
    // A local value: m_MipMap keeps the request while the surfaces follow what this size and
    // device allow.
    bool mipMapped = m_MipMap && caps.supportsRenderTargetMips && powerOfTwo &&
                     !(m_Dimension == kTexDim3D && caps.no3DRenderTextureMips);

    // The device gets a concrete format, while m_ColorFormat goes on holding what was asked for.
    RenderTextureFormat deviceFormat = m_ColorFormat;
    if (deviceFormat == kRTFormatDefault)
        deviceFormat = device->GetDefaultRTFormat();
    else if (deviceFormat == kRTFormatDefaultHDR)
        deviceFormat = device->GetDefaultHDRRTFormat();
    if (!IsValidColorFormat(deviceFormat))
        deviceFormat = kRTFormatRGBA8;

    int samples = std::clamp(m_AntiAliasing, 1, 8);
    if (!caps.hasMultiSample)
        samples = 1;
    else
    {
        const uint32_t colorMask =
            m_SRGB ? caps.msaaSampleMasks.srgb[deviceFormat] : caps.msaaSampleMasks.linear[deviceFormat];
        const uint32_t depthMask = caps.msaaSampleMasks.depth[m_DepthFormat];
        // Bit n of a mask stands for n samples, and color and depth must agree. With 8 asked, a
        // color mask of 0x14 (2 and 4) and a depth mask of 0x04 (2), the count goes 8, 4, 2.
        while (samples > 1 && ((colorMask & (1u << samples)) == 0 || (depthMask & (1u << samples)) == 0))
            samples /= 2;
    }
    // Multisampling is for plain 2D textures, and a multisampled one gives up its mips.
    if (m_Dimension != kTexDim2D)
        samples = 1;
    else if (samples > 1)
        mipMapped = false;

    // When the device does not resolve by itself, rendering goes to a multisampled surface and the
    // samples are merged into a second one, which ApplyRenderTargetSetup triggers when the target
    // changes.
    const bool separateResolve = samples > 1 && !caps.hasMultiSampleAutoResolve;
    TextureID colorID, resolveID, depthID;
    m_DepthHasTexture = false;
    // m_TexID is the id shaders sample, so it goes to the surface that ends up with the finished
    // image: depth for native depth formats, the resolve surface when that is separate, and
    // otherwise the color surface.
    if (nativeDepth)
    {
        if (samples == 1)
            depthID = m_TexID;
    }
    else
    {
        if (separateResolve)
            resolveID = m_TexID;
        else
            colorID = m_TexID;
        // Depth gets a texture of its own, under the second id, so that it can be sampled beside
        // the color. This needs a single-sampled 2D texture with a depth buffer.
        if (m_Dimension == kTexDim2D && m_DepthFormat != kDepthFormatNone && samples == 1 &&
            caps.hasStencilInDepthTexture)
        {
            depthID = m_SecondaryTexID;
            m_DepthHasTexture = true;
        }
    }

    uint32_t colorFlags = 0;
    if (mipMapped)
        colorFlags |= kColorMipmapped;
    if (m_GenerateMips)
        colorFlags |= kColorAutoGenerateMips;
    if (m_SRGB)
        colorFlags |= kColorSRGB;
    if (m_EnableRandomWrite)
        colorFlags |= kColorRandomWrite;
    // A single-sampled color surface without a texture id has nothing to hold. A multisampled one
    // without an id does need storage, as it is drawn to and then resolved.
    if ((!colorID.IsValid() && samples == 1) || nativeDepth)
        colorFlags |= kSurfaceNoStorage;
    if (m_VRUsage != 0)
        colorFlags |= kColorVRUsage;
    // An adopted surface is duplicated under this texture's id rather than taken over, so the
    // handle stored here is this texture's own to destroy.
    if (adoptColor.IsValid())
        m_ColorSurface = RenderSurfaceHandle(device->DuplicateRenderSurfaceForTexture(colorID, adoptColor.object));
    else
        m_ColorSurface = device->CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth,
                                                          m_Dimension, deviceFormat, colorFlags);
    // Same size and format as the color surface but with one sample, and it carries the id that
    // shaders read.
    if (separateResolve)
        m_ResolvedColorSurface = device->CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth,
                                                                  m_Dimension, deviceFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
    {
        depthFlags |= kDepthShadowMap;
        // A newly created shadow map starts in mode 0, which ApplySettings sends at the end;
        // SetShadowSamplingMode can change it afterwards.
        m_ShadowSamplingMode = 0;
    }
    if (m_DepthNotSampled)
        depthFlags |= kDepthNotSampled;
    if (!depthID.IsValid() && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceNoStorage;
    if (m_DepthFormat == kDepthFormatNone)
        depthFlags |= kDepthNoDepthBuffer;
    // Made with the same sample count as the color surface, since the two are bound together.
    if (adoptDepth.IsValid())
        m_DepthSurface = RenderSurfaceHandle(device->DuplicateRenderSurfaceForTexture(depthID, adoptDepth.object));
    else
        m_DepthSurface = device->CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension,
                                                          m_DepthFormat, depthFlags);

    // Memory, ids and owners are registered further down, so a failure here has none of them to
    // take back, just the surface that did get made.
    if (!m_ColorSurface.IsValid() || !m_DepthSurface.IsValid())
    {
        LogCreateFailure("RenderTexture.Create failed", *this);
        DestroySurfaces();
        return false;
    }

    // The amount is stored, so that DestroySurfaces subtracts what was added even if the
    // description has changed by then.
    m_RegisteredMemorySize = GetRuntimeMemorySize();
    device->AddRenderTextureBytes(m_RegisteredMemorySize);
    EnterTextureID(m_TexID, this);
    // Both ids lead to this texture, so a lookup by the depth id finds it as well.
    if (m_DepthHasTexture)
        EnterTextureID(m_SecondaryTexID, this);
    if (m_CreatedFromScript)
    {
        device->SetSurfaceFlags(m_ColorSurface, 2, ~3u);
        device->SetSurfaceFlags(m_DepthSurface, 2, ~3u);
    }
    device->SetRenderSurfaceName(m_ColorSurface.object, GetName());
    device->SetRenderSurfaceName(m_DepthSurface.object, GetName());
    // From here on GetActive can find this texture. The resolve surface is not entered, because it
    // is not bound as a target and so is not looked up.
    InsertSurfaceOwner(m_ColorSurface, this);
    InsertSurfaceOwner(m_DepthSurface, this);

    ColorSpaceField() = m_SRGB ? 1 : 0;
    // Takes the local value, so the mip count describes the surfaces and not the request.
    UpdateTexelSizeAndMips(mipMapped);
    // Last, because it reads the mip count, the color space and m_DepthHasTexture set above.
    ApplySettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    if (!m_ColorSurface.IsValid() && !m_DepthSurface.IsValid())
        return;
    // The owner entries go before the surfaces, so another thread cannot find this texture through
    // a record that is being destroyed.
    RemoveSurfaceOwner(m_ColorSurface);
    RemoveSurfaceOwner(m_DepthSurface);
    GfxDevice* device = GetCurrentGfxDevice();
    if (device != nullptr)
        device->AddRenderTextureBytes(-m_RegisteredMemorySize);
    m_RegisteredMemorySize = 0;
    // Walks pointers to the members rather than copies, so the reset at the end of the loop clears
    // the handles themselves.
    for (RenderSurfaceHandle* surface : {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface})
    {
        if (!surface->IsValid())
            continue;
        // Cameras hear of it while the surface record still exists and can let go of it.
        NotifyCamerasOfRenderSurfaceDestroyed(surface->object, this);
        if (device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = RenderSurfaceHandle();
    }
}

void RenderTexture::Release()
{
    // An active texture is swapped for the back buffer first, so the device is not left drawing to
    // destroyed surfaces. The description stays, and a later Create makes the surfaces again.
    if (GetActive(0) == this)
    {
        LogWithContext("Releasing render texture that is set to be RenderTexture.active!", *this);
        SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    // Done once up front, so that Release below does not find its texture active and log an error.
    SetActive(nullptr, 0, -1, 0, 0);
    IntrusiveListNode& list = GlobalList();
    // Release leaves the node in the list, so stepping on from it is valid. The head is a plain
    // node without an owner, and the loop ends before it would be cast.
    for (IntrusiveListNode* node = list.GetNext(); node != &list; node = node->GetNext())
        static_cast<ListNode*>(node)->owner->Release();
}

RenderTexture* RenderTexture::GetCreatedOrNull(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    // Null covers both no texture and one that could not be created, so the caller has a single
    // case to test.
    return texture->Create() ? texture : nullptr;
}

void RenderTexture::GenerateMips()
{
    if (!m_ColorSurface.IsValid())
    {
        LogWithContext("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have "
                       "a color surface.",
                       *this);
        return;
    }
    if (!m_MipMap)
    {
        LogWithContext("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to "
                       "true).",
                       *this);
        return;
    }
    // Mips that the device makes by itself are not to be made by hand as well.
    if (m_GenerateMips)
    {
        LogWithContext("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                       "automatically (set autoGenerateMips to false to disable that behavior).",
                       *this);
        return;
    }
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->GenerateMips(m_ColorSurface.object->textureID);
}

void RenderTexture::DiscardContents()
{
    DiscardContents(true, true);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    // A texture without surfaces has nothing to discard. The static overload below does not make
    // this test but checks each handle.
    if (IsCreated())
        DiscardContents(this, color, depth);
}

void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    // A null texture stands for the back buffer, which has no resolve surface.
    RenderSurfaceHandle colorSurface = texture != nullptr ? texture->m_ColorSurface : device->GetBackBufferColorSurface();
    RenderSurfaceHandle resolveSurface = texture != nullptr ? texture->m_ResolvedColorSurface : RenderSurfaceHandle();
    RenderSurfaceHandle depthSurface = texture != nullptr ? texture->m_DepthSurface : device->GetBackBufferDepthSurface();
    if (color && colorSurface.IsValid())
        device->DiscardContents(colorSurface);
    if (color && resolveSurface.IsValid())
        device->DiscardContents(resolveSurface);
    if (depth && depthSurface.IsValid())
        device->DiscardContents(depthSurface);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    for (RenderSurfaceHandle surface : {m_ColorSurface, m_DepthSurface, m_ResolvedColorSurface})
        if (surface.IsValid())
            device->ClearSurfaceLoadFlag(surface);
}

void RenderTexture::ClipRegion(int& x, int& y, int& width, int& height) const
{
    // A negative start moves to 0 and the part outside comes off the size: x -10 with width 100
    // becomes x 0 with width 90. The arguments are changed in place.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || !Create())
        return;
    const RenderSurfaceHandle target = m_AntiAliasing > 1 ? m_ResolvedColorSurface : m_ColorSurface;
    if (!target.IsValid())
        return;
    ClipRegion(x, y, width, height);
    device->GrabIntoRenderTexture(target, m_DepthSurface, x, y, width, height);
}

bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    // The 24-bit depth format is the one that brings stencil; null asks about the back buffer.
    if (texture != nullptr)
        return texture->m_DepthFormat >= kDepthFormat24;
    GfxDevice* device = GetCurrentGfxDevice();
    // The back buffer's depth surface carries stencil unless it has no depth buffer at all.
    const RenderSurfaceHandle depth = device != nullptr ? device->GetBackBufferDepthSurface() : RenderSurfaceHandle();
    return depth.IsValid() && (depth.object->flags & kDepthNoDepthBuffer) == 0;
}

void* RenderTexture::GetNativeDepthBufferPtr()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return nullptr;
    // Without a separate depth texture the main id is used, which is the depth itself for native
    // depth formats.
    return device->GetNativeTexturePointer(m_DepthHasTexture ? m_SecondaryTexID : m_TexID);
}

void RenderTexture::SetGlobalTextureSetter(GlobalTextureSetter setter)
{
    s_GlobalTextureSetter = setter;
}

void RenderTexture::SetGlobalShaderProperty(const char* name)
{
    if (s_GlobalTextureSetter != nullptr)
        s_GlobalTextureSetter(name, this);
}

// The active render target

RenderTexture* RenderTexture::FindSurfaceOwner(const RenderSurfaceBase* surface)
{
    // Gives null for the back buffer, whose surfaces are not entered in the map. The read lock
    // lets several threads look up at once, but it ends with this call, so the caller must know
    // that the texture stays alive.
    if (surface == nullptr)
        return nullptr;
    SurfaceOwnerMap& owners = Owners();
    ReadWriteSpinLockReadScope scope(owners.lock);
    if (owners.map == nullptr)
        return nullptr;
    auto found = owners.map->find(reinterpret_cast<uintptr_t>(surface));
    return found != owners.map->end() ? found->second : nullptr;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return nullptr;
    RenderSurfaceHandle surface = device->GetActiveRenderColorSurface(index);
    // A target without a color surface is found through its depth surface, which CreateImpl enters
    // under the same texture.
    if (!surface.IsValid())
        surface = device->GetActiveRenderDepthSurface();
    return FindSurfaceOwner(surface.object);
}

bool RenderTexture::SetActive(RenderTexture* texture, int mip, int face, int slice, uint32_t flags)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false;
    // A texture that cannot be created falls back to the back buffer, so drawing still has a valid
    // target.
    if (texture != nullptr && !texture->Create())
        texture = nullptr;
    RenderSurfaceHandle color = texture != nullptr ? texture->m_ColorSurface : device->GetBackBufferColorSurface();
    const RenderSurfaceHandle depth =
        texture != nullptr ? texture->m_DepthSurface : device->GetBackBufferDepthSurface();
    // Without mips there is just level 0, whatever the caller asked for.
    if (texture == nullptr || !texture->HasMipMap())
        mip = 0;
    return SetActiveSurfaces(1, &color, depth, &texture, mip, face, slice, flags);
}

bool RenderTexture::SetActiveSurfaces(int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                      RenderTexture** textures, int mip, int face, int slice, uint32_t flags)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false;
    RenderTargetSetup setup;
    setup.colorCount = std::clamp(colorCount, 1, kMaxSupportedRenderTargets);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* surface = colors != nullptr && i < colorCount ? colors[i].object : nullptr;
        // A missing color surface becomes the back buffer's, so a slot stays empty just when there
        // is no back buffer either.
        if (surface == nullptr)
            surface = device->GetBackBufferColorSurface().object;
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // The discard flag beats the action stored on the surface.
        setup.colorLoadAction[i] = (flags & kRTActiveDiscardColor) != 0 ? kLoadActionDontCare : surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // The stored actions serve one binding: they are copied into the setup and cleared, so the
        // next binding starts from 0 unless someone sets them again.
        surface->loadAction = surface->storeAction = 0;
    }
    RenderSurfaceBase* depthSurface = depth.IsValid() ? depth.object : device->GetBackBufferDepthSurface().object;
    setup.depth = depthSurface;
    if (depthSurface != nullptr)
    {
        setup.depthLoadAction =
            (flags & kRTActiveDiscardDepth) != 0 ? kLoadActionDontCare : depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = depthSurface->storeAction = 0;
    }
    const RenderSurfaceBase* first = setup.color[0];
    const int levels =
        first == nullptr || first->backBuffer ? 1 : CalculateMipMapCount3D(first->width, first->height, 1);
    // A 256 x 64 target has 9 levels, so the mip is held to 0 to 8. The back buffer has one level,
    // which forces 0.
    setup.mipLevel = std::clamp(mip, 0, std::max(levels - 1, 0));
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    // Moves the caller's bits to where the device expects them: 0x02 becomes 0x08, 0x04 and 0x08
    // become 0x01 and 0x02, and 0x10 and 0x20 stay. For example 0x26 becomes 0x08 | 0x01 | 0x20 =
    // 0x29.
    setup.flags = ((flags & 0x02u) << 2) | ((flags >> 2) & 0x03u) | (flags & 0x30u);
    return ApplyRenderTargetSetup(setup, textures, flags);
}

bool RenderTexture::ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture** textures, uint32_t flags)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return true;
    constexpr uint32_t kDeviceResolveBound = 0x08;
    constexpr uint32_t kDeviceSkipResolve = 0x20;
    // Multisampled targets that are about to be unbound are resolved here. It has to come before
    // SetActiveRenderTargets, after which the device reports the new targets as active.
    if ((setup.flags & kDeviceSkipResolve) == 0)
    {
        const int activeCount = device->GetActiveRenderTargetCount();
        for (int i = 0; i < activeCount; ++i)
        {
            RenderSurfaceBase* active = device->GetActiveRenderColorSurface(i).object;
            const bool staysBound =
                active != nullptr && std::find(setup.color, setup.color + setup.colorCount, active) !=
                                         setup.color + setup.colorCount;
            // A surface that is in the new setup too is still being drawn to, so its resolve waits
            // unless the flag asks for it.
            if (staysBound && (setup.flags & kDeviceResolveBound) == 0)
                continue;
            // An empty color slot is traced through the depth surface, the same fallback as in
            // GetActive.
            RenderTexture* owner =
                FindSurfaceOwner(active != nullptr ? active : device->GetActiveRenderDepthSurface().object);
            if (owner != nullptr && owner->m_AntiAliasing > 1 && owner->m_ResolvedColorSurface.IsValid())
                device->ResolveColorSurface(owner->m_ColorSurface, owner->m_ResolvedColorSurface);
        }
    }

    device->SetActiveRenderTargets(setup);

    const RenderSurfaceBase* first = setup.color[0];
    const RenderTexture* firstTexture = textures != nullptr ? textures[0] : nullptr;
    const bool eyeTexture = firstTexture != nullptr && firstTexture->m_EyeTexture;
    const bool textureTarget = first != nullptr && !first->backBuffer;
    const int mip = setup.mipLevel;
    // Size of the chosen level: 256 x 64 at mip 7 gives 2 x 1, as 64 >> 7 is 0 and is raised to 1.
    const int width = first != nullptr ? std::max(first->width >> mip, 1) : 1;
    const int height = first != nullptr ? std::max(first->height >> mip, 1) : 1;
    if ((flags & kRTActiveKeepViewport) == 0)
    {
        RectInt viewport;
        const Camera* camera = GetCurrentCameraSlot();
        // A plain texture is filled whole. Eye textures and the back buffer take the rendering
        // camera's rectangle, and without such a camera the whole eye texture or the screen.
        if (textureTarget && !eyeTexture)
            viewport = RectInt{0, 0, width, height};
        else if (camera != nullptr && IsCameraRendering(*camera))
            viewport = GetCameraPixelRect(*camera);
        else if (eyeTexture)
            viewport = RectInt{0, 0, firstTexture->m_Width, firstTexture->m_Height};
        else
            viewport = ScreenViewport();
        device->SetViewport(viewport);
    }

    if (device->GetSinglePassStereo() == 1)
    {
        const VRDevice* vr = GetVRDevice();
        // Each eye's rectangle is a fraction of the target: with a width of 2000, x 0.5 and width
        // 0.5 give a viewport from 1000, 1000 wide. An eye without a rectangle keeps its viewport,
        // and without a VR device the loop does not run.
        for (int eye = 0; eye < 2 && vr != nullptr; ++eye)
        {
            Rectf rect;
            if (!vr->GetEyeViewport(eye, rect))
                continue;
            device->SetStereoViewport(eye, RectInt{int(std::trunc(width * rect.x + 0.5f)), int(std::trunc(height * rect.y)),
                                                   int(std::trunc(width * rect.width)),
                                                   int(std::trunc(height * rect.height))});
        }
    }

    // Where texture rows do not follow the OpenGL order, a picture drawn into a texture would be
    // upside down when sampled, so the projection is flipped. The back buffer is left alone, as is
    // a texture that does not ask for it.
    device->SetInvertProjectionMatrix(textureTarget && firstTexture != nullptr && firstTexture->m_FlipWhenRendering &&
                                      !GetGraphicsCaps().usesOpenGLTextureCoords);
    return true;
}
