// The input, screen and rect-transform calls as a game's scripts make them: a child process
// writes a data folder with our builder (level0 holds the InputProbe script), this process starts
// the engine from nothing with the real managed runtime, opens the player's window under SDL's
// dummy driver with the real input object bound to it, and runs real frames through the main
// loop's step. Keys are pushed as SDL events, so they travel the host's message queue, the window
// procedure and the input object to the InputManager before a script reads them.
#include "Platform/Host/HostDisplays.h"
#include "Platform/Host/HostProcess.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/MainMessageLoop.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/PlayerState.h"
#include "Platform/Windows/PresentationHooks.h"
#include "Platform/Windows/ProcessUtilities.h"
#include "Platform/Windows/RawInput.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/ScriptingAPI/Managers/InputBindings.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - InputProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {INPUT_PROBE_ASSEMBLY_PATH};
    description.scripting.scripts = {{"InputProbe", "", kAssembly}, {"DimensionsProbe", "", kAssembly}};
    description.rootCount = 1;
    description.describedComponents = {{0, R"({"class": "InputProbe"})"}};
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-input-screen-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

// The Windows screen manager over the host's displays; only the switch itself (which needs a
// device of a real back-end) is recorded and applied to the window state.
class LiveScreen : public ScreenManagerWin
{
public:
    struct Switch
    {
        int width, height;
        bool fullscreen;
        int refreshRate;
    };
    static inline std::vector<Switch> s_Switches;

    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override
    {
        s_Switches.push_back(Switch{width, height, fullscreen, refreshRate});
        GetScreen().outputWidth = width;
        GetScreen().outputHeight = height;
        GetScreen().fullscreen = fullscreen;
        return true;
    }
};

// The real input object, whose joystick list a test may replace with numbers it chooses.
class LiveInput : public RawInput
{
public:
    static inline bool s_UseNames = false;
    static inline std::vector<core::string> s_Names;
    bool GetJoystickNames(std::vector<core::string>& names) override
    {
        if (!s_UseNames)
            return RawInput::GetJoystickNames(names);
        names = s_Names;
        return true;
    }
};

std::string Text(ScriptingObjectPtr string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

ScriptingObjectPtr Call(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "InputCalls", method);
    return call.Invoke();
}
std::string CallText(const char* method)
{
    return Text(Call(method));
}
std::string CallText(const char* method, int32_t value)
{
    ScriptingInvocation call(kAssembly, "", "InputCalls", method);
    call.AddInt(value);
    return Text(call.Invoke());
}
std::string CallText(const char* method, const char* value)
{
    ScriptingInvocation call(kAssembly, "", "InputCalls", method);
    call.AddStringObject(ScriptingStringNew(value));
    return Text(call.Invoke());
}
int32_t CallInt(const char* method, const char* value)
{
    ScriptingInvocation call(kAssembly, "", "InputCalls", method);
    call.AddStringObject(ScriptingStringNew(value));
    ScriptingObjectPtr boxed = call.Invoke();
    int32_t result = INT32_MIN;
    if (boxed != nullptr)
        std::memcpy(&result, GetScriptingInvocationRuntime().unbox(boxed), sizeof(result));
    return result;
}

std::string TakeTrace()
{
    ScriptingInvocation take(kAssembly, "", "InputProbe", "Take");
    return Text(take.Invoke());
}

class InputScreenLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] {
            ReleaseScreenManager();
            SetScreenManagerForTests(new LiveScreen);
            InstallPresentationHooks();
        };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        InitializeRuntime();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_Console = testing::internal::GetCapturedStdout();
        if (!s_Started)
            return;

        // The player's window and its input object, as the main routine makes them.
        SetInstanceHandle(host::GetProcessInstance());
        RegisterPlayerWindowClass("NimboWndClass", &MainWindowProc, 0);
        s_Window = host::CreateWindowEx(0, "NimboWndClass", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                        320, 240, nullptr, GetInstanceHandle(), nullptr);
        s_Started = s_Window != nullptr;
        if (!s_Started)
            return;
        GetPlayerMainState().mainWindow = s_Window;
        host::ShowWindow(s_Window, SW_SHOW);
        GetScreenManagerWin().SetWindow(s_Window);
        GetScreenManagerWin().GetScreen().outputWidth = 320;
        GetScreenManagerWin().GetScreen().outputHeight = 240;
        GetPlayerState().running = true;
        GetPlayerState().active = true;
        SetPlatformInputFactoryForTests([]() -> PlatformInput* { return new LiveInput(); });
        InitializeInput(s_Window);
        ActivateInput();
        s_WindowId = SDL_GetWindowID(static_cast<SDL_Window*>(host::GetSdlWindow(s_Window)));
        Frame();
        TakeTrace();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_Console;
        LiveScreen::s_Switches.clear();
    }

    // Everything queued reaches the window procedure, then one pass of the main loop runs a frame.
    static void Frame()
    {
        MSG message{};
        while (host::PeekMessage(&message, PM_REMOVE))
            DispatchPlayerMessage(message);
        s_Now += 0.02;
        PlayerLoopStep();
    }
    static void Key(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = s_WindowId;
        event.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    static inline bool s_Started = false;
    static inline std::string s_Console;
    static inline HWND s_Window = nullptr;
    static inline Uint32 s_WindowId = 0;
};

// ---- keys ---------------------------------------------------------------------------------

TEST_F(InputScreenLive, KeysByCodeAndByNameAreCheckedAsTheirTablesSay)
{
    struct Case
    {
        const char* method;
        const char* argument; // null: the code
        int32_t code;
        const char* answer;
    };
    const Case cases[] = {
        {"KeyByCode", nullptr, 0, "False False False"},
        {"KeyByCode", nullptr, 97, "False False False"},
        {"KeyByCode", nullptr, 569, "False False False"},
        {"KeyByCode", nullptr, 570, "System.ArgumentException: Invalid KeyCode enum."},
        {"KeyByCode", nullptr, -1, "System.ArgumentException: Invalid KeyCode enum."},
        {"KeyByName", "a", 0, "False"},
        {"KeyByName", "joystick 11 button 19", 0, "False"},
        {"KeyByName", "A", 0, "System.ArgumentException: Input Key named: A is unknown"},
        {"KeyByName", "", 0, "System.ArgumentException: Input Key named:  is unknown"},
        {"KeyDownByName", "Space", 0, "System.ArgumentException: Input Key named: Space is unknown"},
        {"KeyUpByName", "world 96", 0, "System.ArgumentException: Input Key named: world 96 is unknown"},
        {"MouseButton", nullptr, 6, "False False False"},
        {"MouseButton", nullptr, 7, "System.ArgumentException: Invalid mouse button index."},
        {"MouseButton", nullptr, -1, "System.ArgumentException: Invalid mouse button index."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.argument != nullptr ? CallText(c.method, c.argument) : CallText(c.method, c.code), c.answer)
            << c.method << " " << (c.argument != nullptr ? c.argument : std::to_string(c.code));
}

TEST_F(InputScreenLive, EveryNameOfTheKeyTableIsKnownAndKeyCodeHoldsExactlyTheNamedCodes)
{
    std::vector<core::string> names;
    std::string expectedCodes = "0,";
    for (int code = 0; code < kKeyCodeCount; ++code)
        if (kKeyNames[code][0] != '\0')
        {
            names.emplace_back(kKeyNames[code]);
            expectedCodes += std::to_string(code) + ",";
            // The two aliases of the command keys.
            if (code == 309 || code == 310)
                expectedCodes += std::to_string(code) + ",";
        }
    ASSERT_EQ(names.size(), 478u);
    ScriptingInvocation table(kAssembly, "", "InputCalls", "KeyTable");
    table.AddObject(reinterpret_cast<ScriptingObjectPtr>(StringVectorToScriptingArray(names)));
    const std::string answer = Text(table.Invoke());
    EXPECT_EQ(answer, "unknown:;codes:" + expectedCodes);
}

TEST_F(InputScreenLive, AKeyPressedAndReleasedBetweenFramesIsHeldPressedAndReleasedInTheNextFrameOnly)
{
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_A, true));
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_A, false));
    Frame();
    EXPECT_EQ(TakeTrace(), "a True True True, any True True;");
    Frame();
    EXPECT_EQ(TakeTrace(), "a False False False, any False False;");

    // A key held down: pressed in its first frame, held after it, until the axes are reset.
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_A, true));
    Frame();
    EXPECT_EQ(TakeTrace(), "a True True False, any True True;");
    Frame();
    EXPECT_EQ(TakeTrace(), "a True False False, any True False;");
    ScriptingInvocation reset(kAssembly, "", "InputProbe", "ResetInNextUpdate");
    reset.Invoke();
    Frame();
    EXPECT_EQ(TakeTrace(), "a True False False, any True False;reset, any False;");
    Frame();
    EXPECT_EQ(TakeTrace(), "a False False False, any False False;");
    // The reset forgot the held key, so its release is no release either.
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_A, false));
    Frame();
    EXPECT_EQ(TakeTrace(), "a False False False, any False False;");
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_B, true));
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_B, false));
    Frame();
    EXPECT_EQ(TakeTrace(), "a False False False, any True True;");
}

