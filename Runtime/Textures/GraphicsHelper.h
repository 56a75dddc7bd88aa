#pragma once
// Clearing the current render target from the main thread. Flags: 1 colour, 2 depth, 4 stencil
// (7 all three). Without a current device nothing happens.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cstdint>

namespace GraphicsHelper
{
inline void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (GfxDevice* device = GetCurrentGfxDevice())
        device->Clear(clearFlags, color, depth, stencil);
}
} // namespace GraphicsHelper
