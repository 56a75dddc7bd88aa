/*
 * Exercises the growth, shrinking, probing, erasure, copying and allocation behaviour of HashMap,
 * and briefly HashSet, through GoogleTest cases. Insertion does not enlarge a table that already
 * has buckets, so callers run resize_delta(1) before an insert to make room; tests that skip this
 * step do so to control exactly which bucket a key gets or to fill the table completely. Erased
 * entries stay in the element count until a rebuild or a reusing insert removes them, and many
 * expectations turn on that difference between num_elements() and size(). For large tables an
 * independent model of the probing rule is driven with the same operations and compared bucket by
 * bucket.
 */
#include "Runtime/Core/Containers/HashMap.h"

#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// These two values are reserved as bucket markers, so ordinary test keys must differ from both;
// the tests use non-negative keys for that reason.
constexpr int kEmpty = -1;
constexpr int kDeleted = -2;

using IntMap = HashMap<int, int>;

IntMap MakeMap()
{
    IntMap map;
    map.set_empty_key(kEmpty);
    map.set_deleted_key(kDeleted);
    return map;
}

void Insert(IntMap& map, int key)
{
    // Room is made first because insert does not grow the table. The step may rebuild the buckets,
    // so iterators taken before this call should not be kept.
    map.resize_delta(1);
    // The key must be new, since a duplicate makes insert return false and fails here. A failed
    // ASSERT leaves only this helper, so the calling test carries on.
    ASSERT_TRUE(map.insert({key, key * 10}).second) << key;
}

