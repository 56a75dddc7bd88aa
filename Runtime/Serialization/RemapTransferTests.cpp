/*
 * Checks which references RemapTransfer shows to its functor, with which flags, and what
 * write-back does to them, then that collection by strong references ends on cycles and long
 * chains. Holder supplies the fields, and RecordingFunctor logs what it is shown and answers from
 * a table, so a test compares the log with the fields left in the holder. The collection tests
 * link holders by id or pointer and read each holder's visits counter.
 */
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/RemapTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
// Neither scalar, array nor pointer, so the transfer calls this struct's own Transfer with the
// enclosing field's flags still pushed: under 0x1000, marked is seen with 0x1040 and plain with
// 0x1000.
struct RemapInner
{
    PPtr<Object> marked;
    PPtr<Object> plain;
    int32_t count = 0;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(marked, "marked", kMetaFlagStrongReference);
        transfer.Transfer(plain, "plain");
    }
};

// A component with a reference of every kind, in a fixed order.
class Holder : public Component
{
public:
    Holder(InstanceID id, bool registered) : Component(kMemBaseObject, ObjectCreationMode::RegisterLocked)
    {
        // The id is set first because RegisterInstanceID receives only the object and must read
        // the id from it.
        SetInstanceID(id);
        if (registered)
            Object::RegisterInstanceID(this);
    }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject", kOwnerReferenceMetaFlags);
        // The strong flag on the number and the string shows that their type alone keeps them from
        // the functor.
        transfer.Transfer(m_Value, "m_Value", kMetaFlagStrongReference);
        transfer.Transfer(m_Name, "m_Name", kMetaFlagStrongReference);
        transfer.Transfer(m_Strong, "m_Strong", kMetaFlagStrongReference);
        // Elements are transferred without flags of their own, so each is seen with the list's
        // 0x200.
        transfer.Transfer(m_List, "m_List", 0x200);
        transfer.Transfer(m_Inner, "m_Inner", 0x1000);
        transfer.Transfer(m_Direct, "m_Direct", kMetaFlagStrongReference);
        transfer.Transfer(m_Weak, "m_Weak");
        ++visits;
    }
    void VirtualTransfer(RemapTransfer& transfer) override { Transfer(transfer); }

    PPtr<GameObject> m_GameObject;
    int32_t m_Value = 0;
    core::string m_Name;
    PPtr<Object> m_Strong;
    dynamic_array<PPtr<Object>> m_List{kMemBaseObject};
    RemapInner m_Inner;
    Holder* m_Direct = nullptr;
    PPtr<Object> m_Weak;
    int visits = 0;
};

// Records every reference it is shown and answers from a table (the id itself otherwise).
class RecordingFunctor : public IdRemapFunctor
{
public:
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t metaFlags) override
    {
        seen.emplace_back(oldID, metaFlags);
        auto it = answers.find(oldID);
        return it != answers.end() ? it->second : oldID;
    }
    std::vector<std::pair<InstanceID, uint32_t>> seen;
    std::map<InstanceID, InstanceID> answers;
};

class RemapTransferTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        for (Holder* holder : m_Holders)
            DeleteObjectImmediate(holder);
    }
    // Registered in the id map unless it stands for an object still on disk.
    Holder* Make(InstanceID id, bool registered = true)
    {
        void* memory =
            AllocateWithLabel(sizeof(Holder), kMemBaseObject, kDefaultMemoryAlignment, __FILE__, __LINE__);
        m_Holders.push_back(new (memory) Holder(id, registered));
        return m_Holders.back();
    }
    // A holder whose fields name the ids 1001..1008.
    Holder* MakeFilled(InstanceID id, Holder* direct)
    {
        Holder* holder = Make(id);
        holder->m_GameObject.SetInstanceID(1001);
        // A plain number in the id range: if scalars were visited, 1002 would turn up in the
        // functor's log.
        holder->m_Value = 1002;
        holder->m_Strong.SetInstanceID(1003);
        holder->m_List.push_back(PPtr<Object>::FromInstanceID(1004));
        holder->m_List.push_back(PPtr<Object>::FromInstanceID(1005));
        holder->m_Inner.marked.SetInstanceID(1006);
        holder->m_Inner.plain.SetInstanceID(1007);
        holder->m_Direct = direct;
        holder->m_Weak.SetInstanceID(1008);
        return holder;
    }
    std::vector<Holder*> m_Holders;
};

