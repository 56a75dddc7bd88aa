#pragma once
// The screen selector's window as the platform layer drives it: the start-up configuration dialog
// with its banner, the "Graphics" page (resolution, windowed, quality, monitor, stereo), the
// "Input" page (a three-column list of bindings), and the small capture prompt. The selector's
// logic lives above this layer and talks to the window only through this interface, in the
// dialog-procedure style: the view sends WM_INITDIALOG, then WM_COMMAND and WM_NOTIFY for what
// the user did, until the procedure ends the dialog.
//
// This host has no dialog toolkit: no real view is installed and GetScreenSelectorView answers
// null, so the selector is skipped. Tests install a scripted view. Main thread only.
#include "Platform/Host/HostTypes.h"

#include <string>
#include <vector>

namespace host
{
// Control ids of the dialog and its pages.
enum : int
{
    IDC_SELECTOR_BANNER = 1001,
    IDC_SELECTOR_WINDOWED = 1009,
    IDC_SELECTOR_RESOLUTION = 1010,
    IDC_SELECTOR_QUALITY = 1011,
    IDC_SELECTOR_STEREO = 1012,
    IDC_SELECTOR_MONITOR = 1013,
    IDC_SELECTOR_TABS = 1016,
    IDC_SELECTOR_INPUT_LIST = 1017,
    IDC_SELECTOR_CAPTURE_PROMPT = 1018,
};

// Dialog templates of the pages and of the capture prompt.
enum : int
{
    IDD_SELECTOR = 9,
    IDD_SELECTOR_GRAPHICS = 107,
    IDD_SELECTOR_INPUT = 108,
    IDD_SELECTOR_CAPTURE = 109,
};

// Notification codes in the high word of WM_COMMAND's wParam and in SelectorNotify::code.
enum : int
{
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    NM_DBLCLK = -3,
    TCN_SELCHANGE = -551,
};
constexpr UINT WM_NOTIFY = 0x004E;

// What WM_NOTIFY's lParam points at: the control, the code and, for the list, the cell.
struct SelectorNotify
{
    int control = 0;
    int code = 0;
    int row = -1;
    int column = -1;
};

class ScreenSelectorView;
using ScreenSelectorProc = INT_PTR (*)(ScreenSelectorView& view, UINT message, WPARAM wParam, LPARAM lParam);

class ScreenSelectorView
{
public:
    virtual ~ScreenSelectorView() = default;

    // Runs the dialog modally with the procedure; answers the id it ended with.
    virtual int Run(ScreenSelectorProc procedure) = 0;
    virtual void EndDialog(int result) = 0;
    // The dialog's own window: input reads its messages while the dialog runs.
    virtual HWND GetWindow() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void EnableDialog(bool enable) = 0;

    // Controls by id. The rectangle is in pixels, relative to the dialog.
    virtual RECT GetControlRect(int control) = 0;
    virtual void SetControlRect(int control, const RECT& rectangle) = 0;
    virtual void ShowControl(int control, bool show) = 0;
    virtual void EnableControl(int control, bool enable) = 0;
    // The banner bitmap, at the size it is shown; 0 x 0 clears it.
    virtual void SetBanner(const std::string& path, int width, int height) = 0;

    virtual void ResetComboBox(int control) = 0;
    virtual void AddComboItem(int control, const std::string& text) = 0;
    virtual void SetComboSelection(int control, int index) = 0;
    // -1 when nothing is selected.
    virtual int GetComboSelection(int control) = 0;
    virtual void SetCheck(int control, bool checked) = 0;
    virtual bool GetCheck(int control) = 0;

    // The input list.
    virtual int GetListClientWidth() = 0;
    virtual void SetListColumns(const std::vector<std::string>& titles, int width) = 0;
    virtual void AddListRow(const std::vector<std::string>& cells) = 0;
    virtual void SetListCell(int row, int column, const std::string& text) = 0;

    // Tab pages, in the order added.
    virtual void AddTabPage(const std::string& title, int dialogTemplate) = 0;
    virtual void ShowTabPage(int index, bool show) = 0;
    virtual int GetSelectedTab() = 0;
    virtual void SelectTab(int index) = 0;
    virtual void DestroyTabPages() = 0;

    // The modeless capture prompt; null when it cannot be opened. Its messages arrive on the
    // thread's queue like any window's.
    virtual HWND OpenCapturePrompt(const std::string& prompt) = 0;
    virtual void CloseCapturePrompt(HWND prompt) = 0;
};

// The installed view, or null when this host cannot show the selector.
ScreenSelectorView* GetScreenSelectorView();
// Installs a view (null: none); answers the one before.
ScreenSelectorView* SetScreenSelectorView(ScreenSelectorView* view);

// The size of a BMP file; false when it cannot be read as one.
bool ReadBitmapSize(const std::string& path, int& width, int& height);
} // namespace host
