#pragma once
// The display calls of the platform layer, shaped as the system's, over the host's displays:
// adapters and monitors are the host's displays (a record without monitor is an adapter whose
// monitor is not enumerated), mode lists and current modes are theirs, and a mode test asks the
// host whether the display offers the mode. Nothing here ever changes a display's mode.
// Main thread only.
#include "Platform/Host/HostDisplays.h"
#include "Platform/Host/HostTypes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

enum : UINT
{
    DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001,
    DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004,
    DM_BITSPERPEL = 0x00040000,
    DM_PELSWIDTH = 0x00080000,
    DM_PELSHEIGHT = 0x00100000,
    DM_DISPLAYFREQUENCY = 0x00400000,
    CDS_TEST = 0x00000002,
};

constexpr UINT ENUM_CURRENT_SETTINGS = static_cast<UINT>(-1);
constexpr UINT ENUM_REGISTRY_SETTINGS = static_cast<UINT>(-2);

enum : int
{
    DISP_CHANGE_SUCCESSFUL = 0,
    DISP_CHANGE_BADMODE = -2,
    SM_XVIRTUALSCREEN = 76,
    SM_YVIRTUALSCREEN = 77,
    SM_CXVIRTUALSCREEN = 78,
    SM_CYVIRTUALSCREEN = 79,
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    LOGPIXELSX = 88,
};

struct DISPLAY_DEVICEA
{
    char DeviceName[32];
    char DeviceString[128];
    UINT StateFlags;
};

struct DEVMODEA
{
    UINT dmFields;
    UINT dmBitsPerPel;
    UINT dmPelsWidth;
    UINT dmPelsHeight;
    UINT dmDisplayFrequency;
};

struct MONITORINFOEXA
{
    RECT rcMonitor;
    RECT rcWork;
    UINT dwFlags;
    char szDevice[32];
};

namespace displayapi_detail
{
inline int FindByName(const std::vector<host::DisplayRecord>& displays, const char* name)
{
    if (name == nullptr)
    {
        for (size_t i = 0; i < displays.size(); ++i)
            if (displays[i].bounds.left == 0 && displays[i].bounds.top == 0)
                return static_cast<int>(i);
        return displays.empty() ? -1 : 0;
    }
    for (size_t i = 0; i < displays.size(); ++i)
        if (displays[i].name.compare(0, 31, name) == 0 && std::strlen(name) == std::min<size_t>(displays[i].name.size(), 31))
            return static_cast<int>(i);
    return -1;
}

inline void CopyName(char (&out)[32], const std::string& name)
{
    std::memset(out, 0, sizeof(out));
    std::strncpy(out, name.c_str(), sizeof(out) - 1);
}

inline void FillMode(DEVMODEA* mode, const host::DisplayModeRecord& record)
{
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = static_cast<UINT>(record.bitsPerPixel);
    mode->dmPelsWidth = static_cast<UINT>(record.width);
    mode->dmPelsHeight = static_cast<UINT>(record.height);
    mode->dmDisplayFrequency = static_cast<UINT>(record.refreshRate);
}
} // namespace displayapi_detail

// With no device name: the adapter at the index. With an adapter's name: its first monitor
// (index 0 only), when it has one.
inline bool EnumDisplayDevicesA(const char* device, UINT index, DISPLAY_DEVICEA* out, UINT flags)
{
    (void)flags;
    const std::vector<host::DisplayRecord> displays = host::GetDisplays().Enumerate();
    std::memset(out, 0, sizeof(*out));
    if (device == nullptr)
    {
        if (index >= displays.size())
            return false;
        const host::DisplayRecord& display = displays[index];
        displayapi_detail::CopyName(out->DeviceName, display.name);
        std::strncpy(out->DeviceString, display.name.c_str(), sizeof(out->DeviceString) - 1);
        out->StateFlags = (display.attachedToDesktop ? UINT{DISPLAY_DEVICE_ATTACHED_TO_DESKTOP} : 0u) |
                          (display.bounds.left == 0 && display.bounds.top == 0 ? UINT{DISPLAY_DEVICE_PRIMARY_DEVICE} : 0u);
        return true;
    }
    const int found = displayapi_detail::FindByName(displays, device);
    if (found < 0 || index != 0 || !displays[found].hasMonitor)
        return false;
    displayapi_detail::CopyName(out->DeviceName, displays[found].name + "\\Monitor0");
    return true;
}

