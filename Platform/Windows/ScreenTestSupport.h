/*
 * Gathers the device, the OpenGL hooks and the fixture that put one test's calls into a single
 * trace. SetUp builds a private preference folder and a window. A test then picks a device with
 * UseDevice, gets its manager from MakeScreen and calls Record to drop what the setup traced.
 * After acting, it reads Calls or CallsNamed. Return values are steered through activateAnswer,
 * the static answers of RecordingGLCalls and host::InjectableAnswer. TearDown undoes it all, with
 * the manager going before the device.
 */
#pragma once
// A fake display scene, a host-only main window, player settings, a preference folder of the
// test's own and a device of the chosen type whose screen-related calls join the stand-in record,
// so a test sees the screen manager's device, window and context calls in one order.
#include "Platform/Host/CallTrace.h"
#include "Platform/Host/Fakes/FakeDisplays.h"
#include "Platform/Host/Fakes/FakeHost.h"
#include "Platform/Host/HostDisplays.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Host/PreferenceStore.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/FatalError.h"
#include "Platform/Windows/MainMessageLoopTestSupport.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The overrides trace their call and then store the arguments, return a set answer or forward to
// GfxDevice, so no real graphics device is needed to follow the order of calls.
class ScreenTestDevice : public DeviceOnlyTestDevice
{
public:
    explicit ScreenTestDevice(GfxDeviceRenderer type) { m_Renderer = type; }
    // Returned by ActivateDisplay; set it to false to take the caller through a refused
    // activation.
    bool activateAnswer = true;
    ColorRGBAf clearColor{1, 1, 1, 1};
    // Starts outside the usual 0..1 depth range, so a test can tell that no Clear has stored its
    // values yet.
    float clearDepth = -1.0f;
    uint32_t clearStencil = 99;
    uint32_t clearFlags = 0;
    // Grows by one entry per colour surface, in creation order; depth surfaces show their samples
    // only in the trace.
    std::vector<int> surfaceSamples;

    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        // Each Clear overwrites the values of the one before, and the trace carries no arguments,
        // so only the last clear can be examined in detail.
        clearFlags = flags, clearColor = color, clearDepth = depth, clearStencil = stencil;
        host::TraceCall("Device::Clear");
    }
    void InvalidateState() override { host::TraceCall("Device::InvalidateState"); }
    void SetInvertProjectionMatrix(bool enable) override
    {
        host::TraceCall("Device::SetInvertProjectionMatrix", enable ? "true" : "false");
    }
    void AcquireThreadOwnership() override { host::TraceCall("Device::AcquireThreadOwnership"); }
    void ReleaseThreadOwnership() override { host::TraceCall("Device::ReleaseThreadOwnership"); }
    bool ActivateDisplay(uint32_t display) override
    {
        host::TraceCall("Device::ActivateDisplay", display);
        return activateAnswer;
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 TextureDimension dimension, RenderTextureFormat format,
                                                 uint32_t flags) override
    {
        host::TraceCall("Device::CreateRenderColorSurface", width, "x", height, " ", samples);
        surfaceSamples.push_back(samples);
        // The qualified call runs GfxDevice's own version, so the caller still gets that version's
        // handle after the call has been noted.
        return GfxDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dimension, format, flags);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat format,
                                                 uint32_t flags) override
    {
        host::TraceCall("Device::CreateRenderDepthSurface", width, "x", height, " ", samples);
        return GfxDevice::CreateRenderDepthSurface(texture, width, height, samples, dimension, format, flags);
    }
};

// Takes a position and a size and turns them into edges: left 1920, top 0, width 1280 and height
// 720 give the bounds {1920, 0, 3200, 720}.
inline host::DisplayRecord MakeDisplay(const std::string& name, int left, int top, int width, int height,
                                       std::vector<host::DisplayModeRecord> modes = {})
{
    host::DisplayRecord display;
    display.name = name;
    display.bounds = RECT{left, top, left + width, top + height};
    display.current = host::DisplayModeRecord{width, height, 60, 32};
    // Without a list the current mode becomes the only one; a given list is taken as it is, even
    // when it lacks the current mode.
    display.modes = modes.empty() ? std::vector<host::DisplayModeRecord>{{width, height, 60, 32}} : modes;
    return display;
}

// Records the order of the OpenGL branch's context calls.
struct RecordingGLCalls
{
    // The lambdas in Install read these statics at call time, so a test may change an answer after
    // SetUp; Install resets them, so no value leaks into the next test.
    static inline bool contextAnswer = true;
    static inline bool stereoAnswer = false;
    static inline int lastSamples = -1;

