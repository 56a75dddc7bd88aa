/*
 * Exercises the instance id remapper from outside: numbering, the preallocated range, the upper id
 * limit, removal of a file, the lookup of live objects and the source of the map nodes. Each test
 * builds its own remapper, so ids start at 2 and the expected numbers can be worked out by hand
 * from the order of the calls. Reordering or adding a GetOrCreateInstanceID call therefore shifts
 * the numbers that follow it.
 */
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/InstanceIdRemapper.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
SerializedObjectKey Key(int32_t file, int64_t localIdentifier)
{
    return SerializedObjectKey{file, localIdentifier};
}

// The key an id maps back to, or (-1, 0) when it maps to nothing.
std::pair<int32_t, int64_t> KeyOf(const InstanceIdRemapper& remapper, InstanceID id, bool expectFound = true)
{
    // Starts from a key that is neither a test key nor (-1, 0), so a lookup that leaves the output
    // untouched is noticed.
    SerializedObjectKey key{7, 7};
    EXPECT_EQ(remapper.InstanceIDToSerializedObjectKey(id, key), expectFound) << id;
    return {key.serializedFileIndex, key.localIdentifier};
}

using Mapped = std::pair<int32_t, int64_t>;

TEST(InstanceIdRemapper, IdsStartAtTwoGrowByTwoAndStayBoundToTheirKeys)
{
    InstanceIdRemapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(-1, 5)), 0);
    EXPECT_EQ(remapper.GetMappedCount(), 0u);

    const InstanceID a = remapper.GetOrCreateInstanceID(Key(0, 1));
    // Sorts before (0, 1), so it goes through the tree search, while (1, 1) below is past the last
    // key and is appended. Ids follow the order of the calls on both paths.
    const InstanceID b = remapper.GetOrCreateInstanceID(Key(0, -1));
    const InstanceID c = remapper.GetOrCreateInstanceID(Key(1, 1));
    const InstanceID d = remapper.GetOrCreateInstanceID(Key(0, std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 6);
    EXPECT_EQ(d, 8);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(0, 1)), a);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(0, std::numeric_limits<int64_t>::max())), d);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(-1, 1)), 0);
    EXPECT_EQ(remapper.GetMappedCount(), 4u);

    EXPECT_EQ(KeyOf(remapper, b), Mapped(0, -1));
    EXPECT_EQ(KeyOf(remapper, c), Mapped(1, 1));
    EXPECT_EQ(KeyOf(remapper, d), Mapped(0, std::numeric_limits<int64_t>::max()));
    // 10 is the next id in line but has not been handed out yet, and 0 never is.
    EXPECT_EQ(KeyOf(remapper, 10, false), Mapped(-1, 0));
    EXPECT_EQ(KeyOf(remapper, 0, false), Mapped(-1, 0));

    // A removed key comes back with a new id; unknown ids change nothing.
    remapper.RemoveInstanceID(b);
    remapper.RemoveInstanceID(12345);
    EXPECT_EQ(KeyOf(remapper, b, false), Mapped(-1, 0));
    EXPECT_EQ(remapper.GetMappedCount(), 3u);
    // The highest id was 8, so the key gets 10 and its old id 4 stays unused.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(0, -1)), 10);
}

