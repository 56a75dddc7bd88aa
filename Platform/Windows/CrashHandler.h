#pragma once
// The crash handler: turns a fatal signal of the player into a crash folder holding "error.log",
// "crash.dmp" and the files registered with AddFile, optionally handed to a crash reporter. It
// reaches the debugger query, the reporter and the file system only through its own three
// interfaces, taken when it is constructed, and never uses the engine's file system or log.
// Configuration happens on the main thread; ProcessCrash and the filter run inside the fatal-
// signal handler on the crashing thread while other threads go on, so nothing on that path
// allocates or locks: one report at a time is enforced with atomic flags.
#include "Platform/Host/HostFatalSignals.h"
#include "Platform/Windows/CrashReport.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace nimbo
{
class ExecutionEnvironment
{
public:
    virtual bool IsDebuggerPresent() = 0;
    virtual ~ExecutionEnvironment() = default;
};

// Reads TracerPid of /proc/self/status: a debugger is attached when it is not 0.
class DefaultExecutionEnvironment final : public ExecutionEnvironment
{
public:
    bool IsDebuggerPresent() override;
};

class CrashReporter
{
public:
    virtual void SetInfo(const char* key, const char* value) = 0;
    virtual void AddFile(const char* description, const char* path) = 0;
    virtual bool Send(const char* text) = 0;
    virtual ~CrashReporter() = default;
};

class DefaultCrashReporter final : public CrashReporter
{
public:
    void SetInfo(const char*, const char*) override {}
    void AddFile(const char*, const char*) override {}
    bool Send(const char*) override { return true; }
};

// The process-wide services a handler takes when it is constructed. Setting one returns the one
// before; null puts the default back.
ExecutionEnvironment& GetCurrentExecutionEnvironment();
ExecutionEnvironment* SetCurrentExecutionEnvironment(ExecutionEnvironment* environment);
CrashReporter& GetCurrentCrashReporter();
CrashReporter* SetCurrentCrashReporter(CrashReporter* reporter);
WindowsFileTool& GetCurrentWindowsFileTool();
WindowsFileTool* SetCurrentWindowsFileTool(WindowsFileTool* tool);

// Finds the file of the module that holds an address; false when there is none. The default
// reads /proc/self/maps; tests put their own in to fake a system module.
using CrashModuleLookup = bool (*)(uint64_t address, char* path, size_t size);
CrashModuleLookup SetCrashModuleLookup(CrashModuleLookup lookup);

// The filter Install sets in the host's fatal-signal slot.
long CrashHandlerExceptionFilter(host::ExceptionPointers* exception);
} // namespace nimbo

class CrashHandler
{
public:
    using CrashCallback = void (*)(const char* crashFolder);

    CrashHandler(const char* reporter, const char* applicationName, const char* info, const char* baseFolder);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    void SetCrashCallback(CrashCallback callback, bool silent);
    // False when another handler is installed; that one stays.
    bool Install();
    void AddFile(const char* path, const char* description);
    bool IsInstalled() const;
    // The verdict for a caller's own filter: 0 under a debugger, else whether the report was written.
    long ProcessCrash(host::ExceptionPointers* exception);
    bool WriteReport(host::ExceptionPointers* exception);

    const std::string& GetApplicationName() const { return m_ApplicationName; }
    const std::string& GetInfo() const { return m_Info; }
    const std::string& GetFolder() const { return m_BaseFolder; }
    const std::string& GetCrashFolderName() const { return m_CrashFolderName; }
    const std::string& GetCrashFolder() const { return m_CrashFolder; }
    const std::string& GetErrorLogPath() const { return m_ErrorLogPath; }
    const std::string& GetDumpPath() const { return m_DumpPath; }
    bool IsSilent() const { return m_Silent; }
    CrashCallback GetCrashCallback() const { return m_Callback; }
    // (path, description) in the order they were added.
    const std::vector<std::pair<std::string, std::string>>& GetFiles() const { return m_Files; }

    // Lets a test process write a second report after the first.
    static void ResetReportInProgressForTests();

private:
    std::string m_Reporter;
    std::string m_ApplicationName;
    std::string m_Info;
    std::string m_BaseFolder;
    bool m_Silent = false;
    CrashCallback m_Callback = nullptr;
    std::vector<std::pair<std::string, std::string>> m_Files;
    host::UnhandledExceptionFilter m_PreviousFilter = nullptr;
    std::string m_CrashFolderName;
    std::string m_CrashFolder;
    std::string m_ErrorLogPath;
    std::string m_DumpPath;
    nimbo::ExecutionEnvironment* m_Environment;
    nimbo::CrashReporter* m_CrashReporter;
    nimbo::WindowsFileTool* m_FileTool;
    std::atomic<bool> m_Handled{false};
};
