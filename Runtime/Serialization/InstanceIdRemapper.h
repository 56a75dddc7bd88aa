#pragma once
// The two-way map between the instance ids of objects that live in serialized files and their
// (serialized file index, local identifier) keys. Ids are positive and even (2, 4, 6, ...),
// handed out the first time a key is mentioned and never reused: a key that was removed gets a
// fresh id when it comes back. While a range is preallocated for one file, that file's local
// identifiers 0..largest map to first id + 2 x local identifier without any map entry.
//
// The tree nodes of both maps come from one fixed-size pool, so a large scene does not make
// thousands of heap requests. The remapper has no lock: the persistent manager calls it with
// its manager lock held.
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <set>

class Object;
using InstanceID = int32_t;

// One object inside one serialized file.
struct SerializedObjectKey
{
    int32_t serializedFileIndex;
    int64_t localIdentifier;
};

inline constexpr int kRemapperPoolElementSize = 48;
inline constexpr int kRemapperPoolBubbleSize = 16384;

// Serves single tree nodes from the remapper's pool. Throws std::bad_alloc when the pool
// cannot grow, as an allocator must; the remapper turns that into a refused request.
template <typename T>
class RemapperPoolAllocator
{
public:
    using value_type = T;

    explicit RemapperPoolAllocator(MemoryPool* pool) : m_Pool(pool) {}
    template <typename U>
    RemapperPoolAllocator(const RemapperPoolAllocator<U>& other) : m_Pool(other.GetPool())
    {
    }

    T* allocate(size_t count)
    {
        static_assert(sizeof(T) <= kRemapperPoolElementSize, "a tree node must fit one pool element");
        void* element = count == 1 ? m_Pool->Allocate(sizeof(T)) : nullptr;
        if (element == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(element);
    }
    void deallocate(T* element, size_t) { m_Pool->Deallocate(element); }

    MemoryPool* GetPool() const { return m_Pool; }
    template <typename U>
    bool operator==(const RemapperPoolAllocator<U>& other) const
    {
        return m_Pool == other.GetPool();
    }

private:
    MemoryPool* m_Pool;
};

class InstanceIdRemapper
{
public:
    InstanceIdRemapper();
    InstanceIdRemapper(const InstanceIdRemapper&) = delete;
    InstanceIdRemapper& operator=(const InstanceIdRemapper&) = delete;
    ~InstanceIdRemapper();

    // 0 for file index -1, and (logged) when no id or map node can be had.
    InstanceID GetOrCreateInstanceID(const SerializedObjectKey& key);
    // False, with the key (-1, 0), for an id the remapper does not know.
    bool InstanceIDToSerializedObjectKey(InstanceID id, SerializedObjectKey& key) const;
    void RemoveInstanceID(InstanceID id);
    // Forgets every key of the file and appends their ids.
    void RemoveCompleteFile(int32_t serializedFileIndex, dynamic_array<InstanceID>& removedIDs);
    // Inserts the live objects of the file's mapped ids.
    void GetLoadedObjectsOfFile(int32_t serializedFileIndex, std::set<Object*>& objects) const;

    // Reserves the ids of local identifiers 0..largest of one file. False (logged, nothing
    // reserved, both ids 0) when the range would not fit in positive 32-bit ids.
    bool PreallocateRange(int64_t largestLocalIdentifier, int32_t serializedFileIndex, InstanceID& firstID,
                          InstanceID& lastID);
    void ClearPreallocatedRange();

    size_t GetMappedCount() const { return m_KeyToID.size(); }
    const MemoryPool& GetPool() const { return m_Pool; }

private:
    // 12 bytes at 4-byte alignment, so that a node of either map fits one 48-byte element.
    struct PackedKey
    {
        int32_t serializedFileIndex;
        uint32_t localIdentifierLow;
        int32_t localIdentifierHigh;

        static PackedKey From(int32_t file, int64_t localIdentifier)
        {
            const uint64_t bits = static_cast<uint64_t>(localIdentifier);
            return PackedKey{file, static_cast<uint32_t>(bits), static_cast<int32_t>(bits >> 32)};
        }
        int64_t LocalIdentifier() const
        {
            return static_cast<int64_t>(
                (static_cast<uint64_t>(static_cast<uint32_t>(localIdentifierHigh)) << 32) |
                localIdentifierLow);
        }
        bool operator<(const PackedKey& other) const
        {
            if (serializedFileIndex != other.serializedFileIndex)
                return serializedFileIndex < other.serializedFileIndex;
            return LocalIdentifier() < other.LocalIdentifier();
        }
    };
    using KeyToIDMap = std::map<PackedKey, InstanceID, std::less<PackedKey>,
                                RemapperPoolAllocator<std::pair<const PackedKey, InstanceID>>>;
    using IDToKeyMap = std::map<InstanceID, PackedKey, std::less<InstanceID>,
                                RemapperPoolAllocator<std::pair<const InstanceID, PackedKey>>>;

    bool InPreallocatedRange(InstanceID id) const;

    MemoryPool m_Pool;
    KeyToIDMap m_KeyToID;
    IDToKeyMap m_IDToKey;
    InstanceID m_HighestID;
    InstanceID m_PreallocatedFirstID;
    InstanceID m_PreallocatedLastID;
    int32_t m_PreallocatedFileIndex;
    int64_t m_PreallocatedLargestLocalIdentifier;
};
