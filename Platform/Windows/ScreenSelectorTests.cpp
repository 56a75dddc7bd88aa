// The screen selector through its own procedure with a scripted view: whether it shows, what it
// writes to the real preference store (under the test's folder), the lists it fills from the
// screen manager over a fake display scene, and input capture from records posted to a real
// host window that reach the player's input layer.
#include "Platform/Windows/ScreenSelector.h"

#include "Platform/Host/Fakes/FakeInput.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Windows/InputTestSupport.h"
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/ScreenSelectorTestSupport.h"
#include "Platform/Windows/ScreenTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/QualitySettings.h"

#include <SDL.h>

#include <fstream>

namespace
{
using namespace host;

// Adds to the screen fixture what the selector reads: an input manager with four known axes, the
// quality levels, a data folder of its own and a fake keyboard. Tests build their display scene
// themselves, because the number of displays and their modes differ.
class ScreenSelectorTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        m_Input = Produce<InputManager>();
        m_Quality = Produce<QualitySettings>();
        m_Quality->Reset();
        GetManagerContext().SetManager(kManagerInputManager, m_Input);
        GetManagerContext().SetManager(kManagerQualitySettings, m_Quality);
        SetPlatformInputFactoryForTests([]() -> PlatformInput* { return new TestInput(); });
        ResetScreenSelectorForTests();
        // -1 means that no monitor is forced, so the stored preference decides.
        GetPlayerMainState().forcedMonitor = -1;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_Folder =
            std::filesystem::temp_directory_path() / ("nimbo-selector-data-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
        SetDataFolderForTests(m_Folder.string().c_str());
        // 1 shows the dialog at every start, 2 only with a held modifier or the command-line
        // option, and 0 not at all.
        settings.settings.displayResolutionDialog = 1;
        // With the native default off, a first run starts from 1280 x 720 and not from the desktop
        // size, so the two sources can be told apart.
        settings.settings.defaultIsNativeResolution = false;
        settings.settings.defaultScreenWidth = 1280;
        settings.settings.defaultScreenHeight = 720;
        // The capabilities are global, so the old value is kept for TearDown. Stereo is off unless
        // a test turns it on.
        m_Caps = GetGraphicsCaps().hasStereoscopic3D;
        GetGraphicsCaps().hasStereoscopic3D = false;

        // The only axis here with both directions and both alternatives, so it fills two list rows
        // and has four stored keys.
        InputAxis horizontal("Horizontal");
        horizontal.descriptiveName = "Right";
        horizontal.descriptiveNegativeName = "Left";
        horizontal.positiveButton = NameToKeyCode("d");
        horizontal.negativeButton = NameToKeyCode("a");
        horizontal.altPositiveButton = NameToKeyCode("right");
        horizontal.altNegativeButton = NameToKeyCode("left");
        InputAxis fire("Fire1");
        fire.descriptiveName = "Fire";
        // Mouse buttons are key codes as well: 323 and 324 appear in the list as "Left Mouse" and
        // "Right Mouse".
        fire.positiveButton = 323;
        fire.altPositiveButton = 324;
        // A mouse movement axis has nothing to rebind, so it must not get a row.
        InputAxis mouse("Mouse X");
        mouse.type = InputAxis::kMouseMovement;
        InputAxis joy("Steer");
        joy.type = InputAxis::kJoystickAxis;
        joy.joyNum = 0;
        joy.axis = 1;
        // Tests address these by position: axis 0 is Horizontal and axis 3 is Steer. In the list
        // Steer is also row 3, since Horizontal takes two rows and Mouse X none.
        m_Input->GetAxes() = {horizontal, fire, mouse, joy};
    }
    void TearDown() override
    {
        ResetInputForTests();
        GetGraphicsCaps().hasStereoscopic3D = m_Caps;
        SetDataFolderForTests("");
        static const char* const none[] = {""}; // the command line keeps the pointers
        SetupCommandLine(1, none);
        // The context lets go of both managers before they are destroyed, so it is not left with
        // pointers to dead objects.
        GetManagerContext().SetManager(kManagerInputManager, nullptr);
        GetManagerContext().SetManager(kManagerQualitySettings, nullptr);
        DestroyObjectChecked(m_Input, true);
        DestroyObjectChecked(m_Quality, true);
        std::filesystem::remove_all(m_Folder);
        ScreenTest::TearDown();
    }
    using Axis = InputAxis;
    template <typename T>
    static T* Produce()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }

    // One 1920 x 1080 desktop (or several side by side) with these modes, and the screen on it.
    void Scene(std::vector<DisplayModeRecord> modes, int displays = 1)
    {
        // Replaces the earlier displays. Display i starts at x = 1920 * i, so three of them have
        // their left edges at 0, 1920 and 3840, and every one gets the same modes.
        scene.displays.displays.clear();
        for (int i = 0; i < displays; ++i)
            scene.displays.displays.push_back(
                MakeDisplay("\\\\.\\DISPLAY" + std::to_string(i + 1), 1920 * i, 0, 1920, 1080, modes));
        UseDevice(kGfxRendererOpenGLCore);
        MakeScreen();
    }
    void StandardScene()
    {
        // The modes are out of order on purpose, so that a sorted list proves sorting. They
        // include one larger than the desktop, one equal to it and one in portrait format.
        Scene({{2560, 1440, 60, 32}, {640, 480, 60, 32}, {600, 800, 60, 32}, {1280, 720, 60, 32},
               {1920, 1080, 60, 32}});
    }
    void SetArguments(std::vector<const char*> arguments)
    {
        // The command line keeps the pointers it is given, so the array lives in the fixture and
        // not in a local. The strings must last as long, which literals do.
        m_Arguments = std::move(arguments);
        m_Arguments.insert(m_Arguments.begin(), "Game");
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    // The fallback text tells a missing key from one that holds an empty string; PrefInt uses -99
    // for the same purpose.
    static std::string Pref(const char* key) { return PlayerPrefs::GetString(key, "<none>").c_str(); }
    static int PrefInt(const char* key) { return PlayerPrefs::GetInt(key, -99); }

    InputManager* m_Input = nullptr;
    QualitySettings* m_Quality = nullptr;
    ScopedFakeInput m_Keys;
    std::filesystem::path m_Folder;
    std::vector<const char*> m_Arguments;
    bool m_Caps = false;
};

