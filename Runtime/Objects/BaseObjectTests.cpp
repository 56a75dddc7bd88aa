/*
 * Tests the object base on real engine types: production by type, the packed flags word, lookups
 * by id, type queries, the deletion sequence and the binding of managed wrappers. The tests share
 * one id map and one counter of negative ids, both of which outlive a single test. They therefore
 * compare with values read at their own start, pick fixed ids for themselves and delete what they
 * register. Persistence, garbage collection and cleanup are observed through test doubles that
 * count or log calls, so many checks concern which path was taken as much as what was returned.
 */
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Objects/ObjectIDMapRemovals.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

namespace
{
class ObjectTest : public ::testing::Test
{
protected:
    // Runs before each test, because producing an object needs the type records and the id map in
    // place.
    void SetUp() override { EnsureObjectModelInitialized(); }

    // With id 0 the object takes the next negative id from the counter and enters the map; a
    // non-zero id is used as given.
    static Object* ProduceComponent(InstanceID id = 0,
                                    ObjectCreationMode mode = ObjectCreationMode::RegisterLocked)
    {
        return Object::Produce(TypeOf<Component>(), id, kMemBaseObject, mode);
    }
};

using ObjectDeathTest = ObjectTest;

TEST_F(ObjectDeathTest, RunTimeIdsStartAtMinus12AndStepByTwo)
{
    // A process of its own, so that no earlier test has taken ids from the counter or shrunk the
    // id map.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 2 means the id map does not have its initial bucket
    // count, 1 means an id was unexpected. The first id is -12 and each take subtracts 2, so two
    // objects use -12 and -14 and the direct take answers -16.
    EXPECT_EXIT(
        {
            if (GetInstanceIDMap()->bucket_count() != kInstanceIDMapInitialBuckets)
                std::exit(2);
            Object* first = ProduceComponent();
            Object* second = ProduceComponent();
            const bool ok = first->GetInstanceID() == -12 && second->GetInstanceID() == -14 &&
                            TakeNextNegativeInstanceID() == -16;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ObjectTest, FlagsWordHoldsLabelHideFlagsPersistenceAndTypeIndex)
{
    // Calling the factory directly skips Produce, so despite RegisterLocked the object has no id
    // yet and its type index bits are still all ones, 0xffe00000 >> 21 = 2047.
    Object* object = ProduceObjectOfClass<Transform>(kMemManager, ObjectCreationMode::RegisterLocked);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetInstanceID(), 0);
    EXPECT_EQ(object->GetRuntimeTypeIndex(), 2047u);
    EXPECT_EQ(object->GetMemoryLabel(), kMemManager);
    EXPECT_FALSE(object->IsDerivedFrom(*TypeOf<Object>())); // not cached yet: outside every range

    // Hide flags fill bits 13 to 19 and the persistence bit is bit 20. The eighth bit of 0xff
    // would land on bit 20, so the setter has to cut the value to 0x7f.
    object->SetHideFlags(0xff);
    object->SetIsPersistent(true);
    EXPECT_EQ(object->GetHideFlags(), 0x7fu);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->GetMemoryLabel(), kMemManager);

    // Assigning the id also caches the type index in the top 11 bits. The hide flags must survive
    // this, since all these fields share one word.
    Object::AssignNewInstanceID(object);
    EXPECT_EQ(object->GetRuntimeTypeIndex(), TypeOf<Transform>()->runtimeTypeIndex);
    EXPECT_EQ(object->GetHideFlags(), 0x7fu);
    EXPECT_TRUE(object->IsDerivedFrom(*TypeOf<Object>()));
    EXPECT_TRUE(object->IsDerivedFrom(*TypeOf<Component>()));
    // RectTransform lies inside Transform's range and so has the higher index. The unsigned
    // subtraction in IsDerivedFrom then wraps to a huge number, which is not below the descendant
    // count, so a base never passes as its own derived class.
    EXPECT_FALSE(object->IsDerivedFrom(*TypeOf<RectTransform>()));
    EXPECT_FALSE(object->IsDerivedFrom(*TypeOf<GameObject>()));
    EXPECT_STREQ(object->GetClassName(), "Transform");

    object->SetIsPersistent(false);
    EXPECT_FALSE(object->IsPersistent());
    DeleteObjectImmediate(object);
}

TEST_F(ObjectTest, ProduceHonoursTypeIdAndCreationMode)
{
    EXPECT_EQ(Object::Produce(nullptr, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked), nullptr);
    EXPECT_EQ(Object::Produce(GetPseudoTypeRecord(kPseudoTypeInt), 0, kMemBaseObject,
                              ObjectCreationMode::RegisterLocked),
              nullptr);

    // Abstract types produce nothing and take no id.
    const InstanceID before = TakeNextNegativeInstanceID();
    EXPECT_EQ(Object::Produce(TypeOf<Behaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked),
              nullptr);
    EXPECT_EQ(Object::Produce(TypeOf<Object>(), 0, kMemBaseObject, ObjectCreationMode::RegisterUnlocked),
              nullptr);
    // The counter was read just before the two abstract attempts. If it gave -20, this object must
    // get -22; had each attempt taken an id, it would get -26.
    Object* next = ProduceComponent();
    EXPECT_EQ(next->GetInstanceID(), before - 2);
    EXPECT_EQ(Object::IDToPointer(next->GetInstanceID()), next);
    DeleteObjectImmediate(next);

    struct Case
    {
        InstanceID id;
        ObjectCreationMode mode;
        bool inMap;
    };
    // The mode alone does not decide whether the object is in the map: RegisterLater leaves it out
    // when an id is given, but with id 0 there is no loader-bound id to wait for, so it is
    // registered at once.
    const Case cases[] = {
        {50001, ObjectCreationMode::RegisterLocked, true},
        {50003, ObjectCreationMode::RegisterUnlocked, true},
        {50005, ObjectCreationMode::RegisterLater, false},
        {0, ObjectCreationMode::RegisterLater, true}, // no id given: a new one, registered
        {0, ObjectCreationMode::RegisterUnlocked, true},
    };
    for (const Case& c : cases)
    {
        Object* object = ProduceComponent(c.id, c.mode);
        ASSERT_NE(object, nullptr);
        if (c.id != 0)
            EXPECT_EQ(object->GetInstanceID(), c.id);
        else
            EXPECT_LT(object->GetInstanceID(), 0);
        EXPECT_EQ(object->GetRuntimeTypeIndex(), TypeOf<Component>()->runtimeTypeIndex);
        // Compares two booleans, so a RegisterLater object that is already in the map fails just
        // as a missing registered one does.
        EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()) == object, c.inMap) << c.id;
        if (!c.inMap)
        {
            // The loader registers it later; a second registration never replaces the first.
            Object::RegisterInstanceID(object);
            // A second object with the same id, kept out of the map until the explicit
            // registration, which must leave the existing entry alone.
            Object* impostor = ProduceComponent(c.id, ObjectCreationMode::RegisterLater);
            Object::RegisterInstanceIDNoLock(impostor);
            EXPECT_EQ(Object::IDToPointer(c.id), object);
            DeleteObjectUnlocked(impostor); // its id is not its own in the map: only it goes
            EXPECT_EQ(Object::IDToPointer(c.id), nullptr);
            // The entry is removed by id, so after the deletion above this object can no longer be
            // found either, and its memory is released directly.
            DestroyObjectMemory(object);
            continue;
        }
        DeleteObjectImmediate(object);
    }
}

