#pragma once
// An auto-reset event: Signal wakes one waiter, or the next one to wait when nobody waits yet;
// either way the event is non-signalled again afterwards. Signals do not accumulate. Any thread
// may signal or wait; waits have no time-out.
#include <condition_variable>
#include <mutex>

class AutoResetEvent
{
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Signal()
    {
        // Notified under the lock: a woken waiter may destroy the event as soon as it runs.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Signalled = true;
        m_Condition.notify_one();
    }
    void WaitForSignal()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Condition.wait(lock, [this] { return m_Signalled; });
        m_Signalled = false;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Signalled = false;
};

inline void WaitForSignal(AutoResetEvent& event)
{
    event.WaitForSignal();
}