TEST(InstanceIdRemapper, PreallocatedRangeMapsWithoutEntriesAndLaterIdsFollowIt)
{
    // The 49 keys of file 1 take the ids 2 to 98, which makes 100 the first id of the range.
    InstanceIdRemapper remapper;
    for (int i = 0; i < 49; ++i)
        remapper.GetOrCreateInstanceID(Key(1, i));
    const size_t mapped = remapper.GetMappedCount();

    InstanceID first = 0, last = 0;
    // Local identifiers 0 to 10 need eleven ids: 100 + 2 x 10 = 120 is the last.
    ASSERT_TRUE(remapper.PreallocateRange(10, 5, first, last));
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 120);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(5, 3)), 106);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(5, 0)), 100);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(5, 10)), 120);
    // Three keys of the range were asked for and none of them added a map entry.
    EXPECT_EQ(remapper.GetMappedCount(), mapped);
    EXPECT_EQ(KeyOf(remapper, 106), Mapped(5, 3));
    EXPECT_EQ(KeyOf(remapper, 120), Mapped(5, 10));

    // Outside [100, 120] the maps answer; new ids continue after the range.
    EXPECT_EQ(KeyOf(remapper, 98), Mapped(1, 48));
    EXPECT_EQ(KeyOf(remapper, 122, false), Mapped(-1, 0));
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(6, 1)), 122);
    EXPECT_EQ(KeyOf(remapper, 122), Mapped(6, 1));

    // Identifiers of the range's file beyond the range get ids of their own instead of
    // landing on 122 or 100 - 2.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(5, 11)), 124);
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(5, -1)), 126);
    EXPECT_EQ(KeyOf(remapper, 124), Mapped(5, 11));

    remapper.ClearPreallocatedRange();
    EXPECT_EQ(KeyOf(remapper, 106, false), Mapped(-1, 0));
    // The cleared bounds are both 0, so id 0 lies between them and must still be reported as
    // unknown.
    EXPECT_EQ(KeyOf(remapper, 0, false), Mapped(-1, 0));
    // While the range stood this key had id 106. Now it is an ordinary new key and follows 126,
    // the last id given out.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(5, 3)), 128);
}

TEST(InstanceIdRemapper, RangeThatPassesTheLargestIdIsRefused)
{
    InstanceIdRemapper remapper;
    remapper.GetOrCreateInstanceID(Key(0, 0));
    // Each value fails for its own reason. From a first id of 4, 2^30 would end at 2147483652,
    // past the limit; 2^40 is itself larger than any id; and -1 is negative, although its computed
    // end of 2 would fit.
    for (int64_t largest : {int64_t{1} << 30, int64_t{1} << 40, int64_t{-1}})
    {
        LogCapture log;
        // Nonzero at the start, so the zeros checked below must come from the refused call.
        InstanceID first = 5, last = 5;
        EXPECT_FALSE(remapper.PreallocateRange(largest, 3, first, last)) << largest;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 0);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        EXPECT_EQ(log.Entries()[0].text,
                  "The instance ids of a whole serialized file cannot be reserved: its "
                  "local identifiers are too large.");
    }
    // Nothing was reserved.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(3, 0)), 4);
    InstanceID first = 0, last = 0;
    // The largest range that still fits: (2147483647 - 6) / 2 = 1073741820, and 6 + 2 x 1073741820
    // = 2147483646, the last even id.
    EXPECT_TRUE(remapper.PreallocateRange((std::numeric_limits<InstanceID>::max() - 6) / 2, 3, first, last));
    EXPECT_EQ(first, 6);
    LogCapture log;
    // The range used up the remaining ids, so a key outside it gets 0 and an error is logged.
    EXPECT_EQ(remapper.GetOrCreateInstanceID(Key(9, 9)), 0);
    EXPECT_TRUE(log.Contains("No instance id is left"));
}

TEST(InstanceIdRemapper, RemovingAFileForgetsExactlyItsKeys)
{
    InstanceIdRemapper remapper;
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    // This key and the one for file 4 are the closest possible neighbours of file 3 in key order,
    // so a bound that is off by one entry would remove one of them.
    const InstanceID before = remapper.GetOrCreateInstanceID(Key(2, kMax));
    // Created out of key order on purpose of the check below: the ids are 4, 6, 8 and 10, while
    // key order is the smallest identifier, -4, 7, then the largest, giving 6, 10, 4, 8.
    const InstanceID ids[] = {
        remapper.GetOrCreateInstanceID(Key(3, 7)), remapper.GetOrCreateInstanceID(Key(3, kMin)),
        remapper.GetOrCreateInstanceID(Key(3, kMax)), remapper.GetOrCreateInstanceID(Key(3, -4))};
    const InstanceID after = remapper.GetOrCreateInstanceID(Key(4, kMin));

    LogCapture log;
    dynamic_array<InstanceID> removed(kMemTempAlloc);
    // An entry already in the list shows that removal appends and does not clear.
    removed.push_back(-99);
    remapper.RemoveCompleteFile(3, removed);
    // The removal logs an error if its span reaches a key of another file, so an empty log means
    // it did not.
    EXPECT_EQ(log.Count(), 0u);
    // Appended in key order.
    ASSERT_EQ(removed.size(), 5u);
    EXPECT_EQ(removed[0], -99);
    EXPECT_EQ(removed[1], ids[1]);
    EXPECT_EQ(removed[2], ids[3]);
    EXPECT_EQ(removed[3], ids[0]);
    EXPECT_EQ(removed[4], ids[2]);
    for (InstanceID id : ids)
        EXPECT_EQ(KeyOf(remapper, id, false), Mapped(-1, 0));
    EXPECT_EQ(KeyOf(remapper, before), Mapped(2, kMax));
    EXPECT_EQ(KeyOf(remapper, after), Mapped(4, kMin));
    EXPECT_EQ(remapper.GetMappedCount(), 2u);

    const InstanceID again = remapper.GetOrCreateInstanceID(Key(3, 7));
    EXPECT_GT(again, after);
    EXPECT_EQ(KeyOf(remapper, again), Mapped(3, 7));

    removed.clear();
    // A file without keys gives an empty span, and nothing is appended.
    remapper.RemoveCompleteFile(8, removed);
    EXPECT_TRUE(removed.empty());
}

