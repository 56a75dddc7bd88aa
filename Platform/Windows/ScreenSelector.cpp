/*
 * Runs the start-up configuration dialog and applies saved input overrides to the live axes.
 * ShowScreenSelector applies the overrides first, then decides whether to open the dialog, whose
 * messages arrive at ScreenSelectorDialogProc. The fill functions put modes, quality levels,
 * monitors and axes into controls and record in s_Selector which list row stands for which mode or
 * axis; the handlers use those records to get back from a row to its data. Choices leave through
 * PlayerPrefs: most when play is pressed, but a monitor choice or an edited binding as soon as it
 * is made. Binding edits also change the running InputManager.
 */
#include "Platform/Windows/ScreenSelector.h"

#include "Platform/Host/CallTrace.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostWindows.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Platform/Windows/ScreenManagerWindows.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/VR/VRDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace
{
using namespace host;

const char* const kWidthKey = "Screenmanager Resolution Width";
const char* const kHeightKey = "Screenmanager Resolution Height";
const char* const kFullscreenKey = "Screenmanager Is Fullscreen mode";
const char* const kQualityKey = "NimboGraphicsQuality";
const char* const kMonitorKey = "NimboSelectMonitor";
const char* const kStereoKey = "Screenmanager Stereo 3D";

// Ties one row of the input list to an axis and to one direction of it, since an axis can fill two
// rows.
struct InputRow
{
    // Index into InputManager::GetAxes, not a pointer, so it must be checked against the current
    // size before use.
    size_t axis;
    bool negative;
};

// State shared by the dialog's handlers. Only one dialog can use it at a time, because there is a
// single instance.
struct SelectorState
{
    TabPageRecord tabs;
    std::vector<int> resolutionIndices; // list entry -> index into GetResolutions
    // The windowed and fullscreen sizes are remembered separately, so switching the mode to and
    // fro brings back the size last used in each.
    int windowedWidth = 0, windowedHeight = 0;
    int fullscreenWidth = 0, fullscreenHeight = 0;
    // True until the first resolution fill, which takes its size from the preferences instead of
    // from the remembered sizes.
    bool firstFill = true;
    std::vector<InputRow> inputRows;
    // Empty means there is no banner to place; the two sizes below count only when it is set.
    std::string bannerPath;
    int bannerWidth = 0, bannerHeight = 0;
};
SelectorState s_Selector;

// Runs parallel to kTabTemplates. CreateTabPages stops at the null title or the zero template, so
// both arrays need their end marker.
const char* const kTabTitles[] = {"Graphics", "Input", nullptr};
const int kTabTemplates[] = {IDD_SELECTOR_GRAPHICS, IDD_SELECTOR_INPUT, 0};

bool IsKeyHeld(int virtualKey)
{
    // The high bit of a Win32 key state says the key is down. The low bit is the toggle state and
    // is masked off.
    return (GetInput().GetKeyState(virtualKey) & 0x8000) != 0;
}

// Setting 1 shows the dialog on every start. Setting 2 shows it only while shift, control or alt
// is held or when the command line asks for it. Other values keep it hidden.
bool ShouldShow(const PlayerSettings& settings)
{
    switch (settings.displayResolutionDialog)
    {
    case 1: return true;
    case 2:
        return IsKeyHeld(VK_SHIFT) || IsKeyHeld(VK_CONTROL) || IsKeyHeld(VK_MENU) ||
               HasCommandLineArgument("show-screen-selector");
    default: return false;
    }
}

int CurrentQualityLevel()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}

int QualityLevelCount()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? static_cast<int>(quality->m_QualitySettings.size()) : 0;
}

void DesktopSize(int& width, int& height)
{
    ScreenManagerWin& screen = GetScreenManagerWin();
    // A zero width is taken as "not read yet", so the desktop mode is read on demand.
    if (screen.GetScreen().desktopWidth == 0)
        screen.ReadDesktopMode();
    width = screen.GetScreen().desktopWidth;
    height = screen.GetScreen().desktopHeight;
}

