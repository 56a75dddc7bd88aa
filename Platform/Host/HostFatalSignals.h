#pragma once
// The fatal-signal hook of the host, in place of the process's unhandled-exception filter: one
// slot holds the filter; setting it returns the filter before, as the Windows call does. The real
// service catches SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT with sigaction on an
// alternate stack (so a stack overflow can still be reported) and calls the filter on the
// faulting thread. A filter answering EXCEPTION_CONTINUE_SEARCH (or an empty slot) lets the
// default action run: the handler restores it and raises the signal again. So does
// EXCEPTION_EXECUTE_HANDLER (the report is written, the process dies by its signal);
// EXCEPTION_CONTINUE_EXECUTION returns from the handler.
#include "Platform/Host/HostTypes.h"

#include <cstdint>

namespace host
{
// The exception record built from the signal: Windows-style code and parameters.
struct ExceptionRecord
{
    uint32_t ExceptionCode = 0;
    uint32_t ExceptionFlags = 0;
    uint64_t ExceptionAddress = 0; // the instruction pointer
    uint32_t NumberParameters = 0;
    uint64_t ExceptionInformation[2] = {};
    int signal = 0;
    int signalCode = 0;        // si_code
    uint64_t faultAddress = 0; // si_addr
};

// The interrupted thread's general registers, from the ucontext.
struct ContextRecord
{
    uint64_t Rdi = 0, Rsi = 0, Rax = 0, Rbx = 0, Rcx = 0, Rdx = 0, Rip = 0, Rbp = 0, Rsp = 0;
    uint64_t R8 = 0, R9 = 0, R10 = 0, R11 = 0, R12 = 0, R13 = 0, R14 = 0, R15 = 0;
    uint32_t EFlags = 0, SegCs = 0, SegSs = 0;
    uint64_t Err = 0; // the page-fault error code
};

// What a filter is told about the crash, in place of the exception pointers.
struct ExceptionPointers
{
    int signal;    // the signal number
    void* info;    // the signal's siginfo_t
    void* context; // the interrupted thread's ucontext_t
    ::host::ExceptionRecord* ExceptionRecord = nullptr;
    ::host::ContextRecord* ContextRecord = nullptr;
};

// Fills record and context from a signal's siginfo_t and ucontext_t (either may be null).
// Async-signal-safe.
void BuildExceptionRecord(int signal, const void* info, const void* context, ExceptionRecord& record,
                          ContextRecord& contextRecord);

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
