#pragma once
// The concrete input object. For now it is the base behaviour only: no raw mouse motion, no
// wheels beyond the window messages' path, no joystick devices; the device side fills these in.
// Main thread only.
#include "Platform/Windows/PlatformInput.h"

class RawInput : public PlatformInput
{
public:
    ~RawInput() override;

    bool Initialize(HWND window) override;
    void Shutdown() override;
    bool GetJoystickNames(std::vector<core::string>& names) override;
    LRESULT OnDeviceChange(const char* devicePath, bool arrived) override;
};

// (Re)registers the window for device arrival and removal; no devices are watched yet.
void RegisterDeviceChangeNotification(HWND window);
void UnregisterDeviceChangeNotification();
