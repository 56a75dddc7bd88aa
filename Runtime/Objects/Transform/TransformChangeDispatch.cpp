/*
 * Gives each registered system one bit and records, per interest class, which bits watch that
 * class. A hierarchy copies four of those masks when it is allocated and gathers changed bits of
 * its own; QueueHierarchy lists it once those bits name a system outside the no-queue mask. The
 * hierarchy stores its queue slot, so a repeated call is ignored and removal needs no search.
 * Systems must register before hierarchies are allocated, because nothing here refreshes masks
 * already copied.
 */
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
TransformChangeDispatch* gTransformChangeDispatch = nullptr;
int gHasChangedSystemIndex = -1;
} // namespace

TransformChangeDispatch::TransformChangeDispatch()
    : m_Queue(kMemDynamicArray), m_InterestMasks{}, m_UsedSystems(0), m_NoQueueMask(0)
{
}

int TransformChangeDispatch::RegisterSystem(uint32_t interestClasses)
{
    int system = 0;
    while (system < kMaxSystems && (m_UsedSystems & (1u << system)) != 0)
        ++system;
    if (system == kMaxSystems)
    {
        ErrorString("Only up to 32 subystems are supported in TransformChangeDispatch");
        return -1;
    }
    const uint32_t bit = 1u << system;
    m_UsedSystems |= bit;
    for (int c = 0; c < kInterestClassCount; ++c)
        if ((interestClasses & (1u << c)) != 0)
            m_InterestMasks[c] |= bit;
    return system;
}

uint32_t TransformChangeDispatch::GetInterestMask(uint32_t interestClasses) const
{
    uint32_t mask = 0;
    for (int c = 0; c < kInterestClassCount; ++c)
        if ((interestClasses & (1u << c)) != 0)
            mask |= m_InterestMasks[c];
    return mask;
}

void TransformChangeDispatch::InitializeHierarchyMasks(TransformHierarchy& hierarchy) const
{
    // Subscripts are bit positions of the interest flags: kInterestOther is 0x20, hence 5. Parent
    // (3) and children (4) have no field in the header.
    hierarchy.positionInterest = m_InterestMasks[0];
    hierarchy.rotationInterest = m_InterestMasks[1];
    hierarchy.scaleInterest = m_InterestMasks[2];
    hierarchy.otherInterest = m_InterestMasks[5];
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& hierarchy)
{
    // With a no-queue mask of 1, combined bits 1 give 0 and stay out, while 5 leaves 4 and is
    // queued.
    if (hierarchy.dispatchQueueIndex != -1 || (hierarchy.combinedSystemChanged & ~m_NoQueueMask) == 0)
        return;
    hierarchy.dispatchQueueIndex = static_cast<int32_t>(m_Queue.size());
    m_Queue.push_back(&hierarchy);
}

void TransformChangeDispatch::QueueHierarchy(const TransformAccess& access)
{
    if (access.hierarchy != nullptr)
        QueueHierarchy(*access.hierarchy);
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& hierarchy)
{
    const int32_t slot = hierarchy.dispatchQueueIndex;
    if (slot == -1)
        return;
    // When the hierarchy is itself the last entry, these writes hit its own slot, so the reset to
    // -1 has to come last.
    TransformHierarchy* last = m_Queue.back();
    m_Queue[slot] = last;
    last->dispatchQueueIndex = slot;
    m_Queue.pop_back();
    hierarchy.dispatchQueueIndex = -1;
}

void CreateTransformChangeDispatch()
{
    if (gTransformChangeDispatch == nullptr)
        gTransformChangeDispatch = NIMBO_NEW(TransformChangeDispatch, kMemDefault);
}

void DestroyTransformChangeDispatch()
{
    NIMBO_DELETE(gTransformChangeDispatch, kMemDefault);
    gTransformChangeDispatch = nullptr;
}

TransformChangeDispatch* GetTransformChangeDispatch()
{
    return gTransformChangeDispatch;
}

void InitializeTransformChangeDispatch()
{
    CreateTransformChangeDispatch();
    // The index must be stored before SetNoQueueMask, since GetHasChangedSystemBit returns 0 while
    // it is -1.
    gHasChangedSystemIndex =
        gTransformChangeDispatch->RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
    gTransformChangeDispatch->SetNoQueueMask(GetHasChangedSystemBit());
}

void CleanupTransformChangeDispatch()
{
    DestroyTransformChangeDispatch();
    gHasChangedSystemIndex = -1;
}

int GetHasChangedSystemIndex()
{
    return gHasChangedSystemIndex;
}

uint32_t GetHasChangedSystemBit()
{
    return gHasChangedSystemIndex < 0 ? 0u : 1u << gHasChangedSystemIndex;
}
