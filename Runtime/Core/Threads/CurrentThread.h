#pragma once
// Identity of the calling thread, and the main thread's id recorded once at runtime start.
#include <cstdint>
#include <sys/syscall.h>
#include <unistd.h>

inline uint32_t GetCurrentThreadID()
{
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}