std::vector<InstanceID> IDsOf(const Holder& holder)
{
    // Same order as Holder::Transfer, with m_Value and m_Name left out; the list must hold at
    // least two elements.
    return {holder.m_GameObject.GetInstanceID(),   holder.m_Strong.GetInstanceID(),
            holder.m_List[0].GetInstanceID(),      holder.m_List[1].GetInstanceID(),
            holder.m_Inner.marked.GetInstanceID(), holder.m_Inner.plain.GetInstanceID(),
            GetInstanceIDSafe(holder.m_Direct),    holder.m_Weak.GetInstanceID()};
}

TEST_F(RemapTransferTest, EveryReferenceIsSeenInOrderWithTheFlagsOfItsPath)
{
    Holder* target = Make(90002);
    Holder* holder = MakeFilled(90004, target);
    RecordingFunctor functor;
    RemapTransfer transfer(kNoTransferFlags, false);
    transfer.SetFunctor(&functor);
    holder->VirtualTransfer(transfer);

    // Scalars and strings are not visited; flags of enclosing fields accumulate.
    const std::vector<std::pair<InstanceID, uint32_t>> expected = {
        {1001, 0x41},   {1003, 0x40},   {1004, 0x200}, {1005, 0x200},
        {1006, 0x1040}, {1007, 0x1000}, {90002, 0x40}, {1008, 0},
    };
    EXPECT_EQ(functor.seen, expected);
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
}

TEST_F(RemapTransferTest, WriteBackDecidesWhetherAnswersAreStored)
{
    Holder* oldTarget = Make(90006);
    Holder* newTarget = Make(90008);
    const std::vector<InstanceID> original = {1001, 1003, 1004, 1005, 1006, 1007, 90006, 1008};
    struct Case
    {
        bool writeBack;
        bool identity;
    };
    for (const Case c : {Case{true, true}, Case{false, false}, Case{true, false}})
    {
        // Holders live until TearDown, so each pass needs a fresh id: with two targets made the
        // first is 90010 + 2 * 2 = 90014, then 90016 and 90018.
        Holder* holder = MakeFilled(90010 + static_cast<int>(m_Holders.size()) * 2, oldTarget);
        RecordingFunctor functor;
        if (!c.identity)
            for (InstanceID id : original)
                functor.answers[id] = id + 1;
        // Overrides the 90007 set by the loop: no holder has that id, so write-back could not make
        // m_Direct point to newTarget.
        functor.answers[90006] = c.identity ? 90006 : 90008;
        RemapTransfer transfer(kNoTransferFlags, c.writeBack);
        transfer.SetFunctor(&functor);
        holder->VirtualTransfer(transfer);
        EXPECT_EQ(functor.seen.size(), 8u);
        if (c.writeBack && !c.identity)
        {
            // Each field is remapped once, so 1003 becomes 1004 and does not go on to 1005, though
            // the table also has an answer for 1004.
            EXPECT_EQ(IDsOf(*holder),
                      (std::vector<InstanceID>{1002, 1004, 1005, 1006, 1007, 1008, 90008, 1009}));
            EXPECT_EQ(holder->m_Direct, newTarget);
        }
        else
        {
            EXPECT_EQ(IDsOf(*holder), original) << c.writeBack;
            EXPECT_EQ(holder->m_Direct, oldTarget);
        }
        EXPECT_EQ(holder->m_Value, 1002);
    }
}

TEST_F(RemapTransferTest, DirectPointerBecomesNullForIdZeroOrAMissingObject)
{
    Holder* target = Make(90020);
    // An answer of 0 is turned into null without a lookup; 90022 is looked up, and no holder with
    // that id is made.
    for (InstanceID answer : {0, 90022})
    {
        Holder* holder = MakeFilled(answer == 0 ? 90024 : 90026, target);
        RecordingFunctor functor;
        functor.answers[90020] = answer;
        RemapTransfer transfer(kNoTransferFlags, true);
        transfer.SetFunctor(&functor);
        holder->VirtualTransfer(transfer);
        EXPECT_EQ(holder->m_Direct, nullptr) << answer;
    }
}

