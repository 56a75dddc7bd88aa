/*
 * Writes a crash report folder with an error log and a dump when a fatal signal arrives. Install
 * registers CrashHandlerExceptionFilter, which finds the installed handler through an atomic
 * pointer and calls WriteReport; ProcessCrash reaches the same routine directly. Paths and texts
 * are prepared in the constructor or formatted into static buffers, because nothing may be
 * allocated during the crash. The environment, reporter, file tool and module lookup can be
 * replaced, and a handler keeps the first three as they were when it was constructed.
 */
#include "Platform/Windows/CrashHandler.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbo
{
namespace
{
DefaultExecutionEnvironment s_DefaultEnvironment;
DefaultCrashReporter s_DefaultReporter;
std::unique_ptr<WindowsFileTool> s_DefaultFileTool(new detail::WindowsFileToolImpl());

// Null means the default above is in use. The setters return this raw value, so handing it back
// later restores the earlier state, default included. The objects are not owned here and have to
// outlive the handlers that picked them up.
ExecutionEnvironment* s_Environment = nullptr;
CrashReporter* s_Reporter = nullptr;
WindowsFileTool* s_FileTool = nullptr;

bool LookUpModuleInMaps(uint64_t address, char* path, size_t size)
{
    // A mapping without a path counts as not found, and the report then names the module
    // "Unknown".
    MappedRegion region;
    if (!FindMappedRegion(address, region) || region.path[0] == '\0')
        return false;
    FormatCrashTextF(path, size, "%s", region.path);
    return true;
}

CrashModuleLookup s_ModuleLookup = &LookUpModuleInMaps;
} // namespace

bool DefaultExecutionEnvironment::IsDebuggerPresent()
{
    // Read with plain system calls into a stack buffer, so it can run inside a signal handler.
    // When the file cannot be read or lacks the field, the answer is no debugger and the report
    // goes ahead.
    char status[4096];
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const ssize_t got = read(file, status, sizeof(status) - 1);
    close(file);
    if (got <= 0)
        return false;
    status[got] = '\0';
    const char* field = strstr(status, "TracerPid:");
    if (field == nullptr)
        return false;
    // Skips the 10 characters of "TracerPid:". A process id has no leading zero, so its first
    // digit decides: "TracerPid:\t0" is not traced, "TracerPid:\t812" is.
    field += 10;
    while (*field == ' ' || *field == '\t')
        ++field;
    return *field >= '1' && *field <= '9';
}

ExecutionEnvironment& GetCurrentExecutionEnvironment()
{
    return s_Environment != nullptr ? *s_Environment : s_DefaultEnvironment;
}

ExecutionEnvironment* SetCurrentExecutionEnvironment(ExecutionEnvironment* environment)
{
    ExecutionEnvironment* previous = s_Environment;
    s_Environment = environment;
    return previous;
}

CrashReporter& GetCurrentCrashReporter()
{
    return s_Reporter != nullptr ? *s_Reporter : s_DefaultReporter;
}

CrashReporter* SetCurrentCrashReporter(CrashReporter* reporter)
{
    CrashReporter* previous = s_Reporter;
    s_Reporter = reporter;
    return previous;
}

WindowsFileTool& GetCurrentWindowsFileTool()
{
    return s_FileTool != nullptr ? *s_FileTool : *s_DefaultFileTool;
}

WindowsFileTool* SetCurrentWindowsFileTool(WindowsFileTool* tool)
{
    WindowsFileTool* previous = s_FileTool;
    s_FileTool = tool;
    return previous;
}

CrashModuleLookup SetCrashModuleLookup(CrashModuleLookup lookup)
{
    const CrashModuleLookup previous = s_ModuleLookup;
    // Null brings back the default, so the lookup can be called without a check during a crash.
    s_ModuleLookup = lookup != nullptr ? lookup : &LookUpModuleInMaps;
    return previous;
}
} // namespace nimbo

