#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/ScriptingStackTraceHook.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogTerminal.h"
#include "Runtime/Core/Logging/StackTrace.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ShellExecute.h"
#include "Runtime/Core/Utilities/Word.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

namespace
{
// The first group with a bit set decides the type; anything else is a plain log.
struct ModeGroup
{
    int32_t mask;
    LogType type;
};
constexpr ModeGroup kModeGroups[] = {
    {0x20000, LogType_Exception},
    {0x102951, LogType_Error},
    {0x200002, LogType_Assert},
    {0x1280, LogType_Warning},
};

// Modes that are decorated with file and line even when the type's policy is None.
constexpr int32_t kForceDecorationMask = kLogModeScriptingError | kLogModeWarning;

StackTraceLogType s_StackTraceLogTypes[kStackTraceLogTypeEntries] = {
    StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
    StackTraceLogType_None,       StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
};
ScriptingStackTraceCallback s_ScriptingStackTraceCallback = nullptr;

thread_local bool t_InsideLog = false;

dynamic_array<LogEntryHandler>* s_LogListeners = nullptr;
FILE* s_CleanedLogFile = nullptr;

// Stream state. The lock is constant-initialised, since static initializers may already log; it
// only guards the selection, the redirect and the path, never a write.
std::mutex s_StreamLock;
std::atomic<FILE*> s_SelectedStream{nullptr};
char* s_LogFilePath = nullptr;
bool s_Redirected = false;
int s_SavedStdout = -1;
int s_SavedStderr = -1;

StackTraceLogType PolicyOf(LogType type)
{
    return s_StackTraceLogTypes[type];
}

void CallListener(LogEntryHandler handler, LogType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    handler(type, format, args);
    va_end(args);
}

void CleanedLogListener(LogType, const char* format, va_list args)
{
    if (s_CleanedLogFile == nullptr)
        return;
    std::vfprintf(s_CleanedLogFile, format, args);
    std::fflush(s_CleanedLogFile);
}

char* s_RetiredPath = nullptr;

// Holds s_StreamLock. A path retired inside is freed only after the lock is released: the memory
// manager may report, and a report may need the lock.
class StreamLockScope
{
public:
    StreamLockScope() { s_StreamLock.lock(); }
    ~StreamLockScope()
    {
        char* retired = s_RetiredPath;
        s_RetiredPath = nullptr;
        s_StreamLock.unlock();
        if (retired != nullptr)
            NIMBO_FREE(kMemLog, retired);
    }
    StreamLockScope(const StreamLockScope&) = delete;
    StreamLockScope& operator=(const StreamLockScope&) = delete;
};

// Caller holds s_StreamLock; at most one path is retired per scope.
void FreeLogFilePath()
{
    if (s_LogFilePath != nullptr)
        s_RetiredPath = s_LogFilePath;
    s_LogFilePath = nullptr;
}

// Caller holds s_StreamLock.
void ClosePlayerLogFileLocked()
{
    s_SelectedStream.store(nullptr, std::memory_order_release);
    if (s_Redirected)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        s_Redirected = false;
    }
    // The standard streams stay open over descriptors 1 and 2: only the descriptors move back.
    if (s_SavedStdout != -1)
    {
        dup2(s_SavedStdout, STDOUT_FILENO);
        close(s_SavedStdout);
        s_SavedStdout = -1;
    }
    if (s_SavedStderr != -1)
    {
        dup2(s_SavedStderr, STDERR_FILENO);
        close(s_SavedStderr);
        s_SavedStderr = -1;
    }
    FreeLogFilePath();
}

