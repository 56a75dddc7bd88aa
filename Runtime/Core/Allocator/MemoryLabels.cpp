/*
 * Maps a label to its text through a table expanded from the same list as the enum, so a label's
 * value is its index.
 */
#include "Runtime/Core/Allocator/MemoryLabels.h"

namespace
{
const char* const kMemoryLabelNames[] = {
#define MEMORY_LABEL(name) #name,
#include "Runtime/Core/Allocator/MemoryLabels.inc"
#undef MEMORY_LABEL
};
static_assert(sizeof(kMemoryLabelNames) / sizeof(kMemoryLabelNames[0]) == kMemLabelCount);
} // namespace

const char* GetMemoryLabelName(MemoryLabel label)
{
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemoryLabelNames[label];
}
