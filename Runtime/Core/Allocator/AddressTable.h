#pragma once
// A multimap from a nonzero key to a pointer, open addressing with linear probing, for
// constant-time ownership look-ups: a heap keys its pools by the 1 MB granules they touch and
// its large blocks by their address. Its storage comes from the system; a growth the system
// refuses leaves the table as it was and Insert answers false, so its owner must then fall back
// to its own lists. Not thread-safe: the owner guards it as it guards those lists.
#include <cstddef>
#include <cstdint>

class AddressTable
{
public:
    AddressTable() = default;
    ~AddressTable();
    AddressTable(const AddressTable&) = delete;
    AddressTable& operator=(const AddressTable&) = delete;

    bool Insert(uintptr_t key, void* value);
    // Removes the entry of this key and value, if there is one.
    void Remove(uintptr_t key, const void* value);
    // The first value under key that match accepts, or null.
    template <typename Match>
    void* Find(uintptr_t key, Match match) const;
    size_t GetCount() const { return m_Count; }

private:
    struct Entry
    {
        uintptr_t key; // 0: empty
        void* value;
    };

    size_t Home(uintptr_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_Shift); }
    bool Grow();

    Entry* m_Entries = nullptr;
    size_t m_Mask = 0; // capacity - 1; at most half the entries are used, so a probe always ends
    size_t m_Count = 0;
    int m_Shift = 64;
};

template <typename Match>
inline void* AddressTable::Find(uintptr_t key, Match match) const
{
    if (m_Entries == nullptr)
        return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & m_Mask)
    {
        const Entry& entry = m_Entries[i];
        if (entry.key == 0)
            return nullptr;
        if (entry.key == key && match(entry.value))
            return entry.value;
    }
}