// Caller holds s_StreamLock.
void OpenPlayerLogFileLocked()
{
    // Without a path, or when already redirected (saving again would lose the originals).
    if (s_LogFilePath == nullptr || s_SavedStdout != -1)
    {
        s_SelectedStream.store(stdout, std::memory_order_release);
        return;
    }
    // The saved copies are not inherited by programs the player starts.
    s_SavedStdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    s_SavedStderr = s_SavedStdout != -1 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    // The file is opened before either stream is touched, so a path that cannot be opened leaves
    // both streams working as they were.
    const int file =
        s_SavedStderr != -1 ? open(s_LogFilePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    bool ok = file != -1;
    if (ok)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ok = dup2(file, STDOUT_FILENO) != -1 && dup2(file, STDERR_FILENO) != -1;
        close(file);
        s_Redirected = ok;
        ok = ok && dup2(STDOUT_FILENO, STDERR_FILENO) != -1;
    }
    if (!ok)
    {
        // Said once, on the terminal, so the user knows where the log went.
        const int reason = errno;
        std::fprintf(stderr, "Could not open the player log file '%s': %s. The log goes to standard output instead.\n",
                     s_LogFilePath, std::strerror(reason));
        std::fflush(stderr);
        ClosePlayerLogFileLocked();
        s_SelectedStream.store(stdout, std::memory_order_release);
        return;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    s_SelectedStream.store(stdout, std::memory_order_release);
}

// A write into the player log file that failed (a file that opens but takes no bytes) moves the
// log back to the terminal's standard output, saying so once on its standard error.
void CheckLogWrite(FILE* stream)
{
    if (stream != stdout || !std::ferror(stream))
        return;
    const int reason = errno;
    StreamLockScope lock;
    std::clearerr(stream);
    if (!s_Redirected || s_SavedStderr == -1)
        return;
    dprintf(s_SavedStderr, "Could not write the player log file '%s': %s. The log goes to standard output instead.\n",
            s_LogFilePath != nullptr ? s_LogFilePath : "", std::strerror(reason));
    ClosePlayerLogFileLocked();
    s_SelectedStream.store(stdout, std::memory_order_release);
}

// The stream of the next write; selects one when the player settings allow it.
FILE* LogStream()
{
    if (FILE* stream = s_SelectedStream.load(std::memory_order_acquire))
        return stream;
    const CorePlayerSettings* settings = GetCorePlayerSettings();
    // Early start-up text goes to stdout without selecting anything.
    if (settings == nullptr)
        return stdout;
    StreamLockScope lock;
    if (FILE* stream = s_SelectedStream.load(std::memory_order_acquire))
        return stream;
    if (!settings->usePlayerLog)
        s_SelectedStream.store(stdout, std::memory_order_release);
    else
        OpenPlayerLogFileLocked();
    return s_SelectedStream.load(std::memory_order_acquire);
}

// Writes text with every "\r\n" turned into "\n". A carriage return at the end of one piece is
// held back until the next piece shows whether a line feed follows it.
class LineBreakWriter
{
public:
    explicit LineBreakWriter(FILE* stream) : m_Stream(stream) {}

    void Write(const char* text)
    {
        if (text == nullptr)
            return;
        for (const char* p = text; *p != '\0';)
        {
            if (m_PendingCarriageReturn && *p != '\n')
                std::fputc('\r', m_Stream);
            m_PendingCarriageReturn = false;
            if (*p == '\r')
            {
                m_PendingCarriageReturn = true;
                ++p;
                continue;
            }
            const char* run = p;
            while (*p != '\0' && *p != '\r')
                ++p;
            std::fwrite(run, 1, static_cast<size_t>(p - run), m_Stream);
        }
    }
    void Finish()
    {
        if (m_PendingCarriageReturn)
            std::fputc('\r', m_Stream);
        m_PendingCarriageReturn = false;
    }

private:
    FILE* m_Stream;
    bool m_PendingCarriageReturn = false;
};

// The log line of one dispatched message, in one locked stream write.
void WriteLogLine(const LogMessage& message, bool decorated)
{
    FILE* stream = LogStream();
    flockfile(stream);
    LineBreakWriter writer(stream);
    writer.Write(message.message);
    if (decorated)
    {
        writer.Write("\n");
        writer.Write(message.stackTrace);
        writer.Finish();
        char errorText[32] = "";
        if (message.errorNum != 0)
            std::snprintf(errorText, sizeof(errorText), "Error: %i ", message.errorNum);
        std::fprintf(stream, " %s(%sFilename: %s Line: %i)%s", "\n", errorText,
                     message.file ? message.file : "", message.line, "\n\n");
    }
    else
    {
        writer.Finish();
        std::fputc('\n', stream);
    }
    funlockfile(stream);
    std::fflush(stream);
    CheckLogWrite(stream);
}

// The logged-once set: a runtime static whose nodes carry the label "Utility".
template <typename T>
struct UtilityAllocator
{
    using value_type = T;
    UtilityAllocator() = default;
    template <typename U>
    UtilityAllocator(const UtilityAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        return static_cast<T*>(AllocateWithLabel(n * sizeof(T), kMemUtility,
                                                 alignof(T) > 16 ? static_cast<int>(alignof(T)) : 16,
                                                 __FILE__, __LINE__));
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, kMemUtility); }
    template <typename U>
    bool operator==(const UtilityAllocator<U>&) const
    {
        return true;
    }
};