// Iteration skips empty and erased buckets, so the result shows the relative order of live keys
// but not their bucket numbers.
template <typename Map>
std::vector<int> KeysInBucketOrder(const Map& map)
{
    std::vector<int> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

TEST(HashMap, BucketCountStartsAt32AndDoublesWhileBelowTheMinimumOrHalfFull)
{
    const struct
    {
        // Doubling goes on while twice the elements reaches the bucket count. 15 gives 30 < 32 and
        // stays at 32; 16 gives 32, so it moves to 64; 100 gives 200, which passes 128 but not
        // 256. A minimum of 33 rounds up to 64.
        size_t elements, minimum, expected;
    } cases[] = {{0, 0, 32},  {15, 0, 32}, {16, 0, 64},  {31, 0, 64},   {32, 0, 128},
                 {0, 33, 64}, {0, 64, 64}, {31, 64, 64}, {32, 64, 128}, {100, 0, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(ComputeHashBucketCount(c.elements, c.minimum), c.expected)
            << c.elements << " " << c.minimum;
    // Absurd requests stop doubling instead of wrapping to 0.
    EXPECT_GT(ComputeHashBucketCount(SIZE_MAX, 0), 0u);
}

TEST(HashMap, SeventeenthInsertionDoublesTheBuckets)
{
    IntMap map = MakeMap();
    EXPECT_EQ(map.bucket_count(), 32u);
    // The sixteenth insertion asks for 15 + 1 = 16 entries, exactly half of 32, and does not grow
    // the table. The next asks for 17 and does.
    for (int key = 0; key < 16; ++key)
        Insert(map, key);
    EXPECT_EQ(map.bucket_count(), 32u);
    Insert(map, 16);
    EXPECT_EQ(map.bucket_count(), 64u);
    for (int key = 0; key <= 16; ++key)
    {
        const IntMap::iterator found = map.find(key);
        ASSERT_NE(found, map.end()) << key;
        EXPECT_EQ(found->second, key * 10);
    }
}

TEST(HashMap, ErasureKeepsTheElementCountUntilTheNextResizeStepShrinks)
{
    IntMap map = MakeMap();
    for (int key = 0; key < 17; ++key)
        Insert(map, key);
    ASSERT_EQ(map.bucket_count(), 64u);
    // Shrink threshold trunc(64 x 0.2) = 12: 12 live entries are not below it.
    for (int key = 0; key < 5; ++key)
        EXPECT_EQ(map.erase(key), 1u);
    // A second erase of the same key finds nothing and must not lower the live count again.
    EXPECT_EQ(map.erase(0), 0u);
    // num_elements() still counts the 5 erased buckets, while size() subtracts them: 17 - 5 = 12.
    EXPECT_EQ(map.num_elements(), 17u);
    EXPECT_EQ(map.size(), 12u);
    map.resize_delta(0);
    EXPECT_EQ(map.bucket_count(), 64u);

    // One more erasure leaves 11 live entries, below the threshold of 12. The following resize
    // step rebuilds into 32 buckets, where 11 is under half, and drops the erased markers, so both
    // counts agree again.
    EXPECT_EQ(map.erase(5), 1u);
    map.resize_delta(0);
    EXPECT_EQ(map.bucket_count(), 32u);
    EXPECT_EQ(map.num_elements(), 11u);
    EXPECT_EQ(map.num_deleted(), 0u);
    EXPECT_EQ(KeysInBucketOrder(map).size(), 11u);

    // From 256 buckets a nearly empty map halves repeatedly, but never below 32.
    IntMap big = MakeMap();
    // The table doubles at the 33rd and 65th entries among others, reaching 256 buckets; 100
    // entries stay under the 128 that 256 buckets take before growing.
    for (int key = 0; key < 100; ++key)
        Insert(big, key);
    ASSERT_EQ(big.bucket_count(), 256u);
    for (int key = 0; key < 100; ++key)
        big.erase(key);
    big.resize_delta(0);
    EXPECT_EQ(big.bucket_count(), 32u);
    EXPECT_TRUE(big.empty());
    EXPECT_EQ(big.begin(), big.end());
}

// Every key starts at bucket 0, so the probe path is 0, 1, 3, 6, 10, ...
struct CollidingHash
{
    size_t operator()(int) const { return 0; }
};

TEST(HashMap, InsertionReusesTheFirstDeletedBucketOnItsProbePath)
{
    // No resize step is used in this test, so no rebuild can move entries or clear the erased
    // bucket between the steps.
    HashMap<int, int, CollidingHash> map;
    map.set_empty_key(kEmpty);
    map.set_deleted_key(kDeleted);
    for (int key : {1, 2, 3}) // buckets 0, 1, 3
        ASSERT_TRUE(map.insert({key, 0}).second);
    ASSERT_EQ(map.erase(2), 1u);
    EXPECT_EQ(KeysInBucketOrder(map), (std::vector<int>{1, 3}));

    // Past the deleted bucket 1, the key behind it is still found rather than stored twice.
    EXPECT_FALSE(map.insert({3, 0}).second);
    // The search passes bucket 0 (key 1), remembers erased bucket 1, passes bucket 3 (key 3) and
    // stops at empty bucket 6. Only then is key 4 known to be absent, and it goes into bucket 1.
    const auto inserted = map.insert({4, 0});
    ASSERT_TRUE(inserted.second);
    EXPECT_EQ(KeysInBucketOrder(map), (std::vector<int>{1, 4, 3})) << "4 belongs in bucket 1, not bucket 6";
    // Reuse turns an erased bucket into a live one, so the deleted count drops to 0 while the
    // element count stays at 3.
    EXPECT_EQ(map.num_deleted(), 0u);
    EXPECT_EQ(map.num_elements(), 3u);
}

// The probing rule written out over a plain array: where every key of a table must land.
struct ReferenceTable
{
    std::vector<int> slots;
    size_t deleted = 0;
    bool sawWrap = false;

    // The count must be a power of two, because Probe wraps positions with a mask of count - 1.
    explicit ReferenceTable(size_t count) : slots(count, kEmpty) {}

    // Answers the key's bucket, or where it would go (the first erased bucket on the way).
    size_t Probe(int key, bool& found)
    {
        const size_t mask = slots.size() - 1;
        // The comparison with the map holds only while the map's default hash for int gives this
        // same home bucket.
        const size_t home = JenkinsIntegerHash(static_cast<uint32_t>(key)) & mask;
        size_t bucket = home, firstDeleted = SIZE_MAX;
        // Steps of 1, 2, 3 and so on reach every slot of a power-of-two table. The loop ends only
        // at the key or at an empty slot, so the table must always keep at least one empty slot.
        for (size_t k = 1;; ++k)
        {
            if (slots[bucket] == kEmpty)
            {
                found = false;
                return firstDeleted != SIZE_MAX ? firstDeleted : bucket;
            }
            // An erased slot does not end the search, since the key may have been stored further
            // along while this slot was occupied.
            if (deleted > 0 && slots[bucket] == kDeleted)
            {
                if (firstDeleted == SIZE_MAX)
                    firstDeleted = bucket;
            }
            else if (slots[bucket] == key)
            {
                found = true;
                return bucket;
            }
            // Recorded before bucket is overwritten. With a mask of 131071, bucket 131070 and step
            // 3 give 131073, which wraps to bucket 1.
            sawWrap |= bucket + k > mask;
            bucket = (bucket + k) & mask;
        }
    }
    void Insert(int key)
    {
        bool found = false;
        const size_t bucket = Probe(key, found);
        if (found)
            return;
        // Must run before the slot is overwritten, as it checks whether an erased slot is being
        // reused; the comparison subtracts 1 or 0.
        deleted -= slots[bucket] == kDeleted;
        slots[bucket] = key;
    }
    void Erase(int key)
    {
        bool found = false;
        const size_t bucket = Probe(key, found);
        if (found)
        {
            // The slot is marked erased rather than empty, because an empty slot would cut off the
            // paths of keys stored beyond it.
            slots[bucket] = kDeleted;
            ++deleted;
        }
    }
    std::vector<int> Live() const
    {
        std::vector<int> live;
        for (int key : slots)
            if (key != kEmpty && key != kDeleted)
                live.push_back(key);
        return live;
    }
};

// Past about a megabyte of buckets lookups go through per-bucket control bytes: entries must
// still land where the probing rule puts them, erased buckets must be reused first, and paths
// that wrap past the last bucket must be followed.
TEST(HashMap, LargeTableProbesAsTheRuleSaysThroughErasuresAndReuse)
{
    // 131072 buckets of 8-byte int pairs make 1 MB. Half of that count is 65536, so the 60000 keys
    // used below never force growth.
    constexpr size_t kBuckets = size_t(1) << 17;
    IntMap map(kBuckets);
    map.set_empty_key(kEmpty);
    map.set_deleted_key(kDeleted);
    ReferenceTable reference(kBuckets);
    // Distinct keys in 1..2^30 (an odd multiplier permutes the low 30 bits), so a key with bit 30
    // flipped is absent.
    std::vector<int> keys;
    // The product wraps modulo 2^32 by unsigned arithmetic, and the added 1 keeps keys positive,
    // away from both reserved values.
    for (uint32_t i = 0; i < 60000; ++i)
        keys.push_back(static_cast<int>((i * 2654435761u) & 0x3FFFFFFFu) + 1);
    auto insert = [&](int key)
    {
        map.resize_delta(1);
        // The value is derived from the key, so a lookup that lands on the wrong entry shows up as
        // a wrong value.
        map.insert({key, key ^ 0x5A5A});
        reference.Insert(key);
    };
    for (size_t i = 0; i < 1000; ++i)
        insert(keys[i]);
    // A few entries in a large array are found by their keys; the control bytes are kept all along.
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(map.find(keys[i]) != map.end(), i < 1000) << i;
    for (size_t i = 1000; i < 50000; ++i)
        insert(keys[i]);
    // Erases 16667 of the 50000 keys. The 33333 left are above the shrink threshold of
    // trunc(131072 x 0.2) = 26214, so the inserts that follow meet the erased buckets instead of a
    // rebuilt table.
    for (size_t i = 0; i < 50000; i += 3)
    {
        map.erase(keys[i]);
        reference.Erase(keys[i]);
    }
    for (size_t i = 50000; i < keys.size(); ++i)
        insert(keys[i]);
    ASSERT_EQ(map.bucket_count(), kBuckets) << "no rebuild may hide the probing";
    EXPECT_TRUE(reference.sawWrap) << "some path must wrap past the last bucket";
    // Both lists run in bucket order, so a key placed in a different bucket generally changes the
    // sequence even when the set of keys is the same.
    EXPECT_EQ(KeysInBucketOrder(map), reference.Live());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // Repeats the choice made by the erasing loop: every third index among the first 50000.
        // Later keys were inserted afterwards and are all live.
        const bool erased = i < 50000 && i % 3 == 0;
        const auto it = map.find(keys[i]);
        ASSERT_EQ(it == map.end(), erased) << i;
        if (!erased)
        {
            EXPECT_EQ(it->second, keys[i] ^ 0x5A5A);
        }
        EXPECT_EQ(map.find(keys[i] ^ 0x40000000), map.end()) << "absent key " << i;
    }
    EXPECT_EQ(map.find(kEmpty), map.end());
    EXPECT_EQ(map.find(kDeleted), map.end());
}

// Growing into and shrinking out of the size that keeps control bytes keeps every entry, and a
// copy of a large table finds what the original finds.
TEST(HashMap, EntriesSurviveGrowingPastAndShrinkingBelowTheLargeTableSize)
{
    IntMap map = MakeMap();
    // At 65537 entries the 131072 buckets are more than half full and double to 262144, which then
    // holds all 100000.
    for (int key = 1; key <= 100000; ++key)
        Insert(map, key);
    ASSERT_GE(map.bucket_count(), size_t(1) << 18);
    const IntMap copy(map);
    for (int key = 1; key <= 100000; key += 7)
    {
        ASSERT_NE(copy.find(key), copy.end()) << key;
        EXPECT_EQ(copy.find(key)->second, key * 10);
    }
    EXPECT_EQ(copy.find(100001), copy.end());
    // Only the multiples of 1000 survive, which leaves 100 entries.
    for (int key = 1; key <= 100000; ++key)
        if (key % 1000 != 0)
            map.erase(key);
    // A single step goes from 262144 buckets straight to 256: 100 entries are too many for 128
    // buckets, since 200 >= 128, but fit in 256.
    map.resize_delta(0);
    EXPECT_EQ(map.bucket_count(), 256u);
    EXPECT_EQ(map.size(), 100u);
    for (int key = 1000; key <= 100000; key += 1000)
        EXPECT_NE(map.find(key), map.end()) << key;
    EXPECT_EQ(map.find(999), map.end());
}

TEST(HashMap, ReservedKeysAndMissingSetUpStoreNothing)
{
    IntMap map = MakeMap();
    EXPECT_FALSE(map.insert({kEmpty, 1}).second);
    EXPECT_FALSE(map.insert({kDeleted, 1}).second);
    EXPECT_EQ(map.find(kEmpty), map.end());
    EXPECT_EQ(map.find(kDeleted), map.end());
    EXPECT_TRUE(map.empty());
    // With entries, empty buckets and an erased one in the table, the reserved keys are still
    // never found.
    for (int key = 0; key < 8; ++key)
    {
        map.resize_delta(1);
        map.insert({key, key});
    }
    ASSERT_EQ(map.erase(3), 1u);
    EXPECT_EQ(map.find(kEmpty), map.end());
    EXPECT_EQ(map.find(kDeleted), map.end());

    // Without an empty key the map cannot tell free buckets from used ones, so lookup finds
    // nothing and insert refuses. Setting the empty key alone enables insertion; erasing also
    // needs a deleted key.
    IntMap unset;
    EXPECT_EQ(unset.find(3), unset.end());
    EXPECT_FALSE(unset.insert({3, 1}).second);
    unset.set_empty_key(kEmpty);
    ASSERT_TRUE(unset.insert({3, 1}).second);
    EXPECT_EQ(unset.erase(3), 0u) << "no deleted key yet";
    EXPECT_EQ(unset.size(), 1u);
}

// A deleted key set to a key already stored leaves that entry unfound, in a table searched by
// its keys and in one searched through its control bytes alike.
TEST(HashMap, DeletedKeySetOverAStoredKeyIsNotFound)
{
    struct Case
    {
        size_t minimumBuckets;
        int entries;
    };
    // The second case starts with 131072 buckets, and its 20000 entries stay below half, so it
    // remains large throughout.
    for (const Case c : {Case{0, 8}, Case{size_t(1) << 17, 20000}})
    {
        IntMap map(c.minimumBuckets);
        map.set_empty_key(kEmpty);
        for (int key = 1; key <= c.entries; ++key)
            Insert(map, key);
        // Key 5 is already stored at this point in both cases. Finding key 6 afterwards shows that
        // the other entries are still reachable.
        map.set_deleted_key(5);
        EXPECT_EQ(map.find(5), map.end()) << c.entries;
        EXPECT_NE(map.find(6), map.end()) << c.entries;
    }
}

TEST(HashMap, FullTableWithoutResizeStepRefusesInsteadOfProbingForever)
{
    HashMap<int, int, CollidingHash> map;
    map.set_empty_key(kEmpty);
    // All 32 keys share one path, and that path visits each of the 32 buckets once, so the table
    // can be filled to the last bucket.
    for (int key = 0; key < 32; ++key)
        ASSERT_TRUE(map.insert({key, key}).second);
    EXPECT_FALSE(map.insert({99, 0}).second);
    EXPECT_EQ(map.find(99), map.end());
    // Key 31 went in last, so it sits at the end of the path; the search limit must allow all 32
    // probes to reach it.
    EXPECT_NE(map.find(31), map.end());
}

TEST(HashMap, SettingTheDeletedKeyAgainSqueezesOutErasedEntries)
{
    IntMap map = MakeMap();
    for (int key = 0; key < 10; ++key)
        Insert(map, key);
    map.erase(3);
    map.erase(4);
    // Buckets marked with the old key would look like ordinary entries under the new one, so the
    // erased ones have to be gone after the change: 10 - 2 = 8 elements remain.
    map.set_deleted_key(-3);
    EXPECT_EQ(map.num_deleted(), 0u);
    EXPECT_EQ(map.num_elements(), 8u);
    EXPECT_EQ(map.find(3), map.end());
    EXPECT_NE(map.find(5), map.end());
    EXPECT_TRUE(map.insert({kDeleted, 0}).second) << "the old deleted key is an ordinary key again";
}

TEST(HashMap, CopyWithMinimumBucketsAndSwap)
{
    IntMap map = MakeMap();
    for (int key = 0; key < 20; ++key)
        Insert(map, key);
    map.erase(7);
    // The source holds 20 elements including one erased; the copy takes just the 19 live ones.
    IntMap copy(map, 256);
    EXPECT_EQ(copy.bucket_count(), 256u);
    EXPECT_EQ(copy.num_elements(), 19u);
    EXPECT_EQ(copy.num_deleted(), 0u);
    std::vector<int> keys = KeysInBucketOrder(copy), original = KeysInBucketOrder(map);
    // Bucket order depends on the bucket count, which differs between the two maps, so the keys
    // are sorted before comparing.
    std::sort(keys.begin(), keys.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(keys, original);
    EXPECT_EQ(copy.erase(8), 1u) << "the copy keeps the deleted key";

    IntMap other = MakeMap();
    Insert(other, 500);
    // The copy held 18 entries after erasing key 8, and other held one; the sizes must change
    // places along with the contents.
    other.swap(copy);
    EXPECT_EQ(other.size(), 18u);
    EXPECT_EQ(copy.size(), 1u);
    EXPECT_NE(copy.find(500), copy.end());
}

TEST(HashMap, BucketArrayUsesTheStlLabelAndOwnsItsValues)
{
    // The recorder is created before the map and outlives the inner block, so it also sees the
    // frees made by the map's destructor.
    AllocationRecorder recorder;
    {
        HashMap<int, core::string> map;
        map.set_empty_key(kEmpty);
        map.set_deleted_key(kDeleted);
        map.resize_delta(1);
        map.insert({1, core::string("a value long enough to live on the heap, not in the string")});
        map.erase(1);
        map.resize_delta(1);
        map.insert({2, core::string("another value long enough to live on the heap, not inline")});
    }
    size_t stlAllocations = 0;
    for (const MemoryTestEvent& e : recorder.Events(MemoryTestEvent::kAllocate))
    {
        if (e.label != kMemSTL)
            continue;
        ++stlAllocations;
        EXPECT_EQ(e.alignment, 16);
        // The whole table is one block of 32 key and value pairs. Two resize steps and an erase in
        // between must not cause a second allocation.
        EXPECT_EQ(e.size, 32 * sizeof(std::pair<int, core::string>));
    }
    EXPECT_EQ(stlAllocations, 1u);
    size_t stlFrees = 0, stringAllocations = 0, stringFrees = 0;
    for (const MemoryTestEvent& e : recorder.Events())
    {
        stlFrees += e.kind == MemoryTestEvent::kFree && e.label == kMemSTL;
        stringAllocations += e.kind == MemoryTestEvent::kAllocate && e.label == kMemString;
        stringFrees += e.kind == MemoryTestEvent::kFree && e.label == kMemString;
    }
    EXPECT_EQ(stlFrees, 1u);
    // Temporaries and copies may allocate too, so the totals are compared with each other rather
    // than with a fixed number.
    EXPECT_EQ(stringAllocations, stringFrees) << "every stored string is released";
}

bool HashMapRefusesHugeRequests(size_t size)
{
    // Returning true makes the allocation fail. The limit of 64 MB lets the ordinary 32-bucket
    // table through and stops the 128 MB one.
    return size >= 64 * 1024 * 1024;
}
void HashMapNoSleep(double) {}

TEST(HashMap, RefusedBucketArrayLeavesTheMapAsItWas)
{
    // Both setters return the previous hook, which is put back at the end. Checks in this body use
    // EXPECT, because a failing ASSERT would return early and leave the hooks installed for later
    // tests.
    const SystemAllocatorFailureHook hook = SetSystemAllocatorFailureHookForTests(&HashMapRefusesHugeRequests);
    const AllocationProbeSleep sleep = SetAllocationProbeSleepForTests(&HashMapNoSleep);
    LogCapture log;
    IntMap map = MakeMap();
    Insert(map, 5);
    EXPECT_FALSE(map.resize_delta(0, size_t(1) << 24)) << "128 MB of buckets is refused";
    EXPECT_EQ(map.bucket_count(), 32u);
    EXPECT_NE(map.find(5), map.end());

    // The large minimum is passed to the constructor, which cannot return a failure; it shows in
    // the refused insert and in the empty iteration range.
    IntMap huge(size_t(1) << 24);
    huge.set_empty_key(kEmpty);
    EXPECT_FALSE(huge.insert({1, 1}).second);
    EXPECT_EQ(huge.begin(), huge.end());
    EXPECT_TRUE(log.Contains("Could not allocate memory"));
    SetAllocationProbeSleepForTests(sleep);
    SetSystemAllocatorFailureHookForTests(hook);
}

TEST(HashSet, StoresKeysOnly)
{
    HashSet<uint32_t> set;
    set.set_empty_key(0xFFFFFFFFu);
    set.set_deleted_key(0xFFFFFFFEu);
    // The repeated 7 must not be stored twice, which gives two keys from three inserts.
    for (uint32_t key : {7u, 8u, 7u})
    {
        set.resize_delta(1);
        set.insert(key);
    }
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(*set.find(8u), 8u);
    EXPECT_EQ(set.erase(7u), 1u);
    EXPECT_EQ(set.find(7u), set.end());
}
} // namespace
