#pragma once
// Factory of the Vulkan device until that back-end is built: the device cannot be created, so
// device selection goes on to its next choice.
class GfxDevice;

inline GfxDevice* CreateVKGfxDevice()
{
    return nullptr;
}
