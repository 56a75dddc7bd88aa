#pragma once
// The main graphics device: the one device creation makes (a real device, or the device client
// in front of one). Null until it is set; set and cleared on the main thread at start-up and
// shutdown, read from any thread in between.
class GfxDevice;

bool HasMainGfxDevice();
// Only while HasMainGfxDevice.
GfxDevice& GetMainGfxDevice();
void SetMainGfxDevice(GfxDevice* device);
