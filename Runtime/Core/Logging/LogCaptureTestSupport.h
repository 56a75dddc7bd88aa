#pragma once
// Collects the messages logged while it lives, so tests can assert the exact text of expected
// errors. It listens through a log-message callback, so it sees each message as reported (no
// decoration) from every thread; nothing needs a log file.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture
{
public:
    struct Entry
    {
        LogType type;
        std::string text;
        std::string strippedStackTrace;
        bool isMainThread;
    };

    // The callback is registered only while a capture lives, so tests of the log-message array
    // see it as the engine leaves it. Captures nest: the innermost one collects.
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(Lock());
        m_Previous = Active();
        if (m_Previous == nullptr)
            GetEngineEventCallbacks().logMessage.Register(&LogCapture::Callback);
        Active() = this;
    }
    ~LogCapture()
    {
        std::lock_guard<std::mutex> lock(Lock());
        Active() = m_Previous;
        if (m_Previous == nullptr)
            GetEngineEventCallbacks().logMessage.Unregister(&LogCapture::Callback);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return m_Entries;
    }
    size_t Count() const { return Entries().size(); }
    // Number of captured messages whose text contains the given piece.
    size_t CountContaining(const std::string& piece) const
    {
        size_t n = 0;
        for (const Entry& e : Entries())
            n += e.text.find(piece) != std::string::npos;
        return n;
    }
    bool Contains(const std::string& piece) const { return CountContaining(piece) > 0; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Lock());
        m_Entries.clear();
    }

private:
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static LogCapture*& Active()
    {
        static LogCapture* active = nullptr;
        return active;
    }
    static void Callback(const core::string& message, const core::string& strippedStackTrace, LogType type,
                         bool isMainThread)
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (Active())
            Active()->m_Entries.push_back({type, std::string(message.c_str(), message.size()),
                                           std::string(strippedStackTrace.c_str(), strippedStackTrace.size()),
                                           isMainThread});
    }

    LogCapture* m_Previous;
    std::vector<Entry> m_Entries;
};
