#pragma once
// A main thread with the player's window class, a recording screen manager, player settings and
// the stand-in record, for tests of the window procedures and the main loop.
#include "Platform/Host/HostProcess.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Host/StandInCalls.h"
#include "Platform/Windows/MainMessageLoop.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SplashScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// Player settings in the manager slot while the object lives.
struct InstalledPlayerSettings
{
    InstalledPlayerSettings() : settings(Make())
    {
        settings.usePlayerLog = false;
        settings.productName = "Game";
        GetManagerContext().SetManager(kManagerPlayerSettings, &settings);
    }
    ~InstalledPlayerSettings()
    {
        GetManagerContext().SetManager(kManagerPlayerSettings, nullptr);
        DeleteObjectImmediate(&settings);
    }
    static PlayerSettings& Make()
    {
        EnsurePlayerClassesInitialized();
        auto* made = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        made->Reset();
        return *made;
    }
    PlayerSettings& settings;
};

// The Windows screen manager with the answers a test chooses, recording what it is asked.
class RecordingScreenManager : public ScreenManagerWin
{
public:
    bool fullscreen = false;
    int sleepTimeout = -1;
    int lockMode = 0;
    int restores = 0;
    std::vector<bool> switches; // the full-screen flag of each immediate switch

    bool IsFullscreen() const override { return fullscreen; }
    int GetSleepTimeout() const override { return sleepTimeout; }
    int GetLockCursor() const override { return lockMode; }
    void SetLockCursor(int mode) override { lockMode = mode; }
    void RestoreFullscreenOnActivate() override { ++restores; }
    bool SetResolutionImmediate(int width, int height, bool full, int refreshRate) override
    {
        switches.push_back(full);
        return ScreenManagerWin::SetResolutionImmediate(width, height, full, refreshRate);
    }
};

// A device of the test list that reports the given type.
class TypedTestDevice : public DeviceOnlyTestDevice
{
public:
    explicit TypedTestDevice(GfxDeviceRenderer type) { m_Renderer = type; }
};

class WindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ResetPlayerMainForTests();
        SetInstanceHandle(host::GetProcessInstance());
        UnregisterPlayerWindowClass("NimboWndClass");
        ASSERT_NE(RegisterPlayerWindowClass("NimboWndClass", &MainWindowProc, 0), 0);
        m_Screen = new RecordingScreenManager();
        SetScreenManagerForTests(m_Screen);
        GetPlayerState().running = true;
        SetPlayerPauseState(0);
        GetPlayerLoopFlags().worldPlaying = false;
        GetSplashScreenStandInState() = SplashScreenStandInState();
        host::GetStandInCalls().Reset();
        host::GetStandInCalls().recording = true;
    }
    void TearDown() override
    {
        host::GetStandInCalls().Reset();
        ResetPlayerMainForTests(); // windows, queue and screen manager go
        UnregisterPlayerWindowClass("NimboWndClass");
        for (const std::string& name : m_Classes)
            host::UnregisterWindowClass(name.c_str(), GetInstanceHandle());
        SetPlayerPauseState(0);
        GetSplashScreenStandInState() = SplashScreenStandInState();
    }

    HWND MakeMainWindow()
    {
        HWND window = host::CreateWindowEx(0, "NimboWndClass", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                           CW_USEDEFAULT, 320, 240, nullptr, GetInstanceHandle(), nullptr);
        EXPECT_NE(window, nullptr);
        GetPlayerMainState().mainWindow = window;
        return window;
    }
    // A window of the host only, with its own procedure.
    HWND MakeWindowWithProcedure(WNDPROC procedure)
    {
        host::WindowClass windowClass;
        windowClass.name = "TestWindow" + std::to_string(m_Classes.size());
        windowClass.procedure = procedure;
        windowClass.instance = GetInstanceHandle();
        windowClass.hostOnly = true;
        EXPECT_NE(host::RegisterWindowClass(windowClass), 0);
        m_Classes.push_back(windowClass.name);
        return host::CreateWindowEx(0, windowClass.name.c_str(), "", 0, 0, 0, 10, 10, nullptr, GetInstanceHandle(),
                                    nullptr);
    }

    static std::vector<std::string> Calls() { return host::GetStandInCalls().calls; }
    static bool Contains(const std::vector<std::string>& calls, const std::string& name)
    {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
    static void Flip(const char* name) { host::GetStandInCalls().flipped.push_back(name); }

    InstalledPlayerSettings m_Settings;
    RecordingScreenManager* m_Screen = nullptr;
    std::vector<std::string> m_Classes;
};
