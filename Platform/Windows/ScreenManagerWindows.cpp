/*
 * Moves the player's window and graphics back-end between sizes and full-screen states, and keeps
 * the cursor, the input layer, the stored preferences and the device's frame statistics in step
 * with the result. Requests wait in pending fields until Update passes them to
 * SetResolutionImmediate, which has the window and m_Screen changed for the renderer in use,
 * rebuilds the window's context on OpenGL and saves the state that was reached. A resize of the
 * window arrives through OnWindowResized instead, which m_Switching shuts out while a switch is
 * running. OpenGL work goes through the replaceable table s_GLCalls, and the switch itself runs
 * under the device's thread ownership.
 */
#include "Platform/Windows/ScreenManagerWindows.h"

#include "Platform/Host/HostDialogs.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Host/StandIns.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/PresentationHooks.h"
#include "Platform/Windows/ScreenBackEnds.h"
#include "Platform/Windows/WindowApi.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
bool s_ResizingWindow = false;

// Takes an int because ScreenDeviceType can hand in -1 for "no device", which is not an OpenGL
// type.
bool IsOpenGLTypeScreenManagerWindows(int type)
{
    return type == kGfxRendererOpenGLES20 || type == kGfxRendererOpenGLES3x || type == kGfxRendererOpenGLCore;
}

// Device calls of the screen manager hold the device's thread ownership.
class DeviceOwnershipScreenManagerWindows
{
public:
    // The device is looked up once, so the destructor releases the one that was acquired here.
    // Without a device both ends do nothing.
    DeviceOwnershipScreenManagerWindows() : m_Device(HasMainGfxDevice() ? &GetMainGfxDevice() : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    // FatalError can leave a switch as a thrown host::ProcessExit; unwinding through this
    // destructor still gives the ownership back.
    ~DeviceOwnershipScreenManagerWindows()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    // A copy would release the same ownership a second time.
    DeviceOwnershipScreenManagerWindows(const DeviceOwnershipScreenManagerWindows&) = delete;
    DeviceOwnershipScreenManagerWindows& operator=(const DeviceOwnershipScreenManagerWindows&) = delete;

private:
    GfxDevice* m_Device;
};

int QualityAntiAliasingScreenManagerWindows()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

// No VR device exists here, so none asks for stereo output.
bool VRDeviceWantsStereo()
{
    return false;
}

// The render manager updates its cameras after a change of the screen size.
void NotifyRenderManagerScreenSizeChanged()
{
    GetRenderManager().ResetAspectOfCameras();
}

// ---- The default OpenGL calls

void RealReleaseAllRenderTextures()
{
    RenderTexture::ReleaseAll();
}

// Stereo counts as obtained only when a context was made, stereo was asked for and the layer below
// did not drop it.
bool RealCreateAndActivateWindowContext(HWND window, int width, int height, int samples, bool stereo, bool* gotStereo)
{
    int chosenSamples = samples;
    bool stereoDropped = false;
    GraphicsContextHandle* context = CreateAndActivateWindowContext(window, host::GetNativeWindowHandle(window), width,
                                                                    height, samples, &chosenSamples, &stereoDropped);
    *gotStereo = context != nullptr && stereo && !stereoDropped;
    return context != nullptr;
}

// The OpenGL device that executes commands: the client's real device under a device client.
GfxDeviceGLES* ExecutingDeviceGLES()
{
    if (!HasMainGfxDevice())
        return nullptr;
    GfxDevice* device = GetExecutingGfxDevice();
    // A client is unwrapped first, because the cast below looks for the OpenGL device itself. Any
    // other kind of device ends as null, and the callers then skip their work.
    if (auto* client = dynamic_cast<GfxDeviceClient*>(device))
        device = client->GetRealDevice();
    return dynamic_cast<GfxDeviceGLES*>(device);
}

bool RealHasMultisampleBlitScaled()
{
    return GetGraphicsCaps().gles.hasBlitScaled;
}

bool RealCreateResolveFramebuffer(int width, int height, bool srgb)
{
    GfxDeviceGLES* device = ExecutingDeviceGLES();
    return device != nullptr && device->CreateDownscaleResolveTarget(width, height, srgb);
}

void RealDeleteResolveFramebuffer()
{
    if (GfxDeviceGLES* device = ExecutingDeviceGLES())
        device->DeleteDownscaleResolveTarget();
}

void RealResetFramebufferBindings()
{
    if (GfxDeviceGLES* device = ExecutingDeviceGLES())
        device->ResetFramebufferBindings();
}

// The off-screen surfaces are the device's back buffer while downscaling, so the device blits
// its own back buffer; the handle is the one the screen manager made them with.
void RealBlitToWindow(RenderSurfaceHandle, bool, const RectInt& source, const RectInt& target)
{
    if (GfxDeviceGLES* device = ExecutingDeviceGLES())
        device->BlitBackBufferToWindow(source, target);
}

// The entries are positional and must follow the field order of ScreenGLCalls. Several share the
// signature void(), so the compiler would not notice two of those being swapped.
ScreenGLCalls DefaultGLCalls()
{
    return ScreenGLCalls{&RealReleaseAllRenderTextures,  &RevertToMasterGraphicsContext,
                         &ActivateMasterGraphicsContext, &RealCreateAndActivateWindowContext,
                         &RealHasMultisampleBlitScaled,  &RealCreateResolveFramebuffer,
                         &RealDeleteResolveFramebuffer,  &RealResetFramebufferBindings,
                         &RealBlitToWindow};
}

ScreenGLCalls s_GLCalls = DefaultGLCalls();
// A windowed start with nothing to show a window on fails to set up OpenGL; the details then
// say why in words a user can act on.
void AppendNoDisplayDetails()
{
    if (host::IsWithoutDisplay())
        AppendErrorDetails(
            "There is no display: DISPLAY and WAYLAND_DISPLAY are not set and SDL_VIDEODRIVER names no "
            "driver. To run without one, start the player with -batchmode (no window, the null "
            "graphics device), or with SDL_VIDEODRIVER=dummy in its environment (OpenGL drawn "
            "offscreen, no window shown).");
}
} // namespace