struct LoggedOnceKey
{
    core::string message;
    int32_t mode;
    int32_t instanceID;
    bool operator<(const LoggedOnceKey& other) const
    {
        if (int c = message.compare(other.message))
            return c < 0;
        if (mode != other.mode)
            return mode < other.mode;
        return instanceID < other.instanceID;
    }
};
using LoggedOnceSet = std::set<LoggedOnceKey, std::less<LoggedOnceKey>, UtilityAllocator<LoggedOnceKey>>;

// Reports may come from any thread, so the set is locked.
std::mutex s_LoggedOnceLock;
LoggedOnceSet* s_LoggedOnce = nullptr;

void CreateLoggedOnceSet(void*)
{
    std::lock_guard<std::mutex> lock(s_LoggedOnceLock);
    if (s_LoggedOnce == nullptr)
        s_LoggedOnce = NIMBO_NEW(LoggedOnceSet, kMemUtility);
}

void DestroyLoggedOnceSet(void*)
{
    std::lock_guard<std::mutex> lock(s_LoggedOnceLock);
    NIMBO_DELETE(s_LoggedOnce, kMemUtility);
    s_LoggedOnce = nullptr;
}

RuntimeStaticRegistrar s_LoggedOnceStatic =
    RegisterRuntimeStaticUnnamed(CreateLoggedOnceSet, DestroyLoggedOnceSet, 0, nullptr);

struct RepeatedCause
{
    core::string summary;
    int32_t mode;
    int count;
};
using RepeatedCauseMap = std::map<core::string, RepeatedCause, std::less<core::string>,
                                  UtilityAllocator<std::pair<const core::string, RepeatedCause>>>;
std::mutex s_RepeatedCauseLock;
RepeatedCauseMap* s_RepeatedCauses = nullptr;

void CreateRepeatedCauseMap(void*)
{
    std::lock_guard<std::mutex> lock(s_RepeatedCauseLock);
    if (s_RepeatedCauses == nullptr)
        s_RepeatedCauses = NIMBO_NEW(RepeatedCauseMap, kMemUtility);
}

void DestroyRepeatedCauseMap(void*)
{
    std::lock_guard<std::mutex> lock(s_RepeatedCauseLock);
    NIMBO_DELETE(s_RepeatedCauses, kMemUtility);
    s_RepeatedCauses = nullptr;
}

RuntimeStaticRegistrar s_RepeatedCauseStatic =
    RegisterRuntimeStaticUnnamed(CreateRepeatedCauseMap, DestroyRepeatedCauseMap, 0, nullptr);
} // namespace

bool TakeRepeatedCause(const core::string& cause, const core::string& summary, int32_t mode)
{
    std::lock_guard<std::mutex> lock(s_RepeatedCauseLock);
    if (s_RepeatedCauses == nullptr)
        return true;
    auto [it, first] = s_RepeatedCauses->insert({cause, RepeatedCause{summary, mode, 1}});
    if (!first)
        ++it->second.count;
    return first;
}

void FlushRepeatedCauseCounts()
{
    std::vector<RepeatedCause> repeated;
    {
        std::lock_guard<std::mutex> lock(s_RepeatedCauseLock);
        if (s_RepeatedCauses == nullptr || s_RepeatedCauses->empty())
            return;
        for (const auto& [cause, entry] : *s_RepeatedCauses)
            if (entry.count > 1)
                repeated.push_back(entry);
        s_RepeatedCauses->clear();
    }
    // Logged outside the lock: a listener may report a cause of its own.
    for (const RepeatedCause& entry : repeated)
        ReportLogMessage(
            Format("%s (%d times in all, logged once).", entry.summary.c_str(), entry.count).c_str(), 0, "",
            0, entry.mode, 0, 0, 0);
}

