#pragma once
// The single log entry. Every report names mode flags (not a severity); the log type is derived
// from them, and the type's stack-trace policy decides whether a trace is attached. A dispatched
// message goes to the log-message callbacks, then to the printf-style listeners (the cleaned log),
// then to the log stream: standard output, redirected into the player log file when the player
// settings ask for one. Plain progress text bypasses the core through PrintToConsole.
//
// Threads: ReportLogMessage and PrintToConsole may be called on any thread; a message logged while
// the same thread is already logging is dropped. The listener list, the log path, the cleaned log
// and the policy table are set during single-threaded start-up and released at shutdown; they are
// not locked. The log core never fails towards its caller.
#include "Runtime/Core/Containers/String.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_NumLevels
};

enum StackTraceLogType
{
    StackTraceLogType_None = 0,
    StackTraceLogType_ScriptOnly = 1,
    StackTraceLogType_Full = 2,
};

// One policy per log type plus a sixth entry that no mode selects.
constexpr int kStackTraceLogTypeEntries = 6;

// Mode bits used by callers.
enum LogMode : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeScriptingError = 0x100,
    kLogModeWarning = 0x200,
    kLogModeScriptingWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeScripting = 0x4000, // ignored by the core
    kLogModeException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeScriptingAssert = 0x200000,
};

// One record per report, built on the caller's stack and never stored.
struct LogMessage
{
    const char* message;
    const char* strippedStackTrace; // handed to the log-message callbacks
    const char* stackTrace;         // written to the log stream
    int32_t errorNum;               // 0 = none
    const char* file;
    int32_t line;
    int32_t mode;
    int32_t instanceID;
    int32_t identifier; // carried, not interpreted
    int32_t extra;      // carried, not interpreted
};

LogType LogTypeFromMode(int32_t mode);

void ReportLogMessage(const char* message, int errorNum, const char* file, int line, int32_t mode,
                      int32_t instanceID, int32_t identifier, int32_t extra);
void ReportLogMessage(const core::string& message, int errorNum, const char* file, int line, int32_t mode,
                      int32_t instanceID, int32_t identifier, int32_t extra);
// Attaches the traces the type's policy asks for, then dispatches.
void ProcessLogMessage(const LogMessage& message);
// Callbacks, listeners, then the log line.
void DispatchLogMessage(const LogMessage& message);

// Logs only the first occurrence of the (message, mode, instanceID) triple since the last clear.
void ReportLogMessageOnce(const core::string& message, int32_t mode, int32_t instanceID);
void ClearLoggedOnceMessages();

// One cause, one report: a message that a load failure or a missing script would log again for
// every object it touches is logged for its first report only. TakeRepeatedCause answers true for
// the first report of a cause since the last flush (the caller logs its lines then) and counts the
// later ones; FlushRepeatedCauseCounts logs, for each cause reported again, "<summary> (N times in
// all, logged once)." with the summary the first report gave, at the mode it gave, and forgets
// every cause. The player flushes after each frame and at shutdown. Any thread.
bool TakeRepeatedCause(const core::string& cause, const core::string& summary, int32_t mode);
void FlushRepeatedCauseCounts();

// printf-style: formats and writes to the log stream, then flushes.
void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Selects the stream when none is selected yet, writes and flushes.
void WriteToLogStream(const char* format, va_list args);
// Writes text line by line; each line longer than maxLineLength (-1: 1023) in pieces of that
// length. Line breaks are collapsed, so blank lines vanish.
void PrintMultilineToConsole(const char* text, int maxLineLength);

// Stores the log file path; a non-empty "NIMBO_LOG_FILE" replaces it. Returns the stored path.
core::string SetLogFilePath(const core::string& path);
// Redirects stdout and stderr (append, unbuffered) into the stored path and selects stdout.
void OpenPlayerLogFile();
// Undoes the redirect, restores descriptors 1 and 2 and forgets the path.
void ClosePlayerLogFile();
// Opens the stored log file in the desktop's viewer.
void OpenConsoleFile();

// printf-style listener of every dispatched message.
using LogEntryHandler = void (*)(LogType type, const char* format, va_list args);
void AddLogListener(LogEntryHandler handler);
// Stores the open file and adds the listener that writes each message, undecorated, to it.
void SetCleanedLogFile(FILE* file);
// Frees the listener list and the stored path (engine shutdown).
void ReleaseLogListeners();

// Returns the stored value.
StackTraceLogType SetStackTraceLogType(int logType, StackTraceLogType value);
StackTraceLogType GetStackTraceLogType(int logType);
void SetAllStackTraceLogTypes(StackTraceLogType value);

// Provider of the traces of ScriptOnly messages. It may rewrite file and line.
using ScriptingStackTraceCallback = void (*)(const core::string& message, core::string& strippedStackTrace,
                                             core::string& stackTrace, int errorNum, core::string& file,
                                             int* line, int32_t mode, int32_t instanceID);
void SetScriptingStackTraceCallback(ScriptingStackTraceCallback callback);

#define NIMBO_LOG_WITH_MODE(message, mode) ReportLogMessage((message), 0, __FILE__, __LINE__, (mode), 0, 0, 0)
#define ErrorString(message) NIMBO_LOG_WITH_MODE(message, kLogModeError)
#define WarningString(message) NIMBO_LOG_WITH_MODE(message, kLogModeWarning)
#define LogString(message) NIMBO_LOG_WITH_MODE(message, kLogModeLog)