// ---- axes and buttons --------------------------------------------------------------------

TEST_F(InputScreenLive, AxesOfOneNameGiveTheLargestMagnitudeTheFirstOfEqualOnesAndUnknownNamesNothing)
{
    InputManager* input = GetInputManager();
    ASSERT_NE(input, nullptr);
    std::vector<InputAxis*> horizontal;
    for (InputAxis& axis : input->GetAxes())
        if (axis.GetName() == "Horizontal")
            horizontal.push_back(&axis);
    ASSERT_EQ(horizontal.size(), 2u); // the builder's keyboard and joystick axes
    struct Case
    {
        float first, second;
        int32_t milli;
    };
    const Case cases[] = {{-0.8f, 0.5f, -800}, {-0.5f, 0.5f, -500}, {0.5f, -0.5f, 500}, {0.1f, -0.9f, -900}};
    for (const Case& c : cases)
    {
        horizontal[0]->value = horizontal[0]->rawValue = c.first;
        horizontal[1]->value = horizontal[1]->rawValue = c.second;
        EXPECT_EQ(CallInt("AxisMilli", "Horizontal"), c.milli) << c.first << " " << c.second;
        EXPECT_EQ(CallInt("AxisRawMilli", "Horizontal"), c.milli) << c.first << " " << c.second;
    }
    horizontal[0]->value = horizontal[0]->rawValue = horizontal[1]->value = horizontal[1]->rawValue = 0.0f;

    LogCapture log;
    EXPECT_EQ(CallInt("AxisMilli", "No such axis"), 0);
    EXPECT_EQ(CallText("Button", "No such button"), "False False False");
    EXPECT_EQ(log.Count(), 0u);

    // "Jump" is the space key: held and pressed in the frame after its press, released in the
    // frame after its release, as the script's Update sees them.
    ScriptingInvocation trace(kAssembly, "", "InputProbe", "TraceButton");
    trace.AddString("Jump");
    trace.Invoke();
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_SPACE, true));
    Frame();
    EXPECT_NE(TakeTrace().find("Jump True True False;"), std::string::npos);
    Frame();
    EXPECT_NE(TakeTrace().find("Jump True False False;"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_SPACE, false));
    Frame();
    EXPECT_NE(TakeTrace().find("Jump False False True;"), std::string::npos);
    // Between frames the frame's end has cleared the pressed and released sets.
    EXPECT_EQ(CallText("Button", "Jump"), "False False False");
    ScriptingInvocation stop(kAssembly, "", "InputProbe", "TraceButton");
    stop.AddString("");
    stop.Invoke();
    TakeTrace();
}

// ---- joysticks, touches, the mouse and the sensors ----------------------------------------

TEST_F(InputScreenLive, JoystickNamesListThePlatformNumbersThenTheInputLayersList)
{
    LiveInput::s_UseNames = true;
    LiveInput::s_Names = {core::string(), core::string("Pad Two")};
    RegisterJoystick("Tracked Controller");
    const std::string names = CallText("JoystickNames");
    LiveInput::s_UseNames = false;
    EXPECT_EQ(names, "[|Pad Two|Tracked Controller]");
}

