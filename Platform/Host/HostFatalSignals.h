#pragma once
// The fatal-signal hook of the host, in place of the process's unhandled-exception filter: one
// slot holds the filter; setting it returns the filter before, as the Windows call does. The real
// service catches SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT with sigaction on an
// alternate stack (so a stack overflow can still be reported) and calls the filter on the
// faulting thread. A filter answering EXCEPTION_CONTINUE_SEARCH (or an empty slot) lets the
// default action run: the handler restores it and raises the signal again. EXCEPTION_EXECUTE_HANDLER
// ends the process with code 1; EXCEPTION_CONTINUE_EXECUTION returns from the handler.
#include "Platform/Host/HostTypes.h"

namespace host
{
// What a filter is told about the crash, in place of the exception pointers.
struct ExceptionPointers
{
    int signal;    // the signal number
    void* info;    // the signal's siginfo_t
    void* context; // the interrupted thread's ucontext_t
};

using UnhandledExceptionFilter = long (*)(ExceptionPointers* exception);

class FatalSignals
{
public:
    virtual ~FatalSignals() = default;
    virtual UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter) = 0;
    virtual UnhandledExceptionFilter GetUnhandledExceptionFilter() = 0;
};

FatalSignals& GetFatalSignals();
// Installs a service (null restores the real one); returns the one installed before, or null.
FatalSignals* SetFatalSignals(FatalSignals* signals);
} // namespace host