// Seeds the preferences from the player settings. If either the width or the height is missing,
// all five values are written again, including ones that were already stored.
void WriteFirstRunDefaults(const PlayerSettings& settings)
{
    if (PlayerPrefs::HasKey(kWidthKey) && PlayerPrefs::HasKey(kHeightKey))
        return;
    int width = settings.defaultScreenWidth, height = settings.defaultScreenHeight;
    if (settings.defaultIsNativeResolution)
        DesktopSize(width, height);
    PlayerPrefs::SetInt(kWidthKey, width);
    PlayerPrefs::SetInt(kHeightKey, height);
    PlayerPrefs::SetInt(kFullscreenKey, settings.defaultIsFullScreen ? 1 : 0);
    PlayerPrefs::SetInt(kQualityKey, CurrentQualityLevel());
    PlayerPrefs::SetInt(kMonitorKey, GetMainDisplayIndex());
}

void LoadBanner()
{
    // Cleared before the read, so a missing or unreadable bitmap leaves no banner from an earlier
    // run.
    s_Selector.bannerPath.clear();
    s_Selector.bannerWidth = s_Selector.bannerHeight = 0;
    const std::string path = std::string(GetDataFolder().c_str()) + "/ScreenSelector.bmp";
    int width = 0, height = 0;
    // A positive height is required here because PlaceBanner divides by it.
    if (ReadBitmapSize(path, width, height) && width > 0 && height > 0)
    {
        s_Selector.bannerPath = path;
        s_Selector.bannerWidth = width;
        s_Selector.bannerHeight = height;
    }
}

// Scales the bitmap to the control's height, keeps its proportions, and centres the control on its
// old area when the result is smaller.
void PlaceBanner(ScreenSelectorView& view)
{
    if (s_Selector.bannerPath.empty())
        return;
    const RECT control = view.GetControlRect(IDC_SELECTOR_BANNER);
    const int controlWidth = control.right - control.left, controlHeight = control.bottom - control.top;
    int width = s_Selector.bannerWidth, height = s_Selector.bannerHeight;
    if (height != controlHeight && controlHeight > 0)
    {
        // Worked in double and rounded to the nearest pixel: a 500 x 150 bitmap in a control 100
        // high becomes 333 x 100, from 333.33.
        width = static_cast<int>(double(width) * controlHeight / height + 0.5);
        height = controlHeight;
    }
    view.SetBanner(s_Selector.bannerPath, width, height);
    if (width < controlWidth || height < controlHeight)
    {
        // Half the spare room goes on each side: a banner 300 wide in a control 400 wide starts 50
        // pixels further right. A dimension larger than the control gives a negative offset, so it
        // spills over evenly.
        const int left = control.left + (controlWidth - width) / 2;
        const int top = control.top + (controlHeight - height) / 2;
        view.SetControlRect(IDC_SELECTOR_BANNER, RECT{left, top, left + width, top + height});
    }
}

// Needs both a graphics device that can do stereo and a VR device for which stereo output was
// requested.
bool StereoOffered()
{
    if (!GetGraphicsCaps().hasStereoscopic3D)
        return false;
    const VRDevice* vr = GetVRDevice();
    return vr != nullptr && vr->GetStereoOutputRequested();
}

// Fills the controls from the stored preferences, with the player settings as fallback where a
// preference is missing.
void OnInitDialog(ScreenSelectorView& view)
{
    const PlayerSettings* settings = GetPlayerSettings();
    CreateTabPages(view, s_Selector.tabs, kTabTitles, kTabTemplates, 0);
    PlaceBanner(view);
    view.SetTitle(std::string(settings != nullptr ? settings->productName.c_str() : "") + " Configuration");

    // Read once and used twice: it selects which modes are listed, and its inverse sets the
    // windowed check box.
    const bool fullscreen = PlayerPrefs::GetInt(kFullscreenKey, settings != nullptr && settings->defaultIsFullScreen) != 0;
    FillResolutionList(view, fullscreen);
    FillQualityList(view);
    const int levels = QualityLevelCount();
    // The stored level may come from a build with more levels, so it is clamped: 5 with four
    // levels selects 3. The check for levels above zero is needed because std::clamp requires its
    // lower bound not to exceed the upper one.
    if (levels > 0)
        view.SetComboSelection(IDC_SELECTOR_QUALITY,
                               std::clamp(PlayerPrefs::GetInt(kQualityKey, CurrentQualityLevel()), 0, levels - 1));
    FillMonitorList(view);
    view.SetCheck(IDC_SELECTOR_WINDOWED, !fullscreen);

    if (StereoOffered())
        view.SetCheck(IDC_SELECTOR_STEREO, PlayerPrefs::GetInt(kStereoKey, 1) != 0);
    else
        view.ShowControl(IDC_SELECTOR_STEREO, false);

    // Input starts out attached to the dialog's window; CaptureInput moves it to the prompt and
    // back again.
    InitializeInput(view.GetWindow());
    FillInputList(view);
}