LogType LogTypeFromMode(int32_t mode)
{
    for (const ModeGroup& group : kModeGroups)
        if (mode & group.mask)
            return group.type;
    return LogType_Log;
}

void ReportLogMessage(const char* message, int errorNum, const char* file, int line, int32_t mode,
                      int32_t instanceID, int32_t identifier, int32_t extra)
{
    const LogMessage record = {message ? message : "",
                               "",
                               "",
                               errorNum,
                               file ? file : "",
                               line,
                               mode,
                               instanceID,
                               identifier,
                               extra};
    ProcessLogMessage(record);
}

void ReportLogMessage(const core::string& message, int errorNum, const char* file, int line, int32_t mode,
                      int32_t instanceID, int32_t identifier, int32_t extra)
{
    ReportLogMessage(message.c_str(), errorNum, file, line, mode, instanceID, identifier, extra);
}

void ProcessLogMessage(const LogMessage& message)
{
    LogMessage record = message;
    const LogType type = LogTypeFromMode(record.mode);
    const StackTraceLogType policy =
        (record.mode & kLogModeDontExtractStacktrace) ? StackTraceLogType_None : PolicyOf(type);

    if (policy == StackTraceLogType_Full)
    {
        core::string strippedTrace;
        GetStackTrace(strippedTrace, 0);
        const core::string trace(strippedTrace);
        record.strippedStackTrace = strippedTrace.c_str();
        record.stackTrace = trace.c_str();
        DispatchLogMessage(record);
    }
    else if (policy == StackTraceLogType_ScriptOnly && s_ScriptingStackTraceCallback != nullptr)
    {
        core::string strippedTrace;
        core::string trace;
        core::string file(record.file);
        int line = record.line;
        s_ScriptingStackTraceCallback(core::string(record.message), strippedTrace, trace, record.errorNum,
                                      file, &line, record.mode, record.instanceID);
        record.strippedStackTrace = strippedTrace.c_str();
        record.stackTrace = trace.c_str();
        record.file = file.c_str();
        record.line = line;
        DispatchLogMessage(record);
    }
    else
    {
        record.strippedStackTrace = "";
        record.stackTrace = "";
        DispatchLogMessage(record);
    }
}

void DispatchLogMessage(const LogMessage& message)
{
    const LogType type = LogTypeFromMode(message.mode);
    if (t_InsideLog)
        return;
    t_InsideLog = true;

    LogMessageCallback& callbacks = GetEngineEventCallbacks().logMessage;
    if (!callbacks.IsEmpty())
        callbacks.InvokeLogMessage(core::string(message.message), core::string(message.strippedStackTrace),
                                   type, CurrentThreadIsMainThread());

    if (s_LogListeners != nullptr)
        for (LogEntryHandler listener : *s_LogListeners)
        {
            if (message.errorNum != 0)
                CallListener(listener, type, "%s (Error: %d)\n\n", message.message, message.errorNum);
            else
                CallListener(listener, type, "%s\n\n", message.message);
        }

    const bool decorated =
        PolicyOf(type) != StackTraceLogType_None || (message.mode & kForceDecorationMask) != 0;
    WriteLogLine(message, decorated);

    t_InsideLog = false;
}

void ReportLogMessageOnce(const core::string& message, int32_t mode, int32_t instanceID)
{
    {
        std::lock_guard<std::mutex> lock(s_LoggedOnceLock);
        if (s_LoggedOnce != nullptr && !s_LoggedOnce->insert(LoggedOnceKey{message, mode, instanceID}).second)
            return;
    }
    ReportLogMessage(message.c_str(), 0, "", 0, mode, instanceID, 0, 0);
}

void ClearLoggedOnceMessages()
{
    std::lock_guard<std::mutex> lock(s_LoggedOnceLock);
    if (s_LoggedOnce != nullptr)
        s_LoggedOnce->clear();
}

void WriteToLogStream(const char* format, va_list args)
{
    FILE* stream = LogStream();
    std::vfprintf(stream, format, args);
    std::fflush(stream);
    CheckLogWrite(stream);
}