TEST_F(ObjectTest, LookupsOnlyAskThePersistentManagerForPositiveIdsNotInMemory)
{
    // Its call counters show whether a lookup was answered from the map or went on to the manager.
    CountingPersistentManager manager;
    Object* fromFile = ProduceComponent(60001, ObjectCreationMode::RegisterLater);
    manager.loadable[60001] = fromFile;

    EXPECT_EQ(LoadPersistentObjectByInstanceID(0), nullptr);
    EXPECT_EQ(LoadPersistentObjectByInstanceID(-12), nullptr);
    EXPECT_EQ(InstanceIDToObject(-12000), nullptr);
    EXPECT_EQ(manager.loadObjectCalls, 0);

    // Both ids are positive and not in the map, so each costs one load call, including the one
    // that finds nothing.
    EXPECT_EQ(LoadPersistentObjectByInstanceID(60001), fromFile);
    EXPECT_EQ(InstanceIDToObject(60003), nullptr);
    EXPECT_EQ(manager.loadObjectCalls, 2);

    Object* live = ProduceComponent();
    // A hit in the map ends the lookup: the load count stays at 2 and the manager is not even
    // asked whether it could load the id.
    EXPECT_EQ(InstanceIDToObject(live->GetInstanceID()), live);
    EXPECT_TRUE(InstanceIDExists(live->GetInstanceID()));
    EXPECT_EQ(manager.loadObjectCalls, 2);
    EXPECT_EQ(manager.canLoadObjectCalls, 0);

    // Thread-safe and pending lookups go to the manager's own paths.
    Object* pending = ProduceComponent(60005, ObjectCreationMode::RegisterLater);
    manager.pending[60005] = pending;
    // With threaded set, the manager is asked even for an object already in the map, hence two
    // calls for two lookups. The pending variant below tries the map first and leaves its count at
    // 0 for the live object.
    EXPECT_EQ(InstanceIDToObjectThreadSafe(live->GetInstanceID(), true), live);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(60005, true), pending);
    EXPECT_EQ(manager.threadSafeCalls, 2);
    EXPECT_EQ(InstanceIDToObjectOrPending(live->GetInstanceID(), true), live);
    EXPECT_EQ(manager.pendingCalls, 0);
    EXPECT_EQ(InstanceIDToObjectOrPending(60005, true), pending);
    EXPECT_EQ(InstanceIDToObjectOrPending(60005, false),
              nullptr); // the ordinary path loads, pending is not loadable
    EXPECT_EQ(manager.pendingCalls, 1);

    // File index 3 with local id 77 stands for instance id 60001 in both directions. An id the
    // manager does not know yields file index 0.
    manager.identifiers[60001] = SerializedObjectIdentifier{3, 77};
    EXPECT_EQ(InstanceIDToLocalIdentifier(60001).localIdentifierInFile, 77);
    EXPECT_EQ(InstanceIDToLocalIdentifier(60009).serializedFileIndex, 0);
    EXPECT_EQ(LocalIdentifierToInstanceID(3, 77), 60001);
    EXPECT_EQ(manager.identifierCalls, 2);
    EXPECT_EQ(manager.localIdentifierCalls, 1);

    DeleteObjectImmediate(live);
    // These two were made with RegisterLater and this test never registers them, so there is no
    // map entry to remove and their memory is released directly.
    DestroyObjectMemory(fromFile);
    DestroyObjectMemory(pending);
}