// Stores the dialog's choices. It reads the controls, so it has to run before the tab pages are
// destroyed.
void OnPlay(ScreenSelectorView& view)
{
    const int selected = view.GetComboSelection(IDC_SELECTOR_RESOLUTION);
    if (selected >= 0 && size_t(selected) < s_Selector.resolutionIndices.size())
    {
        const std::vector<Resolution> resolutions = GetScreenManagerWin().GetResolutions(0);
        // The combo position is not a mode index, because windowed lists leave modes out;
        // resolutionIndices translates it. The mode list is fetched afresh, so the translated
        // index is checked as well.
        const int index = s_Selector.resolutionIndices[selected];
        if (index >= 0 && size_t(index) < resolutions.size())
        {
            PlayerPrefs::SetInt(kWidthKey, resolutions[index].width);
            PlayerPrefs::SetInt(kHeightKey, resolutions[index].height);
        }
    }
    int quality = view.GetComboSelection(IDC_SELECTOR_QUALITY);
    // With no valid selection the current level is stored, so the preference never receives -1
    // from an empty combo box.
    if (quality < 0 || quality >= QualityLevelCount())
        quality = CurrentQualityLevel();
    PlayerPrefs::SetInt(kQualityKey, quality);
    // The check box means windowed while the preference means fullscreen, hence the swapped
    // values.
    PlayerPrefs::SetInt(kFullscreenKey, view.GetCheck(IDC_SELECTOR_WINDOWED) ? 0 : 1);
    if (GetGraphicsCaps().hasStereoscopic3D)
        PlayerPrefs::SetInt(kStereoKey, view.GetCheck(IDC_SELECTOR_STEREO) ? 1 : 0);
    const int monitor = view.GetComboSelection(IDC_SELECTOR_MONITOR);
    if (monitor >= 0)
        PlayerPrefs::SetInt(kMonitorKey, monitor);
}

// An explicit choice sets the size for both modes, unlike a refill of the list, which after the
// first one updates only the mode being shown.
void OnResolutionChosen(ScreenSelectorView& view)
{
    const int selected = view.GetComboSelection(IDC_SELECTOR_RESOLUTION);
    if (selected < 0 || size_t(selected) >= s_Selector.resolutionIndices.size())
        return;
    const std::vector<Resolution> resolutions = GetScreenManagerWin().GetResolutions(0);
    const int index = s_Selector.resolutionIndices[selected];
    if (index < 0 || size_t(index) >= resolutions.size())
        return;
    s_Selector.windowedWidth = s_Selector.fullscreenWidth = resolutions[index].width;
    s_Selector.windowedHeight = s_Selector.fullscreenHeight = resolutions[index].height;
}

// Finds the axis behind a list row, or null if the row or its axis is out of range. The negative
// flag is written only on success. The pointer leads into the axis vector and must not be kept
// across anything that may change that vector.
InputAxis* RowAxis(int row, bool& negative)
{
    InputManager* input = GetInputManager();
    if (input == nullptr || row < 0 || size_t(row) >= s_Selector.inputRows.size())
        return nullptr;
    const InputRow& entry = s_Selector.inputRows[row];
    if (entry.axis >= input->GetAxes().size())
        return nullptr;
    negative = entry.negative;
    return &input->GetAxes()[entry.axis];
}

std::string JoystickText(const InputAxis& axis)
{
    return "Joystick " + std::to_string(axis.joyNum) + " axis " + std::to_string(axis.axis);
}

// Writes all four bindings of the axis even when one was edited. The key prefixes must match those
// read by ApplyInputPreferences.
void WriteKeyPreferences(const InputAxis& axis)
{
    const std::string name = axis.GetName().c_str();
    PlayerPrefs::SetString(("__Input Key Pos" + name).c_str(), InputBindingName(axis.positiveButton).c_str());
    PlayerPrefs::SetString(("__Input Key Neg" + name).c_str(), InputBindingName(axis.negativeButton).c_str());
    PlayerPrefs::SetString(("__Input Key Alt Pos" + name).c_str(), InputBindingName(axis.altPositiveButton).c_str());
    PlayerPrefs::SetString(("__Input Key Alt Neg" + name).c_str(), InputBindingName(axis.altNegativeButton).c_str());
}

