#pragma once
// Stand-in of the crash handler: it keeps what it was configured with, and installing it puts
// its own filter in the host's unhandled-exception slot (the filter lets the search go on). No
// report is written. Main thread, except ProcessCrash, which runs on the crashing thread.
#include "Platform/Host/HostFatalSignals.h"
#include "Platform/Host/StandInCalls.h"

#include <string>
#include <utility>
#include <vector>

class CrashHandler
{
public:
    using CrashCallback = void (*)(const char* crashFolder);

    CrashHandler(const char* reporter, const char* applicationName, const char* info, const char* folder)
        : m_Reporter(reporter ? reporter : ""), m_ApplicationName(applicationName ? applicationName : ""),
          m_Info(info ? info : ""), m_Folder(folder ? folder : "")
    {
    }
    ~CrashHandler() { Uninstall(); }
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    void SetCrashCallback(CrashCallback callback, bool silent)
    {
        m_Callback = callback;
        m_Silent = silent;
    }

    void Install()
    {
        if (m_Installed)
            return;
        host::StandInAnswer("CrashHandler::Install");
        m_Previous = host::GetFatalSignals().SetUnhandledExceptionFilter(&CrashHandler::Filter);
        m_Installed = true;
    }

    void Uninstall()
    {
        if (!m_Installed)
            return;
        host::StandInAnswer("CrashHandler::Uninstall");
        host::GetFatalSignals().SetUnhandledExceptionFilter(m_Previous);
        m_Installed = false;
    }

    bool IsInstalled() const { return m_Installed; }

    void AddFile(const char* path, const char* description)
    {
        host::StandInAnswer("CrashHandler::AddFile");
        m_Files.emplace_back(path ? path : "", description ? description : "");
    }

    long ProcessCrash(host::ExceptionPointers* exception)
    {
        (void)exception;
        host::StandInAnswer("CrashHandler::ProcessCrash");
        return EXCEPTION_CONTINUE_SEARCH;
    }

    const std::string& GetApplicationName() const { return m_ApplicationName; }
    const std::string& GetInfo() const { return m_Info; }
    const std::string& GetFolder() const { return m_Folder; }
    bool IsSilent() const { return m_Silent; }
    CrashCallback GetCrashCallback() const { return m_Callback; }
    const std::vector<std::pair<std::string, std::string>>& GetFiles() const { return m_Files; }

private:
    static long Filter(host::ExceptionPointers* exception)
    {
        (void)exception;
        return EXCEPTION_CONTINUE_SEARCH;
    }

    std::string m_Reporter;
    std::string m_ApplicationName;
    std::string m_Info;
    std::string m_Folder;
    CrashCallback m_Callback = nullptr;
    bool m_Silent = false;
    bool m_Installed = false;
    host::UnhandledExceptionFilter m_Previous = nullptr;
    std::vector<std::pair<std::string, std::string>> m_Files;
};