void PrintToConsole(const char* format, ...)
{
    // Short texts are formatted once on the stack; longer ones are formatted by the stream itself,
    // so no length is ever cut and nothing is allocated.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof(buffer))
    {
        FILE* stream = LogStream();
        std::fputs(buffer, stream);
        std::fflush(stream);
        CheckLogWrite(stream);
    }
    else if (length >= 0)
        WriteToLogStream(format, again);
    va_end(again);
}

void PrintMultilineToConsole(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // Only -1 is documented; any other non-positive length would never advance.
    const size_t maxLength = maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : 1023;
    const char* p = text + std::strspn(text, "\r\n");
    while (*p != '\0')
    {
        size_t lineLength = std::strcspn(p, "\r\n");
        for (const char* piece = p; lineLength > 0;)
        {
            const size_t n = lineLength < maxLength ? lineLength : maxLength;
            PrintToConsole("%.*s\n", static_cast<int>(n), piece);
            piece += n;
            lineLength -= n;
        }
        p += std::strcspn(p, "\r\n");
        p += std::strspn(p, "\r\n");
    }
}

core::string SetLogFilePath(const core::string& path)
{
    const char* override = std::getenv("NIMBO_LOG_FILE");
    const char* effective = override != nullptr && override[0] != '\0' ? override : path.c_str();
    const size_t length = std::strlen(effective);
    // An empty path ("nolog") is no path: nothing will be redirected.
    char* copy = nullptr;
    if (length != 0)
    {
        copy = static_cast<char*>(NIMBO_MALLOC(kMemLog, length + 1));
        std::memcpy(copy, effective, length + 1);
    }
    core::string result(length != 0 ? effective : "");
    StreamLockScope lock;
    FreeLogFilePath();
    s_LogFilePath = copy;
    return result;
}

void OpenPlayerLogFile()
{
    StreamLockScope lock;
    OpenPlayerLogFileLocked();
}

void ClosePlayerLogFile()
{
    StreamLockScope lock;
    ClosePlayerLogFileLocked();
}

int GetTerminalErrorDescriptor()
{
    StreamLockScope lock;
    return s_Redirected && s_SavedStderr != -1 ? s_SavedStderr : STDERR_FILENO;
}

void OpenConsoleFile()
{
    // The path changes only during start-up and shutdown.
    const core::string path(s_LogFilePath != nullptr ? s_LogFilePath : "");
    if (ShellExecuteUTF8("open", path.c_str()) <= 32)
        ShellExecuteUTF8("edit", path.c_str());
}

void AddLogListener(LogEntryHandler handler)
{
    if (s_LogListeners == nullptr)
        s_LogListeners = NIMBO_NEW(dynamic_array<LogEntryHandler>, kMemLog, kMemLog);
    s_LogListeners->push_back(handler);
}

void SetCleanedLogFile(FILE* file)
{
    s_CleanedLogFile = file;
    AddLogListener(CleanedLogListener);
}

void ReleaseLogListeners()
{
    NIMBO_DELETE(s_LogListeners, kMemLog);
    s_LogListeners = nullptr;
    StreamLockScope lock;
    FreeLogFilePath();
}

StackTraceLogType SetStackTraceLogType(int logType, StackTraceLogType value)
{
    // Callers pass 0..5; anything else would write outside the table.
    if (logType < 0 || logType >= kStackTraceLogTypeEntries)
        return value;
    s_StackTraceLogTypes[logType] = value;
    return value;
}

StackTraceLogType GetStackTraceLogType(int logType)
{
    if (logType < 0 || logType >= kStackTraceLogTypeEntries)
        return StackTraceLogType_None;
    return s_StackTraceLogTypes[logType];
}

void SetAllStackTraceLogTypes(StackTraceLogType value)
{
    for (StackTraceLogType& entry : s_StackTraceLogTypes)
        entry = value;
}

void SetScriptingStackTraceCallback(ScriptingStackTraceCallback callback)
{
    s_ScriptingStackTraceCallback = callback;
}

ScriptingStackTraceCallback GetScriptingStackTraceCallback()
{
    return s_ScriptingStackTraceCallback;
}
