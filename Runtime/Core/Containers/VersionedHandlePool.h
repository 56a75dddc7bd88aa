#pragma once
// Pool of 32-bit handles: bits 0-23 the slot index, bits 24-31 the slot's version. A live slot
// holds exactly its handle; a free slot holds the next free index and its last version, so a freed
// handle stays invalid until its slot was reused 256 times. Slot 0 is never handed out, so 0 is
// never a valid handle. Freeing a stale or foreign handle does nothing. Not synchronised.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class VersionedHandlePool
{
public:
    static constexpr uint32_t kIndexMask = 0x00FFFFFFu;
    static constexpr uint32_t kMaxSlots = kIndexMask; // the index 0xFFFFFF marks the end of the free list

    explicit VersionedHandlePool(MemoryLabel label);

    // 0 when the 24-bit index space is exhausted (or after Destroy).
    uint32_t Allocate();
    uint32_t AllocateIndex() { return Allocate() & kIndexMask; }
    bool IsValid(uint32_t handle) const;
    void Free(uint32_t handle);
    void FreeIndex(uint32_t index);
    void FreeAll();
    void Destroy();

    size_t GetSlotCount() const { return m_Slots.size(); }

private:
    bool IsLiveIndex(uint32_t index) const;
    void Release(uint32_t index);

    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FreeHead;
};