// Readers skip their id look-ups while the count stays: it must move with every id that leaves.
TEST_F(ObjectTest, TheIdMapRemovalCountMovesWithEachDeletionAndNotWithNewObjects)
{
    // Earlier tests have already moved this count, so only differences from here mean anything.
    const uint64_t before = GetObjectIDMapRemovals();
    Object* first = ProduceComponent();
    Object* second = ProduceComponent();
    EXPECT_EQ(GetObjectIDMapRemovals(), before);
    DeleteObjectImmediate(first);
    EXPECT_EQ(GetObjectIDMapRemovals(), before + 1);
    DeleteObjectImmediate(second);
    EXPECT_EQ(GetObjectIDMapRemovals(), before + 2);
}

// Readers keep the ids a search found while the count stays: it must move with every id that
// enters the map.
TEST_F(ObjectTest, TheIdMapInsertionCountMovesWithEachNewObjectAndNotWithDeletions)
{
    const uint64_t before = GetObjectIDMapInsertions();
    Object* first = ProduceComponent();
    EXPECT_EQ(GetObjectIDMapInsertions(), before + 1);
    Object* second = ProduceComponent();
    EXPECT_EQ(GetObjectIDMapInsertions(), before + 2);
    DeleteObjectImmediate(first);
    DeleteObjectImmediate(second);
    EXPECT_EQ(GetObjectIDMapInsertions(), before + 2);
}

