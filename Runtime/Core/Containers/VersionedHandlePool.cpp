/*
 * Hands out versioned handles from an array whose free slots form a linked list inside the array
 * itself. Allocate pops the head or, when the head equals the array size, first appends a slot;
 * Release pushes, so the index freed last is reused first. Release checks nothing itself: its
 * callers test the handle or index beforehand.
 */
#include "Runtime/Core/Containers/VersionedHandlePool.h"

namespace
{
constexpr uint32_t kDestroyed = 0xFFFFFFFFu;
}

VersionedHandlePool::VersionedHandlePool(MemoryLabel label) : m_Slots(label), m_FreeHead(1)
{
    m_Slots.push_back(kIndexMask);
}

uint32_t VersionedHandlePool::Allocate()
{
    if (m_FreeHead == kDestroyed)
        return 0;
    if (m_FreeHead == m_Slots.size())
    {
        if (m_Slots.size() >= kMaxSlots)
            return 0;
        m_Slots.push_back((m_FreeHead + 1) & kIndexMask);
    }
    const uint32_t index = m_FreeHead;
    uint32_t& slot = m_Slots[index];
    m_FreeHead = slot & kIndexMask;
    // Slot 1 starts with link 2 and version 0, so its first handle is 0x01000001; freed while the
    // head is 2 it holds 0x01000002, and its next handle is 0x02000001.
    const uint32_t version = ((slot >> 24) + 1) & 0xFFu;
    slot = index | (version << 24);
    return slot;
}

bool VersionedHandlePool::IsLiveIndex(uint32_t index) const
{
    // A free slot links to another index, never to itself.
    return index != 0 && index < m_Slots.size() && (m_Slots[index] & kIndexMask) == index;
}

bool VersionedHandlePool::IsValid(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Slots.size() && m_Slots[index] == handle;
}

void VersionedHandlePool::Release(uint32_t index)
{
    uint32_t& slot = m_Slots[index];
    slot = (slot & ~kIndexMask) | (m_FreeHead & kIndexMask);
    m_FreeHead = index;
}

void VersionedHandlePool::Free(uint32_t handle)
{
    if (IsValid(handle))
        Release(handle & kIndexMask);
}

void VersionedHandlePool::FreeIndex(uint32_t index)
{
    if (IsLiveIndex(index))
        Release(index);
}

void VersionedHandlePool::FreeAll()
{
    for (uint32_t i = 1; i < m_Slots.size(); ++i)
        if (IsLiveIndex(i))
            Release(i);
}

void VersionedHandlePool::Destroy()
{
    m_Slots.clear_dealloc();
    // No 24-bit link can equal this value, so Allocate keeps returning 0 instead of appending
    // slots again.
    m_FreeHead = kDestroyed;
}
