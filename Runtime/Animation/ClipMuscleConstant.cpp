/*
 * Holds the checks that keep a muscle clip read from taking memory or curve counts its data cannot
 * back, and the error logged when one is refused.
 */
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

const char* FindClipCurveCountFault(const Clip& clip)
{
    constexpr uint64_t kStreamedKeyWords = 5;
    const uint64_t streamed = clip.m_StreamedClip.curveCount;
    // Widened to 64 bits because the product can pass 32: a count of 858993460 times 5 would wrap
    // to 4.
    if (streamed * kStreamedKeyWords > clip.m_StreamedClip.data.size())
        return "the streamed curve count is more than its keys can hold";
    const DenseClip& dense = clip.m_DenseClip;
    // The signed frame count is tested before the cast, which would make a negative one huge.
    // Without dense curves the frame count does not matter.
    if (dense.m_CurveCount != 0 &&
        (dense.m_FrameCount <= 0 || uint64_t(dense.m_FrameCount) * dense.m_CurveCount > dense.m_SampleArray.size()))
        return "the dense curve and frame counts are more than its samples hold";
    return nullptr;
}

size_t MuscleClipSizeLimit(size_t bytesLeft)
{
    // Stored elements take at least their size in memory; the fixed records and alignment
    // padding are what memory can add on top.
    constexpr size_t kFixedRecords = sizeof(ClipMuscleConstant) + sizeof(Clip) + sizeof(ValueArrayConstant) + 16 * 16;
    return bytesLeft + kFixedRecords;
}

INSTANTIATE_BLOB_ROOT_TRANSFERS(ClipMuscleConstant)
