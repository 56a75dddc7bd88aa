#pragma once
// Memory labels: what a block is for. Every allocation names one and its free names the
// same one again. 0..3 are the temporary group (special routing), 4..126 regular, and
// values from 127 up are custom labels bound to custom allocator slots (127 is slot 0).
#include <cstdint>

enum MemoryLabel : int32_t
{
#define MEMORY_LABEL(name) kMem##name,
#include "Runtime/Core/Allocator/MemoryLabels.inc"
#undef MEMORY_LABEL
    kMemLabelCount, // 127 built-in labels
    kMemFirstCustomLabel = kMemLabelCount,
};
static_assert(kMemLabelCount == 127, "the built-in label table has 127 entries");
static_assert(kMemTempOverflow == 3 && kMemRegularLabels == 4 && kMemString == 66 && kMemTypeTree == 75);

// Name used in messages; "Custom" for any label above the built-in range.
const char* GetMemoryLabelName(MemoryLabel label);

// Allocation option bits.
enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionMayFail = 1 << 0, // an unserved request returns null without the out-of-memory report
};

constexpr int kDefaultMemoryAlignment = 16;
