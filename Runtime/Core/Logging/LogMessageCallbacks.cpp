/*
 * Stores the callbacks densely from index 0 and publishes their number through an atomic count.
 * Registration ends in Append and removal in RemoveAt, while InvokeLogMessage walks the entries
 * below the count. The takesUserData flag of an entry decides which of its two function pointers
 * is called and which Unregister overload can match it.
 */
#include "Runtime/Core/Logging/LogMessageCallbacks.h"

void LogMessageCallbackArray::Append(const Entry& entry)
{
    // A relaxed load is enough for the code that changes the array, because one thread makes all
    // changes.
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    if (count >= kMaxCallback)
    {
        ReportLogMessage("Callback registration failed. Increase kMaxCallback.", 0, __FILE__, __LINE__,
                         kLogModeError | kLogModeFatal, 0, 0, 0);
        return;
    }
    // The entry must be complete before the count grows: the release store pairs with the acquire
    // load in InvokeLogMessage, so a logging thread that sees the new count also sees the entry.
    m_Entries[count] = entry;
    m_Count.store(count + 1, std::memory_order_release);
}

void LogMessageCallbackArray::Register(LogMessageCallback function,
                                       LogMessageCallbackWithUserData userDataFunction, void* userData)
{
    if (function != nullptr)
        Append({function, nullptr, userData, false});
    else
        Append({nullptr, userDataFunction, userData, true});
}

void LogMessageCallbackArray::RegisterWithUserData(LogMessageCallbackWithUserData userDataFunction,
                                                   void* userData)
{
    Append({nullptr, userDataFunction, userData, true});
}

void LogMessageCallbackArray::RemoveAt(uint32_t index)
{
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    // Shifting keeps the registration order: removing index 1 of 4 copies 2 to 1 and 3 to 2, then
    // the count becomes 3.
    for (uint32_t i = index + 1; i < count; ++i)
        m_Entries[i - 1] = m_Entries[i];
    m_Count.store(count - 1, std::memory_order_release);
}

void LogMessageCallbackArray::Unregister(LogMessageCallback function)
{
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    // Stops at the first match, so a function registered twice stays registered once; an unknown
    // function changes nothing.
    for (uint32_t i = 0; i < count; ++i)
        if (!m_Entries[i].takesUserData && m_Entries[i].function == function)
            return RemoveAt(i);
}

void LogMessageCallbackArray::Unregister(LogMessageCallbackWithUserData userDataFunction)
{
    const uint32_t count = m_Count.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
        if (m_Entries[i].takesUserData && m_Entries[i].userDataFunction == userDataFunction)
            return RemoveAt(i);
}

void LogMessageCallbackArray::InvokeLogMessage(const core::string& message,
                                               const core::string& strippedStackTrace, LogType type,
                                               bool isMainThread) const
{
    // The count is read again after every call: a callback may unregister entries.
    for (uint32_t i = 0; i < m_Count.load(std::memory_order_acquire); ++i)
    {
        const Entry& entry = m_Entries[i];
        if (entry.takesUserData)
            entry.userDataFunction(entry.userData, message, strippedStackTrace, type, isMainThread);
        else
            entry.function(message, strippedStackTrace, type, isMainThread);
    }
}

LogMessageCallbackArray& GetLogMessageCallbacks()
{
    // Constant-initialised: usable by static initializers that log.
    static constinit LogMessageCallbackArray s_Callbacks;
    return s_Callbacks;
}
