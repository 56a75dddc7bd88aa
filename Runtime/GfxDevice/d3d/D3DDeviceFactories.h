#pragma once
// Factories of the Direct3D 9 and Direct3D 11 devices until those back-ends exist on this
// platform: neither device can be created, so device selection goes on to its next choice.
class GfxDevice;

inline GfxDevice* CreateD3D9GfxDevice(bool referenceRasterizer)
{
    (void)referenceRasterizer;
    return nullptr;
}

inline GfxDevice* CreateD3D11GfxDevice()
{
    return nullptr;
}