TEST_F(InputScreenLive, TouchIndicesOutsideTheCountRaiseAndAMissingTouchIsAnInternalError)
{
    EXPECT_EQ(CallText("Touch", 0), "System.ArgumentException: Index out of bounds.");
    EXPECT_EQ(CallText("Touch", -1), "System.ArgumentException: Index out of bounds.");
    EXPECT_EQ(CallText("AccelerationEvent", 0), "System.ArgumentException: Index out of bounds.");

    // A recording touch layer: two touches counted, the second never found.
    InputBindingsTouchLayer& layer = GetInputBindingsTouchLayer();
    layer.getTouchCount = [] { return 2; };
    layer.getTouch = [](int index, Touch& touch) {
        if (index != 0)
            return false;
        std::memset(&touch, 0, sizeof(touch));
        touch.fingerId = 4;
        touch.phase = kTouchMoved;
        touch.tapCount = 2;
        return true;
    };
    const std::string first = CallText("Touch", 0);
    const std::string second = CallText("Touch", 1);
    const std::string beyond = CallText("Touch", 2);
    ResetInputBindingsTouchLayer();
    EXPECT_EQ(first, "finger 4 phase 1 taps 2");
    EXPECT_EQ(second, "NimboEngine.NimboException: Internal error.");
    EXPECT_EQ(beyond, "System.ArgumentException: Index out of bounds.");
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "Touch", sizeof(Touch)));
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "LocationInfo", sizeof(LocationInfo)));
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "AccelerationEvent", sizeof(AccelerationEvent)));
}

TEST_F(InputScreenLive, SensorsAnswerTheirFixedValuesAndTheLocationWarnsOnEveryRead)
{
    testing::internal::CaptureStdout();
    const std::string sensors = CallText("Sensors");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sensors, "attitude 0 0 0 1000, rate 0 0 0, acceleration 0 0 0 events 0, location True status Stopped "
                       "enabled by user True, compass 0 True False, gyro False False");
    const std::string warning =
        "Location service updates are not enabled. Check LocationService.status before querying last location.\n";
    EXPECT_EQ(console, warning + warning);
}

TEST_F(InputScreenLive, MouseTextAndInputMethodReadTheInputManager)
{
    InputManager* input = GetInputManager();
    ASSERT_NE(input, nullptr);
    input->SetMousePosition(Vector2f(12.5f, 30.0f));
    input->SetMouseScrollDelta(Vector2f(0.0f, -2.0f));
    input->AppendInputString(core::string("h\xC3\xA9"));
    input->SetCompositionString(core::string("\xE3\x81\x8B"));
    EXPECT_EQ(CallText("MouseAndText"), "mouse 12500 30000 0 scroll 0 -2000, typed [h\xC3\xA9], composition "
                                        "[\xE3\x81\x8B] cursor 3000 4000 mode 7, present True, touches 0");
    EXPECT_EQ(input->GetIMECompositionMode(), 7);
    input->SetCompositionString(core::string());
    input->SetIMECompositionMode(0);
    // The frame's end clears what was typed.
    Frame();
    TakeTrace();
    EXPECT_EQ(input->GetInputString(), "");
}

// ---- the screen ---------------------------------------------------------------------------

// ---- the light's quality call ---------------------------------------------------------------

TEST_F(InputScreenLive, LightPixelLightCountIsTheCurrentQualityLevels)
{
    QualitySettings* quality = GetQualitySettings();
    ASSERT_NE(quality, nullptr);
    const int before = quality->GetCurrent().pixelLightCount;
    EXPECT_EQ(CallText("PixelLights", 7), std::to_string(before) + " 7");
    EXPECT_EQ(quality->GetCurrent().pixelLightCount, 7);
    quality->SetPixelLightCount(before);
}

TEST_F(InputScreenLive, ScreenSettingsReadBackAsTheScreenManagerStoresThem)
{
    EXPECT_EQ(CallText("ScreenSettings"), "sleep -2 -1, rotate False True True True, orientation 4");
    EXPECT_EQ(CallText("ScreenSize"), "320x240 full False, current " +
                                          std::to_string(GetScreenManagerWin().GetScreen().desktopWidth) + "x" +
                                          std::to_string(GetScreenManagerWin().GetScreen().desktopHeight) + "@" +
                                          std::to_string(GetScreenManagerWin().GetScreen().desktopRefreshRate));
    // The dots per inch the host reports for the desktop.
    EXPECT_EQ(CallInt("DpiMilli", ""), static_cast<int32_t>(GetScreenManager()->GetDPI() * 1000.0f));
    EXPECT_GT(CallInt("DpiMilli", ""), 0);
}

