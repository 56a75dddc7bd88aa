/*
 * Turns fatal POSIX signals into Windows-style exception records and hands them to one
 * process-wide filter. Setting the first non-null filter installs the handlers, which stay
 * installed for good; clearing the filter only empties the slot. On a signal the handler builds
 * both records on its own stack, calls the filter, and then either returns or re-raises the signal
 * with its default action. Whatever runs on that path, the filter included, has to be
 * async-signal-safe.
 */
#include "Platform/Host/HostFatalSignals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ucontext.h>
#include <unistd.h>

namespace host
{
namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

// Atomic because a handler may read it on one thread while another thread replaces the filter.
std::atomic<UnhandledExceptionFilter> s_Filter{nullptr};

// A fault this close below the stack pointer is the stack running into its guard area.
constexpr uint64_t kStackGuardReach = 64 * 1024;

// Tells a stack overflow from another bad access by the distance to the stack pointer. With Rsp at
// 0x100000, addresses from 0xF0000 to 0x100100 count as overflow. Rsp is 0 when no context was
// given, and the last test keeps null-pointer faults from matching then.
uint32_t SegvCode(const ExceptionRecord& record, const ContextRecord& context)
{
    const uint64_t address = record.faultAddress;
    if (address <= context.Rsp + 256 && address + kStackGuardReach >= context.Rsp && context.Rsp != 0)
        return 0xC00000FD;
    return 0xC0000005;
}

// Covers the signals other than SIGSEGV, which needs the fault address and goes through SegvCode.
// A SIGFPE with an unlisted code, such as one sent by a process, gets the same value as
// FPE_FLTINV.
uint32_t SignalCode(int signal, int code)
{
    switch (signal)
    {
    case SIGBUS:
        return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
        switch (code)
        {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return 0x80000003;
    case SIGABRT:
        return 0x40000015;
    default:
        return 0xC0000005;
    }
}

void FatalSignalHandler(int signal, siginfo_t* info, void* context)
{
    ExceptionRecord record;
    ContextRecord contextRecord;
    BuildExceptionRecord(signal, info, context, record, contextRecord);
    ExceptionPointers exception{signal, info, context, &record, &contextRecord};
    // Loaded once, so the null test and the call see the same pointer even if the filter is
    // swapped meanwhile.
    const UnhandledExceptionFilter filter = s_Filter.load(std::memory_order_acquire);
    const long verdict = filter != nullptr ? filter(&exception) : EXCEPTION_CONTINUE_SEARCH;
    // For a fault such as SIGSEGV the same instruction runs again, so a filter answering this must
    // have removed the cause or the signal comes straight back.
    if (verdict == EXCEPTION_CONTINUE_EXECUTION)
        return;
    // The default action, once the handler returns (the signal stays blocked until then).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Raising is needed because a signal sent by a process would not recur by itself after the
    // return. Being blocked, it stays pending until the handler ends and then meets the default
    // action set above.
    raise(signal);
}

// The main thread's alternate stack, so a stack overflow still reaches the filter.
void InstallHandlersOnce()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    static char* s_AlternateStack = nullptr;
    // At least 64 KiB. The block is never freed, since the kernel may switch to it at any later
    // signal.
    const size_t size = SIGSTKSZ > 65536 ? SIGSTKSZ : 65536;
    s_AlternateStack = static_cast<char*>(std::malloc(size));
    if (s_AlternateStack != nullptr)
    {
        stack_t stack = {};
        stack.ss_sp = s_AlternateStack;
        stack.ss_size = size;
        // Registers the stack for the calling thread only, so the first filter has to be set from
        // the main thread. If the allocation failed, the handlers are still installed and run on
        // the normal stack.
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
        // Handlers go in before the filter is stored; a signal arriving in between finds the
        // former slot value.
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
FatalSignals* s_InstalledFatalSignals = nullptr;
} // namespace

void BuildExceptionRecord(int signal, const void* info, const void* context, ExceptionRecord& record,
                          ContextRecord& contextRecord)
{
    // Clears both outputs first, so a reused record keeps nothing from an earlier signal and a
    // null info or context leaves zeros.
    record = ExceptionRecord();
    contextRecord = ContextRecord();
    record.signal = signal;
    if (context != nullptr)
    {
        const greg_t* r = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
        contextRecord.Rdi = r[REG_RDI];
        contextRecord.Rsi = r[REG_RSI];
        contextRecord.Rax = r[REG_RAX];
        contextRecord.Rbx = r[REG_RBX];
        contextRecord.Rcx = r[REG_RCX];
        contextRecord.Rdx = r[REG_RDX];
        contextRecord.Rip = r[REG_RIP];
        contextRecord.Rbp = r[REG_RBP];
        contextRecord.Rsp = r[REG_RSP];
        contextRecord.R8 = r[REG_R8];
        contextRecord.R9 = r[REG_R9];
        contextRecord.R10 = r[REG_R10];
        contextRecord.R11 = r[REG_R11];
        contextRecord.R12 = r[REG_R12];
        contextRecord.R13 = r[REG_R13];
        contextRecord.R14 = r[REG_R14];
        contextRecord.R15 = r[REG_R15];
        contextRecord.EFlags = static_cast<uint32_t>(r[REG_EFL]);
        // CSGSFS packs cs, gs, fs and ss in 16-bit fields, lowest first.
        const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
        contextRecord.SegCs = static_cast<uint32_t>(segments & 0xFFFF);
        // For example, 0x002B000000000033 gives cs 0x33 and ss 0x2B.
        contextRecord.SegSs = static_cast<uint32_t>((segments >> 48) & 0xFFFF);
        contextRecord.Err = static_cast<uint64_t>(r[REG_ERR]);
    }
    record.ExceptionAddress = contextRecord.Rip;
    if (info != nullptr)
    {
        const siginfo_t* signalInfo = static_cast<const siginfo_t*>(info);
        record.signalCode = signalInfo->si_code;
        // A signal sent by a process (si_code <= 0) carries its sender there, not an address.
        if ((signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) &&
            signalInfo->si_code > 0)
            record.faultAddress = reinterpret_cast<uint64_t>(signalInfo->si_addr);
    }
    // Must follow both blocks above: SegvCode compares the fault address from info with Rsp from
    // the context.
    if (signal == SIGSEGV)
    {
        record.ExceptionCode = SegvCode(record, contextRecord);
        if (record.ExceptionCode == 0xC0000005)
        {
            record.NumberParameters = 2;
            // Bit 1 of the x86 page-fault error code marks a write: Err 6 gives 1, Err 4 gives 0
            // for a read.
            record.ExceptionInformation[0] = (contextRecord.Err & 2) != 0 ? 1 : 0;
            record.ExceptionInformation[1] = record.faultAddress;
        }
    }
    else
    {
        record.ExceptionCode = SignalCode(signal, record.signalCode);
    }
}

FatalSignals& GetFatalSignals()
{
    return s_InstalledFatalSignals != nullptr ? *s_InstalledFatalSignals : s_RealFatalSignals;
}

// Null comes back when the real service was in use, and passing that null in again restores it.
FatalSignals* SetFatalSignals(FatalSignals* signals)
{
    FatalSignals* previous = s_InstalledFatalSignals;
    s_InstalledFatalSignals = signals;
    return previous;
}
} // namespace host
