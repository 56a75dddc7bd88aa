/*
 * Renders a frame to the active displays and decides when the device presents it.
 * PlayerRenderFrame opens the device frame, draws cameras and overlays, and marks the frame
 * pending. EndFrameAndPresent later closes the device frame and either presents it or leaves the
 * mark, so that PresentPendingFrame shows it early in the next loop pass. Two player-loop flags,
 * frame pending and present at frame end, carry that decision between the steps, which therefore
 * depend on the loop's slot order. Questions about screens and the window go through the hook
 * table, where a null entry selects a default.
 */
#include "Runtime/Player/FrameRendering.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
FrameRenderingHooks& Hooks()
{
    return GetFrameRenderingHooks();
}

int DisplayCount()
{
    return Hooks().getDisplayCount != nullptr ? Hooks().getDisplayCount() : 1;
}

bool DisplayActive(int displayIndex)
{
    // Display 0 always is.
    return displayIndex == 0 || Hooks().isDisplayActive == nullptr || Hooks().isDisplayActive(displayIndex);
}

void SelectScreenDisplay(int displayIndex)
{
    if (Hooks().setCurrentDisplay != nullptr)
        Hooks().setCurrentDisplay(displayIndex);
}

bool MainWindowVisible()
{
    return Hooks().isMainWindowVisible == nullptr || Hooks().isMainWindowVisible();
}

void EndDeviceFrame(GfxDevice& device)
{
    device.EndFrame();
    device.SetInsideFrame(false);
}

void OverlayPass(GfxDevice& device, int displayIndex)
{
    // The device's own setting is put back afterwards, not forced on: a device that came in with
    // sRGB writes off leaves with them off.
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    InvokePerDisplayGUICallback(displayIndex);
    if (displayIndex == 0)
        DrawSoftwareCursor();
    device.SetSRGBWrite(srgb);
}
} // namespace

FrameRenderingHooks& GetFrameRenderingHooks()
{
    static FrameRenderingHooks s_Hooks;
    return s_Hooks;
}

// A false answer makes PlayerRenderFrame return before it touches the pending flag, so a frame
// rendered earlier stays pending.
bool EnsureDeviceValidState()
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return false; // nothing to render with: not a lost device
    if (device->IsValidState())
        return true;
    // One reset per frame: a device that reports a handled state but stays invalid must not
    // hold the loop.
    if (device->HandleInvalidState() && device->IsValidState())
        return true;
    LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
    return false;
}

void InvokePerDisplayCanvasCallback(int displayIndex)
{
    if (auto callback = GetPlayerLoopExtensionCallbacks().canvasRenderPerDisplay)
        callback(displayIndex);
}

void InvokePerDisplayGUICallback(int displayIndex)
{
    if (auto callback = GetPlayerLoopExtensionCallbacks().guiRepaintPerDisplay)
        callback(displayIndex);
}

void DrawStereoOverlays(int displayIndex)
{
    GfxDevice& device = *GetCurrentGfxDevice();
    // Eye 0 is expected to be selected on entry; the loop switches to eye 1 for the second pass,
    // and the index goes back to 0 for the next display's cameras.
    for (int eye = 0; eye < 2; ++eye)
    {
        if (eye == 1)
            device.SetStereoEyeIndex(1);
        OverlayPass(device, displayIndex);
    }
    device.SetStereoEyeIndex(0);
}

void PlayerRenderFrame(bool presentNow)
{
    if (!EnsureDeviceValidState())
        return;
    GfxDevice& device = *GetCurrentGfxDevice();
    GetRenderManager().RenderOffscreenCameras();
    // The off-screen cameras may leave a render texture active; null selects the back buffer again
    // before the display passes.
    RenderTexture::SetActive(nullptr, 0, 0, 0, 0);
    // A device frame that was never ended is continued, not begun a second time.
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        device.SetInsideFrame(true);
    }

    const bool stereo = Hooks().isStereoscopic != nullptr && Hooks().isStereoscopic();
    const int displays = DisplayCount();
    for (int i = 0; i < displays; ++i)
    {
        if (!DisplayActive(i))
            continue;
        SelectScreenDisplay(i);
        device.SetActiveDisplay(static_cast<uint32_t>(i));
        GetRenderManager().RenderCameras(i, nullptr);
        InvokePerDisplayCanvasCallback(i);
        if (stereo)
            DrawStereoOverlays(i);
        else
            OverlayPass(device, i);
    }

    // The wait precedes the release, so that no fence is let go while a geometry job may still be
    // running.
    device.WaitOnAllGeometryJobs();
    device.ReleasePendingGeometryFences();
    RenderTexture::SetActive(nullptr, 0, 0, 0, 0);
    // Set before the immediate present, because PresentFrameNow clears it; the other way round a
    // frame already shown would be presented again.
    SetFramePendingPresent(true);
    if (presentNow)
    {
        EndDeviceFrame(device);
        PresentFrameNow();
    }
    SelectScreenDisplay(0);
}

