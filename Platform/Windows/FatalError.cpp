/*
 * Collects formatted error details in one shared string and joins them with a final message, shown
 * in a dialog or written to the terminal. AppendErrorDetails fills the string beforehand;
 * ShowFatalMessage stores the message and picks the dialog or the plain box. ErrorDialogProc takes
 * both texts from file-level state, so that state must be set before WM_INITDIALOG arrives.
 * FatalError ends the process, while ShowErrorMessage returns and leaves the details in place.
 */
#include "Platform/Windows/FatalError.h"

#include "Platform/Host/HostProcess.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{
core::string* s_ErrorDetails = nullptr; // created on first use
core::string s_FatalMessage;
bool s_DialogsSuppressed = false;

void ShowFatalMessage(const core::string& text)
{
    // Stored first, because ErrorDialogProc has no parameter for the text and reads this variable.
    s_FatalMessage = text;
    if (s_ErrorDetails != nullptr && !s_ErrorDetails->empty())
    {
        host::DialogModel dialog = MakeErrorDialogTemplate();
        host::GetDialogs().DialogBox(nullptr, dialog, &ErrorDialogProc);
    }
    else
    {
        host::GetDialogs().MessageBox(nullptr, text.c_str(), "Fatal error", MB_ICONERROR);
    }
}
} // namespace

void AppendErrorDetails(const char* format, ...)
{
    char buffer[kMaxErrorDetailsText + 1];
    va_list args;
    va_start(args, format);
    // The result is the length the full text would have had, so output over 2047 characters is cut
    // and still counts as success. A negative result is a formatting failure, after which the
    // buffer is emptied by hand.
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        buffer[0] = '\0';
    PrintToConsole("%s\n", buffer);
    if (s_ErrorDetails == nullptr)
        s_ErrorDetails = new core::string();
    // Appending "a" and then "b" gives "a\r\nb"; an empty first entry gets no separator after it.
    if (!s_ErrorDetails->empty())
        *s_ErrorDetails += "\r\n";
    *s_ErrorDetails += buffer;
}

core::string GetErrorDetails()
{
    return s_ErrorDetails != nullptr ? *s_ErrorDetails : core::string();
}

void ReleaseErrorDetails()
{
    delete s_ErrorDetails;
    // Cleared so that a later append allocates a new string instead of writing to the freed one.
    s_ErrorDetails = nullptr;
}

void FatalError(const core::string& text)
{
    if (!s_DialogsSuppressed)
        ShowFatalMessage(text);
    else
    {
        // No dialog, but the user still learns why the player ended.
        s_FatalMessage = text;
        if (s_ErrorDetails != nullptr && !s_ErrorDetails->empty())
        {
            host::DialogModel dialog = MakeErrorDialogTemplate();
            // Running the handler directly fills the template as an open dialog would, so the
            // terminal text is made from the same message and details.
            ErrorDialogProc(&dialog, WM_INITDIALOG, 0, 0);
            host::ReportOnTerminal(host::DialogText(dialog).c_str(), dialog.caption.c_str());
        }
        else
            host::ReportOnTerminal(text.c_str(), "Fatal error");
    }
    host::GetProcess().Exit(1);
    std::_Exit(1); // not reached: every process service ends the process or throws
}

void ShowErrorMessage(const core::string& text)
{
    if (s_DialogsSuppressed)
        return;
    ShowFatalMessage(text);
}

void SetDialogsSuppressed(bool suppressed)
{
    s_DialogsSuppressed = suppressed;
}

bool AreDialogsSuppressed()
{
    return s_DialogsSuppressed;
}

host::DialogModel MakeErrorDialogTemplate()
{
    using host::DialogControlKind;
    constexpr uint32_t kDetailsStyle = 0x884; // multi-line, auto vertical scroll, read-only
    host::DialogModel dialog;
    dialog.caption = "Error";
    dialog.width = 256;
    dialog.height = 121;
    dialog.controls = {
        {DialogControlKind::Icon, IDC_ERROR_ICON, "", 7, 7, 20, 20, 0, 0},
        {DialogControlKind::StaticText, IDC_ERROR_MESSAGE, "Static", 36, 14, 213, 8, 0, 0},
        {DialogControlKind::StaticText, -1, "Details:", 7, 31, 50, 8, 0, 0},
        {DialogControlKind::EditText, IDC_ERROR_DETAILS, "", 7, 40, 242, 53, kDetailsStyle, 0},
        {DialogControlKind::DefaultPushButton, IDOK, "OK", 102, 100, 50, 14, 0, 0},
    };
    return dialog;
}

INT_PTR ErrorDialogProc(host::DialogModel* dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (dialog == nullptr)
        return 0;
    if (message == WM_INITDIALOG)
    {
        if (host::DialogControl* icon = dialog->FindControl(IDC_ERROR_ICON))
            icon->icon = host::IDI_ERROR;
        dialog->SetItemText(IDC_ERROR_MESSAGE, s_FatalMessage.c_str());
        dialog->SetItemText(IDC_ERROR_DETAILS, s_ErrorDetails != nullptr ? s_ErrorDetails->c_str() : "");
        return 1;
    }
    if (message == WM_COMMAND)
    {
        // The low 16 bits hold the control id. The template has no Cancel button, but Windows
        // sends IDCANCEL for Escape.
        const int id = static_cast<int>(wParam & 0xFFFF);
        if (id == IDOK || id == IDCANCEL)
        {
            dialog->EndDialog(id);
            return 1;
        }
    }
    return 0;
}