TEST_F(InputScreenLive, OnlyTheLastResolutionRequestOfAFrameIsAppliedAfterThePresent)
{
    Call("RequestTwoResolutions");
    EXPECT_TRUE(LiveScreen::s_Switches.empty()); // nothing inside the call
    Frame();
    ASSERT_EQ(LiveScreen::s_Switches.size(), 1u);
    EXPECT_EQ(LiveScreen::s_Switches[0].width, 1024);
    EXPECT_EQ(LiveScreen::s_Switches[0].height, 700);
    EXPECT_TRUE(LiveScreen::s_Switches[0].fullscreen);
    EXPECT_EQ(LiveScreen::s_Switches[0].refreshRate, 60);
    EXPECT_EQ(CallText("ScreenSize").rfind("1024x700 full True", 0), 0u);

    // The current state again, with nothing pending: no request, nothing applied.
    ScriptingInvocation same(kAssembly, "", "InputCalls", "SetFullScreen");
    same.AddBoolean(true);
    same.Invoke();
    EXPECT_FALSE(GetScreenManager()->HasPendingRequest());
    Frame();
    EXPECT_EQ(LiveScreen::s_Switches.size(), 1u);
    // A change sets only the full-screen field: the size stays.
    ScriptingInvocation windowed(kAssembly, "", "InputCalls", "SetFullScreen");
    windowed.AddBoolean(false);
    windowed.Invoke();
    Frame();
    ASSERT_EQ(LiveScreen::s_Switches.size(), 2u);
    EXPECT_EQ(LiveScreen::s_Switches[1].width, 1024);
    EXPECT_FALSE(LiveScreen::s_Switches[1].fullscreen);
    TakeTrace();
    GetScreenManagerWin().GetScreen().outputWidth = 320;
    GetScreenManagerWin().GetScreen().outputHeight = 240;
}

TEST_F(InputScreenLive, ResolutionsAreTheDisplayModesOfTheScreenManagerAsTwelveByteValues)
{
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "Resolution", sizeof(Resolution)));
    std::string expected;
    for (const Resolution& mode : GetScreenManager()->GetResolutions(0))
        expected += std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" +
                    std::to_string(mode.refreshRate) + ";";
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(CallText("Resolutions"), expected);
    // Every mode is one the host reports for a display.
    for (const Resolution& mode : GetScreenManager()->GetResolutions(0))
    {
        bool found = false;
        for (const host::DisplayRecord& display : host::GetDisplays().Enumerate())
            for (const host::DisplayModeRecord& hostMode : display.modes)
                found = found || (hostMode.width == mode.width && hostMode.height == mode.height);
        EXPECT_TRUE(found) << mode.width << "x" << mode.height;
    }
}

// ---- rect transforms ------------------------------------------------------------------------

TEST_F(InputScreenLive, RectTransformSettersIgnoreTenUnitsInTheLastPlaceAndSendOneChangeBeyond)
{
    // 100 x 50 with the pivot at (0.25, 0.5).
    EXPECT_EQ(CallText("MakeRect"), "rect -25000 -25000 100000 50000 tracker True");
    EXPECT_EQ(CallText("NudgePivot", 5), "stored False changes 0 rect -25000 -25000 100000 50000");
    EXPECT_EQ(CallText("NudgePivot", 10), "stored False changes 0 rect -25000 -25000 100000 50000");
    EXPECT_EQ(CallText("NudgePivot", 11), "stored True changes 1 rect -25000 -25000 100000 50000");
    // Far enough to move the rectangle: it is recomputed at once.
    EXPECT_EQ(CallText("NudgePivot", 1 << 21), "stored True changes 1 rect -31250 -25000 100000 50000");
    EXPECT_EQ(CallText("AnchorToNegativeZero"), "stored negative False changes 0");
}
} // namespace
