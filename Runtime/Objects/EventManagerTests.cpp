/*
 * Checks event subscriptions at two levels: through an Object that stores its own list head, and
 * directly on a local EventManager whose pool can be counted. Subscribers log their names into a
 * shared vector, so each expected vector states both who was called and in what order. Actions run
 * from inside the callback change the list in mid-walk.
 */
#include "Runtime/Core/Containers/AllocationRecorderTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
// Each subscriber appends its name when called and may run an action on the sender.
struct Subscriber
{
    std::string name;
    std::vector<std::string>* calls;
    // Runs inside the callback, while the walk is still in progress; null means the subscriber
    // only logs.
    void (*action)(Subscriber* self, Object* sender) = nullptr;
    Subscriber* other = nullptr;
};

// The user data must point to a Subscriber. The name is logged before the action runs, so a
// subscriber that removes itself still shows up in the calls.
void Record(void* userData, Object* sender, int32_t)
{
    Subscriber* s = static_cast<Subscriber*>(userData);
    s->calls->push_back(s->name);
    if (s->action != nullptr)
        s->action(s, sender);
}

class EventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        m_Object =
            Object::Produce(TypeOf<Component>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    }
    void TearDown() override { DeleteObjectImmediate(m_Object); }

    // Subscribers outlive the object: its deletion in TearDown still calls them.
    Subscriber& Make(const char* name) { return m_Subscribers.emplace_back(Subscriber{name, &m_Calls}); }

    // A deque because emplace_back leaves references to existing elements valid; the nodes and the
    // tests keep Subscriber addresses while more are made.
    std::deque<Subscriber> m_Subscribers;
    std::vector<std::string> m_Calls;
    Object* m_Object = nullptr;
};

TEST_F(EventTest, SamePairTwiceMakesTwoNodesAndRemoveTakesOne)
{
    Subscriber& a = Make("a");
    m_Object->AddEvent(&Record, &a);
    m_Object->AddEvent(&Record, &a);
    m_Object->InvokeEvent(kEventBecameVisible);
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"a", "a"}));

    // Two equal nodes are listed and only the first match goes, so the next event reaches "a"
    // once, not twice or never.
    m_Object->RemoveEvent(&Record, &a);
    EXPECT_TRUE(m_Object->HasEvent(&Record, &a));
    m_Calls.clear();
    m_Object->InvokeEvent(kEventBecameInvisible);
    EXPECT_EQ(m_Calls, std::vector<std::string>{"a"});

    m_Object->RemoveEvent(&Record, &a);
    EXPECT_FALSE(m_Object->HasEvent(&Record, &a));
    EXPECT_EQ(m_Object->GetEventList(), nullptr);
    m_Object->RemoveEvent(&Record, &a); // nothing left to match
}

TEST_F(EventTest, CallbacksMayRemoveSubscriptionsDuringTheWalk)
{
    // The list runs newest first: c, b, a.
    Subscriber& a = Make("a");
    Subscriber& b = Make("b");
    Subscriber& c = Make("c");
    c.action = [](Subscriber* self, Object* sender)
    {
        sender->RemoveEvent(&Record, self);        // itself
        sender->RemoveEvent(&Record, self->other); // a later subscriber
    };
    c.other = &a;
    m_Object->AddEvent(&Record, &a);
    m_Object->AddEvent(&Record, &b);
    m_Object->AddEvent(&Record, &c);

    // Read after the three subscriptions, so any growth they caused is already counted and the
    // later comparison covers only the walks.
    const size_t bubbles = GetEventManager().GetPool().GetBubbleCount();
    m_Object->InvokeEvent(kEventWillDestroy);
    // "c" had already been logged when it removed itself, "b" is untouched, and "a" was removed
    // before its turn, so its callback is skipped.
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"c", "b"}));
    m_Calls.clear();
    m_Object->InvokeEvent(kEventWillDestroy);
    EXPECT_EQ(m_Calls, std::vector<std::string>{"b"});
    EXPECT_EQ(GetEventManager().GetPool().GetBubbleCount(), bubbles);
}

TEST_F(EventTest, SubscriptionsAddedDuringTheWalkWaitForTheNextOne)
{
    Subscriber& a = Make("a");
    Subscriber& late = Make("late");
    // The HasEvent guard keeps the second walk from subscribing "late" again.
    a.action = [](Subscriber* self, Object* sender)
    {
        if (!sender->HasEvent(&Record, self->other))
            sender->AddEvent(&Record, self->other);
    };
    a.other = &late;
    m_Object->AddEvent(&Record, &a);
    m_Object->InvokeEvent(kEventAnimatorReset);
    // The new node is put in front of the head the walk started from, so this walk cannot reach
    // it.
    EXPECT_EQ(m_Calls, std::vector<std::string>{"a"});
    m_Calls.clear();
    m_Object->InvokeEvent(kEventAnimatorReset);
    // "late" now heads the list and therefore runs before the older "a".
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"late", "a"}));
}

