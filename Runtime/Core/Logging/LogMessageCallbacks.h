#pragma once
// The log-message callbacks: a fixed array of at most kMaxCallback functions that the log core
// invokes, in registration order, for every dispatched message. An entry registered with user data
// gets it as its first argument. The array is changed on the main thread only and invoked on
// whatever thread logs; a registration is published only after its entry is written. Nothing here
// allocates.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <atomic>
#include <cstdint>

using LogMessageCallback = void (*)(const core::string& message, const core::string& strippedStackTrace,
                                    LogType type, bool isMainThread);
using LogMessageCallbackWithUserData = void (*)(void* userData, const core::string& message,
                                                const core::string& strippedStackTrace, LogType type,
                                                bool isMainThread);

class LogMessageCallbackArray
{
public:
    static constexpr uint32_t kMaxCallback = 64;

    // Appends {function} when given, else {userDataFunction, userData}. A full array refuses the
    // entry with an error. Duplicates are not checked.
    void Register(LogMessageCallback function, LogMessageCallbackWithUserData userDataFunction = nullptr,
                  void* userData = nullptr);
    void RegisterWithUserData(LogMessageCallbackWithUserData userDataFunction, void* userData);
    // Removes the first entry with that function (user data not compared); later entries move down.
    void Unregister(LogMessageCallback function);
    void Unregister(LogMessageCallbackWithUserData userDataFunction);

    void InvokeLogMessage(const core::string& message, const core::string& strippedStackTrace, LogType type,
                          bool isMainThread) const;

    uint32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

private:
    struct Entry
    {
        LogMessageCallback function;
        LogMessageCallbackWithUserData userDataFunction;
        void* userData;
        bool takesUserData;
    };
    void Append(const Entry& entry);
    void RemoveAt(uint32_t index);

    Entry m_Entries[kMaxCallback] = {};
    std::atomic<uint32_t> m_Count{0};
};

// The process-wide array the log core invokes.
LogMessageCallbackArray& GetLogMessageCallbacks();
