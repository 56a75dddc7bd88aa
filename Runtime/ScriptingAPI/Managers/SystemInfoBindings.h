#pragma once
// The managed internal calls of "NimboEngine.SystemInfo": the machine from the platform layer's
// queries and the graphics device from its capability record. Static getters, except the two
// format queries, which raise System.ArgumentException for a value outside their formats.
// Main thread.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>
#include <cstdint>

namespace SystemInfoBindings
{
ScriptingStringPtr get_operatingSystem();
int32_t get_operatingSystemFamily();
ScriptingStringPtr get_processorType();
int32_t get_processorFrequency();
int32_t get_processorCount();
int32_t get_systemMemorySize();
ScriptingStringPtr get_deviceUniqueIdentifier();
ScriptingStringPtr get_deviceName();
ScriptingStringPtr get_deviceModel();
int32_t get_deviceType();
bool get_supportsAudio();
bool get_supportsAccelerometer();
bool get_supportsGyroscope();
bool get_supportsLocationService();
bool get_supportsVibration();
ScriptingStringPtr get_graphicsDeviceName();
ScriptingStringPtr get_graphicsDeviceVendor();
ScriptingStringPtr get_graphicsDeviceVersion();
int32_t get_graphicsDeviceID();
int32_t get_graphicsDeviceVendorID();
int32_t get_graphicsDeviceType();
int32_t get_graphicsMemorySize();
int32_t get_graphicsShaderLevel();
bool get_graphicsMultiThreaded();
bool get_usesOpenGLTextureCoords();
bool get_usesReversedZBuffer();
bool get_supportsRenderTextures();
bool get_supportsStencil();
bool get_supportsRenderToCubemap();
bool get_supports3DTextures();
bool get_supports2DArrayTextures();
bool get_supportsCubemapArrayTextures();
bool get_supportsComputeShaders();
bool get_supportsInstancing();
bool get_supportsImageEffects();
bool get_supportsShadows();
bool get_supportsRawShadowDepthSampling();
bool get_supportsMotionVectors();
bool get_supportsSparseTextures();
int32_t get_copyTextureSupport();
int32_t get_supportedRenderTargetCount();
int32_t get_npotSupport();
int32_t get_maxTextureSize();
int32_t get_maxRenderTextureSize();
// 0 to 22.
bool SupportsRenderTextureFormat(int32_t format);
// 1 to 61.
bool SupportsTextureFormat(int32_t format);
} // namespace SystemInfoBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(SystemInfo);
