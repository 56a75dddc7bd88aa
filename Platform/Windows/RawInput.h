#pragma once
// The concrete input object: relative mouse motion and both wheels from raw-input records, the
// list of HID joysticks and pads with their joystick numbers, and joysticks plugged in or pulled
// out while the player runs. Numbers are handed out as new devices open, never reused, and stay
// with a device (by its path) across reconnection. Main thread only.
#include "Platform/Windows/HidDevice.h"
#include "Platform/Windows/PlatformInput.h"

#include <string>
#include <vector>

class RawInput : public PlatformInput
{
public:
    // Raw records up to this size are read without a heap buffer.
    static constexpr UINT kStackRecordSize = 1024;
    static constexpr int kMaxReadAttempts = 1000;

    ~RawInput() override;

    bool Initialize(HWND window) override;
    void Shutdown() override;
    bool GetJoystickNames(std::vector<core::string>& names) override;
    bool SetActive(bool active) override;
    bool SetWindow(bool fullScreen, HWND window) override;
    LRESULT OnRawInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnDeviceChange(const char* devicePath, bool arrived) override;
    bool PollDevices() override;

    // Opens a new joystick or reopens a known one.
    bool AddDevice(const std::string& devicePath, bool notify);

    const std::vector<HidDevice*>& GetDevices() const { return m_Devices; }
    JoystickState* GetJoystick(int32_t number) const;

private:
    bool RegisterRawMouse(HWND window);
    void ReadRecord(const uint8_t* bytes, size_t size);

    std::vector<HidDevice*> m_Devices; // one reference each; closed devices stay
    int32_t m_NextJoystickNumber = 0;
};

// "\??\" paths become "\\?\".
std::string NormalizeDevicePath(const char* devicePath);

// (Re)registers the window for device arrival and removal.
void RegisterDeviceChangeNotification(HWND window);
void UnregisterDeviceChangeNotification();
// WM_DEVICECHANGE from the window procedure.
LRESULT HandleDeviceChangeMessage(WPARAM wParam, LPARAM lParam);
// The joystick names by joystick number (an unplugged one's entry is empty); empty without input.
void GetJoystickNames(std::vector<core::string>& names);
