#pragma once
// Sees the whole record of every message reported while it lives (mode flags, context instance
// id, source file and line), through the log's own path: the trace provider the log asks for
// messages whose policy is "script only". The log capture sees only text and type. One at a time,
// main thread only.
#include "Runtime/Core/Logging/LogAssert.h"

#include <string>
#include <vector>

class LogRecordObserver
{
public:
    struct Record
    {
        std::string message;
        std::string file;
        int32_t mode;
        int32_t instanceID;
        int32_t line;
    };

    LogRecordObserver()
    {
        Records().clear();
        for (int type = 0; type < LogType_NumLevels; ++type)
            m_Previous[type] = SetStackTraceLogType(type, StackTraceLogType_ScriptOnly);
        SetScriptingStackTraceCallback(&Observe);
    }
    ~LogRecordObserver()
    {
        SetScriptingStackTraceCallback(nullptr);
        for (int type = 0; type < LogType_NumLevels; ++type)
            SetStackTraceLogType(type, m_Previous[type]);
    }
    LogRecordObserver(const LogRecordObserver&) = delete;
    LogRecordObserver& operator=(const LogRecordObserver&) = delete;

    const std::vector<Record>& Get() const { return Records(); }

private:
    static std::vector<Record>& Records()
    {
        static std::vector<Record> records;
        return records;
    }
    static void Observe(const core::string& message, core::string&, core::string&, int, core::string& file, int* line,
                        int32_t mode, int32_t instanceID)
    {
        Records().push_back({message.c_str(), file.c_str(), mode, instanceID, line != nullptr ? *line : -1});
    }

    StackTraceLogType m_Previous[LogType_NumLevels];
};
