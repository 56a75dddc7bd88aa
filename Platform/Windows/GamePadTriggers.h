#pragma once
// The two triggers of game pads, read through the host's game-controller API beside the pads' own
// HID reports (which carry sticks, buttons and the direction pad). Without that API the pads still
// work and only the trigger axes stay 0. Main thread only.
#include <cstdint>

struct XINPUT_GAMEPAD
{
    uint16_t wButtons;
    uint8_t bLeftTrigger;
    uint8_t bRightTrigger;
    int16_t sThumbLX, sThumbLY, sThumbRX, sThumbRY;
};

struct XINPUT_STATE
{
    uint32_t dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};

bool LoadXInput();
void UnloadXInput();
bool IsXInputLoaded();
// 0 with the state filled, else the host's "device not connected" (ENODEV).
int XInputGetStateSafe(uint32_t userIndex, XINPUT_STATE& state);
// Whether the device at the path is a pad whose triggers the controller API reads.
bool IsXInputDevicePath(const char* devicePath);
// The lowest connected user index whose bit is clear in the mask.
bool FindFreeXInputUserIndex(uint32_t takenMask, uint32_t& index);
