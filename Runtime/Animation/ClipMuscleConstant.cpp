#include "Runtime/Animation/ClipMuscleConstant.h"

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"

void ReportRefusedMuscleClip(const char* clipName, const char* reason)
{
    core::string message("The muscle clip of the animation clip '");
    message += clipName != nullptr ? clipName : "";
    message += "' is damaged (";
    message += reason;
    message += ") and was not loaded.";
    ErrorString(message.c_str());
}

size_t MuscleClipSizeLimit(size_t bytesLeft)
{
    // Stored elements take at least their size in memory; the fixed records and alignment
    // padding are what memory can add on top.
    constexpr size_t kFixedRecords = sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant) + 16 * 16;
    return bytesLeft + kFixedRecords;
}
