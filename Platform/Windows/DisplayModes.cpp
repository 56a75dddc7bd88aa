// Which monitor the player uses, which modes it offers, which mode and refresh rate best match
// a request, how the window is styled and placed, the fallbacks when a back-end refuses a mode,
// and the OpenGL path that renders below the monitor's size and scales up at present.
#include "Platform/Host/CallTrace.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/ScreenBackEnds.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Platform/Windows/WindowApi.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxUtilities.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <strings.h>

namespace
{
// These types have their mode tested through TestDisplayMode; the other types are switched by
// their back-end.
bool IsOpenGLType(int type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

// Zero means the rate is unknown. The system reports 0 or 1 for the hardware's default rate, so 1
// must not be taken as 1 Hz.
int RefreshRateOfMode(const DEVMODEA& mode)
{
    if ((mode.dmFields & DM_DISPLAYFREQUENCY) != 0 && mode.dmDisplayFrequency != 1)
        return static_cast<int>(mode.dmDisplayFrequency);
    return 0;
}

int QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

int QualityVSyncCount()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
}

// The chosen display's device name, or null for the primary.
const char* ChosenDeviceName(int monitor)
{
    // An index past the count also gives null, so a remembered monitor that is no longer there
    // falls back to the primary. The name points into the display table and is valid only as long
    // as that record.
    const DisplayInfo* display = monitor >= 0 ? GetDisplayInfo(monitor) : nullptr;
    return display != nullptr ? display->deviceName : nullptr;
}

bool WindowIsHidden()
{
    return HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow") ||
           strcasecmp(GetCommandLineValue("parentHWND").c_str(), "delayed") == 0;
}

// The present-time blit runs on the device worker when rendering is threaded. The worker already
// owns the context, and asking the main device (the worker's own client) for ownership there
// would wait for that same worker.
bool OnDeviceWorker()
{
    // HasMainGfxDevice comes first because GetMainGfxDevice hands out a reference and needs a
    // device to exist.
    return HasMainGfxDevice() && IsOnExecutingGfxThread() && GetExecutingGfxDevice() != &GetMainGfxDevice();
}

// Holds the main device's thread ownership for a scope. Whether to take it is decided once, in the
// constructor, so the release always matches the acquire; without a main device, or on its worker,
// both do nothing.
class DeviceOwnership
{
public:
    DeviceOwnership() : m_Device(HasMainGfxDevice() && !OnDeviceWorker() ? &GetMainGfxDevice() : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~DeviceOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    // A copy would release the same ownership twice.
    DeviceOwnership(const DeviceOwnership&) = delete;
    DeviceOwnership& operator=(const DeviceOwnership&) = delete;

private:
    GfxDevice* m_Device;
};
} // namespace

// Reads the primary display. When the current mode can't be read, the desktop values from before
// stay.
void ScreenManagerWin::ReadDesktopMode()
{
    m_Screen.virtualX = GetSystemMetrics(SM_XVIRTUALSCREEN);
    m_Screen.virtualY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    m_Screen.virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    m_Screen.virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    DEVMODEA current{};
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current))
    {
        m_Screen.desktopSettings = current;
        m_Screen.desktopWidth = static_cast<int>(current.dmPelsWidth);
        m_Screen.desktopHeight = static_cast<int>(current.dmPelsHeight);
        m_Screen.desktopRefreshRate = RefreshRateOfMode(current);
    }
}

// Keeps one entry per size: 1920x1080 at 60 and at 144 Hz becomes one mode with two formats. A new
// entry has no formats yet, the caller adds them. The answer is -1 when the player settings don't
// support the aspect ratio; without settings every ratio is accepted.
int ScreenManagerWin::FindOrAddDisplayMode(int width, int height)
{
    for (size_t i = 0; i < m_Screen.modes.size(); ++i)
        if (m_Screen.modes[i].width == width && m_Screen.modes[i].height == height)
            return static_cast<int>(i);
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && !settings->IsAspectRatioSupported(width, height))
        return -1;
    DisplayMode mode;
    mode.width = width;
    mode.height = height;
    m_Screen.modes.push_back(mode);
    return static_cast<int>(m_Screen.modes.size()) - 1;
}