TEST_F(RemapTransferTest, OwnerReferencesAreSkippedWhenTheFlagAsksForIt)
{
    Holder* holder = MakeFilled(90030, nullptr);
    RecordingFunctor functor;
    // With write-back on, a visit to m_GameObject would store 5, so the final check for 1001 shows
    // the field was not touched.
    functor.answers[1001] = 5;
    RemapTransfer transfer(kSkipOwnerReferences, true);
    transfer.SetFunctor(&functor);
    holder->VirtualTransfer(transfer);
    for (const auto& entry : functor.seen)
        EXPECT_NE(entry.first, 1001);
    // Eight references less the owner; the null m_Direct still reaches the functor, and m_Strong
    // is not skipped because 0x40 alone differs from 0x41.
    EXPECT_EQ(functor.seen.size(), 7u);
    EXPECT_EQ(holder->m_GameObject.GetInstanceID(), 1001);
}

TEST(RemapTransfer, MetaFlagStackKeepsItsBaseEntry)
{
    RemapTransfer transfer(kNoTransferFlags, false);
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x2);
    EXPECT_EQ(transfer.GetMetaFlags(), 0x42u);
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetMetaFlags(), 0x40u);
    transfer.PopMetaFlag();
    // One pop more than there were pushes: the base entry is kept and the current flags are read
    // from it again.
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetMetaFlagDepth(), 1u);
    EXPECT_EQ(transfer.GetMetaFlags(), 0u);
    // Without a functor every id answers itself.
    EXPECT_EQ(transfer.Remap(77), 77);
}

TEST_F(RemapTransferTest, CollectionFollowsOnlyStrongReferencesAndVisitsEachObjectOnce)
{
    Holder* a = Make(90040);
    Holder* b = Make(90042);
    Holder* weakTarget = Make(90044);
    Holder* listed = Make(90046);
    // a and b reach each other; a's weak and listed references are not followed.
    a->m_Strong.SetInstanceID(b->GetInstanceID());
    b->m_Direct = a;
    a->m_Weak.SetInstanceID(weakTarget->GetInstanceID());
    a->m_List.push_back(PPtr<Object>::FromInstanceID(listed->GetInstanceID()));
    // A strong reference to nothing is left out; one to an object on disk loads it.
    b->m_Inner.marked.SetInstanceID(90999);
    CountingPersistentManager manager;
    // Left out of the id map, so its id has to be resolved through the manager's loadable table.
    Holder* onDisk = Make(91000, false);
    manager.loadable[91000] = onDisk;
    a->m_Inner.marked.SetInstanceID(91000);

    std::set<InstanceID> ids;
    // The id of a goes in first, then its visit queues 90042 and 91000. Visiting b finds 90999,
    // which resolves to no object and is not inserted, and a, which is already in the set and is
    // not queued again.
    CollectPPtrsRecursive(a, ids);
    EXPECT_EQ(ids, (std::set<InstanceID>{90040, 90042, 91000}));
    EXPECT_EQ(a->visits, 1);
    EXPECT_EQ(b->visits, 1);
    EXPECT_EQ(onDisk->visits, 1);
    EXPECT_EQ(weakTarget->visits, 0);
    EXPECT_EQ(listed->visits, 0);

    // Collecting again from an object already in the set adds nothing.
    CollectPPtrsRecursive(b, ids);
    // The set doubles as the visited list: 90042 is already in it, so the call returned before
    // transferring b.
    EXPECT_EQ(b->visits, 1);
    CollectPPtrsRecursive(nullptr, ids);
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(RemapTransferTest, ALongChainIsCollectedWithoutDeepRecursion)
{
    constexpr int kLength = 50000;
    std::vector<Holder*> chain;
    chain.reserve(kLength);
    for (int i = 0; i < kLength; ++i)
        chain.push_back(Make(200000 + 2 * i));
    for (int i = 0; i + 1 < kLength; ++i)
        chain[i]->m_Strong.SetInstanceID(chain[i + 1]->GetInstanceID());
    std::set<InstanceID> ids;
    // Each visit pops one id and queues the next holder's, so the work list holds at most one
    // entry here and the call depth does not grow with the 50000 holders.
    CollectPPtrsRecursive(chain[0], ids);
    EXPECT_EQ(ids.size(), static_cast<size_t>(kLength));
    EXPECT_EQ(chain.back()->visits, 1);
}
} // namespace