// Leaves the binding as it is when nothing is stored or when the stored name yields key code 0.
void ApplyKeyPreference(const std::string& key, int32_t& binding)
{
    const core::string stored = PlayerPrefs::GetString(key.c_str());
    if (stored.empty())
        return;
    const int code = NameToKeyCode(stored);
    if (code != 0)
        binding = code;
}

void ApplyNumberPreference(const std::string& key, int32_t& target)
{
    int value = 0;
    // Text that does not parse, including an empty string, leaves the target unchanged.
    if (ParseInputPreferenceNumber(PlayerPrefs::GetString(key.c_str()).c_str(), value))
        target = value;
}

// The capture loop's messages: every one goes to input as well as to its window.
bool PumpCaptureMessages()
{
    MSG message;
    // Empties the queue without blocking; the pause between passes is in CaptureInput. False is
    // returned only for a quit message.
    while (PeekMessage(&message, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            // Ending the capture must not swallow the player's quit.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        // The flag is required by the call but not looked at: the message is dispatched to its
        // window whatever input makes of it.
        bool final = false;
        HandleInputMessage(message.hwnd, message.message, message.wParam, message.lParam, final);
        DispatchMessage(&message);
    }
    return true;
}
} // namespace

// Reads a whole number with an optional sign and drops the fraction: "-3,7" gives -3 and ".5"
// gives 0. Both point and comma are accepted as separator, but only one of them, so "1.2.3" fails.
// Spaces, letters and text without digits fail too, and on failure value is untouched.
bool ParseInputPreferenceNumber(const std::string& text, int& value)
{
    size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    int digits = 0, separators = 0;
    bool inFraction = false;
    long long magnitude = 0;
    for (; position < text.size(); ++position)
    {
        const char c = text[position];
        if (c >= '0' && c <= '9')
        {
            ++digits;
            // Growth stops once the number has passed INT_MAX, so long input cannot overflow the
            // long long. "99999999999" stops at 9999999999 and is then clamped to 2147483647.
            if (!inFraction && magnitude <= INT_MAX)
                magnitude = magnitude * 10 + (c - '0');
        }
        else if ((c == '.' || c == ',') && separators == 0)
        {
            ++separators;
            inFraction = true;
        }
        else
            return false;
    }
    if (digits == 0)
        return false;
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
    return true;
}

// Gives the first three mouse buttons fixed names; every other code, further mouse buttons
// included, goes to KeyCodeToName.
std::string InputBindingName(int keyCode)
{
    switch (keyCode)
    {
    case kMouseButtonKeyCodeBase: return "Left Mouse";
    case kMouseButtonKeyCodeBase + 1: return "Right Mouse";
    case kMouseButtonKeyCodeBase + 2: return "Middle Mouse";
    default: return KeyCodeToName(keyCode);
    }
}

// Copies stored overrides into the live axes. Preferences are found by axis name, so axes sharing
// a name receive the same overrides.
void ApplyInputPreferences()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        const std::string name = axis.GetName().c_str();
        // Only the fields that fit the axis type are touched; axes of other types are skipped.
        if (axis.type == InputAxis::kKeyOrMouseButton)
        {
            ApplyKeyPreference("__Input Key Pos" + name, axis.positiveButton);
            ApplyKeyPreference("__Input Key Neg" + name, axis.negativeButton);
            ApplyKeyPreference("__Input Key Alt Pos" + name, axis.altPositiveButton);
            ApplyKeyPreference("__Input Key Alt Neg" + name, axis.altNegativeButton);
        }
        else if (axis.type == InputAxis::kJoystickAxis)
        {
            ApplyNumberPreference("__Input Joystick Number " + name, axis.joyNum);
            ApplyNumberPreference("__Input Joystick Axis " + name, axis.axis);
        }
    }
}

