#pragma once
// A main thread with the player's window class, a recording screen manager, the managers the
// engine's pause, focus and quit functions read (player settings, build settings, input manager),
// a game object that hears their messages as a script would, and the stand-in record, for tests
// of the window procedures and the main loop.
#include "Platform/Host/HostProcess.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Host/CallTrace.h"
#include "Platform/Windows/MainMessageLoop.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/ApplicationPause.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SplashScreen.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// What the game object hears is named in the stand-in record ("OnApplicationPause true",
// "OnApplicationFocus false", "OnApplicationQuit"), so its order against the platform's calls
// shows. With cancelQuit it clears the input manager's quit request, as a script that refuses to
// quit does.
struct ScriptListener
{
    static inline bool cancelQuit = false;
    static void Hear(Object*, int messageID, MessageData& data)
    {
        if (messageID == kOnApplicationQuit.messageID)
        {
            host::TraceCall("OnApplicationQuit");
            if (cancelQuit && GetInputManager() != nullptr)
                GetInputManager()->SetShouldQuit(false);
            return;
        }
        const char* name = messageID == kOnApplicationPause.messageID ? "OnApplicationPause" : "OnApplicationFocus";
        host::TraceCall(name, data.GetData<bool>() ? "true" : "false");
    }
};

// A child of InChildProcess prints no test events itself, so its failures are written to
// standard error here, which the parent shows; it ends with 0 only without one.
inline void ExitWithTheChildsFailures()
{
    std::fflush(nullptr);
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    bool failed = false;
    for (int i = 0; i < result->total_part_count(); ++i)
    {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (!part.failed())
            continue;
        failed = true;
        std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?",
                     part.line_number(), part.message());
    }
    std::fflush(stderr);
    _exit(failed ? 1 : 0);
}

// Runs the body in a child process and expects it to end with 0. An accepted quit cleans the
// whole engine up (every object, the class hooks, the screen manager), which the rest of the test
// process must not see.
template <typename Body>
void InChildProcess(Body body)
{
    EXPECT_EXIT(
        {
            body();
            ExitWithTheChildsFailures();
        },
        ::testing::ExitedWithCode(0), "");
}

class WindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ScriptListener::cancelQuit = false;
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        for (MessageIdentifier* message : {&kOnApplicationPause, &kOnApplicationFocus, &kOnApplicationQuit})
            m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), *message, &ScriptListener::Hear,
                                              message->parameterType);
        m_Handler.ResolveCallbacks();
        m_PreviousHandler = SetMessageHandlerForTests(&m_Handler);
        m_Listener = CreateGameObject("Listener", true, 0, "Transform", nullptr);
        m_Build = Produce<BuildSettings>();
        m_Input = Produce<InputManager>();
        GetManagerContext().SetManager(kManagerBuildSettings, m_Build);
        GetManagerContext().SetManager(kManagerInputManager, m_Input);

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
        ResetSplashScreenForTests();
        host::GetStandInCalls().Reset();
        host::GetStandInCalls().recording = true;
    }
    void TearDown() override
    {
        host::GetStandInCalls().Reset();
        ResetPlayerMainForTests(); // windows, queue and screen manager go
        // The window procedure queues a GUI event for most messages, and a test's frames and direct
        // input updates run without the player's end-of-frame flush.
        GetGUIEventManager().Clear();
        UnregisterPlayerWindowClass("NimboWndClass");
        for (const std::string& name : m_Classes)
            host::UnregisterWindowClass(name.c_str(), GetInstanceHandle());
        SetPlayerPauseState(0);
        ResetSplashScreenForTests();
        GetManagerContext().SetManager(kManagerBuildSettings, nullptr);
        GetManagerContext().SetManager(kManagerInputManager, nullptr);
        for (Object* object : std::initializer_list<Object*>{m_Listener, m_Build, m_Input})
            DestroyObjectChecked(object, true);
        SetMessageHandlerForTests(m_PreviousHandler);
    }

    template <typename T>
    static T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }
    // The game object refuses the next quits.
    static void CancelQuit(bool cancel = true) { ScriptListener::cancelQuit = cancel; }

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
    MessageHandler m_Handler;
    MessageHandler* m_PreviousHandler = nullptr;
    GameObject* m_Listener = nullptr;
    BuildSettings* m_Build = nullptr;
    InputManager* m_Input = nullptr;
    RecordingScreenManager* m_Screen = nullptr;
    std::vector<std::string> m_Classes;
};
