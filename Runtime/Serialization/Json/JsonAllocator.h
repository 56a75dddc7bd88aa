#pragma once
// The allocator behind every JSON document, parse stack and output buffer: engine memory under
// the "TempAlloc" label, so JSON text never reaches the system heap directly. Stateless; any
// thread.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>

class JsonAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size) { return size != 0 ? NIMBO_MALLOC(kMemTempAlloc, size) : nullptr; }
    void* Realloc(void* original, size_t, size_t newSize)
    {
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        return NIMBO_REALLOC_ALIGNED(kMemTempAlloc, original, newSize, kDefaultMemoryAlignment);
    }
    static void Free(void* ptr)
    {
        if (ptr != nullptr)
            NIMBO_FREE(kMemTempAlloc, ptr);
    }
};
