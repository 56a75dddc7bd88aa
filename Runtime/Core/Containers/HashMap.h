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
//
// A table of more buckets than fit a core's cache keeps, behind the buckets in the same block,
// one control byte per bucket saying whether it is empty, erased or live, and for a live one 7
// bits of its key's hash. Lookups walk the same triangular path over these bytes, the first six
// probes in one 16-byte group, and read a bucket only where the hash bits match: a miss touches
// one line of bytes a fraction of the buckets' size instead of the buckets themselves.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/HashFunctions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // The hash fits 32 bits, so its own top bits serve as the control tag.
    static constexpr bool kHashIs32Bits = true;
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
        m_Control = ControlOf(m_Buckets, m_BucketCount);
        for (const value_type& value : other)
        {
            const size_t hash = m_Hash(Policy::KeyOf(value));
            const size_t bucket = FindEmptyBucket(m_Buckets, m_Control, m_BucketCount, hash);
            m_Buckets[bucket] = value;
            SetControl(m_Control, m_BucketCount, bucket, ControlTag(hash));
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
        swap(m_Control, other.m_Control);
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
        m_Control = m_Buckets != nullptr ? ControlOf(m_Buckets, m_BucketCount) : nullptr;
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
        const size_t hash = m_Hash(key);
        const Position position = Probe(key, hash);
        if (position.found != kNone)
            return {iterator(this, position.found, typename iterator::AtLive()), false};
        if (position.insertAt == kNone)
            return {end(), false};
        if (HasDeleted() && IsDeletedBucket(position.insertAt))
            --m_NumDeleted;
        else
            ++m_NumElements;
        m_Buckets[position.insertAt] = value;
        SetControl(m_Control, m_BucketCount, position.insertAt, ControlTag(hash));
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
        SetControl(m_Control, m_BucketCount, index, kControlDeleted);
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

    // Without a bucket array the element count is 0, so the count test covers it (and past it
    // the array exists). Neither walk finds the empty key: an empty bucket ends the walk over the
    // keys before any key test, and it is never in a live bucket (it is fixed before the first
    // entry). The deleted key can match an erased bucket, or a live one when it was set to a key
    // already stored, so it is ruled out after a match, sparing every miss the test.
    size_t FindIndex(const Key& key) const
    {
        if (m_NumElements == m_NumDeleted)
            return BucketsInArray();
        // Said outright so that a caller comparing with end() can tell the answer from the path
        // taken: a miss is end() and a hit a bucket below the count.
        if (m_Buckets == nullptr)
            __builtin_unreachable();
        const size_t found = m_Control != nullptr && m_NumElements >= kControlLookupEntries
                                 ? FindLiveByControl(key)
                                 : FindLiveByKeys(key);
        if (found == kNone || (m_UseDeleted && m_Equal(key, Policy::KeyOf(m_DeletedBucket))))
            return m_BucketCount;
        if (found >= m_BucketCount)
            __builtin_unreachable();
        return found;
    }

    // Control bytes: a live bucket's byte is 7 bits of its hash (high bit clear); empty and
    // erased buckets have the high bit set. The first kGroupWidth - 1 bytes are repeated after
    // the last one, so a group load starting at any bucket reads the path's wrap-around too.
    static constexpr uint8_t kControlEmpty = 0x80;
    static constexpr uint8_t kControlDeleted = 0xFE;
    static constexpr size_t kGroupWidth = 16;
    // Triangular offsets 0, 1, 3, 6, 10 and 15 fall inside one group at the start of the path.
    static constexpr uint32_t kFirstGroupProbes = 0x844B;
    static constexpr size_t kFirstGroupProbeCount = 6;
    // From a bucket array of about the size of a core's second-level cache on, the table keeps
    // control bytes and lookups go through them; a smaller table stays in cache, where reading
    // the keys themselves costs fewer steps.
    static constexpr size_t kControlLookupBuckets = (size_t(1) << 20) / sizeof(value_type);
    // Fewer entries than this touch fewer bucket lines than that cache holds, however large the
    // array (a map made with many buckets up front): they are found by their keys too.
    static constexpr size_t kControlLookupEntries = (size_t(1) << 20) / 64;

    // Hash bits unrelated to the bucket index in tables below 2^25 buckets: the top 7 of a 32-bit
    // hash, else of the hash spread by a multiply (which moves every bit into the top ones).
    static uint8_t ControlTag(size_t hash)
    {
        if constexpr (requires { Hash::kHashIs32Bits; })
            return static_cast<uint8_t>((hash >> 25) & 0x7F);
        else
            return static_cast<uint8_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 57);
    }

    static size_t ControlOffset(size_t count)
    {
        return (count * sizeof(value_type) + kGroupWidth - 1) & ~(kGroupWidth - 1);
    }
    // Small tables have no control bytes.
    static bool HasControl(size_t count) { return count >= kControlLookupBuckets; }
    static uint8_t* ControlOf(value_type* buckets, size_t count)
    {
        return HasControl(count) ? reinterpret_cast<uint8_t*>(buckets) + ControlOffset(count) : nullptr;
    }
    static void SetControl(uint8_t* control, size_t count, size_t index, uint8_t value)
    {
        if (control == nullptr)
            return;
        control[index] = value;
        // The repeated copy for the first bytes; for the others this is the byte itself.
        control[((index - (kGroupWidth - 1)) & (count - 1)) + (kGroupWidth - 1)] = value;
    }

    // Keys of scalar type travel in registers: a reference would make the caller keep the key
    // in memory for the out-of-line part of the walk.
    using KeyArg = std::conditional_t<std::is_scalar_v<Key>, Key, const Key&>;

    // The lookup half of Probe for a table searched by its keys: the first bucket on the path
    // that is empty or holds the key ends the walk. Testing for empty first means the empty key
    // itself is never found. The home bucket is tested apart from the loop: most lookups end
    // there, and they then skip the loop's counting.
    size_t FindLiveByKeys(KeyArg key) const
    {
        const size_t mask = m_BucketCount - 1;
        const Key& emptyKey = Policy::KeyOf(m_EmptyBucket);
        size_t bucket = m_Hash(key) & mask;
        {
            const Key& stored = Policy::KeyOf(m_Buckets[bucket]);
            if (m_Equal(stored, emptyKey))
                return kNone;
            if (m_Equal(stored, key))
                return bucket;
        }
        bucket = (bucket + 1) & mask;
        for (size_t k = 2; k <= m_BucketCount; ++k)
        {
            const Key& stored = Policy::KeyOf(m_Buckets[bucket]);
            if (m_Equal(stored, emptyKey))
                return kNone;
            if (m_Equal(stored, key))
                return bucket;
            bucket = (bucket + k) & mask;
        }
        return kNone;
    }

    // The lookup half of Probe through the control bytes, for a key that is neither reserved key:
    // a bucket holding it is live (an erased bucket's byte never matches a tag), so only matching
    // tags cost a key test. Inline in the caller: a call would take room in the core's window of
    // instructions in flight, and in a table this large it is that window, keeping several
    // lookups' cache misses outstanding at once, that sets the pace.
    size_t FindLiveByControl(KeyArg key) const
    {
        const size_t mask = m_BucketCount - 1;
        const size_t hash = m_Hash(key);
        const uint8_t tag = ControlTag(hash);
        size_t bucket = hash & mask;
        // Most hits sit in the home bucket's line: fetch it while the control bytes are read.
        __builtin_prefetch(&m_Buckets[bucket]);
#if defined(__SSE2__)
        {
            const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_Control + bucket));
            const auto probesHolding = [group](uint8_t value)
            {
                const __m128i same = _mm_cmpeq_epi8(group, _mm_set1_epi8(static_cast<char>(value)));
                return static_cast<uint32_t>(_mm_movemask_epi8(same)) & kFirstGroupProbes;
            };
            // A stored key sits before the first empty bucket of its path (buckets only turn
            // empty in a rebuild, which places every entry anew), so a match past that bucket
            // cannot hold the key: matches are tested without cutting the group there, and the
            // empty buckets are looked for only once no match held it.
            for (uint32_t matches = probesHolding(tag); matches != 0; matches &= matches - 1)
            {
                const size_t index = (bucket + static_cast<unsigned>(__builtin_ctz(matches))) & mask;
                if (m_Equal(Policy::KeyOf(m_Buckets[index]), key))
                    return index;
            }
            if (probesHolding(kControlEmpty) != 0)
                return kNone;
        }
        // The path goes on at offset 21, the seventh probe.
        return FindLiveFrom(key, tag,
                            (bucket + kFirstGroupProbeCount * (kFirstGroupProbeCount + 1) / 2) & mask,
                            kFirstGroupProbeCount + 1);
