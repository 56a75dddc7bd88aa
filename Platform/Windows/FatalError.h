#pragma once
// The player's one way of telling the user about a fatal start-up or device error: texts are
// collected into the error details while they happen, and the final message is shown in the
// "Error" dialog (message, then the details) or, with nothing collected, in a plain message box
// captioned "Fatal error"; then the process ends with code 1. With dialogs suppressed nothing is
// shown. Neither FatalError nor ShowErrorMessage logs; AppendErrorDetails prints each text to the
// player log. Main thread only.
#include "Platform/Host/HostDialogs.h"
#include "Runtime/Core/Containers/String.h"

// Control ids of the "Error" dialog.
enum : int
{
    IDC_ERROR_ICON = 1015,
    IDC_ERROR_MESSAGE = 1011,
    IDC_ERROR_DETAILS = 1014,
};

// Longest text one AppendErrorDetails call adds; longer output is cut.
constexpr size_t kMaxErrorDetailsText = 2047;

void AppendErrorDetails(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The collected details, entries joined by "\r\n"; empty when none.
core::string GetErrorDetails();
void ReleaseErrorDetails();

[[noreturn]] void FatalError(const core::string& text);
// Shows what FatalError would, then returns.
void ShowErrorMessage(const core::string& text);

void SetDialogsSuppressed(bool suppressed);
bool AreDialogsSuppressed();

// The template of the "Error" dialog (resource 105), before its procedure fills it.
host::DialogModel MakeErrorDialogTemplate();
INT_PTR ErrorDialogProc(host::DialogModel* dialog, UINT message, WPARAM wParam, LPARAM lParam);
