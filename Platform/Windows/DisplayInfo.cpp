/*
 * Joins the host's adapters and monitors into one static table of display records and answers
 * size, state and mouse queries from it. InitDisplays has to run first: until then the count is 0,
 * so GetDisplayInfo gives null and ActivateDisplay and SetDisplayParams refuse. A display's index
 * is its position in the table, settled there by sorting. Activation, window moves and display
 * changes later write into the records in place, and the camera hook and RelativeMouseAt read
 * whatever sizes are stored at that moment. Nothing locks the table.
 */
#include "Platform/Windows/DisplayInfo.h"

#include "Platform/Host/CallTrace.h"
#include "Platform/Windows/DisplayApi.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Platform/Windows/WindowApi.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace
{
DisplayInfo s_Displays[kMaxDisplays];
int s_DisplayCount = 0;
int s_MainDisplayIndex = 0;
// INT_MAX stands for "no monitor seen yet", so the first monitor's edge wins the minimum whatever
// its sign.
int s_MinLeft = INT_MAX;
int s_MinTop = INT_MAX;
int s_ActivationAttempts = 0;
bool s_TaskbarList = false;

// "NimboEngine.Display.RecreateDisplayList" with an int array of the display indices; nothing
// while the managed runtime or its engine assembly is not there.
void InvokeRecreateDisplayList(const std::vector<int>& indices)
{
    ScriptingInvocation invocation("NimboEngine.dll", "NimboEngine", "Display", "RecreateDisplayList");
    const ScriptingClassHandle int32 = GetScriptingClass("mscorlib.dll", "System", "Int32");
    if (invocation.method.IsNull() || int32 == nullptr)
        return;
    // The element size has to match the managed Int32, because the loop below writes straight into
    // the array's storage.
    ScriptingArrayPtr array = ScriptingArrayNew(int32, sizeof(int32_t), indices.size());
    if (array == nullptr)
        return;
    for (size_t i = 0; i < indices.size(); ++i)
        *static_cast<int32_t*>(ScriptingArrayElementAddress(array, i, sizeof(int32_t))) = indices[i];
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
    invocation.Invoke();
}

// Holds a callable function at all times: the setter turns null into the real call, so
// RecreateDisplayList needs no check.
RecreateDisplayListCall s_RecreateDisplayList = &InvokeRecreateDisplayList;

// The top only decides between equal lefts: (1920, -800) comes before (1920, 0).
bool ByPosition(const DisplayInfo& a, const DisplayInfo& b)
{
    return a.left != b.left ? a.left < b.left : a.top < b.top;
}

// Records first .. last - 1 by left, then top.
void SortByPosition(int first, int last)
{
    // The range is half open, and records at the same position keep the order they had before.
    std::vector<DisplayInfo> sorted(s_Displays + first, s_Displays + last);
    std::stable_sort(sorted.begin(), sorted.end(), ByPosition);
    std::copy(sorted.begin(), sorted.end(), s_Displays + first);
}

// The taskbar keeps behind a window marked full screen; no taskbar exists here.
void MarkFullscreenWindow(HWND window, bool fullscreen)
{
    (void)window, (void)fullscreen;
}
} // namespace

