#include "Runtime/ScriptingAPI/Managers/SystemInfoBindings.h"

#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Player/SystemInfoStrings.h"
#include "Runtime/Rendering/CameraMotionVectors.h"
#include "Runtime/Rendering/ShadowMapRendering.h"

#include <iterator>

namespace
{
constexpr int32_t kDeviceTypeDesktop = 3;
constexpr int32_t kLastRenderTextureFormat = 22;
constexpr int32_t kLastTextureFormat = 61;

ScriptingStringPtr NewSystemInfoString(const core::string& text)
{
    return ScriptingStringNewUTF8(text.c_str());
}
} // namespace

namespace SystemInfoBindings
{
ScriptingStringPtr get_operatingSystem()
{
    return NewSystemInfoString(GetOperatingSystemName());
}
int32_t get_operatingSystemFamily()
{
    return GetOperatingSystemFamily();
}
ScriptingStringPtr get_processorType()
{
    return NewSystemInfoString(GetProcessorName());
}
int32_t get_processorFrequency()
{
    return static_cast<int32_t>(GetProcessorFrequencyMHz());
}
int32_t get_processorCount()
{
    return GetProcessorCount();
}
int32_t get_systemMemorySize()
{
    return GetPhysicalMemoryMB();
}
ScriptingStringPtr get_deviceUniqueIdentifier()
{
    return NewSystemInfoString(GetDeviceUniqueIdentifier());
}
ScriptingStringPtr get_deviceName()
{
    return NewSystemInfoString(GetDeviceName());
}
ScriptingStringPtr get_deviceModel()
{
    return NewSystemInfoString(GetDeviceModel());
}
int32_t get_deviceType()
{
    return kDeviceTypeDesktop;
}
bool get_supportsAudio()
{
    return SupportsAudio();
}
bool get_supportsAccelerometer()
{
    return false;
}
bool get_supportsGyroscope()
{
    return false;
}
bool get_supportsLocationService()
{
    return false;
}
bool get_supportsVibration()
{
    return false;
}
ScriptingStringPtr get_graphicsDeviceName()
{
    return NewSystemInfoString(GetGraphicsCaps().rendererString);
}
ScriptingStringPtr get_graphicsDeviceVendor()
{
    return NewSystemInfoString(GetGraphicsCaps().vendorString);
}
ScriptingStringPtr get_graphicsDeviceVersion()
{
    return NewSystemInfoString(GetGraphicsCaps().fixedVersionString);
}
int32_t get_graphicsDeviceID()
{
    return GetGraphicsCaps().rendererID;
}
int32_t get_graphicsDeviceVendorID()
{
    return GetGraphicsCaps().vendorID;
}
int32_t get_graphicsDeviceType()
{
    const GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr ? static_cast<int32_t>(device->GetRenderer()) : static_cast<int32_t>(kGfxRendererNull);
}
int32_t get_graphicsMemorySize()
{
    return static_cast<int32_t>(GetGraphicsCaps().videoMemoryMB);
}
int32_t get_graphicsShaderLevel()
{
    return GetGraphicsCaps().shaderCaps;
}
bool get_graphicsMultiThreaded()
{
    GfxDevice* device = GetCurrentGfxDevice();
    return device != nullptr && device->IsThreaded();
}
bool get_usesOpenGLTextureCoords()
{
    return GetGraphicsCaps().usesOpenGLTextureCoords;
}
bool get_usesReversedZBuffer()
{
    return GetGraphicsCaps().usesReversedZBuffer;
}
bool get_supportsRenderTextures()
{
    return true;
}
bool get_supportsStencil()
{
    return true;
}
bool get_supportsRenderToCubemap()
{
    return GetGraphicsCaps().supportsRenderToCubemap;
}
bool get_supports3DTextures()
{
    return GetGraphicsCaps().supports3DTextures;
}
bool get_supports2DArrayTextures()
{
    return GetGraphicsCaps().supports2DArrayTextures;
}
bool get_supportsCubemapArrayTextures()
{
    return GetGraphicsCaps().supportsCubemapArrayTextures;
}
bool get_supportsComputeShaders()
{
    return GetGraphicsCaps().supportsComputeShaders;
}
bool get_supportsInstancing()
{
    return GetGraphicsCaps().supportsInstancing;
}
bool get_supportsImageEffects()
{
    return GetGraphicsCaps().imageEffectsSupport > 0;
}
bool get_supportsShadows()
{
    return DeviceSupportsShadows();
}
bool get_supportsRawShadowDepthSampling()
{
    return DeviceSupportsRawShadowDepthSampling();
}
bool get_supportsMotionVectors()
{
    return IsMotionVectorRenderingSupported();
}
bool get_supportsSparseTextures()
{
    return GetGraphicsCaps().sparseTextureSupport != 0;
}
int32_t get_copyTextureSupport()
{
    return static_cast<int32_t>(GetGraphicsCaps().copyTextureSupport);
}
int32_t get_supportedRenderTargetCount()
{
    return GetGraphicsCaps().maxMRTs;
}
int32_t get_npotSupport()
{
    return GetGraphicsCaps().npotSupport;
}
int32_t get_maxTextureSize()
{
    return GetGraphicsCaps().maxTextureSize;
}
int32_t get_maxRenderTextureSize()
{
    return GetGraphicsCaps().maxRenderTextureSize;
}
bool SupportsRenderTextureFormat(int32_t format)
{
    if (format < 0 || format > kLastRenderTextureFormat)
    {
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
        return false;
    }
    return GetGraphicsCaps().supportsRenderTextureFormat[format];
}
bool SupportsTextureFormat(int32_t format)
{
    if (format < 1 || format > kLastTextureFormat)
    {
        RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
        return false;
    }
    return GetGraphicsCaps().supportsTextureFormat[format];
}
} // namespace SystemInfoBindings