ScreenGLCalls& GetScreenGLCalls()
{
    return s_GLCalls;
}

void ResetScreenGLCalls()
{
    s_GLCalls = DefaultGLCalls();
}

int ScreenDeviceType()
{
    return HasMainGfxDevice() ? static_cast<int>(GetMainGfxDevice().GetRenderer()) : -1;
}

void CreateScreenManager()
{
    ReleaseScreenManager();
    SetScreenManagerForTests(new ScreenManagerWin());
    InstallPresentationHooks();
    // Frame pacing divides the current resolution's refresh rate by the quality level's count.
    GetPlayerLoopServices().getCurrentRefreshRate = [] {
        // The manager is looked up on each call rather than captured, so the hook outlives a
        // released or replaced manager; with none it reports 0 Hz.
        return GetScreenManager() != nullptr ? GetScreenManager()->GetCurrentResolution().refreshRate : 0;
    };
}

ScreenManagerWin& GetScreenManagerWin()
{
    if (GetScreenManager() == nullptr)
        CreateScreenManager();
    // The cast relies on the global manager being a ScreenManagerWin, which is what
    // CreateScreenManager installs.
    return *static_cast<ScreenManagerWin*>(GetScreenManager());
}

bool IsResizingWindow()
{
    return s_ResizingWindow;
}

void SetResizingWindow(bool resizing)
{
    s_ResizingWindow = resizing;
}

void ReadDesktopMode()
{
    host::TraceCall("ReadDesktopMode");
    // Checked first because GetScreenManagerWin would create a manager just for this; a manager
    // made later reads the desktop in its constructor.
    if (GetScreenManager() != nullptr)
        GetScreenManagerWin().ReadDesktopMode();
}

// "Dwmapi.dll" is never loaded here, so its two entry points stay null and the non-client
// rendering policy step is skipped.
ScreenManagerWin::ScreenManagerWin()
{
    m_Screen = WindowsScreen();
    // Inside the class this name finds the member. The free function of the same name goes by the
    // global manager, which is not installed yet while this constructor runs.
    ReadDesktopMode();
}

ScreenManagerWin::~ScreenManagerWin()
{
    // Read once for both steps. The master context is made current before the core renderer's
    // downscale target is released; without a device the type is -1 and both steps are skipped.
    const int type = ScreenDeviceType();
    if (IsOpenGLTypeScreenManagerWindows(type))
        s_GLCalls.revertToMasterGraphicsContext();
    if (type == kGfxRendererOpenGLCore)
        ReleaseDownscaleTarget(true);
    m_Screen.modes.clear();
}

