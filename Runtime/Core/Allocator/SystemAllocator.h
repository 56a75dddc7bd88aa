#pragma once
// The platform's 16-byte-aligned allocation services. Every allocator takes its pools, blocks
// and bookkeeping from here. Any thread may call them. Free ignores null.
#include <cstddef>

void* SystemAlignedMalloc(size_t size);
void* SystemAlignedRealloc(void* ptr, size_t newSize, size_t oldSize);
void SystemAlignedFree(void* ptr, size_t size);

#if PLAYER_SYSTEM_HEAP
// Any power-of-two alignment, freed with SystemAlignedFree; system-heap builds only.
void* SystemAlignedMallocWithAlignment(size_t size, size_t alignment);
#endif