// Fills the list of selectable modes in the way the current renderer type needs and sorts it. The
// list is kept until the stored monitor choice differs from the one it was built for.
void ScreenManagerWin::BuildDisplayModeList()
{
    int monitor = PlayerPrefs::GetInt("NimboSelectMonitor", -1);
    if (m_Screen.modesBuilt && monitor == m_Screen.modesMonitor)
        return;
    m_Screen.modes.clear();
    m_Screen.modesMonitor = monitor;
    if (HasMainGfxDevice())
    {
        const int type = ScreenDeviceType();
        // The device context's desktop, the last resort of every back-end.
        auto addScreenFallback = [&]() {
            if (!m_Screen.modes.empty())
                return;
            DisplayMode mode;
            mode.width = GetScreenDeviceCaps(HORZRES);
            mode.height = GetScreenDeviceCaps(VERTRES);
            // Rate 0 marks the refresh rate as unknown. The depth is planes times bits per pixel,
            // for example 1 * 32.
            mode.formats.push_back(DisplayModeFormat{0, GetScreenDeviceCaps(PLANES) * GetScreenDeviceCaps(BITSPIXEL)});
            m_Screen.modes.push_back(mode);
        };
        // A failed read leaves the earlier desktop values, on which BestDisplayModeIndex bases its
        // penalties.
        auto readCurrent = [&](const char* name) {
            DEVMODEA current{};
            if (EnumDisplaySettingsA(name, ENUM_CURRENT_SETTINGS, &current))
            {
                m_Screen.desktopSettings = current;
                m_Screen.desktopWidth = static_cast<int>(current.dmPelsWidth);
                m_Screen.desktopHeight = static_cast<int>(current.dmPelsHeight);
                m_Screen.desktopRefreshRate = RefreshRateOfMode(current);
            }
        };
        if (type == kGfxRendererD3D9)
        {
            // With no monitor chosen yet, the adapter the player started on becomes the stored
            // choice.
            if (monitor < 0)
            {
                monitor = GetPlayerMainState().adapterIndex;
                PlayerPrefs::SetInt("NimboSelectMonitor", monitor);
            }
            CollectBackEndDisplayModes(type, *this);
            // Has to come before the empty check, because the fallback mode is made from the
            // desktop values read here.
            readCurrent(ChosenDeviceName(monitor));
            if (m_Screen.modes.empty())
            {
                DisplayMode mode;
                mode.width = m_Screen.desktopWidth;
                mode.height = m_Screen.desktopHeight;
                mode.formats.push_back(DisplayModeFormat{m_Screen.desktopRefreshRate, 32});
                m_Screen.modes.push_back(mode);
            }
        }
        else if (type == kGfxRendererD3D11 || type == kGfxRendererD3D12 || type == kGfxRendererVulkan)
        {
            CollectBackEndDisplayModes(type, *this);
            addScreenFallback();
            readCurrent(ChosenDeviceName(monitor));
        }
        else
        {
            const char* name = ChosenDeviceName(monitor);
            DEVMODEA mode{};
            // Runs until the mode number passes the end of the display's list.
            for (UINT number = 0; EnumDisplaySettingsA(name, number, &mode); ++number)
            {
                if (mode.dmPelsWidth < 512 || mode.dmPelsHeight < 384 || mode.dmBitsPerPel < 15)
                    continue;
                // CDS_TEST only asks whether the display would accept the mode; nothing on screen
                // changes.
                if (ChangeDisplaySettingsExA(name, &mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL)
                    continue;
                // A negative index means the aspect ratio is not supported, and the mode is
                // dropped with its format.
                const int index = FindOrAddDisplayMode(static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight));
                if (index >= 0)
                    m_Screen.modes[index].formats.push_back(
                        DisplayModeFormat{RefreshRateOfMode(mode), static_cast<int>(mode.dmBitsPerPel)});
            }
            addScreenFallback();
            readCurrent(name);
        }
    }
    // Landscape and square modes come first, each group ordered by width and then height, so
    // 1080x1920 stands after 3840x2160. SetScreenResolutionForRenderer steps down through the
    // indices to find smaller modes and depends on this order.
    std::stable_sort(m_Screen.modes.begin(), m_Screen.modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        const bool aLandscape = a.width >= a.height;
        const bool bLandscape = b.width >= b.height;
        if (aLandscape != bLandscape)
            return aLandscape;
        if (a.width != b.width)
            return a.width < b.width;
        return a.height < b.height;
    });
    PrintToConsole("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", m_Screen.desktopWidth, m_Screen.desktopHeight,
                   m_Screen.desktopRefreshRate, m_Screen.virtualWidth, m_Screen.virtualHeight, m_Screen.virtualX,
                   m_Screen.virtualY);
    m_Screen.modesBuilt = true;
}