TEST(InstanceIdRemapper, LoadedObjectsOfAFileAreTheLiveOnesOfItsIds)
{
    EnsureObjectModelInitialized();
    InstanceIdRemapper remapper;
    const InstanceID liveID = remapper.GetOrCreateInstanceID(Key(1, 1));
    const InstanceID unloadedID = remapper.GetOrCreateInstanceID(Key(1, 2));
    const InstanceID otherFileID = remapper.GetOrCreateInstanceID(Key(2, 1));
    // A fresh remapper hands out 2, 4 and 6, and objects are looked up through a static call. The
    // test means something only if no object already uses these ids.
    for (InstanceID id : {liveID, unloadedID, otherFileID})
        ASSERT_EQ(Object::IDToPointer(id), nullptr);
    // Created under the id the remapper gave out, so that the id leads to this object. The second
    // key of file 1 gets no object and must be left out of the result.
    Object* live =
        Object::Produce(TypeOf<GameObject>(), liveID, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object* otherFile = Object::Produce(TypeOf<GameObject>(), otherFileID, kMemBaseObject,
                                        ObjectCreationMode::RegisterLocked);

    std::set<Object*> objects;
    remapper.GetLoadedObjectsOfFile(1, objects);
    EXPECT_EQ(objects, std::set<Object*>{live});
    // Objects left alive would still answer to these low ids after the test.
    DeleteObjectImmediate(live);
    DeleteObjectImmediate(otherFile);
}

TEST(InstanceIdRemapper, MapNodesComeFromTheRemapperPool)
{
    AllocationRecorder recorder;
    {
        // The inner scope destroys the remapper before the events are examined, so the frees of
        // its bubbles are already recorded.
        InstanceIdRemapper remapper;
        EXPECT_EQ(remapper.GetPool().GetAllocSize(), 48);
        EXPECT_EQ(remapper.GetPool().GetBubbleSize(), 16384);
        // The keys are all different and each needs a node in both maps. Five bubbles hold 1705
        // nodes and six hold 2046, so 2000 nodes need the sixth.
        for (int i = 0; i < 1000; ++i)
            remapper.GetOrCreateInstanceID(Key(i % 3, i));
        // 2000 nodes of 48 bytes, 341 to a bubble.
        EXPECT_EQ(remapper.GetPool().GetBubbleCount(), 6u);
    }
    size_t bubbles = 0;
    for (const MemoryTestEvent& event : recorder.Events(MemoryTestEvent::kAllocate))
    {
        // Nothing but bubbles and the pool's own list of them.
        EXPECT_EQ(event.label, kMemPoolAlloc) << event.size;
        if (event.size != 16384)
            continue;
        EXPECT_EQ(event.alignment, 16);
        // Exactly one free for each bubble rules out both a leak and a double release.
        EXPECT_EQ(recorder.CountFreesOf(event.ptr), 1u);
        ++bubbles;
    }
    EXPECT_EQ(bubbles, 6u);
}
} // namespace