// Works in passes: clear the table, take one record per usable adapter, fill in the monitors by
// device name, sort, bring the primary to the front, then number the records. Numbering comes last
// because the sort and the swap move whole records.
bool InitDisplays()
{
    host::TraceCall("InitDisplays");
    // A camera aimed at a secondary display renders at that display's rendering size.
    GetCameraEnvironmentHooks().displaySize = [](int index, int& width, int& height) {
        // Reads the table at call time, so a size changed after start-up is seen. False leaves the
        // outputs as they were.
        if (index < 0 || index >= s_DisplayCount)
            return false;
        width = s_Displays[index].renderingWidth;
        height = s_Displays[index].renderingHeight;
        return true;
    };
    for (DisplayInfo& display : s_Displays)
        display = DisplayInfo();
    s_DisplayCount = 0;
    s_MinLeft = INT_MAX;
    s_MinTop = INT_MAX;

    DISPLAY_DEVICEA adapter{};
    // The adapter number and the record count drift apart once an adapter is skipped: with adapter
    // 2 detached, adapter 3 fills record 2.
    for (UINT number = 0; s_DisplayCount < kMaxDisplays && EnumDisplayDevicesA(nullptr, number, &adapter, 0); ++number)
    {
        DEVMODEA settings{};
        // Only the answer matters here; the sizes in the record come from the monitor pass below.
        if ((adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0 ||
            !EnumDisplaySettingsA(adapter.DeviceName, ENUM_REGISTRY_SETTINGS, &settings))
            continue;
        DisplayInfo& display = s_Displays[s_DisplayCount];
        // Provisional values: the numbering after the sort overwrites them.
        display.displayIndex = display.deviceDisplayIndex = s_DisplayCount;
        display.primary = s_DisplayCount == 0;
        display.active = false;
        std::memcpy(display.deviceName, adapter.DeviceName, sizeof(display.deviceName));
        display.deviceName[sizeof(display.deviceName) - 1] = '\0';
        DISPLAY_DEVICEA monitor{};
        EnumDisplayDevicesA(adapter.DeviceName, 0, &monitor, 0);
        ++s_DisplayCount;
    }

    for (const MONITORINFOEXA& monitor : EnumDisplayMonitors())
    {
        for (int i = 0; i < s_DisplayCount; ++i)
        {
            DisplayInfo& display = s_Displays[i];
            // Both names were cut to 31 characters from the same display name, so long names still
            // match.
            if (std::strncmp(display.deviceName, monitor.szDevice, sizeof(display.deviceName)) != 0)
                continue;
            display.window = nullptr;
            display.hasMonitor = true;
            display.nativeWidth = display.renderingWidth = monitor.rcMonitor.right - monitor.rcMonitor.left;
            display.nativeHeight = display.renderingHeight = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
            display.left = display.windowX = monitor.rcMonitor.left;
            display.top = display.windowY = monitor.rcMonitor.top;
            // Only real monitors count here; an adapter without one keeps left and top at 0 and
            // must not pull the origin there.
            s_MinLeft = std::min(s_MinLeft, display.left);
            s_MinTop = std::min(s_MinTop, display.top);
            break;
        }
    }

    SortByPosition(0, s_DisplayCount);
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        // An adapter without a monitor also reads (0, 0); it is never the primary.
        if (s_Displays[i].left != 0 || s_Displays[i].top != 0 || !s_Displays[i].hasMonitor)
            continue;
        // The swap drops the former first record into the middle of the list, so the rest is
        // sorted again: A, B, Primary, C becomes Primary, B, A, C and then Primary, A, B, C. With
        // no monitor at (0, 0), the first record by position stays display 0.
        if (i != 0 && s_DisplayCount > 1)
        {
            std::swap(s_Displays[0], s_Displays[i]);
            SortByPosition(1, s_DisplayCount);
        }
        break;
    }

    for (int i = 0; i < s_DisplayCount; ++i)
    {
        s_Displays[i].displayIndex = s_Displays[i].deviceDisplayIndex = i;
        s_Displays[i].primary = false;
    }
    s_MainDisplayIndex = 0;
    // With no displays this still writes within the fixed array, and the count of 0 keeps the
    // record out of reach of GetDisplayInfo.
    s_Displays[0].active = true;
    s_Displays[0].primary = true;
    s_Displays[0].hasMonitor = true;
    return true;
}

int GetDisplayCount()
{
    return s_DisplayCount;
}

int GetMainDisplayIndex()
{
    return s_MainDisplayIndex;
}

// The pointer names a table slot, not a display: after another InitDisplays the same slot may hold
// a different one. Writes through it change the shared record.
DisplayInfo* GetDisplayInfo(int index)
{
    return index >= 0 && index < s_DisplayCount ? &s_Displays[index] : nullptr;
}

// Display 0 counts as active even before the table is filled.
bool IsDisplayActive(int index)
{
    if (index == 0)
        return true;
    return index > 0 && index < s_DisplayCount && s_Displays[index].active;
}

void GetDisplaySystemResolution(int index, int& width, int& height)
{
    if (index < 0 || index >= s_DisplayCount)
        return;
    width = s_Displays[index].nativeWidth;
    height = s_Displays[index].nativeHeight;
}

void GetDisplayRenderingResolution(int index, int& width, int& height)
{
    if (index < 0 || index >= s_DisplayCount)
        return;
    width = s_Displays[index].renderingWidth;
    height = s_Displays[index].renderingHeight;
}

// Display 0 only takes over the main window; its size arguments are ignored and no attempt is
// counted. For the others the new size and refresh rate are stored before the device is asked, and
// they stay stored when it refuses.
bool ActivateDisplay(int index, int width, int height, int refreshRate)
{
    if (index < 0 || index >= s_DisplayCount || !s_Displays[index].hasMonitor)
        return false;
    ScreenManagerWin& screen = GetScreenManagerWin();
    if (!screen.PrepareMultiDisplay())
        return false;
    DisplayInfo& display = s_Displays[index];
    if (index == 0)
    {
        display.window = screen.GetWindow();
    }
    else
    {
        // Both sides have to be positive, otherwise the stored size stays. Each side is capped on
        // its own: 4000x500 on a 1280x1024 display gives 1280x500.
        if (width > 0 && height > 0)
        {
            display.renderingWidth = std::min(display.nativeWidth, width);
            display.renderingHeight = std::min(display.nativeHeight, height);
        }
        display.refreshRate = refreshRate;
        GfxDevice* device = GetExecutingGfxDevice();
        // Ownership is taken only when the call comes from outside the executing graphics thread,
        // and the flag makes the release below match.
        const bool takeOwnership = device != nullptr && !IsOnExecutingGfxThread();
        if (takeOwnership)
            device->AcquireThreadOwnership();
        // Stays false without a device and for OpenGL core, so both end as a refused activation.
        bool activated = false;
        if (device != nullptr && device->GetRenderer() == kGfxRendererOpenGLCore)
            ErrorString("Multidisplay mode is not supported via OpenGL core on Windows.");
        else if (device != nullptr)
            activated = device->ActivateDisplay(static_cast<uint32_t>(display.deviceDisplayIndex));
        // Refused attempts count as well.
        ++s_ActivationAttempts;
        display.active = activated;
        // SWP_NOSIZE makes the two zeros meaningless: the main window only moves to display 0's
        // corner.
        SetWindowPos(screen.GetWindow(), nullptr, s_Displays[0].left, s_Displays[0].top, 0, 0,
                     SWP_NOSIZE | SWP_SHOWWINDOW);
        if (takeOwnership)
            device->ReleaseThreadOwnership();
        if (!activated)
            return false;
    }
    s_TaskbarList = true;
    MarkFullscreenWindow(display.window, true);
    return true;
}

