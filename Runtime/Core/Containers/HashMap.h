#pragma once
// The engine's associative containers: one open-addressing table (map and set forms) in a
// single power-of-two bucket array with triangular probing. Two key values are reserved: the
// empty key (must be set before the first insertion; setting it allocates the array) and the
// deleted key (must be set before the first erasure). Reserved keys are never stored.
//
// insert never grows the table: callers make room first with resize_delta, which keeps the load
// at or below one half and also runs the shrink check that erasures leave pending. Erased
// entries stay counted in the element count until the next rebuild. The bucket array comes
// from the memory manager (label "STL" unless given, alignment 16); a refused allocation leaves
// the table as it was. Not synchronised: one thread owns a table at a time.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/HashFunctions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

inline constexpr size_t kHashMapMinBuckets = 32;

// Start at 32 and double while the count is below the minimum or would be more than half full.
constexpr size_t ComputeHashBucketCount(size_t elementCount, size_t minimumBuckets)
{
    size_t count = kHashMapMinBuckets;
    while ((count < minimumBuckets || elementCount >= count / 2) &&
           count <= std::numeric_limits<size_t>::max() / 4)
        count *= 2;
    return count;
}

// Integer keys of up to 32 bits go through the integer hash; anything else through std::hash.
template <typename Key>
struct HashMapHasher
{
    size_t operator()(const Key& key) const { return std::hash<Key>()(key); }
};
template <typename Key>
requires((std::is_integral_v<Key> || std::is_enum_v<Key>)&&sizeof(Key) <= 4) struct HashMapHasher<Key>
{
    size_t operator()(Key key) const { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
};

// 64-bit keys that are already hashes: their high 32 bits pick the bucket.
struct HashedKey64Hasher
{
    size_t operator()(uint64_t key) const { return static_cast<uint32_t>(key >> 32); }
};

namespace core::detail
{
template <typename Key, typename Mapped>
struct HashMapPolicy
{
    using Value = std::pair<Key, Mapped>;
    static const Key& KeyOf(const Value& value) { return value.first; }
    static Value Reserved(const Key& key) { return Value(key, Mapped()); }
};

template <typename Key>
struct HashSetPolicy
{
    using Value = Key;
    static const Key& KeyOf(const Value& value) { return value; }
    static Value Reserved(const Key& key) { return key; }
};

template <typename Key, typename Policy, typename Hash, typename Equal>
class HashTable
{
public:
    using key_type = Key;
    using value_type = typename Policy::Value;
    using size_type = size_t;

    static constexpr float kEnlargeFactor = 0.5f;
    // One shrink factor per instantiation.
    static inline float s_ShrinkFactor = 0.2f;

    template <bool IsConst>
    class Iterator
    {
    public:
        using Table = std::conditional_t<IsConst, const HashTable, HashTable>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = typename Policy::Value;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<IsConst, const value_type&, value_type&>;
        using pointer = std::conditional_t<IsConst, const value_type*, value_type*>;

        Iterator() = default;
        Iterator(Table* table, size_t index) : m_Table(table), m_Index(index) { SkipUnused(); }
        // At a bucket known to be live, or at the end: nothing to skip.
        struct AtLive
        {
        };
        Iterator(Table* table, size_t index, AtLive) : m_Table(table), m_Index(index) {}
        operator Iterator<true>() const { return Iterator<true>(m_Table, m_Index); }

        reference operator*() const { return m_Table->m_Buckets[m_Index]; }
        pointer operator->() const { return &m_Table->m_Buckets[m_Index]; }
        Iterator& operator++()
        {
            ++m_Index;
            SkipUnused();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_Index == b.m_Index; }

    private:
        void SkipUnused()
        {
            while (m_Table != nullptr && m_Index < m_Table->BucketsInArray() && !m_Table->IsLive(m_Index))
                ++m_Index;
        }

        Table* m_Table = nullptr;
        size_t m_Index = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    explicit HashTable(size_t minimumBuckets = 0, MemoryLabel label = kMemSTL, const Hash& hash = Hash(),
                       const Equal& equal = Equal())
        : m_Hash(hash), m_Equal(equal), m_Label(label),
          m_BucketCount(ComputeHashBucketCount(0, minimumBuckets))
    {
        ResetThresholds();
    }

    // Copies the live entries into a fresh array sized for them (and at least minimumBuckets).
    HashTable(const HashTable& other, size_t minimumBuckets = 0)
        : m_Hash(other.m_Hash), m_Equal(other.m_Equal), m_Label(other.m_Label),
          m_UseDeleted(other.m_UseDeleted), m_UseEmpty(other.m_UseEmpty),
          m_DeletedBucket(other.m_DeletedBucket), m_EmptyBucket(other.m_EmptyBucket),
          m_BucketCount(ComputeHashBucketCount(other.size(), minimumBuckets))
    {
        ResetThresholds();
        if (!m_UseEmpty)
            return;
        m_Buckets = AllocateFilled(m_BucketCount);
        if (m_Buckets == nullptr)
            return;
        for (const value_type& value : other)
        {
            new (&m_Buckets[FindEmptyBucket(m_Buckets, m_BucketCount, Policy::KeyOf(value))])
                value_type(value);
            ++m_NumElements;
        }
    }
    HashTable(HashTable&& other) noexcept : HashTable(0, other.m_Label) { swap(other); }
    HashTable& operator=(HashTable other) noexcept
    {
        swap(other);
        return *this;
    }
    ~HashTable() { FreeBuckets(m_Buckets, m_BucketCount); }

    void swap(HashTable& other) noexcept
    {
        using std::swap;
        swap(m_Hash, other.m_Hash);
        swap(m_Equal, other.m_Equal);
        swap(m_Label, other.m_Label);
        swap(m_NumDeleted, other.m_NumDeleted);
        swap(m_UseDeleted, other.m_UseDeleted);
        swap(m_UseEmpty, other.m_UseEmpty);
        swap(m_DeletedBucket, other.m_DeletedBucket);
        swap(m_EmptyBucket, other.m_EmptyBucket);
        swap(m_Buckets, other.m_Buckets);
        swap(m_BucketCount, other.m_BucketCount);
        swap(m_NumElements, other.m_NumElements);
        swap(m_ShrinkThreshold, other.m_ShrinkThreshold);
        swap(m_EnlargeThreshold, other.m_EnlargeThreshold);
        swap(m_ConsiderShrink, other.m_ConsiderShrink);
    }

    // Allocates the bucket array filled with the empty bucket. The empty key is fixed once
    // entries exist: a later call then changes nothing.
    void set_empty_key(const Key& key)
    {
        if (m_NumElements > 0)
            return;
        FreeBuckets(m_Buckets, m_BucketCount);
        m_UseEmpty = true;
        m_EmptyBucket = Policy::Reserved(key);
        m_Buckets = AllocateFilled(m_BucketCount);
    }

    void set_deleted_key(const Key& key)
    {
        // Erased entries carry the old deleted key: squeeze them out first.
        if (HasDeleted() && !Rebuild(m_BucketCount))
            return;
        m_UseDeleted = true;
        m_DeletedBucket = Policy::Reserved(key);
    }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, BucketsInArray(), typename iterator::AtLive()); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, BucketsInArray(), typename const_iterator::AtLive()); }

    size_t size() const { return m_NumElements - m_NumDeleted; }
    bool empty() const { return size() == 0; }
    size_t bucket_count() const { return m_BucketCount; }
    // Live entries plus erased ones not yet squeezed out by a rebuild.
    size_t num_elements() const { return m_NumElements; }
    size_t num_deleted() const { return m_NumDeleted; }

    iterator find(const Key& key) { return iterator(this, FindIndex(key), typename iterator::AtLive()); }
    const_iterator find(const Key& key) const
    {
        return const_iterator(this, FindIndex(key), typename const_iterator::AtLive());
    }

    // Answers (position, false) when the key is present. A reserved key, a table without its
    // empty key or a full table stores nothing and answers (end, false).
    std::pair<iterator, bool> insert(const value_type& value)
    {
        const Key& key = Policy::KeyOf(value);
        if (m_Buckets == nullptr || IsReservedKey(key))
            return {end(), false};
        const Position position = Probe(key);
        if (position.found != kNone)
            return {iterator(this, position.found, typename iterator::AtLive()), false};
        if (position.insertAt == kNone)
            return {end(), false};
        if (HasDeleted() && IsDeletedBucket(position.insertAt))
            --m_NumDeleted;
        else
            ++m_NumElements;
        m_Buckets[position.insertAt] = value;
        return {iterator(this, position.insertAt, typename iterator::AtLive()), true};
    }

    size_t erase(const Key& key)
    {
        if (!m_UseDeleted)
            return 0;
        const size_t index = FindIndex(key);
        if (index == BucketsInArray())
            return 0;
        m_Buckets[index] = m_DeletedBucket;
        ++m_NumDeleted;
        m_ConsiderShrink = true;
        return 1;
    }

    // Makes room for delta more insertions (and at least minimumBuckets buckets). Answers
    // whether the table was rebuilt.
    bool resize_delta(size_t delta, size_t minimumBuckets = 0)
    {
        bool rebuilt = false;
        if (m_ConsiderShrink)
            rebuilt = maybe_shrink();
        if (minimumBuckets < m_BucketCount && m_NumElements + delta <= m_EnlargeThreshold)
            return rebuilt;
        const size_t needed = ComputeHashBucketCount(m_NumElements + delta, minimumBuckets);
        if (m_BucketCount >= needed)
            return rebuilt;
        return Rebuild(ComputeHashBucketCount(size() + delta, minimumBuckets)) || rebuilt;
    }

    // Halves the table (repeatedly, never below 32 buckets) once the live entries fall below
    // the shrink threshold.
    bool maybe_shrink()
    {
        bool rebuilt = false;
        const size_t live = size();
        if (live < m_ShrinkThreshold && m_BucketCount > kHashMapMinBuckets)
        {
            size_t count = m_BucketCount / 2;
            while (count > kHashMapMinBuckets &&
                   static_cast<float>(live) < static_cast<float>(count) * s_ShrinkFactor)
                count /= 2;
            rebuilt = Rebuild(count);
        }
        m_ConsiderShrink = false;
        return rebuilt;
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    static constexpr int kBucketAlignment = alignof(value_type) > kDefaultMemoryAlignment
                                                ? static_cast<int>(alignof(value_type))
                                                : kDefaultMemoryAlignment;

    struct Position
    {
        size_t found;
        size_t insertAt;
    };

    size_t BucketsInArray() const { return m_Buckets != nullptr ? m_BucketCount : 0; }
    bool HasDeleted() const { return m_UseDeleted && m_NumDeleted > 0; }
    bool IsEmptyBucket(size_t i) const
    {
        return m_Equal(Policy::KeyOf(m_EmptyBucket), Policy::KeyOf(m_Buckets[i]));
    }
    bool IsDeletedBucket(size_t i) const
    {
        return m_Equal(Policy::KeyOf(m_DeletedBucket), Policy::KeyOf(m_Buckets[i]));
    }
    bool IsLive(size_t i) const { return !IsEmptyBucket(i) && !(HasDeleted() && IsDeletedBucket(i)); }
    bool IsReservedKey(const Key& key) const
    {
        return (m_UseEmpty && m_Equal(key, Policy::KeyOf(m_EmptyBucket))) ||
               (m_UseDeleted && m_Equal(key, Policy::KeyOf(m_DeletedBucket)));
    }

    // Without a bucket array the element count is 0, so the count test covers it. A reserved
    // key can only match an empty or erased bucket, so it is ruled out after a match, sparing
    // every miss the test.
    size_t FindIndex(const Key& key) const
    {
        if (m_NumElements == m_NumDeleted)
            return BucketsInArray();
        const size_t found = FindLive(key);
        return found != kNone && !IsReservedKey(key) ? found : BucketsInArray();
    }

    // The lookup half of Probe, for a key that is neither reserved key: a bucket holding it is
    // live (an erased bucket holds the deleted key), so erased buckets need no test of their
    // own, and the key is tested first because a hit ends most walks.
    size_t FindLive(const Key& key) const
    {
        const size_t mask = m_BucketCount - 1;
        const Key& emptyKey = Policy::KeyOf(m_EmptyBucket);
        size_t bucket = m_Hash(key) & mask;
        for (size_t k = 1; k <= m_BucketCount; ++k)
        {
            const Key& stored = Policy::KeyOf(m_Buckets[bucket]);
            if (m_Equal(stored, key))
                return bucket;
            if (m_Equal(stored, emptyKey))
                return kNone;
            bucket = (bucket + k) & mask;
        }
        return kNone;
    }

    // Triangular probing (offsets 1, 3, 6, 10, ... from the start) visits every bucket of a
    // power-of-two array once in bucket-count steps, so the walk is bounded even when full.
    Position Probe(const Key& key) const
    {
        const size_t mask = m_BucketCount - 1;
        size_t bucket = m_Hash(key) & mask;
        size_t firstDeleted = kNone;
        const bool hasDeleted = HasDeleted();
        for (size_t k = 0; k < m_BucketCount;)
        {
            if (IsEmptyBucket(bucket))
                return {kNone, firstDeleted != kNone ? firstDeleted : bucket};
            ++k;
            if (hasDeleted && IsDeletedBucket(bucket))
            {
                if (firstDeleted == kNone)
                    firstDeleted = bucket;
            }
            else if (m_Equal(Policy::KeyOf(m_Buckets[bucket]), key))
                return {bucket, kNone};
            bucket = (bucket + k) & mask;
        }
        return {kNone, firstDeleted};
    }

    size_t FindEmptyBucket(const value_type* buckets, size_t count, const Key& key) const
    {
        const size_t mask = count - 1;
        size_t bucket = m_Hash(key) & mask;
        for (size_t k = 1; !m_Equal(Policy::KeyOf(buckets[bucket]), Policy::KeyOf(m_EmptyBucket)); ++k)
            bucket = (bucket + k) & mask;
        return bucket;
    }

    // Moves the live entries into a fresh array of count buckets, dropping erased ones.
    bool Rebuild(size_t count)
    {
        value_type* fresh = nullptr;
        if (m_UseEmpty)
        {
            fresh = AllocateFilled(count);
            if (fresh == nullptr)
                return false;
            for (size_t i = 0; i < BucketsInArray(); ++i)
                if (IsLive(i))
                    fresh[FindEmptyBucket(fresh, count, Policy::KeyOf(m_Buckets[i]))] =
                        std::move(m_Buckets[i]);
        }
        FreeBuckets(m_Buckets, m_BucketCount);
        m_Buckets = fresh;
        m_BucketCount = count;
        m_NumElements -= m_NumDeleted;
        m_NumDeleted = 0;
        ResetThresholds();
        return true;
    }

    void ResetThresholds()
    {
        m_EnlargeThreshold = static_cast<size_t>(static_cast<float>(m_BucketCount) * kEnlargeFactor);
        m_ShrinkThreshold = static_cast<size_t>(static_cast<float>(m_BucketCount) * s_ShrinkFactor);
        m_ConsiderShrink = false;
    }

    value_type* AllocateFilled(size_t count) const
    {
        if (count > std::numeric_limits<size_t>::max() / sizeof(value_type))
            return nullptr;
        void* memory =
            AllocateWithLabel(count * sizeof(value_type), m_Label, kBucketAlignment, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        value_type* buckets = static_cast<value_type*>(memory);
        std::uninitialized_fill_n(buckets, count, m_EmptyBucket);
        return buckets;
    }

    void FreeBuckets(value_type* buckets, size_t count) const
    {
        if (buckets == nullptr)
            return;
        std::destroy_n(buckets, count);
        FreeWithLabel(buckets, m_Label);
    }

    Hash m_Hash;
    Equal m_Equal;
    MemoryLabel m_Label;
    uint32_t m_NumDeleted = 0;
    bool m_UseDeleted = false;
    bool m_UseEmpty = false;
    value_type m_DeletedBucket{};
    value_type m_EmptyBucket{};
    value_type* m_Buckets = nullptr;
    size_t m_BucketCount;
    size_t m_NumElements = 0;
    size_t m_ShrinkThreshold = 0;
    size_t m_EnlargeThreshold = 0;
    bool m_ConsiderShrink = false;
};
} // namespace core::detail

template <typename Key, typename Mapped, typename Hash = HashMapHasher<Key>,
          typename Equal = std::equal_to<Key>>
using HashMap = core::detail::HashTable<Key, core::detail::HashMapPolicy<Key, Mapped>, Hash, Equal>;

template <typename Key, typename Hash = HashMapHasher<Key>, typename Equal = std::equal_to<Key>>
using HashSet = core::detail::HashTable<Key, core::detail::HashSetPolicy<Key>, Hash, Equal>;
