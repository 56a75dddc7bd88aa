#pragma once
// Device capabilities with every texture kind and format: full non-power-of-two support, 16384
// texels a side and 2048 array slices, as the tests of the cube, array and volume textures and
// their fuzz target play them on the recording device.
#include "Runtime/GfxDevice/GraphicsCaps.h"

inline GraphicsCaps FullTextureCaps()
{
    GraphicsCaps caps;
    caps.npotSupport = 2;
    caps.maxTextureSize = 16384;
    caps.maxTextureArraySlices = 2048;
    caps.supports3DTextures = true;
    caps.supports2DArrayTextures = true;
    caps.supportsCubemapArrayTextures = true;
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    return caps;
}