TEST_F(ScreenSelectorTest, ShowsByTheSettingTheHeldModifiersAndTheOption)
{
    StandardScene();
    struct Case
    {
        int setting;
        int heldKey; // 0 for none
        bool option;
        bool shown;
    };
    // Setting 2 reacts to Shift, Control, Alt or the option, but not to an ordinary key such as
    // 'A'. Setting 0 wins even over Shift and the option together.
    const Case cases[] = {
        {2, 0, false, false},         {2, VK_SHIFT, false, true}, {2, VK_CONTROL, false, true},
        {2, VK_MENU, false, true},    {2, 0, true, true},         {1, 0, false, true},
        {0, VK_SHIFT, true, false},   {2, 'A', false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.setting << " key " << c.heldKey << " option " << c.option);
        settings.settings.displayResolutionDialog = c.setting;
        // The fake keyboard outlives the loop pass, so a key held for the previous case has to be
        // released.
        m_Keys.input.keys.clear();
        if (c.heldKey != 0)
            m_Keys.input.Hold(c.heldKey, true);
        SetArguments(c.option ? std::vector<const char*>{"-show-screen-selector"} : std::vector<const char*>{});
        ScriptedScreenSelectorView view; // no steps: the user closes it, which is "Quit"
        // With no steps a shown dialog ends in cancel, which returns false; a dialog that is not
        // shown returns true. The result is therefore the opposite of shown.
        EXPECT_EQ(ShowScreenSelector(), !c.shown);
        EXPECT_EQ(view.runs, c.shown ? 1 : 0);
    }
}

