#pragma once
// Factory of the Direct3D 12 device until that back-end exists on this platform: the device
// cannot be created, so device selection goes on to its next choice.
class GfxDevice;

inline GfxDevice* CreateD3D12GfxDevice()
{
    return nullptr;
}