TEST_F(EventTest, DeletionFiresWillDestroyOnceAndDropsTheList)
{
    Object* watched =
        Object::Produce(TypeOf<Component>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Subscriber& a = Make("a");
    // Unsubscribes itself while the deletion event is being delivered, so the list changes during
    // that walk too.
    a.action = [](Subscriber* self, Object* sender) { sender->RemoveEvent(&Record, self); };
    Subscriber& b = Make("b");
    watched->AddEvent(&Record, &a);
    watched->AddEvent(&Record, &b);

    // Deletion is split in two here: this step fires the event and empties the list but leaves the
    // object readable for the checks below, and DestroyObjectMemory then ends it.
    PrepareObjectForDeletion(watched);
    EXPECT_EQ(m_Calls, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(watched->HasEvent(&Record, &a));
    EXPECT_FALSE(watched->HasEvent(&Record, &b));
    EXPECT_EQ(watched->GetEventList(), nullptr);
    DestroyObjectMemory(watched);
}

TEST(EventManager, PoolGrowsInPageBlocks)
{
    EnsureObjectModelInitialized();
    static_assert(EventManager::kPoolBlockSize == 4096);
    EventManager manager;
    EXPECT_EQ(manager.GetPool().GetBubbleSize(), 4096);
    EXPECT_EQ(manager.GetPool().GetElementsPerBubble(), EventManager::kNodesPerBlock);

    // Started after the manager exists, so it records only what the subscriptions allocate.
    AllocationRecorder recorder;
    EventNode* head = nullptr;
    // Serves only as a distinct address. It is not a Subscriber, so this list must not be invoked
    // with Record as its callback.
    int marker = 0;
    for (int i = 0; i < EventManager::kNodesPerBlock; ++i)
        head = manager.AddEvent(&Record, &marker, head);
    EXPECT_EQ(manager.GetPool().GetBubbleCount(), 1u);
    // One node more than a block holds. With 8-byte pointers a node takes 32 bytes, so 4096 / 32 =
    // 128 fit and the 129th forces a second block.
    head = manager.AddEvent(&Record, &marker, head);
    EXPECT_EQ(manager.GetPool().GetBubbleCount(), 2u);

    // Two blocks (and the pool's own list of them); the nodes never touch the heap.
    int blocks = 0;
    for (const MemoryTestEvent& e : recorder.Events())
    {
        EXPECT_EQ(e.label, kMemPoolAlloc);
        // Adds 1 only for a block-sized allocation; the pool's own bookkeeping has other sizes and
        // is checked by label alone.
        blocks += e.kind == MemoryTestEvent::kAllocate && e.size == 4096;
    }
    EXPECT_EQ(blocks, 2);
    manager.RemoveAllEvents(head);
}

// A subscriber that an earlier callback of the same walk removed goes back to the pool: a full
// block refilled after the walk still fits in that one block.
EventManager* s_WalkManager = nullptr;
// Global because a callback receives no list head, yet RemoveLater has to pass one in and store
// the one it gets back.
EventNode* s_WalkHead = nullptr;
int s_LaterSubscriber = 0;

void Nothing(void*, Object*, int32_t) {}
void RemoveLater(void*, Object*, int32_t)
{
    s_WalkHead = s_WalkManager->RemoveEvent(s_WalkHead, &Nothing, &s_LaterSubscriber);
}

TEST(EventManager, ASubscriberRemovedDuringTheWalkGoesBackToThePool)
{
    EnsureObjectModelInitialized();
    EventManager manager;
    s_WalkManager = &manager;
    int first = 0;
    // Added last, so called first: it removes the one after it.
    s_WalkHead = manager.AddEvent(&Nothing, &s_LaterSubscriber, nullptr);
    s_WalkHead = manager.AddEvent(&RemoveLater, &first, s_WalkHead);
    // The later node goes from 2 references to 1 when RemoveLater unlinks it, is skipped, and
    // drops to 0 as the walk lets go. Neither callback uses the sender, so null will do.
    manager.InvokeEvent(s_WalkHead, nullptr, 0);
    EXPECT_FALSE(manager.HasEvent(s_WalkHead, &Nothing, &s_LaterSubscriber));
    manager.RemoveAllEvents(s_WalkHead);

    EventNode* head = nullptr;
    int marker = 0;
    // Fills exactly one block's worth of nodes. Had the removed node kept its slot, the last of
    // these would not fit and the count below would be 2.
    for (int i = 0; i < EventManager::kNodesPerBlock; ++i)
        head = manager.AddEvent(&Record, &marker, head);
    EXPECT_EQ(manager.GetPool().GetBubbleCount(), 1u);
    manager.RemoveAllEvents(head);
}
} // namespace