// Returns false only when the dialog ends with IDCANCEL. A hidden dialog or a missing view counts
// as consent to go on with the stored settings.
bool ShowScreenSelector()
{
    // Named in the start-up record, so its place among the other steps shows.
    host::TraceCall("ShowScreenSelector");
    // Overrides apply even when the dialog stays hidden.
    ApplyInputPreferences();
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr || !ShouldShow(*settings))
        return true;
    ScreenSelectorView* view = GetScreenSelectorView();
    if (view == nullptr)
    {
        LogString("Screen selector is not available on this platform; starting with the stored settings.");
        return true;
    }
    // Must come before Run, because the controls are filled from these preferences when the dialog
    // initialises.
    WriteFirstRunDefaults(*settings);
    LoadBanner();
    // Set for each run, otherwise a second dialog would start from the sizes remembered by the
    // first.
    s_Selector.firstFill = true;
    const int result = view->Run(&ScreenSelectorDialogProc);
    s_Selector.bannerPath.clear();
    return result != IDCANCEL;
}

// Returns 1 for the messages it handles and 0 for the rest. Every WM_COMMAND counts as handled,
// even for an unknown control.
INT_PTR ScreenSelectorDialogProc(ScreenSelectorView& view, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        OnInitDialog(view);
        return 1;
    }
    if (message == WM_COMMAND)
    {
        // The low word of wParam is the control and the high word the notification code:
        // 0x00010005 means control 5, code 1.
        const int id = static_cast<int>(wParam & 0xFFFF);
        const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
        switch (id)
        {
        case IDOK:
            OnPlay(view);
            DestroyTabPages(view, s_Selector.tabs);
            view.EndDialog(IDOK);
            break;
        case IDCANCEL:
            // Bindings and the monitor were stored when they were changed, so cancelling does not
            // take them back; only the values written by OnPlay are left out.
            DestroyTabPages(view, s_Selector.tabs);
            view.EndDialog(IDCANCEL);
            break;
        case IDC_SELECTOR_WINDOWED:
            if (code == BN_CLICKED)
                FillResolutionList(view, !view.GetCheck(IDC_SELECTOR_WINDOWED));
            break;
        case IDC_SELECTOR_RESOLUTION:
            if (code == CBN_SELCHANGE)
                OnResolutionChosen(view);
            break;
        case IDC_SELECTOR_MONITOR:
            if (code == CBN_SELCHANGE)
            {
                const int monitor = view.GetComboSelection(IDC_SELECTOR_MONITOR);
                if (monitor >= 0)
                    PlayerPrefs::SetInt(kMonitorKey, monitor);
                // The mode list belongs to the monitor.
                FillResolutionList(view, !view.GetCheck(IDC_SELECTOR_WINDOWED));
            }
            break;
        default: break;
        }
        return 1;
    }
    // lParam is dereferenced as a pointer below, so a zero one is left unhandled.
    if (message == WM_NOTIFY && lParam != 0)
    {
        const SelectorNotify& notify = *reinterpret_cast<const SelectorNotify*>(lParam);
        if (notify.control == IDC_SELECTOR_TABS)
            OnTabNotify(view, s_Selector.tabs, notify);
        else if (notify.control == IDC_SELECTOR_INPUT_LIST && notify.code == NM_DBLCLK &&
                 (notify.column == 1 || notify.column == 2))
            EditInputBinding(view, notify.row, notify.column == 2);
        return 1;
    }
    return 0;
}

