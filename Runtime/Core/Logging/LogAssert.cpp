// Minimal log core: type derivation, listeners and the plain "%s\n" line on standard output.
// Stack-trace policies, callbacks and the player log file come with the full log core.
#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>

namespace
{
constexpr int kMaxLogListeners = 32;
std::atomic<LogEntryHandler> s_Listeners[kMaxLogListeners];
std::atomic<int> s_ListenerCount{0};
thread_local bool t_InsideLog = false;

void CallListener(LogEntryHandler handler, LogType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    handler(type, format, args);
    va_end(args);
}
} // namespace

LogType LogTypeFromMode(int32_t mode)
{
    if (mode & 0x20000)
        return LogType_Exception;
    if (mode & 0x102951)
        return LogType_Error;
    if (mode & 0x200002)
        return LogType_Assert;
    if (mode & 0x1280)
        return LogType_Warning;
    return LogType_Log;
}

void ReportLogMessage(const char* message, int, const char*, int, int32_t mode, int32_t, int32_t, int32_t)
{
    // A message logged while this thread is already logging is dropped.
    if (t_InsideLog)
        return;
    t_InsideLog = true;
    const LogType type = LogTypeFromMode(mode);
    const int count = s_ListenerCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (LogEntryHandler handler = s_Listeners[i].load(std::memory_order_acquire))
            CallListener(handler, type, "%s", message ? message : "");
    std::fprintf(stdout, "%s\n", message ? message : "");
    std::fflush(stdout);
    t_InsideLog = false;
}

void PrintToConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void AddLogListener(LogEntryHandler handler)
{
    const int index = s_ListenerCount.load(std::memory_order_relaxed);
    if (index >= kMaxLogListeners)
        return;
    s_Listeners[index].store(handler, std::memory_order_release);
    s_ListenerCount.store(index + 1, std::memory_order_release);
}

void ReleaseLogListeners()
{
    s_ListenerCount.store(0, std::memory_order_release);
}