#else
        return FindLiveFrom(key, tag, bucket, 1);
#endif
    }

    // The rest of a lookup's path, one control byte at a time from probe number k.
    [[gnu::noinline]] size_t FindLiveFrom(KeyArg key, uint8_t tag, size_t bucket, size_t k) const
    {
        const size_t mask = m_BucketCount - 1;
        for (; k <= m_BucketCount; ++k)
        {
            const uint8_t control = m_Control[bucket];
            if (control == tag && m_Equal(Policy::KeyOf(m_Buckets[bucket]), key))
                return bucket;
            if (control == kControlEmpty)
                return kNone;
            bucket = (bucket + k) & mask;
        }
        return kNone;
    }

    // Triangular probing (offsets 1, 3, 6, 10, ... from the start) visits every bucket of a
    // power-of-two array once in bucket-count steps, so the walk is bounded even when full.
    Position Probe(const Key& key, size_t hash) const
    {
        const size_t mask = m_BucketCount - 1;
        size_t bucket = hash & mask;
        size_t firstDeleted = kNone;
        if (m_Control == nullptr)
        {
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
        const uint8_t tag = ControlTag(hash);
        for (size_t k = 0; k < m_BucketCount;)
        {
            const uint8_t control = m_Control[bucket];
            if (control == kControlEmpty)
                return {kNone, firstDeleted != kNone ? firstDeleted : bucket};
            ++k;
            if (control == kControlDeleted)
            {
                if (firstDeleted == kNone)
                    firstDeleted = bucket;
            }
            else if (control == tag && m_Equal(Policy::KeyOf(m_Buckets[bucket]), key))
                return {bucket, kNone};
            bucket = (bucket + k) & mask;
        }
        return {kNone, firstDeleted};
    }

    size_t FindEmptyBucket(const value_type* buckets, const uint8_t* control, size_t count, size_t hash) const
    {
        const size_t mask = count - 1;
        size_t bucket = hash & mask;
        if (control == nullptr)
        {
            for (size_t k = 1; !m_Equal(Policy::KeyOf(buckets[bucket]), Policy::KeyOf(m_EmptyBucket)); ++k)
                bucket = (bucket + k) & mask;
            return bucket;
        }
        for (size_t k = 1; control[bucket] != kControlEmpty; ++k)
            bucket = (bucket + k) & mask;
        return bucket;
    }

    // Moves the live entries into a fresh array of count buckets, dropping erased ones.
    bool Rebuild(size_t count)
    {
        value_type* fresh = nullptr;
        uint8_t* freshControl = nullptr;
        if (m_UseEmpty)
        {
            fresh = AllocateFilled(count);
            if (fresh == nullptr)
                return false;
            freshControl = ControlOf(fresh, count);
            for (size_t i = 0; i < BucketsInArray(); ++i)
                if (IsLive(i))
                {
                    const size_t hash = m_Hash(Policy::KeyOf(m_Buckets[i]));
                    const size_t bucket = FindEmptyBucket(fresh, freshControl, count, hash);
                    fresh[bucket] = std::move(m_Buckets[i]);
                    SetControl(freshControl, count, bucket, ControlTag(hash));
                }
        }
        FreeBuckets(m_Buckets, m_BucketCount);
        m_Buckets = fresh;
        m_Control = freshControl;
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

    // The buckets filled with the empty bucket, then (in a large table) their control bytes, all
    // empty.
    value_type* AllocateFilled(size_t count) const
    {
        if (count > (std::numeric_limits<size_t>::max() - 2 * kGroupWidth) / (sizeof(value_type) + 1))
            return nullptr;
        const size_t bytes =
            HasControl(count) ? ControlOffset(count) + count + kGroupWidth : count * sizeof(value_type);
        void* memory = AllocateWithLabel(bytes, m_Label, kBucketAlignment, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        value_type* buckets = static_cast<value_type*>(memory);
        std::uninitialized_fill_n(buckets, count, m_EmptyBucket);
        if (HasControl(count))
            std::memset(ControlOf(buckets, count), kControlEmpty, count + kGroupWidth);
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
    uint8_t* m_Control = nullptr; // inside the bucket block, behind the buckets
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
