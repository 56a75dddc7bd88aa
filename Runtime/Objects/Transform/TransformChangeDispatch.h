#pragma once
// Registry of the systems that watch transform changes and the queue of hierarchies holding
// changes for them. A system registers once (before any hierarchy exists) and gets a bit
// 0..31; hierarchies carry per-transform bits of the systems watching and changed. One global
// instance, main thread only, no lock.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

struct TransformHierarchy;
struct TransformAccess;

// Classes of change a system may watch.
enum TransformChangeInterest : uint32_t
{
    kInterestPosition = 1,
    kInterestRotation = 2,
    kInterestScale = 4,
    kInterestParent = 8, // copied into another hierarchy block (reparenting, capacity change)
    kInterestChildren = 0x10,
    kInterestOther = 0x20
};

class TransformChangeDispatch
{
public:
    static constexpr int kInterestClassCount = 6;
    static constexpr int kMaxSystems = 32;

    TransformChangeDispatch();

    // The lowest free system index, or -1 (logged) when all 32 are taken.
    int RegisterSystem(uint32_t interestClasses);
    // OR of the masks of the selected classes.
    uint32_t GetInterestMask(uint32_t interestClasses) const;
    void InitializeHierarchyMasks(TransformHierarchy& hierarchy) const;
    // Appends the hierarchy once, when it holds a change some queued system watches.
    void QueueHierarchy(TransformHierarchy& hierarchy);
    void QueueHierarchy(const TransformAccess& access);
    // Constant time: the last entry takes the removed one's slot.
    void RemoveHierarchy(TransformHierarchy& hierarchy);

    void SetNoQueueMask(uint32_t mask) { m_NoQueueMask = mask; }
    uint32_t GetNoQueueMask() const { return m_NoQueueMask; }
    uint32_t GetUsedSystems() const { return m_UsedSystems; }
    const dynamic_array<TransformHierarchy*>& GetQueue() const { return m_Queue; }

private:
    dynamic_array<TransformHierarchy*> m_Queue;
    uint32_t m_InterestMasks[kInterestClassCount];
    uint32_t m_UsedSystems;
    uint32_t m_NoQueueMask;
};

void CreateTransformChangeDispatch();
void DestroyTransformChangeDispatch();
// Null outside the Transform class's lifetime.
TransformChangeDispatch* GetTransformChangeDispatch();

// What the Transform class's init and cleanup hooks run: the dispatch with the hasChanged
// system registered for position, rotation and scale and kept out of the queue.
void InitializeTransformChangeDispatch();
void CleanupTransformChangeDispatch();
// -1 before initialization.
int GetHasChangedSystemIndex();
// 1 << the hasChanged system's index; 0 before initialization.
uint32_t GetHasChangedSystemBit();
