#pragma once
// The dialogs service of the host: message boxes and modal dialogs built from a dialog model. When a
// display can be opened a dialog shows as an SDL2 message box; without one its text goes to the
// log and to standard error and the call answers IDOK at once, so a headless run never waits.
// A display counts as available when a real video driver is selected (not "dummy" or
// "offscreen") and an X11 or Wayland display is named. Main thread only; calls block until the
// user answers.
#include "Platform/Host/HostTypes.h"

#include <string>
#include <vector>

namespace host
{
enum class DialogControlKind
{
    Icon,
    StaticText,
    EditText,
    PushButton,
    DefaultPushButton,
};

// One control of a dialog template. Positions and sizes are dialog units.
struct DialogControl
{
    DialogControlKind kind;
    int id;
    std::string text;
    int x, y, width, height;
    uint32_t style;
    int icon; // system icon shown by an icon control, 0 for none
};

// A modal dialog: its template, and the state its dialog procedure changes while it runs.
struct DialogModel
{
    std::string caption;
    int width = 0, height = 0;
    std::vector<DialogControl> controls;
    int result = 0; // the id EndDialog was given

    DialogControl* FindControl(int id);
    const DialogControl* FindControl(int id) const;
    // Returns false when no control has the id.
    bool SetItemText(int id, const std::string& text);
    std::string GetItemText(int id) const;
    void EndDialog(int id) { result = id; }
};

// System icons.
constexpr int IDI_ERROR = 32513;

// The dialog procedure: (dialog, message, wParam, lParam) -> handled.
using DialogProc = INT_PTR (*)(DialogModel* dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The text a dialog shows when it becomes one message box: its static and edit texts in template
// order, one per line, skipping empty ones.
std::string DialogText(const DialogModel& dialog);
// MB_ICONERROR when an icon control shows the error icon, else 0.
UINT DialogIconStyle(const DialogModel& dialog);

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // (owner or null, text, caption, MB_ style bits) -> the button chosen.
    virtual int MessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    // Runs the dialog modally: WM_INITDIALOG to the procedure, shows it, then WM_COMMAND with the
    // answer; returns the id the procedure ended the dialog with.
    virtual int DialogBox(HWND owner, DialogModel& dialog, DialogProc procedure) = 0;
};

Dialogs& GetDialogs();
// Installs a service (null restores the real one); returns the one installed before, or null.
Dialogs* SetDialogs(Dialogs* dialogs);

// Whether the real service would show a window (see above).
bool IsDisplayAvailable();
// True when nothing names a display or a video driver (no DISPLAY, WAYLAND_DISPLAY or
// SDL_VIDEODRIVER, or each empty): no window can be shown and no driver was asked for.
bool IsWithoutDisplay();
// Writes "caption: text" with plain line breaks once to the terminal's standard error (and to the
// player log when it has taken standard error); what every dialog of the real service also does.
void ReportOnTerminal(const char* text, const char* caption);
} // namespace host
