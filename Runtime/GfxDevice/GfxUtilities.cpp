/*
 * Picks back-buffer sample counts against a memory budget, flips rectangles and swaps color bytes;
 * the functions stay independent, and just the sample count reads shared state, the capability
 * record and the VR device.
 */
#include "Runtime/GfxDevice/GfxUtilities.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>

int ClampAntiAliasingToVideoMemory(int width, int height, int colorBytesPerSample, int bytesPerPixel,
                                   int extraBytesPerSample, int samples)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMultiSample)
        return 0;
    if (const VRDevice* vr = GetVRDevice(); vr != nullptr && vr->GetDisableBackBufferAntiAliasing())
        return 0;

    const int64_t memoryKB = static_cast<int64_t>(static_cast<double>(caps.videoMemoryMB) * 1024.0);
    // 16 MB stay for everything else, at most 256 MB and half the memory go to the back buffer.
    const int64_t budgetKB = std::min(
        {memoryKB - 16384, int64_t(262144), static_cast<int64_t>(static_cast<double>(memoryKB) * 0.5)});

    do
    {
        const int64_t estimate =
            (int64_t(std::max(samples, 1)) * (colorBytesPerSample + extraBytesPerSample) + bytesPerPixel) *
            int64_t(width) * int64_t(height);
        if (estimate / 1024 < budgetKB)
            break;
        // A count that reaches 1 leaves the loop without an estimate of its own and comes back as
        // 0.
        samples /= 2;
    } while (samples > 1);
    return samples <= 1 ? 0 : samples;
}

void FlipRectToTopLeftOrigin(RectInt& rect, int targetHeight)
{
    const int a = targetHeight - rect.y - rect.height;
    const int b = targetHeight - rect.y;
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    // The clamped y goes in first because the height is measured from it: edges -40 and 10 become
    // y 0, height 10.
    rect.y = std::max(lo, 0);
    rect.height = std::max(hi - rect.y, 0);
}

void SwizzleColorRB(uint8_t* out, const uint8_t* in)
{
    // Reading all four bytes before the first write is what lets out be in.
    const uint8_t r = in[0], g = in[1], b = in[2], a = in[3];
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
}