namespace
{
using namespace nimbo;

// The one handler the filter will use; atomic because the filter may run on whichever thread
// crashes.
std::atomic<CrashHandler*> s_InstalledHandler{nullptr};
// Test-and-set, so two threads crashing at once never share the one text buffer.
std::atomic_flag s_ReportInProgress = ATOMIC_FLAG_INIT;

constexpr const char* kIgnoredCrashModules[] = {
    "iexplore.exe",
    "firefox.exe",
    "Flash9.ocx",
    "ntdll.dll",
    "Explorer.EXE",
    "QuickTimeH264.qtx",
    "wmnetmgr.dll",
    "RPCRT4.dll",
    "mshtml.dll",
    "ieframe.dll",
    "dirapi.dll",
    "mswsock.dll",
    "ole32.dll",
    "Download.dll",
    "WebHelper.dll",
    "AcroIEHelper.dll",
    "Shockwave 3d Asset.x32",
    "Flash9b.ocx",
    "Flash9c.ocx",
    "Flash9d.ocx",
    "Flash9e.ocx",
    "Flash9f.ocx",
    "Flash9g.ocx",
};
static_assert(sizeof(kIgnoredCrashModules) / sizeof(kIgnoredCrashModules[0]) == 23);

// Folds ASCII letters only and does not depend on the locale.
bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    // True only when both strings ended together: "ole32.dll" against "ole32.dll2" compares the
    // terminator with '2' and fails.
    return *a == *b;
}

bool IsIgnoredModule(const char* name)
{
    for (const char* ignored : kIgnoredCrashModules)
        if (EqualsIgnoringCase(name, ignored))
            return true;
    return false;
}

bool PathExists(const char* path)
{
    struct stat status = {};
    return stat(path, &status) == 0;
}

void WriteToStandardError(const char* text)
{
    size_t length = strlen(text);
    while (length > 0)
    {
        // write may take only part of the text, so the loop goes on from where it stopped and
        // gives up on an error.
        const ssize_t got = write(2, text, length);
        if (got <= 0)
            return;
        text += got;
        length -= static_cast<size_t>(got);
    }
}

// The paths of the report being written; static, as nothing may be allocated then.
char s_ReportFolderName[1040];
char s_ReportFolder[1040];
char s_ReportErrorLog[1040];
char s_ReportDump[1040];
// The bare module name used in the report points into this buffer, so it must stay unchanged until
// the exception block is written.
char s_ModulePath[1039];
char s_TimeText[64];
char s_MessageText[2048];
} // namespace

// Null texts become empty strings, and an empty reporter selects the local mode: a folder under
// the base folder, named after the time of construction and not of the crash. With a reporter the
// folder is a uniquely named one in the temp directory, and m_CrashFolderName stays empty.
CrashHandler::CrashHandler(const char* reporter, const char* applicationName, const char* info,
                           const char* baseFolder)
    : m_Reporter(reporter != nullptr ? reporter : ""),
      m_ApplicationName(applicationName != nullptr ? applicationName : ""),
      m_Info(info != nullptr ? info : ""), m_BaseFolder(baseFolder != nullptr ? baseFolder : ""),
      m_Environment(&GetCurrentExecutionEnvironment()), m_CrashReporter(&GetCurrentCrashReporter()),
      m_FileTool(&GetCurrentWindowsFileTool())
{
    PrepareCrashReport(); // the local-time offset the folder name needs
    if (m_Reporter.empty())
    {
        char time[64];
        FormatFileTime(static_cast<int64_t>(::time(nullptr)), time, sizeof(time));
        m_CrashFolderName = std::string("Crash_") + time;
        m_CrashFolder = m_BaseFolder + "/" + m_CrashFolderName + "/";
    }
    else
    {
        char temp[1040];
        char guid[33];
        GetTempFolderUtf8(temp, sizeof(temp));
        CreateGuidHexString(guid);
        m_CrashFolder = std::string(temp) + "crash_" + guid + "/";
    }
    m_ErrorLogPath = m_CrashFolder + "error.log";
    m_DumpPath = m_CrashFolder + "crash.dmp";
}

CrashHandler::~CrashHandler()
{
    // A copy is needed because compare_exchange_strong overwrites its first argument on failure.
    // Only the installed handler puts the previous filter back; destroying another one changes
    // nothing.
    CrashHandler* self = this;
    if (s_InstalledHandler.compare_exchange_strong(self, nullptr))
        host::GetFatalSignals().SetUnhandledExceptionFilter(m_PreviousFilter);
}

void CrashHandler::SetCrashCallback(CrashCallback callback, bool silent)
{
    m_Callback = callback;
    m_Silent = silent;
}

