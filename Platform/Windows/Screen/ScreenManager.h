#pragma once
// The engine's one screen object: the pending resolution request, the output size, full-screen
// state, cursor visibility and lock, sleep timeout, DPI and orientation. This base holds the
// platform-independent state and default behaviour; the Windows screen manager derives from it
// and is the only instance ever created. Everything here is inline, so the engine's lower
// libraries reach the screen through GetScreenManager without linking the platform layer; the
// instance itself comes from CreateScreenManager. Main thread only, no locking.

#include <cstdint>
#include <cstdlib>
#include <vector>

class Texture;
class Material;

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0; // Hz; 0 = not reported
};

class ScreenManager
{
public:
    ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    virtual ~ScreenManager() = default;

    // Nothing changes until Update applies it.
    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate)
    {
        m_PendingWidth = width;
        m_PendingHeight = height;
        m_PendingFullscreen = fullscreen ? 1 : 0;
        m_PendingRefreshRate = refreshRate;
    }
    // Applies the pending request, once per frame at the end of the frame; false when none.
    virtual bool Update()
    {
        if (!HasPendingRequest())
            return false;
        const int refreshRate =
            m_PendingRefreshRate != -1 ? m_PendingRefreshRate : GetCurrentResolution().refreshRate;
        const bool fullscreen = m_PendingFullscreen != -1 ? m_PendingFullscreen != 0 : IsFullscreen();
        const int height = m_PendingHeight != -1 ? m_PendingHeight : GetHeight();
        const int width = m_PendingWidth != -1 ? m_PendingWidth : GetWidth();
        SetResolutionImmediate(width, height, fullscreen, refreshRate);
        m_PendingWidth = m_PendingHeight = m_PendingFullscreen = m_PendingRefreshRate = -1;
        return true;
    }
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
    {
        (void)width, (void)height, (void)fullscreen, (void)refreshRate;
        return false;
    }
    virtual void SetCurrentDisplay(int displayIndex) { (void)displayIndex; }
    // 0 asks for the desktop's refresh rate.
    virtual std::vector<Resolution> GetResolutions(int refreshRate)
    {
        (void)refreshRate;
        return {};
    }
    virtual Resolution GetCurrentDisplayResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() { return Resolution{GetWidth(), GetHeight(), 0}; }
    virtual bool GetShowCursor() const { return m_ShowCursor; }
    virtual void SetShowCursor(bool show) { (void)show; }
    // 0 none, 1 locked at the window's centre, 2 confined to the window.
    virtual int GetLockCursor() const { return 0; }
    virtual void SetLockCursor(int mode) { (void)mode; }
    virtual bool GetIsSupported() const { return true; }
    virtual void SetUnusedOption(int value) { (void)value; }
    // -1 never sleep, -2 the system's setting.
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int value) { (void)value; }
    virtual bool HasFocus() const { return true; }
    virtual void SetUnusedOption2(int value) { (void)value; }
    virtual bool IsCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual void SetCursorInsideWindow(bool inside)
    {
        m_CursorInsideWindow = inside;
        const bool request = m_ShowCursor;
        SetShowCursor(GetShowCursor() && GetLockCursor() != 1);
        m_ShowCursor = request;
    }
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Makes the back buffer again with the current settings at the next Update.
    virtual void RequestResolutionRefresh()
    {
        const Resolution current = GetCurrentResolution();
        RequestResolution(m_PendingWidth != -1 ? m_PendingWidth : GetWidth(),
                          m_PendingHeight != -1 ? m_PendingHeight : GetHeight(),
                          m_PendingFullscreen != -1 ? m_PendingFullscreen != 0 : IsFullscreen(),
                          m_PendingRefreshRate != -1 ? m_PendingRefreshRate : current.refreshRate);
    }
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullscreen() const { return m_Fullscreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual bool IsMultiDisplayReady() const { return false; }
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Mask bits: 1 portrait, 2 portrait upside down, 4 landscape left, 8 landscape right.
    virtual void SetAllowedOrientation(int mask, bool allowed)
    {
        m_AllowedOrientations = allowed ? (m_AllowedOrientations | mask) : (m_AllowedOrientations & ~mask);
    }
    virtual void RestoreFullscreenOnActivate() {}

    int GetPendingOrCurrentRefreshRate()
    {
        return m_PendingRefreshRate != -1 ? m_PendingRefreshRate : GetCurrentResolution().refreshRate;
    }
    void RequestFullscreen(bool fullscreen) { m_PendingFullscreen = fullscreen ? 1 : 0; }
    // -1 none, 0 windowed, 1 full screen.
    int GetPendingFullscreen() const { return m_PendingFullscreen; }
    void SetFullscreen(bool fullscreen)
    {
        if (fullscreen == IsFullscreen())
            return;
        SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
    }
    void SetAllowCursorLock(bool allow)
    {
        m_AllowCursorLock = allow;
        if (!allow)
            SetLockCursor(0);
    }
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    bool HasPendingRequest() const
    {
        return m_PendingWidth != -1 || m_PendingHeight != -1 || m_PendingFullscreen != -1 ||
               m_PendingRefreshRate != -1;
    }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetAllowedOrientations() const { return m_AllowedOrientations; }

    // For devices that blit the back buffer at present: the first call makes the blit texture and
    // a material of the shader "Hidden/BlitCopy" reading it; every call sizes the texture to the
    // screen and applies the material's pass 0 with the global shader state. Answers the pass's
    // channel mask, null while no material can be made. Defined with the shaders.
    const uint32_t* SetScreenBlitPass();
    Texture* GetBlitTexture() const { return m_BlitTexture; }
    Material* GetBlitMaterial() const { return m_BlitMaterial; }

protected:
    int32_t m_PendingWidth = -1;
    int32_t m_PendingHeight = -1;
    int32_t m_PendingFullscreen = -1;
    int32_t m_PendingRefreshRate = -1;
    bool m_ShowCursor = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_Fullscreen = false;
    int32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    Texture* m_BlitTexture = nullptr;
    Material* m_BlitMaterial = nullptr;
};

namespace screenmanager_detail
{
inline ScreenManager*& Slot()
{
    static ScreenManager* s_ScreenManager = nullptr;
    return s_ScreenManager;
}
} // namespace screenmanager_detail

// None before CreateScreenManager and after ReleaseScreenManager.
inline ScreenManager* GetScreenManager()
{
    return screenmanager_detail::Slot();
}

// Makes the Windows screen manager the global one (the platform layer defines it).
void CreateScreenManager();

inline void ReleaseScreenManager()
{
    delete screenmanager_detail::Slot();
    screenmanager_detail::Slot() = nullptr;
}

// Test seam: installs a screen manager the test owns (null clears); answers the one before.
inline ScreenManager* SetScreenManagerForTests(ScreenManager* screenManager)
{
    ScreenManager* previous = screenmanager_detail::Slot();
    screenmanager_detail::Slot() = screenManager;
    return previous;
}

// The nearest entry by |width difference| + |height difference|, the first on a tie; -1 with
// (0, 0) for an empty list.
inline int FindNearestResolution(const std::vector<Resolution>& resolutions, int width, int height,
                                 int& chosenWidth, int& chosenHeight)
{
    int best = -1;
    long bestDistance = 0;
    chosenWidth = chosenHeight = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const long distance = std::labs(static_cast<long>(width) - resolutions[i].width) +
                              std::labs(static_cast<long>(height) - resolutions[i].height);
        if (best == -1 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
            chosenWidth = resolutions[i].width;
            chosenHeight = resolutions[i].height;
        }
    }
    return best;
}