TEST_F(ObjectTest, DeletedObjectIsGoneUnlessItsFileCanLoadItAgain)
{
    CountingPersistentManager manager;
    Object* runtimeObject = ProduceComponent();
    const InstanceID runtimeID = runtimeObject->GetInstanceID();
    DeleteObjectImmediate(runtimeObject);
    EXPECT_EQ(Object::IDToPointer(runtimeID), nullptr);
    EXPECT_FALSE(InstanceIDExists(runtimeID));
    EXPECT_TRUE(manager.unpersistCalls.empty()); // not persistent: the manager is not told

    Object* persistent = ProduceComponent(70001, ObjectCreationMode::RegisterLocked);
    persistent->SetIsPersistent(true);
    // Once the object is out of the map, InstanceIDExists falls back on whether the manager can
    // load the id. That is why this id still exists after the deletion while the runtime id above
    // does not.
    manager.canLoad.insert(70001);
    DeleteObjectImmediate(persistent);
    EXPECT_EQ(Object::IDToPointer(70001), nullptr);
    EXPECT_TRUE(InstanceIDExists(70001));
    EXPECT_TRUE(DoesObjectWithInstanceIDExist(70001));
    ASSERT_EQ(manager.unpersistCalls.size(), 1u);
    // The second value is the mode passed to the manager: 1 when a persistent object is deleted
    // through its pointer, 0 when the deletion goes by id.
    EXPECT_EQ(manager.unpersistCalls[0], std::make_pair(InstanceID(70001), 1));

    // By id: the manager is always told first, with mode 0; an unknown id deletes nothing.
    Object* byID = ProduceComponent();
    const InstanceID id = byID->GetInstanceID();
    DeleteObjectByInstanceID(id);
    DeleteObjectByInstanceID(-999998);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // One call from the persistent object and one from each deletion by id. Here the manager hears
    // of the id even though the object is not persistent, and even when no object has it.
    ASSERT_EQ(manager.unpersistCalls.size(), 3u);
    EXPECT_EQ(manager.unpersistCalls[1], std::make_pair(id, 0));
    EXPECT_EQ(manager.unpersistCalls[2], std::make_pair(InstanceID(-999998), 0));

    DeleteObjectImmediate(nullptr);
    DeleteObjectLocked(nullptr);
    DeleteObjectUnlocked(nullptr);
    DestroyObjectMemory(nullptr);
}

TEST_F(ObjectTest, DeletionSequenceRunsInOrderAndFreesWithTheObjectsLabel)
{
    // Declared before the object because the object writes to it up to and including its
    // destructor.
    RecordingComponent::Log log;
    RecordingComponent* object = RecordingComponent::Create(&log, kMemManager);
    const InstanceID id = object->GetInstanceID();

    struct Seen
    {
        int calls = 0;
        bool inMap = false;
        int kind = -1;
    } seen;
    // The callback looks its sender up by id, which works only while the id is still set and still
    // in the map, so it pins down that events come first.
    object->AddEvent(
        [](void* user, Object* sender, int32_t kind)
        {
            Seen* s = static_cast<Seen*>(user);
            ++s->calls;
            s->kind = kind;
            s->inMap = Object::IDToPointer(sender->GetInstanceID()) == sender;
        },
        &seen);

    // Started after the object was created, so that what it records comes from the deletion.
    AllocationRecorder recorder;
    DeleteObjectLocked(object);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.kind, kEventWillDestroy);
    EXPECT_TRUE(seen.inMap); // events fire before the object leaves the map
    EXPECT_EQ(log.cleanupCalls, 1);
    EXPECT_FALSE(log.inMapAtCleanup);
    // During cleanup the object has left the map but keeps its id, so cleanup code can still use
    // the id as a key. It becomes 0 only afterwards, before the destructor runs.
    EXPECT_EQ(log.idAtCleanup, id);
    EXPECT_TRUE(log.destroyed);
    EXPECT_EQ(log.idAtDestruction, 0);
    // The block must be freed with the label it was allocated with, here kMemManager instead of
    // the default. The address is only compared, never read, as the object is gone.
    const auto frees = recorder.Events(MemoryTestEvent::kFree);
    ASSERT_TRUE(std::any_of(frees.begin(), frees.end(),
                            [&](const MemoryTestEvent& e)
                            { return e.ptr == static_cast<void*>(object) && e.label == kMemManager; }));
}

