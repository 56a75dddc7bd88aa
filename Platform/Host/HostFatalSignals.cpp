#include "Platform/Host/HostFatalSignals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace host
{
namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

std::atomic<UnhandledExceptionFilter> s_Filter{nullptr};

void FatalSignalHandler(int signal, siginfo_t* info, void* context)
{
    ExceptionPointers exception{signal, info, context};
    const UnhandledExceptionFilter filter = s_Filter.load(std::memory_order_acquire);
    const long verdict = filter != nullptr ? filter(&exception) : EXCEPTION_CONTINUE_SEARCH;
    if (verdict == EXCEPTION_CONTINUE_EXECUTION)
        return;
    if (verdict == EXCEPTION_EXECUTE_HANDLER)
        _exit(1);
    // The default action, once the handler returns (the signal stays blocked until then).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// The main thread's alternate stack, so a stack overflow still reaches the filter.
void InstallHandlersOnce()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    static char* s_AlternateStack = nullptr;
    const size_t size = SIGSTKSZ > 65536 ? SIGSTKSZ : 65536;
    s_AlternateStack = static_cast<char*>(std::malloc(size));
    if (s_AlternateStack != nullptr)
    {
        stack_t stack = {};
        stack.ss_sp = s_AlternateStack;
        stack.ss_size = size;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action = {};
    action.sa_sigaction = &FatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}

class RealFatalSignals final : public FatalSignals
{
public:
    UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter) override
    {
        if (filter != nullptr)
            InstallHandlersOnce();
        return s_Filter.exchange(filter, std::memory_order_acq_rel);
    }
    UnhandledExceptionFilter GetUnhandledExceptionFilter() override
    {
        return s_Filter.load(std::memory_order_acquire);
    }
};

RealFatalSignals s_RealFatalSignals;
FatalSignals* s_Installed = nullptr;
} // namespace

FatalSignals& GetFatalSignals()
{
    return s_Installed != nullptr ? *s_Installed : s_RealFatalSignals;
}

FatalSignals* SetFatalSignals(FatalSignals* signals)
{
    FatalSignals* previous = s_Installed;
    s_Installed = signals;
    return previous;
}
} // namespace host