bool CrashHandler::Install()
{
    CrashHandler* installed = s_InstalledHandler.load();
    // A repeated call on the installed handler succeeds without registering again, which would
    // save our own filter as the previous one. A second handler is turned down.
    if (installed != nullptr)
        return installed == this;
    PrepareCrashReport();
    // The filter goes in before the pointer is published; a crash between the two finds no handler
    // and is passed on.
    m_PreviousFilter = host::GetFatalSignals().SetUnhandledExceptionFilter(&CrashHandlerExceptionFilter);
    s_InstalledHandler.store(this);
    return true;
}

void CrashHandler::AddFile(const char* path, const char* description)
{
    // Stored as path, then description. Files have to be added before the crash, since WriteReport
    // only walks the list.
    m_Files.emplace_back(path != nullptr ? path : "", description != nullptr ? description : "");
}

bool CrashHandler::IsInstalled() const
{
    return s_InstalledHandler.load() == this;
}

long CrashHandler::ProcessCrash(host::ExceptionPointers* exception)
{
    // Uses the environment captured at construction, unlike the filter, which asks the system
    // directly.
    if (m_Environment->IsDebuggerPresent())
        return EXCEPTION_CONTINUE_SEARCH;
    return WriteReport(exception) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

void CrashHandler::ResetReportInProgressForTests()
{
    // Clears the flag shared by all handlers; a handler that has already reported stays used up
    // through its own m_Handled.
    s_ReportInProgress.clear();
}

bool CrashHandler::WriteReport(host::ExceptionPointers* exception)
{
    // One attempt per handler: this flag is never cleared here, so a failed report is not tried
    // again. The second flag is shared by all handlers and is taken only after the first.
    if (m_Handled.exchange(true))
        return false;
    if (s_ReportInProgress.test_and_set())
        return false;

    // The writers below take references, so missing parts of the exception are replaced by default
    // records here instead of being tested for null in each writer.
    host::ExceptionRecord record;
    host::ContextRecord context;
    if (exception != nullptr && exception->ExceptionRecord != nullptr)
        record = *exception->ExceptionRecord;
    if (exception != nullptr && exception->ContextRecord != nullptr)
        context = *exception->ContextRecord;
    host::ExceptionPointers pointers{exception != nullptr ? exception->signal : 0,
                                     exception != nullptr ? exception->info : nullptr,
                                     exception != nullptr ? exception->context : nullptr, &record, &context};

    const char* moduleName = "Unknown";
    if (s_ModuleLookup(context.Rip, s_ModulePath, sizeof(s_ModulePath)))
    {
        moduleName = s_ModulePath;
        // Leaves the part after the last slash: "/opt/app/ntdll.dll" gives "ntdll.dll", which is
        // on the ignored list.
        for (const char* p = s_ModulePath; *p != '\0'; ++p)
            if (*p == '/')
                moduleName = p + 1;
        if (IsIgnoredModule(moduleName))
            return false; // both flags stay set
    }

    // A path the report's fixed buffers cannot hold whole would put the files somewhere else.
    if (m_CrashFolder.size() + 32 >= sizeof(s_ReportFolder))
    {
        s_ReportInProgress.clear();
        return false;
    }

    // A folder that is already there belongs to a player started in the same two-second step:
    // this report goes beside it instead of over it.
    FormatCrashTextF(s_ReportFolderName, sizeof(s_ReportFolderName), "%s", m_CrashFolderName.c_str());
    FormatCrashTextF(s_ReportFolder, sizeof(s_ReportFolder), "%s", m_CrashFolder.c_str());
    if (m_Reporter.empty() && PathExists(s_ReportFolder))
    {
        // With process id 4242 an existing "Crash_X" leads to "Crash_X_4242". Name and folder are
        // both rebuilt, as the message at the end shows the name.
        FormatCrashTextF(s_ReportFolderName, sizeof(s_ReportFolderName), "%s_%d", m_CrashFolderName.c_str(),
                         static_cast<int>(getpid()));
        FormatCrashTextF(s_ReportFolder, sizeof(s_ReportFolder), "%s/%s/", m_BaseFolder.c_str(),
                         s_ReportFolderName);
    }
    FormatCrashTextF(s_ReportErrorLog, sizeof(s_ReportErrorLog), "%serror.log", s_ReportFolder);
    FormatCrashTextF(s_ReportDump, sizeof(s_ReportDump), "%scrash.dmp", s_ReportFolder);

    WindowsFileTool& tool = *m_FileTool;
    // The folder comes before the callback, which receives its path and may put files of its own
    // there.
    tool.CreateDirectory(s_ReportFolder, nullptr);
    if (m_Callback != nullptr)
        m_Callback(s_ReportFolder);
    m_CrashReporter->SetInfo("AppName", m_ApplicationName.c_str());
    m_CrashReporter->SetInfo("Info", m_Info.c_str());
    m_CrashReporter->SetInfo("FilesPath", s_ReportFolder);

    const FileHandle log =
        tool.CreateFile(s_ReportErrorLog, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, kInvalidFileHandle);
    if (log == kInvalidFileHandle)
    {
        // Without a log there is no report: the in-progress flag is released so that another
        // handler can still try.
        tool.RemoveDirectory(s_ReportFolder); // only an empty folder goes
        s_ReportInProgress.clear();
        return false;
    }
    m_CrashReporter->AddFile("Error log", s_ReportErrorLog);

    // The log text is gathered in a shared buffer, so it starts empty for this report.
    ResetCrashLogBufferForTests();
    WriteErrorLogHeader(tool, log, m_ApplicationName.c_str(), m_Info.c_str());
    WriteExceptionBlock(tool, log, moduleName, record, context);
    WriteSystemBlock(tool, log, s_TimeText, sizeof(s_TimeText));
    // Has to follow WriteSystemBlock, which is given s_TimeText to fill.
    m_CrashReporter->SetInfo("Time", s_TimeText);
    WriteAccessViolation(tool, log, record);
    WriteContextBlock(tool, log, context);
    WriteInstructionBytes(tool, log, context.Rip);
    MappedRegion stack;
    // The dump runs from the stack pointer to the end of the mapping that holds it. When no
    // mapping is found, 8192 bytes above the pointer are taken instead.
    const uint64_t stackBase = FindMappedRegion(context.Rsp, stack) ? stack.end : context.Rsp + 8192;
    WriteStackDump(tool, log, context.Rsp, stackBase);
    WriteModuleList(tool, log);
    WriteErrorLogEnd(tool, log);
    // Text still in the buffer would miss the file if the handle were closed first.
    CrashLogFlush(tool, log);
    CloseFileHandle(log);

    const FileHandle dump =
        tool.CreateFile(s_ReportDump, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, kInvalidFileHandle);
    if (dump != kInvalidFileHandle)
    {
        // The dump is optional: when it cannot be written its file is deleted and the report goes
        // on with the log alone.
        if (WriteMiniDump(tool, dump, &pointers))
            m_CrashReporter->AddFile("Error dump", s_ReportDump);
        else
            tool.DeleteFile(s_ReportDump);
    }

    for (const auto& file : m_Files)
        m_CrashReporter->AddFile(file.second.c_str(), file.first.c_str());

    if (!m_Reporter.empty())
    {
        if (!m_CrashReporter->Send(""))
        {
            // An unsent report leaves nothing behind, and the false result lets the crash go on to
            // the next handler.
            DeleteFolderRecursive(s_ReportFolder);
            s_ReportInProgress.clear();
            return false;
        }
    }
    else if (!m_Silent)
    {
        // A display toolkit cannot be used inside a fatal-signal handler: the box goes to stderr.
        FormatCrashTextF(s_MessageText, sizeof(s_MessageText),
                         "Oops!\nThe game crashed.\nThe crash report folder named \"%s\" next to game "
                         "executable.\nIt would be great if you'd send it to the developer of the game!\n",
                         s_ReportFolderName);
        WriteToStandardError(s_MessageText);
    }
    s_ReportInProgress.clear();
    return true;
}

namespace nimbo
{
long CrashHandlerExceptionFilter(host::ExceptionPointers* exception)
{
    // This code is passed on before the handler is touched, so it does not use up the single
    // report.
    if (exception != nullptr && exception->ExceptionRecord != nullptr &&
        exception->ExceptionRecord->ExceptionCode == 0x80000003)
        return EXCEPTION_CONTINUE_SEARCH;
    CrashHandler* handler = s_InstalledHandler.load();
    if (handler == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    DefaultExecutionEnvironment system;
    if (system.IsDebuggerPresent())
        return EXCEPTION_CONTINUE_SEARCH;
    // A written report ends the search for a handler; a refused or failed one lets it continue.
    return handler->WriteReport(exception) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}
} // namespace nimbo
