#pragma once
// Recording fakes of the host services for tests: each records what it was asked and can be told
// to fail. FakeProcess::Exit throws ProcessExit instead of ending the process, so a test can run
// code that ends with an exit and check the code. ScopedFakeHost installs all four and restores
// the real services when it goes.
#include "Platform/Host/HostConsole.h"
#include "Platform/Host/HostDialogs.h"
#include "Platform/Host/HostFatalSignals.h"
#include "Platform/Host/HostProcess.h"

#include <string>
#include <vector>

namespace host
{
struct ProcessExit
{
    int code;
};

class FakeProcess final : public Process
{
public:
    std::vector<std::string> arguments;
    std::string executablePath;
    std::vector<int> exits;

    std::vector<std::string> GetArguments() override { return arguments; }
    std::string GetExecutablePath() override { return executablePath; }
    [[noreturn]] void Exit(int code) override;
};

class FakeConsole final : public Console
{
public:
    std::string output;
    std::string error;

    void WriteOutput(const char* text) override { output += text != nullptr ? text : ""; }
    void WriteError(const char* text) override { error += text != nullptr ? text : ""; }
};

class FakeDialogs final : public Dialogs
{
public:
    struct Box
    {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };
    std::vector<Box> boxes;
    std::vector<DialogModel> dialogs; // each as its procedure left it after WM_INITDIALOG
    int answer = IDOK;                // 0 makes every call fail, as the system call does

    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    int DialogBox(HWND owner, DialogModel& dialog, DialogProc procedure) override;
};

class FakeFatalSignals final : public FatalSignals
{
public:
    UnhandledExceptionFilter filter = nullptr;
    std::vector<UnhandledExceptionFilter> installed; // every filter set, in order

    UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter next) override;
    UnhandledExceptionFilter GetUnhandledExceptionFilter() override { return filter; }
    // Calls the filter in the slot as the signal handler would; EXCEPTION_CONTINUE_SEARCH when empty.
    long Raise(int signal);
};

class ScopedFakeHost
{
public:
    ScopedFakeHost();
    ~ScopedFakeHost();
    ScopedFakeHost(const ScopedFakeHost&) = delete;
    ScopedFakeHost& operator=(const ScopedFakeHost&) = delete;

    FakeProcess process;
    FakeConsole console;
    FakeDialogs dialogs;
    FakeFatalSignals signals;

private:
    Process* m_PreviousProcess;
    Console* m_PreviousConsole;
    Dialogs* m_PreviousDialogs;
    FatalSignals* m_PreviousSignals;
};
} // namespace host
