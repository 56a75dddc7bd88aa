/*
 * Stores each key at the slot its hash names or at the first empty slot after it, wrapping at the
 * end. Insert grows the array before it would pass half full, so a probe meets an empty slot and
 * stops. Remove closes the gap it makes instead of leaving a marker, which keeps runs unbroken for
 * Find. Capacity is a power of two and does not shrink.
 */
#include "Runtime/Core/Allocator/AddressTable.h"

#include "Runtime/Core/Allocator/SystemAllocator.h"

#include <cstring>

namespace
{
constexpr size_t kFirstCapacity = 64;
}

AddressTable::~AddressTable()
{
    SystemAlignedFree(m_Entries, (m_Mask + 1) * sizeof(Entry));
}

bool AddressTable::Grow()
{
    const size_t capacity = m_Entries ? (m_Mask + 1) * 2 : kFirstCapacity;
    auto* entries = static_cast<Entry*>(SystemAlignedMalloc(capacity * sizeof(Entry)));
    if (entries == nullptr)
        return false;
    std::memset(entries, 0, capacity * sizeof(Entry));
    Entry* old = m_Entries;
    const size_t oldCapacity = old ? m_Mask + 1 : 0;
    m_Entries = entries;
    m_Mask = capacity - 1;
    // Home keeps the top bits of the product: capacity 64 gives shift 58 and slots 0 to 63.
    m_Shift = 64 - __builtin_ctzll(capacity);
    for (size_t i = 0; i < oldCapacity; ++i)
        if (old[i].key != 0)
        {
            size_t slot = Home(old[i].key);
            while (m_Entries[slot].key != 0)
                slot = (slot + 1) & m_Mask;
            m_Entries[slot] = old[i];
        }
    SystemAlignedFree(old, oldCapacity * sizeof(Entry));
    return true;
}

bool AddressTable::Insert(uintptr_t key, void* value)
{
    // The 33rd entry of a 64-slot table gives 66 > 64 and doubles it first. Duplicates are not
    // looked for: a pair inserted twice takes two entries.
    if ((m_Count + 1) * 2 > (m_Entries ? m_Mask + 1 : 0) && !Grow())
        return false;
    size_t slot = Home(key);
    while (m_Entries[slot].key != 0)
        slot = (slot + 1) & m_Mask;
    m_Entries[slot] = {key, value};
    ++m_Count;
    return true;
}

void AddressTable::Remove(uintptr_t key, const void* value)
{
    if (m_Entries == nullptr)
        return;
    size_t hole = Home(key);
    for (;; hole = (hole + 1) & m_Mask)
    {
        if (m_Entries[hole].key == 0)
            return;
        if (m_Entries[hole].key == key && m_Entries[hole].value == value)
            break;
    }
    // Backward-shift deletion: each later entry of the run moves into the hole unless the hole
    // lies before its home, so every probe still meets its entries before an empty slot.
    for (size_t next = (hole + 1) & m_Mask; m_Entries[next].key != 0; next = (next + 1) & m_Mask)
    {
        const size_t home = Home(m_Entries[next].key);
        // Both distances are taken modulo the capacity, so a run may wrap. With the hole at 5, an
        // entry at 6 whose home is 6 stays (0 < 1), while one at 7 whose home is 5 moves (2 >= 2)
        // and slot 7 becomes the hole.
        if (((next - home) & m_Mask) >= ((next - hole) & m_Mask))
        {
            m_Entries[hole] = m_Entries[next];
            hole = next;
        }
    }
    m_Entries[hole] = {0, nullptr};
    --m_Count;
}