TEST_F(ObjectTest, PreparedObjectIsUnreachableUntilItsMemoryIsDestroyed)
{
    RecordingComponent::Log log;
    RecordingComponent* object = RecordingComponent::Create(&log);
    const InstanceID id = object->GetInstanceID();
    // Does the first half of a deletion: the object is unregistered and cleaned up, yet its memory
    // stays valid until DestroyObjectMemory. Cleanup must not run again then, so its count ends at
    // 1.
    PrepareObjectForDeletion(object);
    EXPECT_EQ(object->GetInstanceID(), 0);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_FALSE(log.destroyed);
    DestroyObjectMemory(object);
    EXPECT_TRUE(log.destroyed);
    EXPECT_EQ(log.cleanupCalls, 1);
}

TEST_F(ObjectTest, FindQueriesUseTypeRangesAndSortAscending)
{
    // Positive ids are given to two objects and counter ids to the other three, so the sorted
    // result has to cross zero.
    Object* loaded = ProduceComponent(80001, ObjectCreationMode::RegisterLocked);
    Object* transform =
        Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object* rect =
        Object::Produce(TypeOf<RectTransform>(), 80003, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object* gameObject =
        Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object* tagManager =
        Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    const std::set<Object*> mine{loaded, transform, rect, gameObject, tagManager};

    dynamic_array<Object*> all(kMemTempAlloc);
    // Object is the root of the type tree, so its range takes in each entry of the map and the
    // result is as long as the map itself.
    Object::FindObjectsOfType(*TypeOf<Object>(), all, true);
    EXPECT_EQ(all.size(), GetInstanceIDMap()->size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const Object* a, const Object* b)
                               { return a->GetInstanceID() < b->GetInstanceID(); }));
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](Object* o) { return mine.count(o) != 0; }), 5);
    EXPECT_LT(all.front()->GetInstanceID(), 0);
    EXPECT_GT(all.back()->GetInstanceID(), 0);

    dynamic_array<InstanceID> transforms(kMemTempAlloc);
    Object::FindInstanceIDsOfType(*TypeOf<Transform>(), transforms, true);
    for (InstanceID id : transforms)
        EXPECT_TRUE(Object::IDToPointer(id)->IsDerivedFrom(*TypeOf<Transform>()));
    EXPECT_NE(std::find(transforms.begin(), transforms.end(), transform->GetInstanceID()), transforms.end());
    EXPECT_NE(std::find(transforms.begin(), transforms.end(), 80003), transforms.end());

    // Abstract ranges count too; an object matching two listed types appears once.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Arguments passed through the ellipsis are not converted to a parameter type, so the
    // terminating null is cast to the pointer type the list is made of. The RectTransform matches
    // both Transform and Component but must be counted once.
    Object::FindInstanceIDsOfTypes(ids, TypeOf<GlobalGameManager>(), TypeOf<Transform>(), TypeOf<Component>(),
                                   static_cast<const TypeRecord*>(nullptr));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), rect->GetInstanceID()), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tagManager->GetInstanceID()), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), gameObject->GetInstanceID()), 0);

    // Ids of live objects become 0 and the rest stay: 80001 and the GameObject are loaded, -77777
    // and 80005 are not. The counter starts at -12 and steps by 2, so it never hands out the odd
    // -77777.
    InstanceID list[] = {80001, 0, -77777, gameObject->GetInstanceID(), 80005};
    Object::ClearLoadedInstanceIDs(list, 5);
    const InstanceID expected[] = {0, 0, -77777, 0, 80005};
    EXPECT_TRUE(std::equal(list, list + 5, expected));

    for (Object* o : mine)
        DeleteObjectImmediate(o);
}