bool SetDisplayParams(int index, int width, int height, int x, int y)
{
    if (index < 0 || index >= s_DisplayCount)
        return false;
    DisplayInfo& display = s_Displays[index];
    // A side of zero or less keeps the stored one; larger ones are capped at the native size, so
    // 5000x600 on 1280x1024 becomes 1280x600.
    const int newWidth = width > 0 ? std::min(display.nativeWidth, width) : display.renderingWidth;
    const int newHeight = height > 0 ? std::min(display.nativeHeight, height) : display.renderingHeight;
    if (display.window == nullptr ||
        !SetWindowPos(display.window, nullptr, display.left + x, display.top + y, display.renderingWidth,
                      display.renderingHeight, SWP_SHOWWINDOW))
        return false;
    // Stored only after the move succeeded, so a failed call leaves the record as it was. x and y
    // count from the display's own corner: 10 on a display at 1920 gives 1930.
    display.renderingWidth = newWidth;
    display.renderingHeight = newHeight;
    display.windowX = display.left + x;
    display.windowY = display.top + y;
    return true;
}

int RelativeMouseAt(int x, int y, int& relativeX, int& relativeY)
{
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        const DisplayInfo& display = s_Displays[i];
        if (!IsDisplayActive(i))
            continue;
        // Window positions count downwards while y counts upwards, so this is the upper limit of
        // the window's y range, itself excluded. With display 0 1080 high and a 1024 high window
        // at windowY 0, the window covers 56 to 1079, and y 100 becomes 44.
        const int bottom = s_Displays[0].nativeHeight - display.windowY;
        if (x >= display.windowX && x < display.windowX + display.renderingWidth &&
            y >= bottom - display.renderingHeight && y < bottom)
        {
            relativeX = x - display.windowX;
            relativeY = y - (bottom - display.renderingHeight);
            return i;
        }
    }
    // Also the answer for a hit on display 0; only the untouched outputs tell a miss apart.
    return 0;
}

void RecreateDisplayList()
{
    std::vector<int> indices;
    for (int i = 0; i < s_DisplayCount; ++i)
        indices.push_back(i);
    s_RecreateDisplayList(indices);
}

// Returns the former call so that the caller can put it back.
RecreateDisplayListCall SetRecreateDisplayListCall(RecreateDisplayListCall call)
{
    RecreateDisplayListCall previous = s_RecreateDisplayList;
    s_RecreateDisplayList = call != nullptr ? call : &InvokeRecreateDisplayList;
    return previous;
}

void ReleaseTaskbarList()
{
    host::TraceCall("ReleaseTaskbarList");
    s_TaskbarList = false;
}

int GetDisplayActivationAttempts()
{
    return s_ActivationAttempts;
}

bool AreSecondaryDisplaysActivated()
{
    for (int i = 1; i < s_DisplayCount; ++i)
        if (s_Displays[i].active)
            return true;
    return false;
}

// Position and window stay as they are. RelativeMouseAt measures y from display 0's native height,
// so this shifts the y range of the other displays too.
void SetPrimaryDisplaySize(int width, int height)
{
    host::TraceCall("SetPrimaryDisplaySize", width, "x", height);
    if (s_DisplayCount == 0)
        return;
    s_Displays[0].nativeWidth = s_Displays[0].renderingWidth = width;
    s_Displays[0].nativeHeight = s_Displays[0].renderingHeight = height;
}

POINT GetDisplaysOrigin()
{
    return POINT{s_MinLeft == INT_MAX ? 0 : s_MinLeft, s_MinTop == INT_MAX ? 0 : s_MinTop};
}

// Goes further than InitDisplays, which keeps the attempt count and the replaced managed call. An
// installed camera hook stays, but answers false while the count is 0.
void ResetDisplaysForTests()
{
    for (DisplayInfo& display : s_Displays)
        display = DisplayInfo();
    s_DisplayCount = 0;
    s_MainDisplayIndex = 0;
    s_MinLeft = s_MinTop = INT_MAX;
    s_ActivationAttempts = 0;
    s_TaskbarList = false;
    s_RecreateDisplayList = &InvokeRecreateDisplayList;
}
