#pragma once
// The single log entry. Every report names mode flags (not a severity); the log type is
// derived from them. Any thread may report. Plain progress text bypasses the log core
// through PrintToConsole.
#include <cstdarg>
#include <cstdint>

enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_NumLevels
};

// Mode bits used by engine callers.
enum LogMode : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeWarning = 0x200,
    kLogModeException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
};

LogType LogTypeFromMode(int32_t mode);

void ReportLogMessage(const char* message, int errorNum, const char* file, int line, int32_t mode, int32_t instanceID,
                      int32_t identifier, int32_t extra);

// printf-style: formats and writes to the log stream, then flushes.
void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style listener of every dispatched message (the cleaned log uses one).
using LogEntryHandler = void (*)(LogType type, const char* format, va_list args);
void AddLogListener(LogEntryHandler handler);
void ReleaseLogListeners();

#define NIMBO_LOG_WITH_MODE(message, mode) ReportLogMessage((message), 0, __FILE__, __LINE__, (mode), 0, 0, 0)
#define ErrorString(message) NIMBO_LOG_WITH_MODE(message, kLogModeError)
#define WarningString(message) NIMBO_LOG_WITH_MODE(message, kLogModeWarning)
#define LogString(message) NIMBO_LOG_WITH_MODE(message, kLogModeLog)