void PresentFrameNow()
{
    RenderTexture* target =
        Hooks().getPresentationRenderTexture != nullptr ? Hooks().getPresentationRenderTexture() : nullptr;
    (void)target; // the device presents the back buffer; the target's blit comes with render textures
    if (GfxDevice* device = GetCurrentGfxDevice())
    {
        device->SetInvertProjectionMatrix(false);
        device->PresentFrame(0);
    }
    SetFramePendingPresent(false);
}

// With a hidden window the pending flag is left alone, so the frame can be presented once the
// window shows again.
void PresentIfWindowVisible()
{
    if (MainWindowVisible())
        PresentFrameNow();
}

// The request to present at frame end holds for one frame: it is cleared even if the window was
// hidden.
void PresentAfterEndFrame(int threaded)
{
    if (threaded == 1 || GetPresentAtFrameEnd())
        PresentIfWindowVisible();
    SetPresentAtFrameEnd(false);
}

// Threaded devices are left out because EndFrameAndPresent has already presented their frame.
void PresentPendingFrame()
{
    if (IsBatchMode())
        return;
    GfxDevice* device = GetCurrentGfxDevice();
    if (device != nullptr && !device->IsThreaded() && IsFramePendingPresent() && MainWindowVisible())
        PresentFrameNow();
}

void EndFrameAndPresent()
{
    if (!GetRenderThisFrame() || IsBatchMode())
        return;
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    const bool threaded = device->IsThreaded();
    EndDeviceFrame(*device);
    PresentAfterEndFrame(threaded ? 1 : 0);
}

void ScreenManagerUpdate()
{
    if (Hooks().screenManagerUpdate != nullptr && Hooks().screenManagerUpdate())
    {
        // The pending frame has the old size.
        SetFramePendingPresent(false);
        // Slot 88 runs after slot 85, so the request takes effect at the end of the next frame,
        // the first one rendered at the new size.
        SetPresentAtFrameEnd(true);
    }
}

// Both tests include the left and top edge and exclude the right and bottom one: a width of 1000
// accepts x from 0 to 999. An unreadable cursor counts as outside, and so does a missing size,
// since a width of 0 admits no x.
void UpdateCursorInsideWindow()
{
    bool inside = false;
    int x = 0, y = 0;
    if (Hooks().getCursorInMainWindow != nullptr && Hooks().getCursorInMainWindow(x, y))
    {
        if (Hooks().isFullScreen != nullptr && Hooks().isFullScreen())
        {
            const Rectf view = Hooks().getGameViewRect != nullptr ? Hooks().getGameViewRect() : Rectf(0, 0, 0, 0);
            inside = view.x <= x && x < view.x + view.width && view.y <= y && y < view.y + view.height;
        }
        else
        {
            const int width = Hooks().getScreenWidth != nullptr ? Hooks().getScreenWidth() : 0;
            const int height = Hooks().getScreenHeight != nullptr ? Hooks().getScreenHeight() : 0;
            inside = 0 <= x && x < width && 0 <= y && y < height;
        }
    }
    if (Hooks().setCursorInsideWindow != nullptr)
        Hooks().setCursorInsideWindow(inside);
}

void UpdateMouseOverWindow()
{
    if (!IsBatchMode())
        UpdateCursorInsideWindow();
}

void InstallFrameRendering()
{
    PlayerLoopServices& services = GetPlayerLoopServices();
    if (services.updateMouseOverWindow == nullptr)
        services.updateMouseOverWindow = &UpdateMouseOverWindow;
    if (services.presentPendingFrame == nullptr)
        services.presentPendingFrame = &PresentPendingFrame;
    if (services.endFrameAndPresent == nullptr)
        services.endFrameAndPresent = &EndFrameAndPresent;
    if (services.screenManagerUpdate == nullptr)
        services.screenManagerUpdate = &ScreenManagerUpdate;
}
