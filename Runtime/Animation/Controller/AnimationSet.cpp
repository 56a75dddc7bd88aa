/*
 * Builds an animation set from separate blocks of the caller's allocator and takes it apart again.
 * Creation leaves the clips' index arrays, the masks and the value constant null for other code to
 * fill in. Destruction returns them to the allocator it is given, so they must come from the one
 * used to create the set.
 */
#include "Runtime/Animation/Controller/AnimationSet.h"

#include <cstring>
#include <new>

namespace
{
void* AnimationSetAllocateZeroed(RuntimeAllocator& allocator, size_t bytes)
{
    // No allocation for an empty array: a set without layers keeps m_LayerMasks null, and the
    // loops over its count never touch it.
    if (bytes == 0)
        return nullptr;
    void* memory = allocator.Allocate(bytes, 16);
    if (memory != nullptr)
        std::memset(memory, 0, bytes);
    return memory;
}

void AnimationSetFree(RuntimeAllocator& allocator, const void* memory)
{
    // Index arrays that were never filled in are still null here. The cast is needed because the
    // records hold them as pointers to const.
    if (memory != nullptr)
        allocator.Deallocate(const_cast<void*>(memory));
}
} // namespace

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t controllerValueCount,
                                 RuntimeAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationSet), 16);
    if (memory == nullptr)
        return nullptr;
    AnimationSet* set = new (memory) AnimationSet();
    set->m_ClipCount = clipCount;
    if (clipCount != 0)
    {
        set->m_ClipConstant = static_cast<AnimationSet::Clip*>(allocator.Allocate(sizeof(AnimationSet::Clip) * clipCount, 16));
        // The memory is raw, and DestroyAnimationSet reads the index pointers of every record, so
        // each one has to start out null.
        for (uint32_t i = 0; i < clipCount; ++i)
            new (&set->m_ClipConstant[i]) AnimationSet::Clip();
    }
    set->m_LayerCount = layerCount;
    set->m_LayerMasks = static_cast<ValueArrayMask**>(AnimationSetAllocateZeroed(allocator, sizeof(ValueArrayMask*) * layerCount));
    set->m_ControllerValueCount = controllerValueCount;
    if (controllerValueCount != 0)
    {
        set->m_ControllerValueToFloat = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * controllerValueCount, 16));
        // Zeroed memory would not do here, since 0 is a valid index and would map every value to
        // the first float.
        for (uint32_t i = 0; i < controllerValueCount; ++i)
            set->m_ControllerValueToFloat[i] = -1;
    }
    return set;
}

void DestroyAnimationSet(AnimationSet* set, RuntimeAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        AnimationSet::Clip& clip = set->m_ClipConstant[i];
        AnimationSetFree(allocator, clip.m_PositionIndex);
        AnimationSetFree(allocator, clip.m_RotationIndex);
        AnimationSetFree(allocator, clip.m_EulerIndex);
        AnimationSetFree(allocator, clip.m_EulerRotationOrder);
        AnimationSetFree(allocator, clip.m_ScaleIndex);
        AnimationSetFree(allocator, clip.m_FloatIndex);
        AnimationSetFree(allocator, clip.m_IntIndex);
    }
    AnimationSetFree(allocator, set->m_ClipConstant);
    // The masks go before the array that holds the pointers to them.
    for (uint32_t i = 0; i < set->m_LayerCount; ++i)
        DestroyValueRecord(set->m_LayerMasks[i], allocator);
    AnimationSetFree(allocator, set->m_LayerMasks);
    AnimationSetFree(allocator, set->m_ControllerValueToFloat);
    DestroyValueRecord(set->m_ValueConstant, allocator);
    // The set was made with placement new, so its destructor is called by hand before the memory
    // goes back.
    set->~AnimationSet();
    allocator.Deallocate(set);
}
