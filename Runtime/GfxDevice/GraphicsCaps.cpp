/*
 * Keeps one shared record of what the graphics device can do and judges whether that is enough to
 * run. The constructor gives low defaults, and PostInitialize derives the lighting path flags from
 * the shader level, formats, render target count and system memory, then notifies listeners. It
 * therefore has to run after those inputs are set. CheckGPUSupport reads the record together with
 * the current device and returns a message for the user, or an empty string when nothing is
 * lacking.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <atomic>
#include <cstring>

namespace
{
// Release on store and acquire on load mean that a thread which sees the new pointer also sees
// what the installing thread wrote before it.
std::atomic<PhysicalMemoryMBFunc> s_PhysicalMemoryMBQuery{nullptr};

// Returns 0 when no query is installed; callers read that as unknown, not as no memory.
int GetPhysicalMemoryMB()
{
    const PhysicalMemoryMBFunc query = s_PhysicalMemoryMBQuery.load(std::memory_order_acquire);
    return query != nullptr ? query() : 0;
}

// Below this much system memory the deferred paths are refused, when the memory is known.
constexpr int kMinMemoryMBForDeferred = 450;
} // namespace

// Takes effect for later PostInitialize calls; flags already derived stay as they are. Null
// returns to unknown memory.
void SetPhysicalMemoryMBQuery(PhysicalMemoryMBFunc query)
{
    s_PhysicalMemoryMBQuery.store(query, std::memory_order_release);
}

GraphicsCaps::GraphicsCaps()
{
    // Zero every plain field first so that each default below is the only exception; the strings
    // and the device parts construct themselves.
    char* const plainBegin = reinterpret_cast<char*>(&vendorID);
    // The range relies on declaration order: each member from vendorID up to d3d9 must be plain
    // data. A string placed between them would have its constructed state wiped.
    char* const plainEnd = reinterpret_cast<char*>(&d3d9);
    memset(plainBegin, 0, static_cast<size_t>(plainEnd - plainBegin));

    shaderCaps = 20;
    activeTier = 2;
    vertexChannelMask = 4;
    videoMemoryMB = 16.0f;
    capsWord1 = 1;
    capsWord2 = 4;
    capsWord3 = 8;
    maxTextureSize = 256;
    capsWord4 = 64;
    maxRenderTextureSize = 128;
    capsWord5 = 1;
    maxMRTs = 1;
    capsFlag14 = true;
    supportsRenderTextureFormat[kRTFormatDefault] = true;
    supportsRenderTextureFormat[kRTFormatDefaultHDR] = true;
    for (int i = 0; i < kGraphicsCapsRenderTextureFormatCount; ++i)
    {
        supportsRenderTextureFormatAlt[i] = true;
        renderTextureFormatTableA[i] = -1;
        renderTextureFormatTableB[i] = -1;
    }
    capsWord7 = -1;
    capsWord8 = -1;
    capsWord9 = -1;
    capsFlag17 = true;
    capsFlag18 = true;
    capsFlag19 = true;
    capsFlag21 = true;
    supportsRenderToCubemap = true;
    capsFlag26 = true;
    supportsRawShadowDepthSampling = true;
    capsFlag30 = true;
    capsFlag33 = true;
    hasSeparateAlphaBlend = true;
    hasBlendSubtract = true;

    d3d11FeatureLevel = 0;
    for (int& kind : gpuProgramKinds)
        kind = 0;
    gpuProgramKindCount = 0;
}

void GraphicsCaps::PostInitialize()
{
    const int memoryMB = GetPhysicalMemoryMB();
    // Unknown memory (0) passes, 449 fails and 450 passes.
    const bool enoughMemory = memoryMB == 0 || memoryMB >= kMinMemoryMBForDeferred;
    supportsPrePassLighting = shaderCaps >= 30 && supportsRenderTextureFormat[kRTFormatDepth] && enoughMemory;
    // Deferred shading needs everything pre-pass lighting needs plus at least four render targets.
    // With the constructor's shaderCaps of 20, both flags come out false.
    supportsDeferredShading = supportsPrePassLighting && maxMRTs > 3;

    // Invoked last, so listeners see the derived flags.
    GetEngineEventCallbacks().graphicsCapsFilled.Invoke();
}

core::string GraphicsCaps::CheckGPUSupport() const
{
    const GfxDevice* device = GetCurrentGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : 0;
    // Borrowed from rendererString, so it holds only while that string is unchanged.
    const char* name = rendererString.c_str();

    if (!hasSRGBReadWrite && GetActiveColorSpace() == 1 && renderer != kGfxRendererNull)
        return Format("Your GPU (%s) or driver doesn't support linear rendering", name);

    const int major = gles.glMajorVersion;
    const int minor = gles.glMinorVersion;
    // Version 3.1 becomes 31, which keeps the order right for single-digit minor versions.
    const int version = major * 10 + minor;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        const int level = gles.glLevel;
        if (level == 1 && version < 20)
            return Format(
                "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                name, major, minor);
        // Tested ahead of the general case, because a version of 0 would otherwise be reported as
        // OpenGL 0.0.
        if (level == 2 && version == 0)
            return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
        if (level == 2 && version < 30)
            return Format(
                "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                name, major, minor);
        // Here 30 itself is refused: 3.0 is too low and 3.1, as 31, is the first to pass.
        if ((level == 3 || level == 4) && version <= 30)
            return Format(
                "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                name, major, minor);
    }

    if (renderer == kGfxRendererOpenGLCore && version < 32)
        return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
                      name, major, minor);

    if (renderer == kGfxRendererD3D9)
    {
        // The low 16 bits hold major and minor in one byte each, so 0x0200 is 2.0.
        const uint32_t vs = d3d9.vertexShaderVersion & 0xFFFFu;
        const uint32_t ps = d3d9.pixelShaderVersion & 0xFFFFu;
        // A vertex version of 0 is tolerated, while a pixel version of 0 is refused.
        if ((vs != 0 && vs < 0x200) || ps < 0x200)
            return Format(
                "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (%s)\r\nonly supports Shader "
                "Model %i.%i",
                name, static_cast<int>(ps >> 8), static_cast<int>(ps & 0xFF));
        if (!supportsRenderTextureFormat[kRTFormatRGBA8])
            return Format(
                "Render-to-texture GPU support is required.\r\nYour GPU (%s)\r\nseems to not support it",
                name);
        const bool blendColors = (d3d9.srcBlendCaps & kD3D9BlendCapsSrcColor) != 0 &&
                                 (d3d9.destBlendCaps & kD3D9BlendCapsDestColor) != 0;
        // Stencil is examined only once blending is known to be present, so a GPU lacking both
        // gets the blend message.
        if (blendColors && (d3d9.stencilCaps & kD3D9StencilCapsTwoSided) == 0)
            return Format(
                "Two-sided stencil buffer support is required.\r\nYour GPU (%s)\r\nseems to not support it",
                name);
        if (!blendColors)
            return Format(
                "Blend operation SrcColor and DstColor support is required.\r\nYour GPU (%s)\r\nseems to "
                "not support it",
                name);
    }
    return core::string();
}

// Empties the text fields only; the numeric caps and flags keep their values.
void GraphicsCaps::ClearStrings()
{
    rendererString.clear();
    vendorString.clear();
    driverVersionString.clear();
    fixedVersionString.clear();
    driverLibraryString.clear();
}

GraphicsCaps& GetGraphicsCaps()
{
    // Built on first use, which the start-up code reaches before the player's main routine.
    static GraphicsCaps caps;
    return caps;
}
