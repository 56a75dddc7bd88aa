/*
 * Writes the fault to stderr before the log, so the text is out whatever the log call does, and
 * aborts even if that call returns.
 */
#include "Runtime/Serialization/OffsetPtr.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstdlib>

void OffsetPtrDistanceFault(const void* field, const void* target)
{
    char text[192];
    std::snprintf(text, sizeof(text),
                  "OffsetPtr at %p cannot reach its target at %p: the distance does not fit 32 bits", field,
                  target);
    std::fprintf(stderr, "%s\n", text);
    ReportLogMessage(text, 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal, 0, 0, 0);
    std::abort();
}