// ENUM_CURRENT_SETTINGS and ENUM_REGISTRY_SETTINGS give the current mode; other numbers walk the
// mode list. A null name is the primary display.
inline bool EnumDisplaySettingsA(const char* device, UINT modeNumber, DEVMODEA* out)
{
    const std::vector<host::DisplayRecord> displays = host::GetDisplays().Enumerate();
    const int found = displayapi_detail::FindByName(displays, device);
    if (found < 0)
        return false;
    const host::DisplayRecord& display = displays[found];
    if (modeNumber == ENUM_REGISTRY_SETTINGS && !display.hasRegistrySettings)
        return false;
    if (modeNumber == ENUM_CURRENT_SETTINGS || modeNumber == ENUM_REGISTRY_SETTINGS)
    {
        displayapi_detail::FillMode(out, display.current);
        return true;
    }
    if (modeNumber >= display.modes.size())
        return false;
    displayapi_detail::FillMode(out, display.modes[modeNumber]);
    return true;
}

// Only CDS_TEST is served: the mode is never changed here.
inline int ChangeDisplaySettingsExA(const char* device, const DEVMODEA* mode, UINT flags)
{
    if ((flags & CDS_TEST) == 0 || mode == nullptr)
        return DISP_CHANGE_BADMODE;
    const std::vector<host::DisplayRecord> displays = host::GetDisplays().Enumerate();
    const int found = displayapi_detail::FindByName(displays, device);
    host::DisplayModeRecord wanted{static_cast<int>(mode->dmPelsWidth), static_cast<int>(mode->dmPelsHeight),
                                   (mode->dmFields & DM_DISPLAYFREQUENCY) != 0 ? static_cast<int>(mode->dmDisplayFrequency) : 0,
                                   static_cast<int>(mode->dmBitsPerPel)};
    return host::GetDisplays().TestMode(found, wanted) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

inline int ChangeDisplaySettingsA(const DEVMODEA* mode, UINT flags)
{
    return ChangeDisplaySettingsExA(nullptr, mode, flags);
}

// The monitors of the desktop, in the host's order.
inline std::vector<MONITORINFOEXA> EnumDisplayMonitors()
{
    std::vector<MONITORINFOEXA> monitors;
    for (const host::DisplayRecord& display : host::GetDisplays().Enumerate())
    {
        if (!display.hasMonitor || !display.attachedToDesktop)
            continue;
        MONITORINFOEXA info{};
        info.rcMonitor = display.bounds;
        info.rcWork = display.bounds;
        info.dwFlags = display.bounds.left == 0 && display.bounds.top == 0 ? 1u : 0u;
        displayapi_detail::CopyName(info.szDevice, display.name);
        monitors.push_back(info);
    }
    return monitors;
}

inline int GetSystemMetrics(int index)
{
    const RECT all = host::VirtualScreen(host::GetDisplays().Enumerate());
    switch (index)
    {
    case SM_XVIRTUALSCREEN: return all.left;
    case SM_YVIRTUALSCREEN: return all.top;
    case SM_CXVIRTUALSCREEN: return all.right - all.left;
    case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
    default: return 0;
    }
}

// The screen's device context: the primary display's.
inline int GetScreenDeviceCaps(int index)
{
    const std::vector<host::DisplayRecord> displays = host::GetDisplays().Enumerate();
    const int found = displayapi_detail::FindByName(displays, nullptr);
    if (found < 0)
        return index == LOGPIXELSX ? 96 : 0;
    const host::DisplayRecord& display = displays[found];
    switch (index)
    {
    case HORZRES: return display.current.width;
    case VERTRES: return display.current.height;
    case BITSPIXEL: return display.current.bitsPerPixel;
    case PLANES: return 1;
    case LOGPIXELSX: return static_cast<int>(display.dpi + 0.5f);
    default: return 0;
    }
}
