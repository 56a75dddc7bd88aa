/*
 * Records each request to the process, dialog and fatal-signal fakes and plays back the answers a
 * test has set. A recorded call goes into a vector first and then takes effect, so the record
 * outlives a throw from Exit. ScopedFakeHost swaps all four fakes in on construction and puts back
 * the earlier services on destruction.
 */
#include "Platform/Host/Fakes/FakeHost.h"

namespace host
{
void FakeProcess::Exit(int code)
{
    exits.push_back(code);
    throw ProcessExit{code};
}

int FakeDialogs::MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    boxes.push_back({owner, text != nullptr ? text : "", caption != nullptr ? caption : "", type});
    return answer;
}

int FakeDialogs::DialogBox(HWND owner, DialogModel& dialog, DialogProc procedure)
{
    (void)owner;
    dialog.result = 0;
    if (procedure != nullptr)
        procedure(&dialog, WM_INITDIALOG, 0, 0);
    // The copy is taken between the two messages, so changes the procedure makes on WM_COMMAND
    // reach the caller's dialog but not this record.
    dialogs.push_back(dialog);
    if (answer == 0)
        return 0;
    if (procedure != nullptr)
        procedure(&dialog, WM_COMMAND, static_cast<WPARAM>(answer), 0);
    // A result the procedure left wins over the answer: result 7 with answer IDOK returns 7,
    // result 0 returns IDOK.
    return dialog.result != 0 ? dialog.result : answer;
}

UnhandledExceptionFilter FakeFatalSignals::SetUnhandledExceptionFilter(UnhandledExceptionFilter next)
{
    installed.push_back(next);
    UnhandledExceptionFilter previous = filter;
    filter = next;
    return previous;
}

long FakeFatalSignals::Raise(int signal)
{
    ExceptionPointers exception{signal, nullptr, nullptr};
    return filter != nullptr ? filter(&exception) : EXCEPTION_CONTINUE_SEARCH;
}

// The fakes are declared before the saved pointers, so they are already built when their addresses
// are installed here.
ScopedFakeHost::ScopedFakeHost()
    : m_PreviousProcess(SetProcess(&process)), m_PreviousConsole(SetConsole(&console)),
      m_PreviousDialogs(SetDialogs(&dialogs)), m_PreviousSignals(SetFatalSignals(&signals))
{
}

ScopedFakeHost::~ScopedFakeHost()
{
    SetProcess(m_PreviousProcess);
    SetConsole(m_PreviousConsole);
    SetDialogs(m_PreviousDialogs);
    SetFatalSignals(m_PreviousSignals);
}
} // namespace host
