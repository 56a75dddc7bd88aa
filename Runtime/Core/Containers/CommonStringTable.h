#pragma once
// Lookup from text to the serializer's common-strings buffer. Built by a runtime-static init
// and destroyed by its cleanup; read-only in between, so any thread may search it. Before it
// is built (or after it is gone) nothing is found.
#include <cstdint>

// The ELF (PJW) hash, characters taken as signed bytes.
uint32_t ElfHash(const char* text);

// True when the pointer lies inside the common-strings buffer.
bool IsInCommonStrings(const char* text);

namespace CommonStringTable
{
// The common entry equal to text, or null. A pointer already inside the buffer (and null) is
// returned as it is.
const char* Find(const char* text);
} // namespace CommonStringTable