bool ScreenManagerWin::SetWindow(HWND window)
{
    if (IsOpenGLTypeScreenManagerWindows(ScreenDeviceType()))
        s_GLCalls.revertToMasterGraphicsContext();
    if (window != nullptr)
    {
        m_Screen.window = window;
        RECT client{0, 0, 0, 0};
        GetClientRect(window, &client);
        // Output, back buffer and windowed size all start from the client area, which excludes
        // borders and caption, so a newly set window begins unscaled.
        m_Screen.outputWidth = m_Screen.backBufferWidth = m_Screen.windowedWidth = client.right - client.left;
        m_Screen.outputHeight = m_Screen.backBufferHeight = m_Screen.windowedHeight = client.bottom - client.top;
        m_Screen.viewportWidth = m_Screen.outputWidth;
        m_Screen.viewportHeight = m_Screen.outputHeight;
    }
    host::TraceCall("ScreenManager::SetWindow");
    return host::InjectableAnswer("ScreenManager::SetWindow", true);
}

bool ScreenManagerWin::Update()
{
    // -1 means nothing is pending. A size request carries the full-screen flag and the rate with
    // it, so it is tried first; a flag without a size goes through SetFullscreen below. A flag
    // still at -1 counts as windowed here.
    if (m_PendingWidth != -1 && m_PendingHeight != -1)
    {
        SetResolutionImmediate(m_PendingWidth, m_PendingHeight, m_PendingFullscreen == 1, m_PendingRefreshRate);
        // All four are cleared together: a leftover full-screen flag would send the next Update
        // into the branch below.
        m_PendingWidth = m_PendingHeight = m_PendingFullscreen = m_PendingRefreshRate = -1;
        return true;
    }
    if (m_PendingFullscreen != -1)
    {
        SetFullscreen(m_PendingFullscreen == 1);
        m_PendingFullscreen = -1;
        return true;
    }
    return false;
}

bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    bool stereo = false;
    if (VRDeviceWantsStereo())
        stereo = PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0;

    // Styling and placing the window can send size messages back while the switch is half done;
    // OnWindowResized ignores them as long as this is set.
    m_Switching = true;
    // Kept because the switch overwrites m_Screen.fullscreen with the state it reaches.
    const bool oldFullscreen = m_Screen.fullscreen;
    // Bytes per pixel of the back, front and depth buffers, then the sample count. The null device
    // leaves these defaults untouched, and they go to the frame statistics as they are.
    int values[4] = {4, 4, 4, 0};
    const int type = ScreenDeviceType();
    const PlayerSettings* settings = GetPlayerSettings();
    // Without player settings both modes are 1, which keeps full screen non-exclusive on all three
    // Direct3D renderers.
    const int d3d9Mode = settings != nullptr ? settings->d3d9FullscreenMode : 1;
    const int d3d11Mode = settings != nullptr ? settings->d3d11FullscreenMode : 1;
    {
        // The scope ends before the clear and the saving below, so the ownership covers the switch
        // alone.
        DeviceOwnershipScreenManagerWindows ownership;
        switch (type)
        {
        case kGfxRendererD3D9:
        case kGfxRendererD3D11:
        case kGfxRendererD3D12:
        case kGfxRendererVulkan: {
            const char* failure = "Screen: could not switch resolution (%ix%i fs=%i hz=%i)";
            bool exclusive = fullscreen;
            if (type == kGfxRendererD3D9)
            {
                ReloadDeviceResources(1);
                GetMainGfxDevice().ResetDynamicResources();
                // The two settings are tested differently: D3D9 is exclusive for any value but 1,
                // D3D11 and D3D12 only for 0. Vulkan keeps exclusive equal to fullscreen.
                exclusive = fullscreen && d3d9Mode != 1;
            }
            else if (type == kGfxRendererD3D11)
            {
                ReloadDeviceResources(1);
                GetMainGfxDevice().ResetDynamicResources();
                exclusive = fullscreen && d3d11Mode == 0;
                failure = "Screen: DX11 could not switch resolution (%ix%i fs=%i hz=%i)";
            }
            else if (type == kGfxRendererD3D12)
            {
                exclusive = fullscreen && d3d11Mode == 0;
                failure = "Screen: DX12 could not switch resolution (%ix%i fs=%i hz=%i)";
            }
            else
            {
                failure = "Screen: Vulkan could not switch resolution (%ix%i fs=%i hz=%i)";
            }
            // False comes back only after the fallbacks have been tried too. The details are added
            // before FatalError because nothing after that call runs.
            if (!SetScreenResolutionForRenderer(type, width, height, fullscreen, exclusive, stereo, refreshRate, values))
            {
                AppendErrorDetails(failure, width, height, fullscreen ? 1 : 0, refreshRate);
                FatalError("Couldn't switch to requested monitor resolution");
            }
            break;
        }
        // Nothing is switched and m_Screen keeps its size, yet the clear, the saving and the
        // cursor step below still run.
        case kGfxRendererNull:
            break;
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore: {
            if (!SetScreenResolutionForRenderer(type, width, height, fullscreen, false, stereo, refreshRate, values))
            {
                AppendErrorDetails("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height,
                                   fullscreen ? 1 : 0, refreshRate);
                AppendNoDisplayDetails();
                FatalError("Couldn't setup OpenGL for the requested monitor resolution");
            }
            s_GLCalls.releaseAllRenderTextures();
            s_GLCalls.revertToMasterGraphicsContext();
            s_GLCalls.activateMasterGraphicsContext();
            // While downscaling, the window only receives the scaled picture, so one sample is
            // enough for its context; otherwise the quality level decides.
            const int samples = IsOutputDownscaled() ? 1 : QualityAntiAliasingScreenManagerWindows();
            bool gotStereo = false;
            // The context takes the back buffer's size, not the requested one: 1280x720 in full
            // screen on a 1920x1200 monitor makes a 1920x1200 context.
            if (!s_GLCalls.createAndActivateWindowContext(m_Screen.window, m_Screen.backBufferWidth,
                                                          m_Screen.backBufferHeight, samples, m_Screen.stereo,
                                                          &gotStereo))
            {
                AppendErrorDetails("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width,
                                   height, fullscreen ? 1 : 0, refreshRate,
                                   static_cast<int>(reinterpret_cast<uintptr_t>(m_Screen.window) & 0x7FFFFFFF));
                AppendNoDisplayDetails();
                FatalError("Couldn't setup OpenGL for the requested monitor resolution");
            }
            // What the context really got replaces the wish before UpdateDownscale runs, because
            // stereo rules downscaling out.
            m_Screen.stereo = gotStereo;
            UpdateDownscale();
            break;
        }
        default:
            ErrorString("Unknown graphics device?");
            break;
        }
    }

    if (HasMainGfxDevice())
        GetMainGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    // Compared with the state reached, not the one requested: a full-screen request that fell back
    // to windowed from windowed is no change.
    if (oldFullscreen != m_Screen.fullscreen)
    {
        UpdateInputWindowMode(m_Screen.window, m_Screen.fullscreen);
        // Focusing a window that already has the focus sends no focus message, so input is
        // activated directly in that case.
        if (GetFocus() != m_Screen.window)
            SetFocus(m_Screen.window);
        else
            ActivateInput();
    }

    // The sizes reached are saved, which can be smaller than the ones asked for.
    SaveScreenState(m_Screen.outputWidth, m_Screen.outputHeight, m_Screen.fullscreen, values[0], values[1], values[2],
                    values[3]);
    // Whether a hidden cursor may stay hidden depends on m_Screen.fullscreen, so the wish is
    // applied again after the switch.
    SetShowCursor(m_ShowCursor);
    m_Switching = false;
    return true;
}

