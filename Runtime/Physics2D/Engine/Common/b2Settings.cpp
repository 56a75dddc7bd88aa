#include "Runtime/Physics2D/Engine/Common/b2Settings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstdarg>
#include <cstdio>

float b2_polygonRadius = 0.01f;
float b2_velocityThreshold = 1.0f;
float b2_maxLinearCorrection = 0.2f;
float b2_maxAngularCorrection = 8.0f * b2_degreesToRadians;
float b2_maxTranslation = 100.0f;
float b2_maxTranslationSquared = 100.0f * 100.0f;
float b2_maxRotation = 360.0f * b2_degreesToRadians;
float b2_maxRotationSquared = (360.0f * b2_degreesToRadians) * (360.0f * b2_degreesToRadians);
float b2_baumgarte = 0.2f;
float b2_toiBaumgarte = 0.75f;
float b2_timeToSleep = 0.5f;
float b2_linearSleepTolerance = 0.01f;
float b2_angularSleepTolerance = 2.0f * b2_degreesToRadians;

// The memory manager's reports name the engine's allocations by this fixed site rather than by
// the caller's, so every engine block looks the same in a label's statistics.
static constexpr int kAllocationLine = 32;

void* b2Alloc(int32 size, int32 alignment)
{
    return AllocateWithLabelAndOptions(static_cast<size_t>(size), alignment, kMemPhysics2D,
                                       kAllocateOptionNone, "", kAllocationLine);
}

void b2Free(void* mem)
{
    FreeWithLabel(mem, kMemPhysics2D);
}

void b2Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}
