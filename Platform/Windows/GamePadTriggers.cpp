/*
 * Reads pad triggers through the host's game-controller API once LoadXInput has started it.
 * s_Loaded gates state reads and the search for a free index, so both fail until then, while
 * IsXInputDevicePath asks the host directly.
 */
#include "Platform/Windows/GamePadTriggers.h"

#include "Platform/Host/HostHid.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cerrno>
#include <cstring>

namespace
{
bool s_Loaded = false;
}

bool LoadXInput()
{
    // Repeated calls start the host API once; there is no count, so a single UnloadXInput stops it
    // for all users.
    if (s_Loaded)
        return true;
    if (!host::GetHid().StartGameControllers())
    {
        PrintToConsole("Game controller support not available. XInput-based controllers will not have full "
                       "functionality.\n");
        return false;
    }
    s_Loaded = true;
    return true;
}

void UnloadXInput()
{
    if (s_Loaded)
        host::GetHid().StopGameControllers();
    s_Loaded = false;
}

bool IsXInputLoaded()
{
    return s_Loaded;
}

int XInputGetStateSafe(uint32_t userIndex, XINPUT_STATE& state)
{
    if (!s_Loaded)
        return ENODEV;
    uint8_t left = 0, right = 0;
    const int result = host::GetHid().GetTriggers(userIndex, left, right);
    if (result != 0)
        return result;
    // The other fields stay as the caller left them, so callers zero the state first.
    state.Gamepad.bLeftTrigger = left;
    state.Gamepad.bRightTrigger = right;
    return 0;
}

bool IsXInputDevicePath(const char* devicePath)
{
    // Device paths here carry no marker for such pads: the host knows which it opens as one.
    return devicePath != nullptr && host::GetHid().HasTriggers(devicePath);
}

bool FindFreeXInputUserIndex(uint32_t takenMask, uint32_t& index)
{
    if (!s_Loaded)
        return false;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // With mask 0b0011 the search begins at index 2.
        if ((takenMask & (1u << i)) != 0)
            continue;
        XINPUT_STATE state;
        std::memset(&state, 0, sizeof(state));
        if (XInputGetStateSafe(i, state) != 0)
            continue;
        index = i;
        return true;
    }
    return false;
}