void ScreenManagerWin::SaveScreenState(int width, int height, bool fullscreen, int backBufferBytes,
                                       int frontBufferBytes, int depthBytes, int samples)
{
    if (HasMainGfxDevice())
    {
        GfxDevice& device = GetMainGfxDevice();
        device.InvalidateState();
        NotifyRenderManagerScreenSizeChanged();
        device.GetFrameStats().screen.Set(width, height, backBufferBytes, frontBufferBytes, depthBytes, samples);
        device.SetInvertProjectionMatrix(false);
    }
    else
    {
        NotifyRenderManagerScreenSizeChanged();
    }
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullscreen ? 1 : 0);
}

bool ScreenManagerWin::OnWindowResized(int width, int height)
{
    // During a switch the size messages are echoes of the switch itself, and a full-screen size is
    // not the user's to drag.
    if (m_Switching || m_Screen.fullscreen)
        return false;
    const int type = ScreenDeviceType();
    // These three have a swap chain to resize, and OpenGL only needs the new numbers recorded. The
    // other types go through the full switch at the end.
    const bool resizesItself = type == kGfxRendererD3D11 || type == kGfxRendererD3D12 || type == kGfxRendererVulkan;
    if (resizesItself || IsOpenGLTypeScreenManagerWindows(type))
    {
        if (resizesItself)
        {
            DeviceOwnershipScreenManagerWindows ownership;
            ResizeSwapChainForWindow(type, m_Screen.window, width, height);
        }
        m_Screen.outputWidth = m_Screen.windowedWidth = width;
        m_Screen.outputHeight = m_Screen.windowedHeight = height;
        m_Screen.backBufferWidth = width;
        m_Screen.backBufferHeight = height;
        m_Screen.viewportX = m_Screen.viewportY = 0;
        m_Screen.viewportWidth = width;
        m_Screen.viewportHeight = height;
        SaveScreenState(width, height, false, -1, -1, -1, -1);
        return true;
    }
    SetResolutionImmediate(width, height, false, GetCurrentResolution().refreshRate);
    return true;
}