TEST_F(ObjectTest, RestrictedOperationsMaskIsSavedAndRestored)
{
    const uint32_t outer = SetRestrictedOperations(kRestrictComponentDestroyImmediate);
    EXPECT_EQ(outer, 0u);
    EXPECT_EQ(GetRestrictedOperations(), 1u);
    // Setting replaces the mask instead of adding to it: 4 takes the place of 1, and 1 comes back
    // as the value to restore. Nested contexts must restore in reverse order, or an outer mask is
    // lost.
    const uint32_t inner = SetRestrictedOperations(kRestrictSendMessage);
    EXPECT_EQ(inner, 1u);
    SetRestrictedOperations(inner);
    EXPECT_EQ(GetRestrictedOperations(), 1u);
    SetRestrictedOperations(outer);
    EXPECT_EQ(GetRestrictedOperations(), 0u);
}

TEST_F(ObjectTest, ManagedWrapperIsPinnedAndReleasedOnDeletion)
{
    // A null wrapper gives the invalid handle both without a runtime and, below, with one. Freeing
    // that invalid handle must not reach the runtime.
    EXPECT_EQ(ScriptingGCHandleNewPinned(nullptr), kScriptingGCHandleInvalid);
    FakeScriptingGCRuntime runtime;
    EXPECT_EQ(ScriptingGCHandleNewPinned(nullptr), kScriptingGCHandleInvalid);
    ScriptingGCHandleFree(kScriptingGCHandleInvalid);
    EXPECT_TRUE(runtime.freed.empty());

    Object* object = ProduceComponent();
    // Both wrappers must outlive their binding, because unbinding writes null into their
    // nativeObject.
    FakeScriptingObject first, second;
    first.nativeObject = object;
    second.nativeObject = object;
    object->SetCachedScriptingObject(FakeScriptingGCRuntime::AsScripting(first));
    EXPECT_EQ(object->GetScriptingGCHandle(), 1u);
    EXPECT_EQ(object->GetCachedScriptingObject(), FakeScriptingGCRuntime::AsScripting(first));

    // Binding another wrapper lets go of the first one.
    object->SetCachedScriptingObject(FakeScriptingGCRuntime::AsScripting(second));
    EXPECT_EQ(first.nativeObject, nullptr);
    EXPECT_EQ(runtime.freed, std::vector<uint32_t>{1});
    EXPECT_EQ(object->GetScriptingGCHandle(), 2u);

    // Deletion releases the wrapper bound at that time: handle 2 is freed, and handle 1 is not
    // freed a second time.
    DeleteObjectImmediate(object);
    EXPECT_EQ(second.nativeObject, nullptr);
    EXPECT_EQ(runtime.freed, (std::vector<uint32_t>{1, 2}));
}

TEST_F(ObjectTest, ConcurrentIdAssignmentGivesUniqueRegisteredIds)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    // One list per thread, so the threads share no vector and the lock inside object creation is
    // the only one this test depends on.
    std::vector<Object*> made[kThreads];
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&made, t]
                {
                    for (int i = 0; i < kPerThread; ++i)
                        made[t].push_back(ProduceComponent());
                });
        // All threads are joined before the checks, since IDToPointer takes no lock and must not
        // run beside insertions.
        for (std::thread& thread : threads)
            thread.join();
    }
    std::set<InstanceID> ids;
    for (const auto& list : made)
        for (Object* object : list)
        {
            // The set drops duplicates, so it reaches 4 * 250 = 1000 entries only if no two
            // threads drew the same id. The lookup beside it shows that no insertion was lost.
            ids.insert(object->GetInstanceID());
            EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
        }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kPerThread));
    for (const auto& list : made)
        for (Object* object : list)
            DeleteObjectImmediate(object);
}
} // namespace
