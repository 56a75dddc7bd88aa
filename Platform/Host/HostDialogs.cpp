// The one file of the host that binds SDL2's message boxes.
#include "Platform/Host/HostDialogs.h"

#include "Platform/Host/HostConsole.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogTerminal.h"
#include "Runtime/Core/Utilities/Argv.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace host
{
// With duplicate ids the first control wins. The pointer leads into the model's own controls, so
// it holds only while they stay in place.
DialogControl* DialogModel::FindControl(int id)
{
    for (DialogControl& control : controls)
        if (control.id == id)
            return &control;
    return nullptr;
}

const DialogControl* DialogModel::FindControl(int id) const
{
    // Casting const away is sound because the other overload only searches, and the result is
    // const again on return.
    return const_cast<DialogModel*>(this)->FindControl(id);
}

bool DialogModel::SetItemText(int id, const std::string& text)
{
    DialogControl* control = FindControl(id);
    if (control == nullptr)
        return false;
    control->text = text;
    return true;
}

// A missing control and one without text both give an empty string; use FindControl to tell them
// apart.
std::string DialogModel::GetItemText(int id) const
{
    const DialogControl* control = FindControl(id);
    return control != nullptr ? control->text : std::string();
}

// Joins the static and edit texts in control order, one per line. The texts "Failed", "" and "See
// log" give "Failed\nSee log": empty ones add no blank line, and buttons or icons are passed over.
std::string DialogText(const DialogModel& dialog)
{
    std::string text;
    for (const DialogControl& control : dialog.controls)
    {
        if (control.kind != DialogControlKind::StaticText && control.kind != DialogControlKind::EditText)
            continue;
        if (control.text.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += control.text;
    }
    return text;
}

// Only an IDI_ERROR icon gives a style; the 0 for anything else makes RealDialogs show an
// information box.
UINT DialogIconStyle(const DialogModel& dialog)
{
    for (const DialogControl& control : dialog.controls)
        if (control.kind == DialogControlKind::Icon && control.icon == IDI_ERROR)
            return MB_ICONERROR;
    return 0;
}

bool IsDisplayAvailable()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The driver is tested first because these two draw nothing on a screen, even when DISPLAY is
    // set.
    if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

// Not the opposite of IsDisplayAvailable: with only SDL_VIDEODRIVER=dummy set, both answer false.
// A variable that is set but empty counts as unset here.
bool IsWithoutDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return false;
    }
    return true;
}

void ReportOnTerminal(const char* text, const char* caption)
{
    std::string line = std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : "") + "\n";
    // Only the carriage return of each pair is erased, so caption "Error" and text "Bad\r\nfile"
    // print as "Error: Bad\nfile\n".
    for (size_t at; (at = line.find("\r\n")) != std::string::npos;)
        line.erase(at, 1);
    // Once on standard error; when the player log has taken it, on the terminal's own as well.
    GetConsole().WriteError(line.c_str());
    const int terminal = GetTerminalErrorDescriptor();
    // When the terminal's descriptor is standard error itself the loop does not run, so the text
    // is not printed twice. A write may take only part of the line, so done moves on by what was
    // written, and a failure or a zero ends the attempt.
    for (size_t done = 0; terminal != STDERR_FILENO && done < line.size();)
    {
        const ssize_t written = write(terminal, line.data() + done, line.size() - done);
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
}

namespace
{

class RealDialogs final : public Dialogs
{
public:
    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override
    {
        (void)owner; // SDL places the box itself
        // The text reaches the terminal in every case; a box only when someone can answer it
        // (never in batch mode, which may run unattended).
        ReportOnTerminal(text, caption);
        if (IsDisplayAvailable() && !IsBatchMode())
        {
            const Uint32 flags =
                (type & MB_ICONERROR) != 0 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
            SDL_ShowSimpleMessageBox(flags, caption != nullptr ? caption : "", text != nullptr ? text : "", nullptr);
        }
        // The answer is IDOK whether or not a box was shown, so callers cannot learn from it that
        // someone saw the message.
        return IDOK;
    }

    // Runs a dialog as one message box: the procedure fills the controls on WM_INITDIALOG, their
    // text is shown, and the procedure then gets IDOK as if the button had been pressed.
    int DialogBox(HWND owner, DialogModel& dialog, DialogProc procedure) override
    {
        dialog.result = 0;
        if (procedure != nullptr)
            procedure(&dialog, WM_INITDIALOG, 0, 0);
        // The text must be gathered after WM_INITDIALOG, since the procedure may set control texts
        // there.
        const std::string text = DialogText(dialog);
        MessageBox(owner, text.c_str(), dialog.caption.c_str(), DialogIconStyle(dialog));
        if (procedure != nullptr)
            procedure(&dialog, WM_COMMAND, IDOK, 0);
        // A procedure that leaves result at 0 counts as confirmed, so 0 is never returned from
        // here.
        return dialog.result != 0 ? dialog.result : IDOK;
    }
};

RealDialogs s_RealDialogs;
Dialogs* s_InstalledDialogs = nullptr;
} // namespace

Dialogs& GetDialogs()
{
    return s_InstalledDialogs != nullptr ? *s_InstalledDialogs : s_RealDialogs;
}

Dialogs* SetDialogs(Dialogs* dialogs)
{
    // Null means that the real dialogs are in use, and handing the returned value back to
    // SetDialogs restores the earlier state.
    Dialogs* previous = s_InstalledDialogs;
    s_InstalledDialogs = dialogs;
    return previous;
}
} // namespace host
