#pragma once
// The Windows screen manager: the one ScreenManager of the player. It owns the window state
// record, answers the screen and cursor queries and performs every resolution or full-screen
// change: it picks the monitor and mode, styles and places the window, switches the graphics
// back-end with fallbacks, fails fatally when nothing works, and stores the result as player
// preferences. The OpenGL path can render below the monitor's size into an off-screen surface
// that is scaled up at present. Main thread; device calls are bracketed by thread ownership.
#include "Platform/Host/HostTypes.h"
#include "Platform/Windows/DisplayApi.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

struct DisplayModeFormat
{
    int32_t refreshRate = 0; // Hz; 0 when not reported
    int32_t bitsPerPixel = 0;
};

struct DisplayMode
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<DisplayModeFormat> formats;
};

// The OpenGL path that renders at the output size and scales to the back buffer.
struct DownscaleState
{
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    RenderSurfaceHandle savedColor;
    RenderSurfaceHandle savedDepth;
    bool hasResolveFramebuffer = false;
    int resolveWidth = 0, resolveHeight = 0;
    bool resolveSRGB = false;
    bool active = false;
};

struct WindowsScreen
{
    std::vector<DisplayMode> modes;
    int modesMonitor = -1;
    HWND window = nullptr;
    DEVMODEA desktopSettings{};
    int32_t desktopWidth = 0, desktopHeight = 0;
    int32_t virtualX = 0, virtualY = 0, virtualWidth = 0, virtualHeight = 0;
    int32_t desktopRefreshRate = 0;
    int32_t outputWidth = 0, backBufferWidth = 0, windowedWidth = 0;
    int32_t outputHeight = 0, backBufferHeight = 0, windowedHeight = 0;
    bool fullscreen = false, stereo = false, multiDisplay = false;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    DownscaleState downscale;
    bool modesBuilt = false;
};

// What the OpenGL branch calls of the context and framebuffer layers, and of the texture and
// render layers above this one's reach: the real functions by default, recorders in tests.
struct ScreenGLCalls
{
    void (*releaseAllRenderTextures)();
    void (*revertToMasterGraphicsContext)();
    void (*activateMasterGraphicsContext)();
    // Makes and activates the window's context; reports whether it got stereo output.
    bool (*createAndActivateWindowContext)(HWND window, int width, int height, int samples, bool stereo,
                                           bool* gotStereo);
    // The driver blits from multisampled framebuffers with scaling.
    bool (*hasMultisampleBlitScaled)();
    bool (*createResolveFramebuffer)(int width, int height, bool srgb);
    void (*deleteResolveFramebuffer)();
    void (*resetFramebufferBindings)();
    // Scaled blit of the off-screen rectangle into the window's viewport rectangle.
    void (*blitToWindow)(RenderSurfaceHandle color, bool resolveFirst, const RectInt& source, const RectInt& target);
};
ScreenGLCalls& GetScreenGLCalls();
void ResetScreenGLCalls();

class ScreenManagerWin : public ScreenManager
{
public:
    ScreenManagerWin();
    ~ScreenManagerWin() override;

    bool Update() override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    std::vector<Resolution> GetResolutions(int refreshRate) override;
    Resolution GetCurrentResolution() override;
    bool GetShowCursor() const override { return m_ShowCursor; }
    void SetShowCursor(bool show) override;
    int GetLockCursor() const override { return m_LockMode; }
    void SetLockCursor(int mode) override;
    int GetSleepTimeout() const override { return m_SleepTimeout; }
    void SetSleepTimeout(int value) override;
    int GetWidth() const override { return m_Screen.outputWidth; }
    int GetHeight() const override { return m_Screen.outputHeight; }
    float GetDPI() const override;
    bool IsFullscreen() const override { return m_Screen.fullscreen; }
    bool IsStereoscopic() const override { return m_Screen.stereo; }
    bool IsMultiDisplayReady() const override { return m_Screen.multiDisplay; }
    void RestoreFullscreenOnActivate() override;

    bool SetWindow(HWND window);
    HWND GetWindow() const { return m_Screen.window; }
    virtual bool OnWindowResized(int width, int height);
    bool PrepareMultiDisplay();
    void PresentDownscaled();
    void SaveScreenState(int width, int height, bool fullscreen, int backBufferBytes, int frontBufferBytes,
                         int depthBytes, int samples);

    // Display modes and resolution switching.
    void ReadDesktopMode();
    void BuildDisplayModeList();
    int FindOrAddDisplayMode(int width, int height);
    int BestDisplayModeIndex(int width, int height, bool fullscreen) const;
    int ClosestRefreshRate(int modeIndex, int wanted) const;
    bool TestDisplayMode(int modeIndex, int wanted);
    RECT GetSelectedMonitorRect() const; // left, top, right, bottom
    int MonitorUnderWindow() const;
    bool SetScreenResolutionForRenderer(int deviceType, int width, int height, bool fullscreen, bool exclusive,
                                        bool stereo, int refreshRate, int backBufferValues[4]);
    void ApplyWindowMode(bool oldFullscreen, bool fullscreen, bool exclusive, int width, int height, int flags);
    void PlaceWindow(int width, int height, bool fullscreen, bool exclusive);
    void UpdateWindowStyle(bool fullscreen);
    bool IsOutputDownscaled() const;
    void UpdateDownscale();
    void CreateDownscaleTarget(int width, int height);
    void ReleaseDownscaleTarget(bool keepRenderTarget);

    WindowsScreen& GetScreen() { return m_Screen; }
    const WindowsScreen& GetScreen() const { return m_Screen; }
    bool IsSwitching() const { return m_Switching; }

private:
    WindowsScreen m_Screen;
    bool m_Switching = false;
    bool m_CursorShown = true;
    int m_LockMode = 0;
    int m_SleepTimeout = -1;
};

// The global screen manager as the Windows one; the engine's graphics start-up makes it, and
// the window steps that run before it make it on first use.
ScreenManagerWin& GetScreenManagerWin();

// Set while the window procedure hands a new client size to the screen manager.
bool IsResizingWindow();
void SetResizingWindow(bool resizing);

// Reads the desktop's display mode again after a display change.
void ReadDesktopMode();

// The device type of the main device, -1 without one.
int ScreenDeviceType();