// Scores each mode by its distance in width plus its distance in height, with penalties for
// unsuitable ones, and returns the index of the lowest score, or -1 for an empty list.
int ScreenManagerWin::BestDisplayModeIndex(int width, int height, bool fullscreen) const
{
    int best = -1;
    int64_t bestScore = INT_MAX;
    for (size_t i = 0; i < m_Screen.modes.size(); ++i)
    {
        const DisplayMode& mode = m_Screen.modes[i];
        int64_t score = std::llabs(static_cast<int64_t>(width) - mode.width) + std::llabs(static_cast<int64_t>(height) - mode.height);
        if (fullscreen)
        {
            // The penalty multiplies, so an exact match larger than the desktop still scores 0 and
            // wins.
            if (!(mode.width <= m_Screen.desktopWidth && mode.height <= m_Screen.desktopHeight))
                score *= 8;
        }
        else if (!(mode.width < m_Screen.desktopWidth && mode.height < m_Screen.desktopHeight))
        {
            // A window should fit inside the desktop, so a mode that reaches it on either side
            // loses to any smaller landscape mode. On a 1920x1080 desktop, a request for 1920x1080
            // scores 1048576 for that very mode but 320 + 180 = 500 for 1600x900, which is chosen.
            score += 1048576;
        }
        // Applied last, so it multiplies the penalties above as well.
        if (mode.height > mode.width)
            score *= 16;
        // Strictly less, so the earlier mode in the sorted list wins a tie.
        if (score < bestScore)
        {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Picks the offered rate nearest to the wanted one, counting only rates available in every colour
// depth of the mode. With 60 Hz in 16 and 32 bits but 75 Hz in 32 only, 75 is passed over. Returns
// 0 for a bad index or when no rate qualifies.
int ScreenManagerWin::ClosestRefreshRate(int modeIndex, int wanted) const
{
    if (modeIndex < 0 || modeIndex >= static_cast<int>(m_Screen.modes.size()))
        return 0;
    const DisplayMode& mode = m_Screen.modes[modeIndex];
    std::set<int> depths;
    std::map<int, std::set<int>> depthsByRate;
    for (const DisplayModeFormat& format : mode.formats)
    {
        depths.insert(format.bitsPerPixel);
        depthsByRate[format.refreshRate].insert(format.bitsPerPixel);
    }
    // Zero asks for the desktop's own rate.
    if (wanted == 0)
        wanted = m_Screen.desktopRefreshRate;
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (const auto& [rate, rateDepths] : depthsByRate) // ascending, so the lowest wins ties
    {
        if (rateDepths != depths)
            continue;
        const int64_t distance = std::llabs(static_cast<int64_t>(wanted) - rate);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = rate;
        }
    }
    return best;
}

// Asks the display whether it offers the mode in 32 bits at the closest rate. A bad index, such as
// the -1 of an empty list, answers false.
bool ScreenManagerWin::TestDisplayMode(int modeIndex, int wanted)
{
    if (modeIndex < 0 || modeIndex >= static_cast<int>(m_Screen.modes.size()))
        return false;
    DEVMODEA mode{};
    mode.dmBitsPerPel = 32;
    mode.dmPelsWidth = static_cast<UINT>(m_Screen.modes[modeIndex].width);
    mode.dmPelsHeight = static_cast<UINT>(m_Screen.modes[modeIndex].height);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    const int rate = ClosestRefreshRate(modeIndex, wanted);
    // An unknown rate is left out of dmFields, so the display is not asked for a frequency of 0.
    if (rate != 0)
    {
        mode.dmFields |= DM_DISPLAYFREQUENCY;
        mode.dmDisplayFrequency = static_cast<UINT>(rate);
    }
    // Uses the monitor the list was built for, as modeIndex has a meaning only in that list.
    return ChangeDisplaySettingsExA(ChosenDeviceName(m_Screen.modesMonitor), &mode, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
}

// The monitor forced at start-up comes before the stored choice, and that before the main display.
// The size is the rendering size, which can be smaller than the monitor's native one.
RECT ScreenManagerWin::GetSelectedMonitorRect() const
{
    const int count = GetDisplayCount();
    // Also protects the clamp below, whose upper bound would be -1 without displays.
    if (count == 0)
        return RECT{0, 0, m_Screen.desktopWidth, m_Screen.desktopHeight};
    int index = GetPlayerMainState().forcedMonitor;
    if (index < 0)
        index = PlayerPrefs::GetInt("NimboSelectMonitor", -1);
    if (index < 0)
        index = GetMainDisplayIndex();
    // A stored monitor 3 with two displays connected becomes display 1.
    index = std::clamp(index, 0, count - 1);
    const DisplayInfo* display = GetDisplayInfo(index);
    return RECT{display->left, display->top, display->left + display->renderingWidth,
                display->top + display->renderingHeight};
}

// Finds the display that the window overlaps most; display 0 when it overlaps none.
int ScreenManagerWin::MonitorUnderWindow() const
{
    RECT outer{0, 0, 0, 0};
    GetWindowRect(m_Screen.window, &outer);
    int best = 0;
    int bestScore = -1;
    for (int i = 0; i < GetDisplayCount(); ++i)
    {
        const DisplayInfo* display = GetDisplayInfo(i);
        const int left = std::max(outer.left, display->left);
        const int top = std::max(outer.top, display->top);
        const int right = std::min(outer.right, display->left + display->nativeWidth);
        const int bottom = std::min(outer.bottom, display->top + display->nativeHeight);
        // Only a negative extent is skipped. A window that just touches an edge still counts, with
        // an extent of 0 on that side.
        if (right < left || bottom < top)
            continue;
        // Adds the sides of the overlap: an 800x600 window lying 500 wide on display 0 and 300
        // wide on display 1 scores 1100 against 900. The lower index wins a tie.
        const int score = (right - left) + (bottom - top);
        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Works out output size, back buffer and viewport, fits the window and asks the renderer to
// switch, then retries with less until a switch succeeds. The window and m_Screen follow each
// attempt, so after a failure they describe the last one tried, not the state before the call.
bool ScreenManagerWin::SetScreenResolutionForRenderer(int deviceType, int width, int height, bool fullscreen,
                                                      bool exclusive, bool stereo, int refreshRate,
                                                      int backBufferValues[4])
{
    // Has to happen before the mode list and the monitor rectangle are fetched, since both read
    // this setting. Going full screen thus uses the monitor the window is on.
    if (!m_Screen.fullscreen && fullscreen)
        PlayerPrefs::SetInt("NimboSelectMonitor", MonitorUnderWindow());
    BuildDisplayModeList();
    const RECT monitor = GetSelectedMonitorRect();
    const int monitorWidth = monitor.right - monitor.left;
    const int monitorHeight = monitor.bottom - monitor.top;
    // Kept aside because each attempt overwrites m_Screen.fullscreen.
    const bool oldFullscreen = m_Screen.fullscreen;

    // Other renderers without exclusive mode don't depend on a listed mode. They start at 0 and so
    // never step down through the list.
    const int start = exclusive || IsOpenGLType(deviceType) ? BestDisplayModeIndex(width, height, fullscreen) : 0;
    const int vSyncCount = QualityVSyncCount();
    const int samples = ClampAntiAliasingToVideoMemory(width, height, 4, 4, 1, QualityAntiAliasing());

    int index = start;
    // Ends because each retry lowers the index or gives up stereo or full screen. Starting at mode
    // 2 in stereo and full screen, it tries modes 2, 1, 0 in stereo, the same three without it,
    // and one window: at most seven attempts.
    for (;;)
    {
        int outputWidth = width;
        int outputHeight = height;
        int rate = 0;
        const bool hasMode = index >= 0 && index < static_cast<int>(m_Screen.modes.size());
        // Only exclusive mode takes its size and refresh rate from the list. Otherwise the
        // requested size is capped, at the monitor for full screen and at the whole virtual
        // desktop for a window, and the rate stays 0.
        if (exclusive && hasMode)
        {
            outputWidth = m_Screen.modes[index].width;
            outputHeight = m_Screen.modes[index].height;
            rate = ClosestRefreshRate(index, refreshRate);
        }
        else if (fullscreen)
        {
            outputWidth = std::min(outputWidth, monitorWidth);
            outputHeight = std::min(outputHeight, monitorHeight);
        }
        else
        {
            outputWidth = std::min(outputWidth, m_Screen.virtualWidth);
            outputHeight = std::min(outputHeight, m_Screen.virtualHeight);
        }

        m_Screen.backBufferWidth = outputWidth;
        m_Screen.backBufferHeight = outputHeight;
        m_Screen.viewportX = m_Screen.viewportY = 0;
        m_Screen.viewportWidth = outputWidth;
        m_Screen.viewportHeight = outputHeight;
        m_Screen.scaleX = m_Screen.scaleY = 1.0f;
        // Full screen without a mode change: the back buffer covers the monitor and the picture is
        // centred in it with its own aspect ratio. The checks on the sizes keep the divisions
        // below from dividing by zero.
        if (fullscreen && !exclusive && outputWidth > 0 && outputHeight > 0 && monitorHeight > 0)
        {
            m_Screen.backBufferWidth = monitorWidth;
            m_Screen.backBufferHeight = monitorHeight;
            m_Screen.viewportWidth = monitorWidth;
            m_Screen.viewportHeight = monitorHeight;
            const float a = (static_cast<float>(monitorWidth) / monitorHeight) /
                            (static_cast<float>(outputWidth) / outputHeight);
            if (a < 1.0f)
            {
                // The picture is wider than the monitor, so bars go above and below: 1280x720 on
                // 1280x1024 gives a = 0.703, a content height of 720 and viewportY 152.
                const int content = static_cast<int>(monitorHeight * a + 0.5f);
                m_Screen.viewportY = (monitorHeight - content) / 2;
                // Computed from the margin rather than from content, so both bars are equal. At a
                // monitor height of 1080 an odd content of 719 gives a margin of 180 and a height
                // of 720.
                m_Screen.viewportHeight = monitorHeight - 2 * m_Screen.viewportY;
            }
            else if (a > 1.0f)
            {
                // The picture is narrower than the monitor, so bars go left and right: 1024x768 on
                // 1920x1080 gives a = 1.333, a content width of 1440 and viewportX 240.
                const int content = static_cast<int>(monitorWidth / a + 0.5f);
                m_Screen.viewportX = (monitorWidth - content) / 2;
                m_Screen.viewportWidth = monitorWidth - 2 * m_Screen.viewportX;
            }
            // Output pixels per viewport pixel, below 1 when the picture is enlarged: 1024 / 1440
            // and 768 / 1080 are both about 0.71.
            m_Screen.scaleX = static_cast<float>(outputWidth) / m_Screen.viewportWidth;
            m_Screen.scaleY = static_cast<float>(outputHeight) / m_Screen.viewportHeight;
        }

        // Must run before outputWidth and outputHeight are stored, because it compares the new
        // size with them to see whether anything changed. 15 adds the bit that applies the window
        // mode even then.
        ApplyWindowMode(oldFullscreen, fullscreen, exclusive, m_Screen.backBufferWidth, m_Screen.backBufferHeight,
                        m_Screen.multiDisplay ? 15 : 7);

        m_Screen.outputWidth = outputWidth;
        m_Screen.outputHeight = outputHeight;
        // Full screen attempts leave the remembered window size alone.
        if (!fullscreen)
        {
            m_Screen.windowedWidth = outputWidth;
            m_Screen.windowedHeight = outputHeight;
        }
        m_Screen.fullscreen = fullscreen;
        m_Screen.stereo = stereo;

        bool switched;
        // For OpenGL a successful test of the mode counts as the switch; no back-end is called.
        if (IsOpenGLType(deviceType))
        {
            switched = TestDisplayMode(index, refreshRate);
        }
        else
        {
            const ScreenSwitchRequest request{m_Screen.window, m_Screen.backBufferWidth, m_Screen.backBufferHeight,
                                              outputWidth, outputHeight, rate, exclusive, stereo, vSyncCount, samples};
            switched = SwitchBackEndScreen(deviceType, request, backBufferValues);
        }
        if (switched)
            return true;

        AppendErrorDetails("Switching to resolution %dx%d failed, trying lower one", outputWidth, outputHeight);
        // The next lower index is the next smaller mode. Without exclusive mode the output size
        // stays as requested, and only the mode tested for OpenGL changes.
        if (index > 0 && fullscreen)
        {
            --index;
            continue;
        }
        if (stereo)
        {
            // Stereo is given up before full screen, and each time the search starts again from
            // the best mode.
            stereo = false;
        }
        else if (fullscreen)
        {
            fullscreen = false;
            exclusive = false;
        }
        else
        {
            AppendErrorDetails("All resolution switches have failed");
            return false;
        }
        index = start;
    }
}

// The flags are bits: 1 places the window, 2 allows that in full screen too, 4 updates the style,
// and 8 goes on even when neither mode nor size changed.
void ScreenManagerWin::ApplyWindowMode(bool oldFullscreen, bool fullscreen, bool exclusive, int width, int height,
                                       int flags)
{
    if (fullscreen == oldFullscreen && width == m_Screen.outputWidth && height == m_Screen.outputHeight &&
        (flags & 8) == 0)
        return;
    if (!fullscreen)
    {
        width = std::min(width, m_Screen.virtualWidth);
        height = std::min(height, m_Screen.virtualHeight);
    }
    // The style comes before the placement, since PlaceWindow reads it to work out the size of the
    // frame.
    if ((flags & 4) != 0)
        UpdateWindowStyle(fullscreen);
    // A window being resized is left where it is, so the placement doesn't work against the
    // resize.
    if ((flags & 1) != 0 && ((fullscreen && (flags & 2) != 0) || (!fullscreen && !IsResizingWindow())))
        PlaceWindow(width, height, fullscreen, exclusive);
    if (!(HasCommandLineArgument("nscreenid") && !HasCommandLineArgument("hideWindow")))
        SetForegroundWindow(m_Screen.window);
}

void ScreenManagerWin::UpdateWindowStyle(bool fullscreen)
{
    HWND window = m_Screen.window;
    // A window inside a parent keeps the style it has.
    if (window == nullptr || GetParent(window) != nullptr)
        return;
    // Outside multi-display mode, style bits not named below carry over from the current style.
    // The resize frame and the maximize box are cleared first, so a window has them only when
    // WindowStyleForSettings includes them.
    const UINT current = GetWindowLongA(window, GWL_STYLE);
    UINT style;
    if (m_Screen.multiDisplay)
        style = WS_POPUP | WS_VISIBLE;
    else if (fullscreen || HasCommandLineArgument("popupwindow"))
        style = (current & ~(WS_THICKFRAME | WS_MAXIMIZEBOX | WindowStyleForSettings())) | WS_POPUP;
    else
        style = WindowStyleForSettings() | (current & ~(WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX));
    SetWindowLongA(window, GWL_STYLE, style);
}

// Centres the window on the selected monitor, or on the desktop at (0, 0) in exclusive mode. A
// frameless 800x600 window on a 1920x1080 monitor at left 1920 lands at x 560 + 1920 = 2480 and y
// 240.
void ScreenManagerWin::PlaceWindow(int width, int height, bool fullscreen, bool exclusive)
{
    HWND window = m_Screen.window;
    const RECT base = exclusive ? RECT{0, 0, m_Screen.desktopWidth, m_Screen.desktopHeight} : GetSelectedMonitorRect();
    const int baseWidth = base.right - base.left;
    const int baseHeight = base.bottom - base.top;
    RECT outer{0, 0, width, height};
    if (fullscreen && !exclusive)
        outer = RECT{0, 0, baseWidth, baseHeight};
    // Turns the wanted client area into the outer size, which is what SetWindowPos takes.
    AdjustWindowRectEx(&outer, GetWindowLongA(window, GWL_STYLE), false, 0);
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    int x = (baseWidth - outerWidth) / 2 + base.left;
    int y = (baseHeight - outerHeight) / 2 + base.top;
    if (!fullscreen)
    {
        if (outerWidth > baseWidth)
            x = 0;
        if (outerHeight > baseHeight)
            y = 0;
    }
    // Also takes a window out of the topmost group when it leaves full screen.
    HWND after = HWND_NOTOPMOST;
    if (fullscreen)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        after = settings != nullptr && settings->visibleInBackground ? HWND_TOP : HWND_TOPMOST;
        // A minimized window is restored before it gets its full screen place.
        if (host::IsIconic(window))
            ShowWindow(window, SW_SHOWNORMAL);
    }
    const UINT flags = SWP_NOCOPYBITS | SWP_NOACTIVATE | (WindowIsHidden() ? SWP_HIDEWINDOW : SWP_SHOWWINDOW);
    SetWindowPos(window, after, x, y, outerWidth, outerHeight, flags);
}

// One smaller side is enough.
bool ScreenManagerWin::IsOutputDownscaled() const
{
    return m_Screen.outputWidth < m_Screen.backBufferWidth || m_Screen.outputHeight < m_Screen.backBufferHeight;
}

void ScreenManagerWin::UpdateDownscale()
{
    if (m_Screen.fullscreen && IsOutputDownscaled())
    {
        // A stereo picture gets no scaling target: the message is logged, and control falls
        // through to the part that turns downscaling off.
        if (!m_Screen.stereo)
        {
            CreateDownscaleTarget(m_Screen.outputWidth, m_Screen.outputHeight);
            return;
        }
        AppendErrorDetails("OpenGL quad buffer rendering only support native full screen resolution. Disabling downscaling.");
    }
    if (m_Screen.downscale.active)
    {
        GetScreenGLCalls().resetFramebufferBindings();
        m_Screen.downscale.active = false;
    }
}

void ScreenManagerWin::CreateDownscaleTarget(int width, int height)
{
    // Puts the real back buffer surfaces back first. Otherwise the ones saved below would be those
    // of the old scaling target, and the real ones would be lost.
    ReleaseDownscaleTarget(false);
    if (!HasMainGfxDevice())
        return;
    GfxDevice& device = GetMainGfxDevice();
    DownscaleState& state = m_Screen.downscale;
    // Without anti-aliasing the setting can be 0, but a surface needs at least one sample.
    const int samples = std::max(1, ClampAntiAliasingToVideoMemory(width, height, 4, 4, 1, QualityAntiAliasing()));
    const bool srgb = GetActiveColorSpace() == 1;
    state.color = device.CreateRenderColorSurface(TextureID(), width, height, samples, 1, kTexDim2D,
                                                  srgb ? kRTFormatDefault : kRTFormatRGBA8, 0);
    state.depth = device.CreateRenderDepthSurface(TextureID(), width, height, samples, kTexDim2D, kDepthFormat24, 0);
    // Saved before the swap below, because ReleaseDownscaleTarget needs them to restore the
    // window's own back buffer.
    state.savedColor = device.GetBackBufferColorSurface();
    state.savedDepth = device.GetBackBufferDepthSurface();
    device.SetBackBufferColorDepthSurface(state.color.object, state.depth.object);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // A multisampled picture that can't be scaled in one blit is first resolved into this
    // framebuffer at the same size.
    if (samples > 1 && !GetScreenGLCalls().hasMultisampleBlitScaled())
    {
        state.hasResolveFramebuffer = GetScreenGLCalls().createResolveFramebuffer(width, height, srgb);
        state.resolveWidth = width;
        state.resolveHeight = height;
        state.resolveSRGB = srgb;
    }
    state.active = true;
}

// Undoes CreateDownscaleTarget and may be called with nothing to release. keepRenderTarget leaves
// the active render target as it is.
void ScreenManagerWin::ReleaseDownscaleTarget(bool keepRenderTarget)
{
    DownscaleState& state = m_Screen.downscale;
    if (HasMainGfxDevice() && (state.color.IsValid() || state.depth.IsValid() || state.hasResolveFramebuffer))
    {
        DeviceOwnership ownership;
        GfxDevice& device = GetMainGfxDevice();
        // The back buffer is switched back before the surfaces are destroyed, so the device
        // doesn't go on using one that is gone.
        device.SetBackBufferColorDepthSurface(state.savedColor.object, state.savedDepth.object);
        if (!keepRenderTarget)
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        if (state.color.IsValid())
            device.DestroyRenderSurface(state.color);
        if (state.depth.IsValid())
            device.DestroyRenderSurface(state.depth);
        if (state.hasResolveFramebuffer)
            GetScreenGLCalls().deleteResolveFramebuffer();
    }
    // Clears the handles too, so a second call finds nothing left to destroy.
    state = DownscaleState();
}

// Copies the picture from the scaling target into the window's viewport, for example 1024x768 into
// 1440x1080 at x 240. Without a target it does nothing.
void ScreenManagerWin::PresentDownscaled()
{
    const DownscaleState& state = m_Screen.downscale;
    if (!state.color.IsValid())
        return;
    DeviceOwnership ownership;
    const RectInt source{0, 0, m_Screen.outputWidth, m_Screen.outputHeight};
    const RectInt target{m_Screen.viewportX, m_Screen.viewportY, m_Screen.viewportWidth, m_Screen.viewportHeight};
    GetScreenGLCalls().blitToWindow(state.color, state.hasResolveFramebuffer, source, target);
    // Leaves no binding of the blit behind for the drawing that follows.
    GetScreenGLCalls().resetFramebufferBindings();
}