bool ScreenManagerWin::PrepareMultiDisplay()
{
    if (m_Screen.multiDisplay)
        return true;
    // Set before the switch, so the steps inside it already see the flag; later calls return true
    // at once.
    m_Screen.multiDisplay = true;
    const DisplayInfo* main = GetDisplayInfo(0);
    const int width = main != nullptr ? main->renderingWidth : GetWidth();
    const int height = main != nullptr ? main->renderingHeight : GetHeight();
    return SetResolutionImmediate(width, height, false, 0);
}

Resolution ScreenManagerWin::GetCurrentResolution()
{
    // Windowed, this is the desktop's mode and not the window's size: an 800x600 window on a
    // 1920x1080 desktop answers 1920x1080. GetWidth and GetHeight give the window's output size.
    if (m_Screen.fullscreen)
        return Resolution{m_Screen.outputWidth, m_Screen.outputHeight, m_Screen.desktopRefreshRate};
    return Resolution{m_Screen.desktopWidth, m_Screen.desktopHeight, m_Screen.desktopRefreshRate};
}

std::vector<Resolution> ScreenManagerWin::GetResolutions(int refreshRate)
{
    BuildDisplayModeList();
    std::vector<Resolution> resolutions;
    for (size_t i = 0; i < m_Screen.modes.size(); ++i)
        resolutions.push_back(Resolution{m_Screen.modes[i].width, m_Screen.modes[i].height,
                                         ClosestRefreshRate(static_cast<int>(i), refreshRate)});
    return resolutions;
}

void ScreenManagerWin::SetShowCursor(bool show)
{
    m_ShowCursor = show;
    bool effective = show;
    // In a window, a cursor outside it belongs to the rest of the desktop and is shown whatever
    // the wish says; m_ShowCursor keeps the wish for its return.
    if (!m_Screen.fullscreen && !m_CursorInsideWindow)
        effective = true;
    // The system's ShowCursor counts up and down instead of setting a state, so two hides in a row
    // would need two shows. It is called on changes only.
    if (effective != m_CursorShown)
    {
        ShowCursor(effective);
        m_CursorShown = effective;
    }
}

void ScreenManagerWin::SetLockCursor(int mode)
{
    // While locking is not allowed the request itself becomes 0 and is stored as such, so the
    // wanted mode does not come back later by itself.
    if (!m_AllowCursorLock)
        mode = 0;
    m_LockMode = mode;
    HWND window = m_Screen.window;
    RECT outer{0, 0, 0, 0};
    switch (mode)
    {
    case 0:
        ClipCursor(nullptr, window);
        break;
    case 1: {
        GetWindowRect(window, &outer);
        const int x = (outer.left + outer.right) / 2;
        const int y = (outer.top + outer.bottom) / 2;
        SetCursorPos(x, y);
        // An empty rectangle at the window's centre leaves the cursor no room to move.
        const RECT point{x, y, x, y};
        ClipCursor(&point, window);
        break;
    }
    case 2: {
        GetWindowRect(window, &outer);
        if (m_Screen.fullscreen)
        {
            // A letterboxed picture is smaller than the window, so the cursor is confined to the
            // viewport: with the window at 0,0 and a viewport of 1920x1080 at y 60, it stays
            // between 60 and 1140.
            const RECT viewport{outer.left + m_Screen.viewportX, outer.top + m_Screen.viewportY,
                                outer.left + m_Screen.viewportX + m_Screen.viewportWidth,
                                outer.top + m_Screen.viewportY + m_Screen.viewportHeight};
            ClipCursor(&viewport, window);
        }
        else
        {
            ClipCursor(&outer, window);
        }
        break;
    }
    default:
        break;
    }
}

void ScreenManagerWin::SetSleepTimeout(int value)
{
    // Only -1, never sleep, is kept as given; any other value becomes -2, so 30 is stored as -2.
    m_SleepTimeout = value == -1 ? -1 : -2;
}

float ScreenManagerWin::GetDPI() const
{
    return static_cast<float>(GetScreenDeviceCaps(LOGPIXELSX));
}

void ScreenManagerWin::RestoreFullscreenOnActivate()
{
    if (ScreenDeviceType() == kGfxRendererD3D11)
        RestoreSwapChainFullscreen();
}
