#pragma once
// Identity of the calling thread, and the main thread's id recorded once at runtime start.
#include <atomic>
#include <cstdint>
#include <sys/syscall.h>
#include <unistd.h>

inline uint32_t GetCurrentThreadID()
{
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

namespace CurrentThreadDetail
{
inline std::atomic<uint32_t> s_MainThreadID{0};
}

// Recorded by runtime initialisation on the main thread, before other engine threads exist.
inline void SetMainThreadID(uint32_t id)
{
    CurrentThreadDetail::s_MainThreadID.store(id, std::memory_order_release);
}
inline uint32_t GetMainThreadID()
{
    return CurrentThreadDetail::s_MainThreadID.load(std::memory_order_acquire);
}
inline bool CurrentThreadIsMainThread()
{
    return GetCurrentThreadID() == GetMainThreadID();
}