    static void Install()
    {
        contextAnswer = true;
        stereoAnswer = false;
        lastSamples = -1;
        ScreenGLCalls& calls = GetScreenGLCalls();
        calls.releaseAllRenderTextures = [] { host::TraceCall("RenderTexture::ReleaseAll"); };
        calls.revertToMasterGraphicsContext = [] { host::TraceCall("RevertToMasterGraphicsContext"); };
        calls.activateMasterGraphicsContext = [] { host::TraceCall("ActivateMasterGraphicsContext"); };
        // Stores the sample count before answering, so lastSamples is also valid for a refused
        // context. The stereo answer is written through the pointer in either case, which
        // therefore must not be null.
        calls.createAndActivateWindowContext = [](HWND, int width, int height, int samples, bool, bool* gotStereo) {
            lastSamples = samples;
            host::TraceCall("CreateAndActivateWindowContext", width, "x", height, " ", samples);
            *gotStereo = stereoAnswer;
            return contextAnswer;
        };
        // The framebuffer calls: the device's own need a real OpenGL device (ScreenX11Window and
        // the player's windowed run test them on one).
        calls.hasMultisampleBlitScaled = [] {
            // The same string serves as the trace entry and as the key under which a test can
            // inject a different answer; without one the answer is true.
            const char* name = "GL_EXT_framebuffer_multisample_blit_scaled";
            host::TraceCall(name);
            return host::InjectableAnswer(name, true);
        };
        calls.createResolveFramebuffer = [](int width, int height, bool srgb) {
            host::TraceCall("CreateResolveFramebuffer", width, "x", height, srgb ? " srgb" : "");
            return host::InjectableAnswer("CreateResolveFramebuffer", true);
        };
        calls.deleteResolveFramebuffer = [] { host::TraceCall("DeleteResolveFramebuffer"); };
        calls.resetFramebufferBindings = [] { host::TraceCall("ResetFramebufferBindings"); };
        calls.blitToWindow = [](RenderSurfaceHandle, bool resolveFirst, const RectInt& source, const RectInt& target) {
            host::TraceCall("BlitToWindow", resolveFirst ? "resolved " : "", source.width, "x", source.height, " to ",
                            target.x, ",", target.y, ",", target.width, "x", target.height);
        };
    }
};

class ScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart. Tests of one process
        // share the path, so leftovers are removed before each of them.
        m_Root = std::filesystem::temp_directory_path() / ("nimbo-screen-prefs-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Root);
        PreferenceStoreRootOverride() = m_Root.string();
        host::WindowClass windowClass;
        windowClass.name = "ScreenTestClass";
        windowClass.procedure = &host::DefWindowProc;
        windowClass.hostOnly = true;
        host::RegisterWindowClass(windowClass);
        // The window has to exist before MakeScreen, which hands it to the manager.
        window = host::CreateWindowEx(0, "ScreenTestClass", "", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 640,
                                      480, nullptr, nullptr, nullptr);
        ResetDisplaysForTests();
        RecordingGLCalls::Install();
        ReleaseErrorDetails();
        SetDialogsSuppressed(true);
    }

    void TearDown() override
    {
        ReleaseScreenManager();
        // The main device is a plain pointer to the object owned by the fixture, so it is cleared
        // before device.reset() destroys that object. Tests that never called UseDevice skip this.
        if (HasMainGfxDevice())
            SetMainGfxDevice(nullptr);
        device.reset();
        host::GetStandInCalls().Reset();
        ResetScreenGLCalls();
        ResetDisplaysForTests();
        ReleaseErrorDetails();
        SetDialogsSuppressed(false);
        // Windows go before their class, the order in which Win32 expects them to be removed.
        host::ResetWindowsForTests();
        host::UnregisterWindowClass("ScreenTestClass", nullptr);
        PreferenceStoreRootOverride().clear();
        std::filesystem::remove_all(m_Root);
    }

    void UseDevice(GfxDeviceRenderer type)
    {
        // The fixture keeps ownership; SetMainGfxDevice gets only the raw pointer, which must not
        // be used after TearDown.
        device = std::make_unique<ScreenTestDevice>(type);
        SetMainGfxDevice(device.get());
    }

    // The screen manager of the player on the scene laid out so far, with the main window.
    ScreenManagerWin& MakeScreen()
    {
        InitDisplays();
        CreateScreenManager();
        ScreenManagerWin& screen = GetScreenManagerWin();
        screen.SetWindow(window);
        return screen;
    }

    void Record()
    {
        // Empties the list before switching recording on, so the calls read later start at this
        // point.
        host::GetStandInCalls().calls.clear();
        host::GetStandInCalls().recording = true;
    }
    // Refers to the live list: later calls lengthen it and Record empties it, so copy it to
    // compare two moments.
    const std::vector<std::string>& Calls() const { return host::GetStandInCalls().calls; }
    // The recorded calls whose names are among the given ones, in order.
    std::vector<std::string> CallsNamed(std::initializer_list<const char*> names) const
    {
        // A name matches when it is the whole entry or is followed by a space, so "Device::Clear"
        // does not pick an entry that merely begins with those letters. A name given twice yields
        // its calls twice.
        std::vector<std::string> picked;
        for (const std::string& call : Calls())
            for (const char* name : names)
                if (call.rfind(name, 0) == 0 && (call.size() == std::strlen(name) || call[std::strlen(name)] == ' '))
                    picked.push_back(call);
        return picked;
    }

    // These members are built before SetUp and destroyed after TearDown in reverse order, so the
    // fakes outlast the manager and the device.
    host::ScopedFakeDisplays scene;
    host::ScopedFakeHost fakeHost;
    InstalledPlayerSettings settings;
    std::unique_ptr<ScreenTestDevice> device;
    HWND window = nullptr;

private:
    std::filesystem::path m_Root;
};
