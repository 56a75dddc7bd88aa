#pragma once
// Machine facts of the platform layer that the core runtime asks for. Any thread may call.
#include <unistd.h>

// Processors the system reports online; 1 when it reports none.
inline int GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : static_cast<int>(count);
}