// Rebuilds the mode list for windowed or fullscreen use and selects the entry nearest to the
// wanted size. The combo box, resolutionIndices and listed grow together, so one position is valid
// in all three.
void FillResolutionList(ScreenSelectorView& view, bool fullscreen)
{
    const std::vector<Resolution> resolutions = GetScreenManagerWin().GetResolutions(0);
    int desktopWidth = 0, desktopHeight = 0;
    DesktopSize(desktopWidth, desktopHeight);
    view.ResetComboBox(IDC_SELECTOR_RESOLUTION);
    s_Selector.resolutionIndices.clear();
    std::vector<Resolution> listed;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const Resolution& mode = resolutions[i];
        // A window must be smaller than the desktop in both directions. The first mode is kept
        // regardless, so the list is not empty while any mode exists. On a 1920 x 1080 desktop,
        // with modes 640 x 480, 1920 x 1080 and 1280 x 720, modes 0 and 2 remain and entry 1 maps
        // to mode 2.
        if (!fullscreen && i != 0 && !(mode.width < desktopWidth && mode.height < desktopHeight))
            continue;
        char text[64];
        std::snprintf(text, sizeof(text), "%i x %i%s", mode.width, mode.height,
                      mode.width < mode.height ? " (rotated)" : "");
        view.AddComboItem(IDC_SELECTOR_RESOLUTION, text);
        s_Selector.resolutionIndices.push_back(static_cast<int>(i));
        listed.push_back(mode);
    }

    int width = 0, height = 0;
    if (s_Selector.firstFill)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        width = PlayerPrefs::GetInt(kWidthKey, settings != nullptr ? settings->defaultScreenWidth : 0);
        height = PlayerPrefs::GetInt(kHeightKey, settings != nullptr ? settings->defaultScreenHeight : 0);
    }
    else
    {
        width = fullscreen ? s_Selector.fullscreenWidth : s_Selector.windowedWidth;
        height = fullscreen ? s_Selector.fullscreenHeight : s_Selector.windowedHeight;
    }
    int chosenWidth = 0, chosenHeight = 0;
    const int chosen = FindNearestResolution(listed, width, height, chosenWidth, chosenHeight);
    // With nothing to choose from, the remembered sizes stay as they were.
    if (chosen >= 0)
    {
        view.SetComboSelection(IDC_SELECTOR_RESOLUTION, chosen);
        // The first fill sets both sizes; later ones set only the mode being shown. If fullscreen
        // is at 1920 x 1080 and the windowed list settles on 1280 x 720, going back to fullscreen
        // still asks for 1920 x 1080.
        if (s_Selector.firstFill || fullscreen)
            s_Selector.fullscreenWidth = chosenWidth, s_Selector.fullscreenHeight = chosenHeight;
        if (s_Selector.firstFill || !fullscreen)
            s_Selector.windowedWidth = chosenWidth, s_Selector.windowedHeight = chosenHeight;
    }
    s_Selector.firstFill = false;
}

void FillQualityList(ScreenSelectorView& view)
{
    view.ResetComboBox(IDC_SELECTOR_QUALITY);
    if (const QualitySettings* quality = GetQualitySettings())
        for (const core::string& name : quality->GetQualitySettingsNames())
            view.AddComboItem(IDC_SELECTOR_QUALITY, name.c_str());
}

void FillMonitorList(ScreenSelectorView& view)
{
    view.ResetComboBox(IDC_SELECTOR_MONITOR);
    const int count = GetDisplayCount();
    for (int i = 0; i < count; ++i)
    {
        const char* suffix = "";
        // The end displays are marked only when there are at least two: three displays give
        // "Display 1 (Left)", "Display 2" and "Display 3 (Right)".
        if (i == 0 && count >= 2)
            suffix = " (Left)";
        else if (i == count - 1 && i != 0)
            suffix = " (Right)";
        char text[48];
        std::snprintf(text, sizeof(text), "Display %i%s", i + 1, suffix);
        view.AddComboItem(IDC_SELECTOR_MONITOR, text);
    }
    PlayerMainState& state = GetPlayerMainState();
    // A forced monitor takes precedence over the stored one; a negative value means none is
    // forced.
    const int wanted = state.forcedMonitor >= 0 ? state.forcedMonitor : PlayerPrefs::GetInt(kMonitorKey, 0);
    if (count > 0)
        view.SetComboSelection(IDC_SELECTOR_MONITOR, std::clamp(wanted, 0, count - 1));
    const PlayerSettings* settings = GetPlayerSettings();
    if (ScreenDeviceType() == kGfxRendererD3D9 && settings != nullptr && settings->d3d9FullscreenMode == 0)
        view.EnableControl(IDC_SELECTOR_MONITOR, false);
    // Used once: later choices come from the preference.
    state.forcedMonitor = -1;
}