TEST_F(ScreenSelectorTest, WithoutAViewItLogsOnceAndStartsAndInputOverridesStillApply)
{
    StandardScene();
    PlayerPrefs::SetString("__Input Key PosHorizontal", "x");
    LogCapture log;
    // No view has been constructed yet, so the selector has nothing to show. The game must still
    // start, with true as the result.
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(log.CountContaining("Screen selector is not available"), 1u);
    EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, NameToKeyCode("x"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width")) << "nothing was shown";

    // The same rule with a view present but the dialog turned off: it does not run, yet the newly
    // stored key "z" replaces "x".
    settings.settings.displayResolutionDialog = 0;
    PlayerPrefs::SetString("__Input Key PosHorizontal", "z");
    ScriptedScreenSelectorView view;
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(view.runs, 0);
    EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, NameToKeyCode("z"));
}

TEST_F(ScreenSelectorTest, AFirstRunStoresTheDefaultsAndQuitStoresNothingMore)
{
    StandardScene();
    struct Case
    {
        bool native;
        int width, height;
    };
    // The second case takes its size from the 1920 x 1080 desktop, whatever the default width and
    // height say.
    for (const Case& c : {Case{false, 1280, 720}, Case{true, 1920, 1080}})
    {
        SCOPED_TRACE(c.native);
        // The first case has stored its defaults, so without clearing them the second would not be
        // a first run.
        PlayerPrefs::DeleteAll();
        ResetScreenSelectorForTests();
        settings.settings.defaultIsNativeResolution = c.native;
        settings.settings.defaultIsFullScreen = false;
        // With nothing stored, the current level is what the dialog starts from and stores, hence
        // the 2 expected below.
        m_Quality->SetCurrentIndex(2, false);
        ScriptedScreenSelectorView view;
        // The user changes the resolution, quality and window mode and then quits. None of the
        // three may reach the preferences, which keep the values stored when the dialog opened.
        view.steps = {[](ScriptedScreenSelectorView& v) {
                          v.Choose(IDC_SELECTOR_RESOLUTION, 0);
                          v.Choose(IDC_SELECTOR_QUALITY, 5);
                          v.Click(IDC_SELECTOR_WINDOWED);
                      },
                      [](ScriptedScreenSelectorView& v) { v.Command(IDCANCEL); }};
        EXPECT_FALSE(ShowScreenSelector());
        EXPECT_EQ(PrefInt("Screenmanager Resolution Width"), c.width);
        EXPECT_EQ(PrefInt("Screenmanager Resolution Height"), c.height);
        EXPECT_EQ(PrefInt("Screenmanager Is Fullscreen mode"), 0);
        EXPECT_EQ(PrefInt("NimboGraphicsQuality"), 2);
        EXPECT_EQ(PrefInt("NimboSelectMonitor"), 0);
        // Stereo is stored only when the device offers it, so the key must be missing and not 0.
        EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Stereo 3D"));
        EXPECT_EQ(view.tabsDestroyed, 1);
    }
}

