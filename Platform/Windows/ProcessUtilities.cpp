/*
 * Gathers small process services: error texts, window classes, window centring, the command line
 * and the handling of an unhandled exception. The stored instance handle goes into window-class
 * registration and removal, so it has to be set before either and stay the same between them.
 * Error texts feed both the registration message and the stack walker's error output. A crash
 * enters through the installed filter, takes a number from an atomic counter, and only the first
 * one walks the stack and may reach the crash handler.
 */
#include "Platform/Windows/ProcessUtilities.h"

#include "Platform/Host/HostProcess.h"
#include "Platform/Host/HostSystemError.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Windows/CrashHandler.h"
#include "Platform/Windows/EngineStackWalker.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/WindowApi.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

namespace
{
HINSTANCE s_Instance = nullptr;
// Counts entries into crash processing and is never lowered after a crash, so one process writes
// one stack trace at most. It is atomic because crashes can come from several threads.
std::atomic<int> s_CrashReentry{0};

bool IsSpace(char c)
{
    // The C locale's white space, whatever the global locale is.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

void SetInstanceHandle(HINSTANCE instance)
{
    s_Instance = instance;
}

HINSTANCE GetInstanceHandle()
{
    return s_Instance;
}

core::string FormatSystemErrorMessage(int code)
{
    std::string text;
    if (host::GetSystemErrorText(code, text))
        return core::string(text.c_str());
    // Large enough for the widest int: 16 characters of fixed text, 11 for -2147483648 and the
    // closing null.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "Unknown error [%i]", code);
    return core::string(buffer);
}

ATOM RegisterPlayerWindowClass(const char* className, WNDPROC procedure, UINT classStyle)
{
    host::WindowClass windowClass;
    // A std::string must not be built from a null pointer, so a null name becomes an empty one.
    windowClass.name = className != nullptr ? className : "";
    windowClass.procedure = procedure;
    windowClass.style = classStyle;
    windowClass.instance = s_Instance;
    windowClass.iconResource = 103;
    const ATOM atom = host::RegisterWindowClass(windowClass);
    if (atom == 0)
    {
        // The last error is read straight after the failed call, before formatting or printing
        // could change it.
        const core::string reason = FormatSystemErrorMessage(host::GetLastError());
        PrintToConsole("Failed to register window class %s: %s\n", windowClass.name.c_str(), reason.c_str());
    }
    return atom;
}

void UnregisterPlayerWindowClass(const char* className)
{
    host::UnregisterWindowClass(className, s_Instance);
}

void CenterRectOnParent(int parentLeft, int parentTop, int parentWidth, int parentHeight, int width,
                        int height, int& left, int& top)
{
    // Half of the spare width goes to the left: a parent at 0 that is 1920 wide and a window 256
    // wide give (1920 - 256) / 2 = 832. A window larger than its parent gives a negative half.
    left = parentLeft + (parentWidth - width) / 2;
    top = parentTop + (parentHeight - height) / 2;
}

void CenterWindowOnParent(HWND window)
{
    HWND parent = GetParent(window);
    if (parent == nullptr)
        parent = GetDesktopWindow();
    RECT own;
    RECT over;
    // If either rectangle cannot be read, the window stays where it is.
    if (!GetWindowRect(window, &own) || !GetWindowRect(parent, &over))
        return;
    int left = 0;
    int top = 0;
    CenterRectOnParent(over.left, over.top, over.right - over.left, over.bottom - over.top,
                       own.right - own.left, own.bottom - own.top, left, top);
    MoveWindowCorner(window, left, top);
}

int GetWindowsVersionNumber()
{
    return 0;
}

void SetupCommandLineFromProcess()
{
    // Kept until the process ends: the command-line store holds pointers into them.
    static std::vector<std::string> s_Arguments;
    static std::vector<const char*> s_ArgumentList;
    // A repeated call destroys the earlier strings, so pointers from the previous command line are
    // invalid from here on.
    s_Arguments.clear();
    s_Arguments.emplace_back();
    for (std::string& argument : host::GetProcess().GetArguments())
        s_Arguments.push_back(std::move(argument));
    s_ArgumentList.clear();
    // The pointers are taken only once the string list is complete. Growing it could move the
    // strings, and a short string's characters may lie inside the string object itself.
    for (const std::string& argument : s_Arguments)
        s_ArgumentList.push_back(argument.c_str());
    SetupCommandLine(static_cast<int>(s_ArgumentList.size()), s_ArgumentList.data());
}

// The returned pointers, except the first, point into text, which is overwritten with terminators
// and must outlive them. A null text gives just the empty first element.
std::vector<char*> SplitCommandLine(char* text)
{
    static char s_Empty[1] = {'\0'};
    std::vector<char*> arguments;
    arguments.push_back(s_Empty);
    bool firstToken = true;
    char* p = text;
    while (p != nullptr && *p != '\0')
    {
        while (*p != '\0' && IsSpace(*p))
            ++p;
        // Only a quote at the very start makes a token quoted; in a"b c" the quote is an ordinary
        // character and the space splits.
        bool quoted = *p == '"';
        if (quoted)
            ++p;
        const bool isFirst = firstToken;
        firstToken = false;
        if (*p == '\0')
            break;

        char* start = p;
        const bool startedQuoted = quoted;
        while (*p != '\0')
        {
            if (IsSpace(*p))
            {
                // Inside a quoted token white space is kept unless it directly follows a quote.
                // Testing p > start first keeps p[-1] within the token.
                if (!quoted || (p > start && p[-1] == '"'))
                    break;
                ++p;
                continue;
            }
            if (quoted && !isFirst && p[0] == '\\' && p[1] == '"')
            {
                p += 2;
                continue;
            }
            if (quoted && isFirst && *p == '"')
            {
                // Closes the gap by moving the rest of the line, terminator included, one place
                // left. Then p already stands on the next character and must not advance:
                // "/bin/pl"ayer becomes /bin/player.
                std::memmove(p, p + 1, std::strlen(p + 1) + 1);
                quoted = false;
                continue;
            }
            ++p;
        }

        // An unterminated quoted token keeps its last character: only a closing quote goes.
        if (quoted && startedQuoted && p > start && p[-1] == '"')
            p[-1] = '\0';
        // Steps past the terminator just written so that scanning goes on; at the end of text p
        // stays on the null and the outer loop stops.
        if (*p != '\0')
            *p++ = '\0';
        // An empty token, such as one from a bare pair of quotes, is dropped.
        if (*start == '\0')
            continue;
        arguments.push_back(start);
    }
    return arguments;
}

void InstallPlayerExceptionFilter()
{
    host::GetFatalSignals().SetUnhandledExceptionFilter(&PlayerTopLevelExceptionFilter);
}

long PlayerTopLevelExceptionFilter(host::ExceptionPointers* exception)
{
    return ProcessInternalCrash(exception, true);
}

long ProcessInternalCrash(host::ExceptionPointers* exception, bool useCrashHandler)
{
    // Each crashing thread takes its own number, so two at once never both walk.
    const int entry = s_CrashReentry.fetch_add(1, std::memory_order_acq_rel) + 1;
    // The first crash gets 1 and goes on to the walk, the second gets 2 and prints one line, and
    // later ones leave silently. This also stops endless recursion when the walk or the printing
    // crashes.
    if (entry == 2)
    {
        PrintToConsole("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)");
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (entry > 2)
        return EXCEPTION_CONTINUE_SEARCH;

    PrintToConsole("Crash!!!\n");
    EngineStackWalker walker(StackWalker::OptionsAll, &PrintDbgHelpError);
    walker.LoadModules();
    PrintToConsole("\n========== OUTPUTING STACK TRACE ==================\n\n");
    // A null exception is accepted, and the walker is then given a null context.
    walker.ShowCallstack(nullptr, exception != nullptr ? exception->context : nullptr);
    PrintToConsole("\n========== END OF STACKTRACE ===========\n\n");

    CrashHandler* handler = GetPlayerCrashHandler();
    // The handler decides the result only if the caller wants it and it is installed; otherwise
    // the search goes on.
    if (useCrashHandler && handler != nullptr && handler->IsInstalled())
        return handler->ProcessCrash(exception);
    return EXCEPTION_CONTINUE_SEARCH;
}

void PrintDbgHelpError(const char* functionName, int errorCode, uint64_t address)
{
    core::string text = FormatSystemErrorMessage(errorCode);
    // The system text's trailing line break goes with everything after its last full stop.
    const size_t stop = text.rfind('.');
    // A text without a full stop, such as "No such file or directory", is kept whole.
    if (stop != core::string::npos)
        text = text.substr(0, stop + 1);
    PrintToConsole("  ERROR: %s, GetLastError: '%s' (Address: %p)\n",
                   functionName != nullptr ? functionName : "", text.c_str(),
                   reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
}

void ResetCrashReentryForTests()
{
    s_CrashReentry.store(0, std::memory_order_release);
}