// Lists each button or joystick axis, with a second row for the negative direction if a negative
// button is set. Each AddListRow is paired with an inputRows entry, which is how a clicked row
// finds its axis.
void FillInputList(ScreenSelectorView& view)
{
    // Holds back 20 pixels and shares the rest equally: a client width of 320 gives three columns
    // of 100.
    const int width = (view.GetListClientWidth() - 20) / 3;
    view.SetListColumns({"Control", "Primary", "Secondary"}, width);
    // Cleared before the null check, so no old rows remain to be clicked when there is no input
    // manager.
    s_Selector.inputRows.clear();
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    const std::vector<InputAxis>& axes = input->GetAxes();
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const InputAxis& axis = axes[i];
        if (axis.type != InputAxis::kKeyOrMouseButton && axis.type != InputAxis::kJoystickAxis)
            continue;
        for (bool negative : {false, true})
        {
            if (negative && axis.negativeButton == 0)
                continue;
            std::vector<std::string> cells{axis.GetDescriptiveName(negative).c_str()};
            // A joystick axis has one assignment only, so its secondary cell stays blank and
            // EditInputBinding refuses that column.
            if (axis.type == InputAxis::kJoystickAxis)
                cells.insert(cells.end(), {JoystickText(axis), ""});
            else
                cells.insert(cells.end(), {InputBindingName(negative ? axis.negativeButton : axis.positiveButton),
                                           InputBindingName(negative ? axis.altNegativeButton : axis.altPositiveButton)});
            view.AddListRow(cells);
            s_Selector.inputRows.push_back(InputRow{i, negative});
        }
    }
}

// Captures a new assignment for one cell, then updates the live axis, the list and the preferences
// together. If the capture fails, none of them changes.
void EditInputBinding(ScreenSelectorView& view, int row, bool secondary)
{
    bool negative = false;
    InputAxis* axis = RowAxis(row, negative);
    if (axis == nullptr)
        return;
    const bool joystick = axis->type == InputAxis::kJoystickAxis;
    if ((!joystick && axis->type != InputAxis::kKeyOrMouseButton) || (joystick && secondary))
        return;
    // The index is kept because it can be checked again after the capture, which the pointer
    // cannot. RowAxis has already checked the row.
    const size_t axisIndex = s_Selector.inputRows[row].axis;
    CapturedInput captured;
    const bool ok = CaptureInput(view, row, captured);
    // The capture ran input's own loop: the axis list may have moved.
    InputManager* input = GetInputManager();
    if (!ok || input == nullptr || axisIndex >= input->GetAxes().size())
        return;
    axis = &input->GetAxes()[axisIndex];
    const std::string name = axis->GetName().c_str();
    if (joystick)
    {
        axis->joyNum = captured.joystickNumber;
        axis->axis = captured.joystickAxis;
        view.SetListCell(row, 1, JoystickText(*axis));
        PlayerPrefs::SetString(("__Input Joystick Number " + name).c_str(), std::to_string(axis->joyNum).c_str());
        PlayerPrefs::SetString(("__Input Joystick Axis " + name).c_str(), std::to_string(axis->axis).c_str());
        return;
    }
    // A reference, so the assignment below changes the axis itself. Column and direction together
    // pick one of its four bindings.
    int32_t& binding = secondary ? (negative ? axis->altNegativeButton : axis->altPositiveButton)
                                 : (negative ? axis->negativeButton : axis->positiveButton);
    binding = captured.keyCode;
    view.SetListCell(row, secondary ? 2 : 1, InputBindingName(binding));
    WriteKeyPreferences(*axis);
}

