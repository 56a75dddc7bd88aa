/*
 * Allocates, frees and copies the result block of one animation evaluation, taking memory for it
 * and its optional parts from the caller's RuntimeAllocator. The flags given at creation decide
 * which parts exist, and absence is recorded as a null pointer. Destruction and copying go by
 * those pointers, so outputs created with different flags can still be copied into each other. The
 * same allocator has to be passed to create and destroy, since the output does not remember it.
 */
#include "Runtime/Animation/Evaluation/EvaluationOutput.h"

#include <initializer_list>
#include <new>

EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& constant, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, RuntimeAllocator& allocator)
{
    // Reduces the constant to its counts, so both overloads build the output in one place.
    return CreateEvaluationOutput(CountValues(constant), hasRootMotion, isHuman, noBasePose, allocator);
}

EvaluationOutput* CreateEvaluationOutput(const ValueArrayCounts& counts, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, RuntimeAllocator& allocator)
{
    EvaluationOutput* output = new (allocator.Allocate(sizeof(EvaluationOutput), alignof(EvaluationOutput))) EvaluationOutput();
    output->m_Values = CreateValueArray(counts, allocator);
    output->m_Mask = CreateValueArrayMask(counts, allocator);
    // A humanoid evaluation gets a motion output even without root motion; a generic one without
    // root motion leaves the pointer null.
    if (hasRootMotion || isHuman)
        output->m_MotionOutput = new (allocator.Allocate(sizeof(MotionOutput), alignof(MotionOutput))) MotionOutput();
    if (isHuman)
    {
        output->m_HumanPose = new (allocator.Allocate(sizeof(HumanPose), alignof(HumanPose))) HumanPose();
        HumanPoseInit(*output->m_HumanPose);
        // With noBasePose set the pointer stays null, and CopyEvaluationOutput then skips the base
        // pose.
        if (!noBasePose)
        {
            output->m_BaseHumanPose = new (allocator.Allocate(sizeof(HumanPose), alignof(HumanPose))) HumanPose();
            HumanPoseInit(*output->m_BaseHumanPose);
        }
    }
    return output;
}

void DestroyEvaluationOutput(EvaluationOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueRecord(output->m_Values, allocator);
    DestroyValueRecord(output->m_Mask, allocator);
    // Only the parts present: the owner's allocator need not accept null.
    for (void* part : {static_cast<void*>(output->m_MotionOutput), static_cast<void*>(output->m_HumanPose),
                       static_cast<void*>(output->m_BaseHumanPose)})
        if (part != nullptr)
            allocator.Deallocate(part);
    // Goes last, because the pointers to the parts are read out of this block.
    allocator.Deallocate(output);
}

void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool hasRootMotion,
                          bool isHuman, const HumanPoseMask& mask)
{
    ValueArrayCopy(*source.m_Values, *destination.m_Values);
    // The mask copy takes the destination first, the reverse of the value copy above.
    ValueArrayMaskCopy(*destination.m_Mask, *source.m_Mask);
    if (source.m_MotionOutput != nullptr && destination.m_MotionOutput != nullptr)
        MotionOutputCopy(*destination.m_MotionOutput, *source.m_MotionOutput, hasRootMotion, isHuman, mask);
    if (!isHuman)
        return;
    // Parts the mask leaves out are not kept from the destination: HumanPoseCopyMasked sets them
    // neutral.
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPoseCopyMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
    if (source.m_BaseHumanPose != nullptr && destination.m_BaseHumanPose != nullptr)
        HumanPoseCopyMasked(*destination.m_BaseHumanPose, *source.m_BaseHumanPose, mask);
}
