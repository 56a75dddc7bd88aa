#pragma once
// Least form of RenderTexture until the textures subsystem lands: no render texture exists yet,
// so only the back buffer can be made the active render target. Main thread, or the thread that
// holds the current device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cstdint>

class RenderTexture
{
public:
    // Makes the texture, or the back buffer for null, the current device's active render
    // target. False without a current device, and for a texture.
    static bool SetActive(RenderTexture* texture, int mip, int face, int slice, uint32_t flags)
    {
        GfxDevice* device = GetCurrentGfxDevice();
        if (texture != nullptr || device == nullptr)
            return false;
        RenderTargetSetup setup;
        setup.color[0] = device->GetBackBufferColorSurface().object;
        setup.depth = device->GetBackBufferDepthSurface().object;
        setup.colorCount = 1;
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        setup.depthSlice = slice;
        setup.flags = flags;
        device->SetActiveRenderTargets(setup);
        return true;
    }
};