#define SYSTEMINFO_INTERNAL_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.SystemInfo", SystemInfoBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(SystemInfo,
    SYSTEMINFO_INTERNAL_CALL(get_operatingSystem),
    SYSTEMINFO_INTERNAL_CALL(get_operatingSystemFamily),
    SYSTEMINFO_INTERNAL_CALL(get_processorType),
    SYSTEMINFO_INTERNAL_CALL(get_processorFrequency),
    SYSTEMINFO_INTERNAL_CALL(get_processorCount),
    SYSTEMINFO_INTERNAL_CALL(get_systemMemorySize),
    SYSTEMINFO_INTERNAL_CALL(get_deviceUniqueIdentifier),
    SYSTEMINFO_INTERNAL_CALL(get_deviceName),
    SYSTEMINFO_INTERNAL_CALL(get_deviceModel),
    SYSTEMINFO_INTERNAL_CALL(get_deviceType),
    SYSTEMINFO_INTERNAL_CALL(get_supportsAudio),
    SYSTEMINFO_INTERNAL_CALL(get_supportsAccelerometer),
    SYSTEMINFO_INTERNAL_CALL(get_supportsGyroscope),
    SYSTEMINFO_INTERNAL_CALL(get_supportsLocationService),
    SYSTEMINFO_INTERNAL_CALL(get_supportsVibration),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsDeviceName),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsDeviceVendor),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsDeviceVersion),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsDeviceID),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsDeviceVendorID),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsDeviceType),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsMemorySize),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsShaderLevel),
    SYSTEMINFO_INTERNAL_CALL(get_graphicsMultiThreaded),
    SYSTEMINFO_INTERNAL_CALL(get_usesOpenGLTextureCoords),
    SYSTEMINFO_INTERNAL_CALL(get_usesReversedZBuffer),
    SYSTEMINFO_INTERNAL_CALL(get_supportsRenderTextures),
    SYSTEMINFO_INTERNAL_CALL(get_supportsStencil),
    SYSTEMINFO_INTERNAL_CALL(get_supportsRenderToCubemap),
    SYSTEMINFO_INTERNAL_CALL(get_supports3DTextures),
    SYSTEMINFO_INTERNAL_CALL(get_supports2DArrayTextures),
    SYSTEMINFO_INTERNAL_CALL(get_supportsCubemapArrayTextures),
    SYSTEMINFO_INTERNAL_CALL(get_supportsComputeShaders),
    SYSTEMINFO_INTERNAL_CALL(get_supportsInstancing),
    SYSTEMINFO_INTERNAL_CALL(get_supportsImageEffects),
    SYSTEMINFO_INTERNAL_CALL(get_supportsShadows),
    SYSTEMINFO_INTERNAL_CALL(get_supportsRawShadowDepthSampling),
    SYSTEMINFO_INTERNAL_CALL(get_supportsMotionVectors),
    SYSTEMINFO_INTERNAL_CALL(get_supportsSparseTextures),
    SYSTEMINFO_INTERNAL_CALL(get_copyTextureSupport),
    SYSTEMINFO_INTERNAL_CALL(get_supportedRenderTargetCount),
    SYSTEMINFO_INTERNAL_CALL(get_npotSupport),
    SYSTEMINFO_INTERNAL_CALL(get_maxTextureSize),
    SYSTEMINFO_INTERNAL_CALL(get_maxRenderTextureSize),
    SYSTEMINFO_INTERNAL_CALL(SupportsRenderTextureFormat),
    SYSTEMINFO_INTERNAL_CALL(SupportsTextureFormat))
#undef SYSTEMINFO_INTERNAL_CALL