TEST_F(ScreenSelectorTest, PlayStoresTheChosenResolutionQualityModeAndMonitor)
{
    // Both displays have the same modes, so switching the monitor does not change what a
    // resolution index means.
    Scene({{1024, 768, 60, 32}, {1280, 720, 60, 32}, {1920, 1080, 60, 32}}, 2);
    ScriptedScreenSelectorView view;
    view.steps = {[](ScriptedScreenSelectorView& v) {
        EXPECT_EQ(v.title, "Game Configuration");
        EXPECT_EQ(v.tabs, (std::vector<std::string>{"Graphics", "Input"}));
        EXPECT_EQ(v.tabShown, (std::vector<bool>{true, false}));
        v.ChooseTab(1);
        EXPECT_EQ(v.tabShown, (std::vector<bool>{false, true}));
        // The monitor comes first because changing it refills the resolution list. Index 2 is then
        // 1920 x 1080, which the windowed click takes out of the list again.
        v.Choose(IDC_SELECTOR_MONITOR, 1);
        v.Choose(IDC_SELECTOR_RESOLUTION, 2);
        v.Choose(IDC_SELECTOR_QUALITY, 1);
        // The dialog opens in fullscreen here, so one click makes it windowed and 0 is stored as
        // the fullscreen mode.
        v.Click(IDC_SELECTOR_WINDOWED);
        v.Command(IDOK);
    }};
    EXPECT_TRUE(ShowScreenSelector());
    // Windowed refilled the list and picked the allowed mode nearest the chosen one.
    EXPECT_EQ(PrefInt("Screenmanager Resolution Width"), 1280);
    EXPECT_EQ(PrefInt("Screenmanager Resolution Height"), 720);
    EXPECT_EQ(PrefInt("NimboGraphicsQuality"), 1);
    EXPECT_EQ(PrefInt("Screenmanager Is Fullscreen mode"), 0);
    EXPECT_EQ(PrefInt("NimboSelectMonitor"), 1);
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Stereo 3D")) << "the device offers no stereo";
    EXPECT_TRUE(view.hidden[IDC_SELECTOR_STEREO]);

    // With stereo in the capabilities the box is stored; with no quality selected the current
    // level is.
    GetGraphicsCaps().hasStereoscopic3D = true;
    m_Quality->SetCurrentIndex(4, false);
    view.steps = {[](ScriptedScreenSelectorView& v) {
        // Set directly, without a change command, so that "Play!" finds no selection and has to
        // fall back to level 4.
        v.SetComboSelection(IDC_SELECTOR_QUALITY, -1);
        v.SetCheck(IDC_SELECTOR_STEREO, true);
        v.Command(IDOK);
    }};
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(PrefInt("Screenmanager Stereo 3D"), 1);
    EXPECT_EQ(PrefInt("NimboGraphicsQuality"), 4);
}

TEST_F(ScreenSelectorTest, TheResolutionListFollowsWindowedModeAndTheRememberedChoice)
{
    StandardScene();
    // 1300 x 700 is no mode of this display. The list has to settle on 1280 x 720, which is 20
    // away in each direction.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1300);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 700);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 1);
    ScriptedScreenSelectorView view;
    view.steps = {[](ScriptedScreenSelectorView& v) {
        // In the screen manager's order.
        const std::vector<std::string> all = {"640 x 480", "1280 x 720", "1920 x 1080", "2560 x 1440",
                                              "600 x 800 (rotated)"};
        EXPECT_EQ(v.Items(IDC_SELECTOR_RESOLUTION), all);
        EXPECT_EQ(v.Selected(IDC_SELECTOR_RESOLUTION), "1280 x 720") << "the nearest to the stored size";
        EXPECT_FALSE(v.checks[IDC_SELECTOR_WINDOWED]);

        // Windowed: only modes strictly inside the 1920 x 1080 desktop (and the first entry).
        v.Choose(IDC_SELECTOR_RESOLUTION, 2);
        // 1920 x 1080 drops out because it equals the desktop size, and 2560 x 1440 because it
        // exceeds it. The chosen entry is gone, so the nearest one left is selected.
        v.Click(IDC_SELECTOR_WINDOWED);
        EXPECT_EQ(v.Items(IDC_SELECTOR_RESOLUTION),
                  (std::vector<std::string>{"640 x 480", "1280 x 720", "600 x 800 (rotated)"}));
        EXPECT_EQ(v.Selected(IDC_SELECTOR_RESOLUTION), "1280 x 720");
        // 640 x 480 is in both lists. Choosing it while windowed replaces the remembered 1920 x
        // 1080, so going back to fullscreen must not bring the older choice back.
        v.Choose(IDC_SELECTOR_RESOLUTION, 0);
        v.Click(IDC_SELECTOR_WINDOWED);
        EXPECT_EQ(v.Items(IDC_SELECTOR_RESOLUTION), all);
        EXPECT_EQ(v.Selected(IDC_SELECTOR_RESOLUTION), "640 x 480") << "the choice is remembered for both modes";
        // The index map: entry 2 of the windowed list is entry 4 of the screen manager's.
        v.Click(IDC_SELECTOR_WINDOWED);
        // In the full list index 2 is 1920 x 1080, so the stored 600 x 800 proves that the index
        // was translated.
        v.Choose(IDC_SELECTOR_RESOLUTION, 2);
        v.Command(IDOK);
    }};
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(PrefInt("Screenmanager Resolution Width"), 600);
    EXPECT_EQ(PrefInt("Screenmanager Resolution Height"), 800);
    EXPECT_EQ(PrefInt("Screenmanager Is Fullscreen mode"), 0);

    // The first entry stays even when it is not inside the desktop.
    ReleaseScreenManager();
    // Neither mode lies strictly inside the 1920 x 1080 desktop. The windowed mode stored by the
    // previous "Play!" is still in force, so the list opens filtered and keeps just its first
    // entry.
    Scene({{1920, 1080, 60, 32}, {2560, 1440, 60, 32}});
    ScriptedScreenSelectorView windowed;
    ShowScreenSelector();
    EXPECT_EQ(windowed.Items(IDC_SELECTOR_RESOLUTION), std::vector<std::string>{"1920 x 1080"});
}