// Opens a prompt and loops until an input arrives, the user gives up or a quit message comes in.
// The captured struct is written only on success, and only in the fields for the axis type:
// keyCode for buttons, number and axis for joysticks.
bool CaptureInput(ScreenSelectorView& view, int row, CapturedInput& captured)
{
    bool negative = false;
    const InputAxis* axis = RowAxis(row, negative);
    InputManager* input = GetInputManager();
    if (axis == nullptr || input == nullptr)
        return false;
    const bool joystick = axis->type == InputAxis::kJoystickAxis;
    const std::string name = axis->GetDescriptiveName(negative).c_str();
    const std::string prompt = joystick ? "Move the joystick axis for:\r\n" + name + " or press escape"
                                        : "Press a button or key for:\r\n" + name;
    HWND promptWindow = view.OpenCapturePrompt(prompt);
    if (promptWindow == nullptr)
        return false;
    // Input follows the prompt window while it is open, and the dialog is disabled so that it
    // cannot be operated meanwhile. Every exit from the loop is a break, so the restoring calls at
    // the end run in each case.
    SetInputWindow(promptWindow);
    ActivateInput();
    view.EnableDialog(false);

    // Each pass stands for a frame: presses seen before the prompt opened do not count.
    input->ClearInputFrameState();
    // Positions at the start of the capture. Movement is measured against these, so a stick or
    // pedal that rests away from zero is not taken as moved.
    float snapshot[kJoystickAxisRows][kJoystickAxisColumns] = {};
    bool firstPass = true;
    bool success = false;
    for (;;)
    {
        if (!PumpCaptureMessages())
            break;
        // Runs after the message pump, so the state queried below includes what has just been
        // handed to input.
        UpdateInput();
        if (!joystick)
        {
            int code = 0;
            if (input->GetFirstKeyDown(code))
            {
                captured.keyCode = code;
                success = true;
                break;
            }
        }
        else
        {
            if (firstPass)
            {
                for (int j = 0; j < kJoystickAxisRows; ++j)
                    for (int a = 0; a < kJoystickAxisColumns; ++a)
                        snapshot[j][a] = input->GetJoystickAxis(j, a);
            }
            else
            {
                // The starting value doubles as the threshold: a change has to exceed 0.3, and the
                // largest one wins. From 0.1 to 0.5 is a change of 0.4 and beats another axis that
                // moved by 0.35.
                float largest = 0.3f;
                int bestJoystick = -1, bestAxis = -1;
                // Row 0 is recorded but not compared, so a captured joystick number is at least 1.
                for (int j = 1; j < kJoystickAxisRows; ++j)
                    for (int a = 0; a < kJoystickAxisColumns; ++a)
                    {
                        const float change = std::fabs(input->GetJoystickAxis(j, a) - snapshot[j][a]);
                        if (change > largest)
                            largest = change, bestJoystick = j, bestAxis = a;
                    }
                if (bestJoystick != -1)
                {
                    captured.joystickNumber = bestJoystick;
                    captured.joystickAxis = bestAxis;
                    success = true;
                    break;
                }
            }
            // Tested after the axes, so a movement seen in the same pass wins over the cancel. The
            // left mouse button cancels as well as escape.
            if (input->GetKeyDown(27) || input->GetKeyDown(kMouseButtonKeyCodeBase))
                break;
        }
        firstPass = false;
        // Ends the frame, so a press is seen as new in one pass only; the wait keeps the loop from
        // spinning.
        input->ClearInputFrameState();
        WaitForMessages(20);
    }

    // The dialog is enabled before the prompt closes, because Windows cannot hand activation to a
    // disabled window.
    view.EnableDialog(true);
    DeactivateInput();
    SetInputWindow(view.GetWindow());
    view.CloseCapturePrompt(promptWindow);
    return success;
}

// Adds every page hidden, then shows one, so that exactly one is visible.
void CreateTabPages(ScreenSelectorView& view, TabPageRecord& record, const char* const* titles, const int* templates,
                    int initialIndex)
{
    record.pageCount = 0;
    while (titles[record.pageCount] != nullptr && templates[record.pageCount] != 0)
    {
        view.AddTabPage(titles[record.pageCount], templates[record.pageCount]);
        view.ShowTabPage(record.pageCount, false);
        ++record.pageCount;
    }
    // An out-of-range start page is clamped to a real one, and -1 marks a record without pages.
    record.currentIndex = record.pageCount > 0 ? std::clamp(initialIndex, 0, record.pageCount - 1) : -1;
    if (record.currentIndex >= 0)
    {
        view.SelectTab(record.currentIndex);
        view.ShowTabPage(record.currentIndex, true);
    }
}

void OnTabNotify(ScreenSelectorView& view, TabPageRecord& record, const SelectorNotify& notify)
{
    if (notify.code != TCN_SELCHANGE)
        return;
    const int selected = view.GetSelectedTab();
    // Picking the page already shown is ignored, as is a position outside the pages that were
    // created.
    if (selected < 0 || selected >= record.pageCount || selected == record.currentIndex)
        return;
    if (record.currentIndex >= 0)
        view.ShowTabPage(record.currentIndex, false);
    view.ShowTabPage(selected, true);
    record.currentIndex = selected;
}

void DestroyTabPages(ScreenSelectorView& view, TabPageRecord& record)
{
    view.DestroyTabPages();
    // Resets the record along with the pages, so no index to a destroyed page is left behind.
    record = TabPageRecord();
}

void ResetScreenSelectorForTests()
{
    // Replaces the whole state, so remembered sizes and rows do not carry over from one test to
    // the next.
    s_Selector = SelectorState();
}
