/*
 * Answers the managed SystemInfo queries by forwarding each one to the platform functions, to the
 * graphics capability record, to the current device or to the rendering code, and gives a fixed
 * answer for a few. Text results all pass through one helper that makes a managed string. Nothing
 * is cached here, so a getter reports what its source holds at the time of the call. The table at
 * the end ties the functions to their managed names.
 */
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
// A fixed answer: get_deviceType returns it without asking the machine.
constexpr int32_t kDeviceTypeDesktop = 3;
// The highest index SupportsRenderTextureFormat lets through. It is inclusive, so the capability
// array it guards needs at least 23 entries; raise the two together.
constexpr int32_t kLastRenderTextureFormat = 22;
// Inclusive as well: index 61 is read, so the texture format array needs at least 62 entries.
constexpr int32_t kLastTextureFormat = 61;

// Passes on a plain character pointer, so the text ends at its first zero byte. A temporary string
// given as the argument lives until the call is over, long enough for the conversion.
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
    // Narrowed to the signed 32-bit integer that the managed side receives.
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
// This and the three sensor, location and vibration getters after it are constants; no hardware is
// queried.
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
    // The device's name, vendor and version are texts kept in the capability record, so these
    // getters work without touching the device itself.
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
    // The device pointer can be null, and then the answer is the null renderer's value, so scripts
    // get a valid type either way. The other graphics getters that use the capability record make
    // no such test.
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
    // The null test comes first and stops the expression, so without a device the answer is false
    // and IsThreaded is not called.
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
    // Constant, like the stencil answer below: neither depends on the capability record.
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
    // The record holds a number here, and anything above 0 counts as support; 0 or a negative
    // value answers false.
    return GetGraphicsCaps().imageEffectsSupport > 0;
}
bool get_supportsShadows()
{
    // Shadows, raw shadow depth and motion vectors are answered by the rendering code that uses
    // them, so scripts and the renderer go by the same test.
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
    // The record's value is reduced to yes or no, so scripts cannot tell different nonzero values
    // apart.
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
    // The value comes from a script and is used directly as an array index, so both ends are
    // tested first: 22 is read, while -1 and 23 raise the exception.
    if (format < 0 || format > kLastRenderTextureFormat)
    {
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
        // Leaves before the lookup, so a rejected value never reaches the array.
        return false;
    }
    return GetGraphicsCaps().supportsRenderTextureFormat[format];
}
bool SupportsTextureFormat(int32_t format)
{
    // The lower bound is 1 here, not 0 as for render textures: 0 raises the exception, 1 and 61
    // are looked up, and 62 raises it again.
    if (format < 1 || format > kLastTextureFormat)
    {
        RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
        return false;
    }
    return GetGraphicsCaps().supportsTextureFormat[format];
}
} // namespace SystemInfoBindings

// Each listed name is both the function in SystemInfoBindings and the name under the managed
// class, so renaming one here means renaming it in the managed code too.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    SystemInfo,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.SystemInfo", SystemInfoBindings, get_operatingSystem, get_operatingSystemFamily,
        get_processorType, get_processorFrequency, get_processorCount, get_systemMemorySize,
        get_deviceUniqueIdentifier, get_deviceName, get_deviceModel, get_deviceType, get_supportsAudio,
        get_supportsAccelerometer, get_supportsGyroscope, get_supportsLocationService, get_supportsVibration,
        get_graphicsDeviceName, get_graphicsDeviceVendor, get_graphicsDeviceVersion, get_graphicsDeviceID,
        get_graphicsDeviceVendorID, get_graphicsDeviceType, get_graphicsMemorySize, get_graphicsShaderLevel,
        get_graphicsMultiThreaded, get_usesOpenGLTextureCoords, get_usesReversedZBuffer,
        get_supportsRenderTextures, get_supportsStencil, get_supportsRenderToCubemap, get_supports3DTextures,
        get_supports2DArrayTextures, get_supportsCubemapArrayTextures, get_supportsComputeShaders,
        get_supportsInstancing, get_supportsImageEffects, get_supportsShadows,
        get_supportsRawShadowDepthSampling, get_supportsMotionVectors, get_supportsSparseTextures,
        get_copyTextureSupport, get_supportedRenderTargetCount, get_npotSupport, get_maxTextureSize,
        get_maxRenderTextureSize, SupportsRenderTextureFormat, SupportsTextureFormat))