TEST_F(ScreenSelectorTest, MonitorAndQualityListsNameAndClampTheirSelection)
{
    struct Case
    {
        int displays;
        int forced;
        int stored;
        std::vector<std::string> names;
        std::string selected;
    };
    // A single display gets no side label; with several, the outer two are marked. A stored 9 with
    // three displays clamps to the last and -4 to the first, and in the last case the forced
    // monitor 1 beats the stored 0.
    const Case cases[] = {
        {1, -1, 0, {"Display 1"}, "Display 1"},
        {3, -1, 1, {"Display 1 (Left)", "Display 2", "Display 3 (Right)"}, "Display 2"},
        {3, -1, 9, {"Display 1 (Left)", "Display 2", "Display 3 (Right)"}, "Display 3 (Right)"},
        {3, -1, -4, {"Display 1 (Left)", "Display 2", "Display 3 (Right)"}, "Display 1 (Left)"},
        {2, 1, 0, {"Display 1 (Left)", "Display 2 (Right)"}, "Display 2 (Right)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.displays * 100 + c.stored);
        Scene({{1280, 720, 60, 32}}, c.displays);
        PlayerPrefs::SetInt("NimboSelectMonitor", c.stored);
        GetPlayerMainState().forcedMonitor = c.forced;
        ScriptedScreenSelectorView view;
        ShowScreenSelector();
        EXPECT_EQ(view.Items(IDC_SELECTOR_MONITOR), c.names);
        EXPECT_EQ(view.Selected(IDC_SELECTOR_MONITOR), c.selected);
        EXPECT_EQ(GetPlayerMainState().forcedMonitor, -1) << "the forced monitor is used once";
        // The next case builds its own displays and screen manager, so this one is released first.
        ReleaseScreenManager();
    }

    Scene({{1280, 720, 60, 32}});
    const std::vector<std::string> levels = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    // Six levels give the indices 0 to 5: -3 clamps to 0, 99 clamps to 5, and 3 is used as it is.
    for (const auto& [stored, selected] : {std::pair{-3, "Fastest"}, std::pair{99, "Fantastic"}, std::pair{3, "Good"}})
    {
        PlayerPrefs::SetInt("NimboGraphicsQuality", stored);
        ScriptedScreenSelectorView view;
        ShowScreenSelector();
        EXPECT_EQ(view.Items(IDC_SELECTOR_QUALITY), levels);
        EXPECT_EQ(view.Selected(IDC_SELECTOR_QUALITY), selected) << stored;
    }
}

TEST_F(ScreenSelectorTest, AMonitorChangeIsStoredAtOnceAndRefillsTheModes)
{
    // Built by hand because Scene gives all displays the same size and modes, while this test
    // needs lists that differ per monitor.
    scene.displays.displays = {MakeDisplay("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, {{1920, 1080, 60, 32}}),
                      MakeDisplay("\\\\.\\DISPLAY2", 1920, 0, 1280, 1024, {{1280, 1024, 60, 32}, {800, 600, 60, 32}})};
    UseDevice(kGfxRendererOpenGLCore);
    MakeScreen();
    PlayerPrefs::SetInt("NimboSelectMonitor", 0);
    ScriptedScreenSelectorView view;
    view.steps = {[](ScriptedScreenSelectorView& v) {
        EXPECT_EQ(v.Items(IDC_SELECTOR_RESOLUTION), std::vector<std::string>{"1920 x 1080"});
        v.Choose(IDC_SELECTOR_MONITOR, 1);
        // Checked inside the step, before the dialog ends, to show that the monitor is written on
        // the change itself and does not wait for "Play!".
        EXPECT_EQ(PlayerPrefs::GetInt("NimboSelectMonitor", -1), 1);
        EXPECT_EQ(v.Items(IDC_SELECTOR_RESOLUTION), (std::vector<std::string>{"800 x 600", "1280 x 1024"}));
    }};
    EXPECT_FALSE(ShowScreenSelector());
    EXPECT_EQ(PrefInt("NimboSelectMonitor"), 1) << "stored even though the user quit";
}

TEST_F(ScreenSelectorTest, TheInputListHasARowPerDirectionOfKeyAndJoystickAxes)
{
    StandardScene();
    ScriptedScreenSelectorView view;
    ShowScreenSelector();
    EXPECT_EQ(view.columns, (std::vector<std::string>{"Control", "Primary", "Secondary"}));
    // The client width of 380 less 20, split over three columns, is 120 each.
    EXPECT_EQ(view.columnWidth, (380 - 20) / 3);
    // Horizontal fills the first two rows, positive direction first. Mouse X is missing, and Steer
    // leaves its secondary cell empty.
    const std::vector<std::vector<std::string>> rows = {
        {"Right", "d", "right"},
        {"Left", "a", "left"},
        {"Fire", "Left Mouse", "Right Mouse"},
        {"Steer", "Joystick 0 axis 1", ""},
    };
    EXPECT_EQ(view.rows, rows);
    // Only the three main buttons have names of their own; from 326 on the ordinary key name is
    // used.
    EXPECT_EQ(InputBindingName(325), "Middle Mouse");
    EXPECT_EQ(InputBindingName(326), "mouse 3");
}

// Posts a key-down record to the prompt, as the system would for a key pressed over it.
std::function<void(HWND)> Press(WPARAM key)
{
    // The key is captured by value because the action runs long after Press has returned.
    return [key](HWND prompt) { PostMessage(prompt, WM_KEYDOWN, key, 1); };
}

TEST_F(ScreenSelectorTest, RebindingASecondaryKeyStoresAllFourKeysOfTheAxis)
{
    StandardScene();
    ScriptedScreenSelectorView view;
    // The first action does nothing, so the capture has to survive a pass without input before Q
    // arrives on the second.
    view.captureActions = {[](HWND) {}, Press('Q')};
    view.steps = {[](ScriptedScreenSelectorView& v) {
        v.DoubleClick(1, 0); // the name column does nothing
        EXPECT_TRUE(v.prompts.empty());
        // Row 1 is the Left direction and column 2 the secondary binding, so this edits
        // altNegativeButton and no other key.
        v.DoubleClick(1, 2);
        v.Command(IDOK);
    }};
    EXPECT_TRUE(ShowScreenSelector());
    ASSERT_EQ(view.prompts, std::vector<std::string>{"Press a button or key for:\r\nLeft"});
    // The dialog is disabled while the prompt is open and enabled again afterwards. If it stayed
    // disabled, the user could not press "Play!".
    EXPECT_EQ(view.enabledDuringCapture, std::vector<bool>{false});
    EXPECT_TRUE(view.enabled);
    const InputAxis& axis = m_Input->GetAxes()[0];
    EXPECT_EQ(axis.altNegativeButton, NameToKeyCode("q"));
    EXPECT_EQ(view.rows[1][2], "q");
    // Only the last of these four changed; the other three are stored with the values they already
    // had.
    EXPECT_EQ(Pref("__Input Key PosHorizontal"), "d");
    EXPECT_EQ(Pref("__Input Key NegHorizontal"), "a");
    EXPECT_EQ(Pref("__Input Key Alt PosHorizontal"), "right");
    EXPECT_EQ(Pref("__Input Key Alt NegHorizontal"), "q");
}

TEST_F(ScreenSelectorTest, JoystickCaptureTakesTheLargestChangeAndEscapeKeepsTheBinding)
{
    StandardScene();
    ScriptedScreenSelectorView view;
    // Joystick values as the input layer leaves them in the InputManager's table each pass.
    auto set = [](int joystick, int axis, float value) { GetInputManager()->SetJoystickAxis(joystick, axis, value); };
    // Resting values from before the capture are in its first snapshot.
    set(2, 2, 0.5f);
    set(0, 7, 0.1f);
    // Changes are measured against the first snapshot and by size, whatever the sign. Joystick 2
    // axis 2 rests at 0.5, so a final 1.0 counts as 0.5 and loses to axis 5, which moved from 0 to
    // -0.6.
    view.captureActions = {
        [set](HWND) {
            set(2, 2, 0.7f);   // 0.2: too small
            set(2, 5, -0.25f); // 0.25: too small
        },
        [set](HWND) {
            set(0, 7, 1.0f);  // 0.9, but joystick 0 is every joystick at once
            set(2, 2, 1.0f);  // 0.5
            set(2, 5, -0.6f); // 0.6: the largest
        },
    };
    view.steps = {[](ScriptedScreenSelectorView& v) {
                      v.DoubleClick(3, 2); // no secondary for joystick rows
                      EXPECT_TRUE(v.prompts.empty());
                      v.DoubleClick(3, 1);
                      // Escape on a second capture ends it with nothing.
                      v.captureActions = {[](HWND) {}, Press(VK_ESCAPE)};
                      v.DoubleClick(3, 1);
                      v.Command(IDOK);
                  }};
    EXPECT_TRUE(ShowScreenSelector());
    ASSERT_EQ(view.prompts.size(), 2u);
    EXPECT_EQ(view.prompts[0], "Move the joystick axis for:\r\nSteer or press escape");
    const InputAxis& axis = m_Input->GetAxes()[3];
    // Still the values of the first capture: Escape in the second must neither clear the binding
    // nor change it.
    EXPECT_EQ(axis.joyNum, 2);
    EXPECT_EQ(axis.axis, 5);
    EXPECT_EQ(view.rows[3][1], "Joystick 2 axis 5");
    EXPECT_EQ(Pref("__Input Joystick Number Steer"), "2");
    EXPECT_EQ(Pref("__Input Joystick Axis Steer"), "5");
}

TEST_F(ScreenSelectorTest, StoredOverridesApplyWhenTheyAreKeysOrNumbers)
{
    StandardScene();
    // Only this key name is valid. The unknown name, the empty text and the list's own name for a
    // mouse button each leave the axis with the key it had.
    PlayerPrefs::SetString("__Input Key PosHorizontal", "left shift");
    PlayerPrefs::SetString("__Input Key NegHorizontal", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosHorizontal", "");
    PlayerPrefs::SetString("__Input Key Alt NegHorizontal", "Left Mouse"); // list names are not key names
    // "+3" is a number and applies. "2.0.0" has two separators, so the axis stays at 1 and is not
    // cut down to 2.
    PlayerPrefs::SetString("__Input Joystick Number Steer", "+3");
    PlayerPrefs::SetString("__Input Joystick Axis Steer", "2.0.0");
    // Called directly, without a view or a dialog, because applying the overrides needs only the
    // input manager and the stored preferences.
    ApplyInputPreferences();
    const InputAxis& horizontal = m_Input->GetAxes()[0];
    EXPECT_EQ(horizontal.positiveButton, NameToKeyCode("left shift"));
    EXPECT_EQ(horizontal.negativeButton, NameToKeyCode("a"));
    EXPECT_EQ(horizontal.altPositiveButton, NameToKeyCode("right"));
    EXPECT_EQ(horizontal.altNegativeButton, NameToKeyCode("left"));
    EXPECT_EQ(m_Input->GetAxes()[3].joyNum, 3);
    EXPECT_EQ(m_Input->GetAxes()[3].axis, 1);
}

// The parser needs no managers or preferences, so this test does without the fixture.
TEST(ScreenSelectorNumbers, OnlySignedDecimalsWithOneSeparatorAreNumbers)
{
    struct Case
    {
        const char* text;
        bool number;
        int value;
    };
    // Fractions are cut off, not rounded: "17.9" gives 17. Text beyond the int range still counts
    // as a number and stops at the nearest limit. The lowest int is written as a subtraction
    // because 2147483648 itself does not fit in an int.
    const Case cases[] = {
        {"2", true, 2},   {"+2", true, 2},   {"-1", true, -1},  {"2.0", true, 2},      {"2,0", true, 2},
        {"17.9", true, 17}, {"x2", false, 0}, {"2.0.0", false, 0}, {"", false, 0},     {" 2", false, 0},
        {"2 ", false, 0}, {"-", false, 0},   {".", false, 0},   {"2.,0", false, 0},
        {"99999999999999999999", true, 2147483647}, {"-99999999999999999999", true, -2147483647 - 1},
    };
    for (const Case& c : cases)
    {
        int value = 0;
        EXPECT_EQ(ParseInputPreferenceNumber(c.text, value), c.number) << '"' << c.text << '"';
        // For rejected text only the return value is checked; what happens to value then is not
        // part of this test.
        if (c.number)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(ScreenSelectorTest, TheBannerIsScaledToTheControlHeightAndTheControlShrinksAroundIt)
{
    StandardScene();
    // The image is 100 x 50 and the control 400 x 100. Fitting the height doubles the image to 200
    // x 100.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 100, 50, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(SDL_SaveBMP(surface, (m_Folder / "ScreenSelector.bmp").c_str()), 0);
    SDL_FreeSurface(surface);
    ScriptedScreenSelectorView view; // the control is 400 x 100 at (10, 10)
    ShowScreenSelector();
    EXPECT_EQ(view.bannerPath, (m_Folder / "ScreenSelector.bmp").string());
    EXPECT_EQ(view.bannerWidth, 200);
    EXPECT_EQ(view.bannerHeight, 100);
    const RECT placed = view.rects[IDC_SELECTOR_BANNER];
    // The 200 pixels left over are split evenly: 10 + 100 = 110 on the left and 410 - 100 = 310 on
    // the right. Top and bottom stay as they were.
    EXPECT_EQ(placed.left, 110);
    EXPECT_EQ(placed.right, 310);
    EXPECT_EQ(placed.top, 10);
    EXPECT_EQ(placed.bottom, 110);

    // A file that is no bitmap leaves the control empty.
    std::ofstream(m_Folder / "ScreenSelector.bmp") << "not a bitmap";
    // A new view starts with an empty banner path, so a path left over from the first view cannot
    // hide a wrong result.
    ScriptedScreenSelectorView plain;
    ShowScreenSelector();
    EXPECT_EQ(plain.bannerPath, "");
}
} // namespace
